/*
 * Compiles the text of a report object once into a list of literal and expression parts, then
 * evaluates that list each time the object is printed. CompileText scans for brackets and hands
 * each bracketed body to CompileExpression, which resolves it against the FieldCatalog. Adjacent
 * literal text is merged into one part. A field part keeps its column index, so EvaluateText only
 * concatenates the parts with the row, page numbers and date it is given.
 */
#include "platform/report/ReportExpression.h"

namespace vm::report {

// Linear search that ignores case. The first match wins, so of two field names that differ only in
// case, the earlier column is used.
int FieldCatalog::fieldIndex(const QString& name) const {
  for (int i = 0; i < fields.size(); ++i)
    if (fields[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

namespace {

// `inner`: the text between the brackets.
bool CompileExpression(const QString& inner, const FieldCatalog& catalog, ExprPart* part, QString* error,
                       bool unknownFieldsEmpty) {
  // Keywords are compared with case after trimming, so "[ Page# ]" works but "[page#]" falls
  // through to the unsupported-expression error.
  const QString e = inner.trimmed();
  if (e == QLatin1String("Page#")) {
    part->kind = ExprPart::Page;
    return true;
  }
  if (e == QLatin1String("TotalPages#")) {
    part->kind = ExprPart::TotalPages;
    return true;
  }
  if (e == QLatin1String("Date")) {
    part->kind = ExprPart::Date;
    return true;
  }
  // dataset."field"
  const int dot = e.indexOf(QLatin1String(".\""));
  // dot > 0 needs a dataset name before the `."`, and size > dot + 3 needs at least one character
  // between the quotes. For `frxDSPrint."姓名"`: dot = 10, size = 15, so the field is mid(12, 2) =
  // "姓名". `a.""` gives 4 > 4, which is false, so it is rejected.
  if (dot > 0 && e.endsWith(QLatin1Char('"')) && e.size() > dot + 3) {
    const QString dataset = e.left(dot).trimmed();
    const QString field = e.mid(dot + 2, e.size() - dot - 3);
    // A foreign dataset is an error even when unknownFieldsEmpty is set.
    if (dataset.compare(catalog.dataset, Qt::CaseInsensitive) != 0) {
      *error = QStringLiteral("未知的数据集 \"%1\"").arg(dataset);
      return false;
    }
    const int column = catalog.fieldIndex(field);
    if (column < 0 && unknownFieldsEmpty) {
      // The empty literal is folded by CompileText into the text around it.
      part->kind = ExprPart::Literal;
      part->text.clear();
      return true;
    }
    if (column < 0) {
      *error = QStringLiteral("未知的字段 \"%1\"").arg(field);
      return false;
    }
    part->kind = ExprPart::Field;
    // The catalog's spelling is stored, not the template's.
    part->text = catalog.fields[column];
    part->column = column;
    return true;
  }
  *error = QStringLiteral("不支持的表达式 [%1]").arg(inner);
  return false;
}

}  // namespace

bool CompileText(const QString& text, const FieldCatalog& catalog, CompiledText* out, QString* error,
                 bool unknownFieldsEmpty) {
  // On failure, `out` may keep the parts compiled before the error.
  out->clear();
  QString literal;
  int i = 0;
  while (i < text.size()) {
    const QChar c = text[i];
    // A "]" outside any expression is an error; the position reported is one-based.
    if (c == QLatin1Char(']')) {
      *error = QStringLiteral("多余的 \"]\" (第 %1 个字符)").arg(i + 1);
      return false;
    }
    if (c != QLatin1Char('[')) {
      literal += c;
      ++i;
      continue;
    }
    // A field name may hold "]" only inside its quotes.
    int end = -1;
    bool quoted = false;
    // Quotes toggle, so `[a."x]y"]` ends at the last "]". An unquoted "[" before any closing
    // bracket stops the search, and the text is reported as unclosed.
    for (int j = i + 1; j < text.size(); ++j) {
      if (text[j] == QLatin1Char('"'))
        quoted = !quoted;
      else if (text[j] == QLatin1Char(']') && !quoted) {
        end = j;
        break;
      } else if (text[j] == QLatin1Char('[') && !quoted)
        break;
    }
    if (end < 0) {
      *error = QStringLiteral("缺少 \"]\" (第 %1 个字符起)").arg(i + 1);
      return false;
    }
    ExprPart part;
    if (!CompileExpression(text.mid(i + 1, end - i - 1), catalog, &part, error, unknownFieldsEmpty)) return false;
    // Literal results merge into the running text, so `A[ds."missing"]B` compiles to the single
    // literal "AB".
    if (part.kind == ExprPart::Literal) {
      literal += part.text;
    } else {
      // Pending literal text is flushed first so the parts keep their order.
      if (!literal.isEmpty()) out->append({ExprPart::Literal, literal, -1});
      literal.clear();
      out->append(part);
    }
    i = end + 1;
  }
  // Empty input yields an empty list.
  if (!literal.isEmpty()) out->append({ExprPart::Literal, literal, -1});
  return true;
}

bool UsesPageNumbers(const CompiledText& text) {
  for (const ExprPart& p : text)
    if (p.kind == ExprPart::Page || p.kind == ExprPart::TotalPages) return true;
  return false;
}

QString EvaluateText(const CompiledText& text, const QStringList* row, int page, int totalPages, const QString& date) {
  // Shortcut for plain text: the stored string is returned without building a new one.
  if (text.size() == 1 && text[0].kind == ExprPart::Literal) return text[0].text;
  QString out;
  for (const ExprPart& p : text) {
    switch (p.kind) {
      case ExprPart::Literal:
        out += p.text;
        break;
      case ExprPart::Field:
        // With a null row, or a column past the row's end, the field prints nothing.
        if (row && p.column < row->size()) out += row->at(p.column);
        break;
      case ExprPart::Page:
        out += QString::number(page);
        break;
      case ExprPart::TotalPages:
        out += QString::number(totalPages);
        break;
      case ExprPart::Date:
        out += date;
        break;
    }
  }
  return out;
}

// Produces the form CompileExpression parses; ("ds", "姓名") gives `[ds."姓名"]`.
QString FieldExpression(const QString& dataset, const QString& field) {
  return QStringLiteral("[%1.\"%2\"]").arg(dataset, field);
}

}  // namespace vm::report
