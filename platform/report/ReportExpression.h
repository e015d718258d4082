#pragma once
// The text of a report object: literal text mixed with expressions in
// square brackets. Known expressions:
//   [frxDSPrint."姓名"]  a field of the report's dataset, by its name
//   [Page#]              the page number
//   [TotalPages#]        the number of pages
//   [Date]               today's date, yyyy-mm-dd
// Anything else in brackets is an error, so a template cannot carry code.

#include <QList>
#include <QString>
#include <QStringList>

namespace vm::report {

// The names a template may use: its dataset and that dataset's fields.
struct FieldCatalog {
  QString dataset;
  QStringList fields;

  int fieldIndex(const QString& name) const;  // -1 when unknown
};

struct ExprPart {
  enum Kind { Literal, Field, Page, TotalPages, Date };
  Kind kind = Literal;
  QString text;     // the literal text, or the field name
  int column = -1;  // Field: index into the catalog's fields

  bool operator==(const ExprPart&) const = default;
};
using CompiledText = QList<ExprPart>;

// Splits `text` into parts, resolving fields against `catalog`. Returns
// false with a message in `error` for an unclosed bracket, an unknown
// expression, another dataset or an unknown field.
// With `unknownFieldsEmpty` a field the catalog lacks prints empty instead.
bool CompileText(const QString& text, const FieldCatalog& catalog, CompiledText* out, QString* error,
                 bool unknownFieldsEmpty = false);

// Whether the compiled text depends on the page (page number or count).
bool UsesPageNumbers(const CompiledText& text);

// The printed text. `row` holds the values of the catalog's fields in
// order (null: no current record, fields print empty).
QString EvaluateText(const CompiledText& text, const QStringList* row, int page, int totalPages, const QString& date);

// The expression that prints a field: [dataset."field"].
QString FieldExpression(const QString& dataset, const QString& field);

}  // namespace vm::report
