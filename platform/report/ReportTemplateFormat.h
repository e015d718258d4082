#pragma once
// Reads and writes report templates (*.fr3): UTF-8 XML whose root
// <report version="1"> holds one <page> and the <band>s from top to bottom,
// each with its <text> and <line> objects. The reader refuses anything it
// does not know (elements, attributes, values, expressions, fields),
// document types and entities, and scripts; errorString() says what and
// where.

#include "platform/report/ReportExpression.h"
#include "platform/report/ReportTemplate.h"

#include <QByteArray>
#include <QString>

namespace vm::report {

class ReportTemplateFormat {
 public:
  static constexpr int kVersion = 1;

  // `catalog`: the dataset and fields the templates may name.
  explicit ReportTemplateFormat(FieldCatalog catalog) : m_catalog(std::move(catalog)) {}

  bool read(const QString& path, ReportTemplate* out);
  bool readBytes(const QByteArray& bytes, ReportTemplate* out);
  bool write(const QString& path, const ReportTemplate& report);
  QByteArray toBytes(const ReportTemplate& report) const;

  QString errorString() const { return m_error; }
  const FieldCatalog& catalog() const { return m_catalog; }

 private:
  FieldCatalog m_catalog;
  QString m_error;
};

}  // namespace vm::report
