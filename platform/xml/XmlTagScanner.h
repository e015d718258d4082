#pragma once
// A small, fast pull scanner over the tags of an XML document, for the
// large and simple parts of a workbook (a sheet of a million cells, its
// shared strings), where a general reader spends most of its time on what
// those parts never use. It knows elements, attributes, text with the five
// named and numeric character references, CDATA, comments and processing
// instructions; a document type definition is refused (XmlErrors.h).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVarLengthArray>

namespace vm {

class XmlTagScanner {
 public:
  enum Token { StartTag, EndTag, EmptyTag, Done, Error };

  explicit XmlTagScanner(const QByteArray& xml) : m_data(xml) {}

  // Moves to the next tag. The text between the previous tag and this one
  // is available through text().
  Token next();
  // The tag's local name (without a namespace prefix).
  QByteArrayView name() const { return m_name; }
  bool is(const char* localName) const { return m_name == QByteArrayView(localName); }
  // An attribute's raw value by its local name; empty when missing.
  QByteArrayView attribute(const char* localName) const;
  // The text before the current tag, with its references resolved.
  QString text() const;
  // The same text as it stands in the document, without a QString, when it
  // holds no reference and no CDATA (false otherwise): for the many short
  // numbers of a sheet.
  bool rawText(QByteArrayView* out) const;
  QString errorString() const { return m_error; }
  // How far into the document the scanner is, in bytes (for progress).
  qsizetype position() const { return m_pos; }
  qsizetype size() const { return m_data.size(); }

 private:
  Token fail(const QString& message);

  const QByteArray m_data;  // shared, not copied
  qsizetype m_pos = 0;
  QByteArrayView m_name;
  struct Attribute {
    QByteArrayView name;
    QByteArrayView value;
  };
  QVarLengthArray<Attribute, 8> m_attributes;
  qsizetype m_textBegin = 0;
  qsizetype m_textEnd = 0;
  QString m_cdata;  // CDATA sections met since the previous tag
  bool m_hasCdata = false;
  QString m_error;
};

}  // namespace vm
