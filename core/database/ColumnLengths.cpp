/*
 * Builds, once per process, a table of declared text-column lengths keyed by lower-case
 * "table.column". It draws on the CLIENTINFO field list and on CREATE TABLE statements scanned
 * with regular expressions. Lookups give 0 for anything not recorded. FindOverlongText walks the
 * current row of a dataset and reports the first string value longer than its column allows, and
 * OverlongTextMessage words that result for the user.
 */
#include "core/database/ColumnLengths.h"

#include "core/database/InstalledTables.h"
#include "core/database/Schema.h"
#include "platform/database/Dataset.h"

#include <QHash>
#include <QRegularExpression>

namespace vm {

namespace {

// Lower-casing both parts makes lookups case-blind: ("ClientInfo", "Name") and ("CLIENTINFO",
// "NAME") both give "clientinfo.name".
QString key(const QString& table, const QString& column) {
  return table.toLower() + QLatin1Char('.') + column.toLower();
}

// "[nvarchar] (50)", "nvarchar(50)", "[char](10)": the number; 0 otherwise
// (ntext, text, max, numbers, dates).
int lengthOfType(const QString& type) {
  // Matches char, nchar, varchar and nvarchar, brackets optional, then the number in parentheses;
  // e.g. "[nvarchar] (50)" gives 50.
  static const QRegularExpression sized(
      QStringLiteral("^\\s*\\[?n?(?:var)?char\\]?\\s*\\(\\s*(\\d+)\\s*\\)"), QRegularExpression::CaseInsensitiveOption);
  const auto m = sized.match(type);
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

void addTable(QHash<QString, int>& lengths, const QString& ddl) {
  static const QRegularExpression head(QStringLiteral("CREATE\\s+TABLE\\s+\\[?(\\w+)\\]?\\s*\\("),
                                       QRegularExpression::CaseInsensitiveOption);
  // A bracketed column name followed by a sized text type.
  static const QRegularExpression column(
      QStringLiteral("\\[(\\w+)\\]\\s*(\\[?n?(?:var)?char\\]?\\s*\\(\\s*\\d+\\s*\\))"),
      QRegularExpression::CaseInsensitiveOption);
  const auto h = head.match(ddl);
  if (!h.hasMatch()) return;
  const QString table = h.captured(1);
  // Columns are searched only after the opening parenthesis of the table head, so the table name
  // is not read as a column.
  auto it = column.globalMatch(ddl, h.capturedEnd());
  while (it.hasNext()) {
    const auto m = it.next();
    // A length of 0 is never stored, so the lookup default of 0 covers it.
    if (const int n = lengthOfType(m.captured(2))) lengths.insert(key(table, m.captured(1)), n);
  }
}

const QHash<QString, int>& declaredLengths() {
  // Filled once, in order: client fields, installed tables, owned tables; a later insert for the
  // same key replaces the earlier length.
  static const QHash<QString, int> lengths = [] {
    QHash<QString, int> out;
    for (const ClientFieldDef& f : ClientFields())
      if (const int n = lengthOfType(QString::fromUtf8(f.type)))
        out.insert(key(QStringLiteral("CLIENTINFO"), QString::fromUtf8(f.name)), n);
    for (const InstalledTable& t : InstalledTableDdl()) addTable(out, QString::fromUtf8(t.ddl));
    for (const QString& ddl : OwnedTableDdl()) addTable(out, ddl);
    return out;
  }();
  return lengths;
}

}  // namespace

int DeclaredTextLength(const QString& table, const QString& column) {
  return declaredLengths().value(key(table, column), 0);
}

std::optional<OverlongText> FindOverlongText(const Dataset& record, const QString& table, const QStringList& skip) {
  if (!record.isOpen() || record.currentRow() < 0) return std::nullopt;
  const QStringList fields = record.fieldNames();
  for (int i = 0; i < fields.size(); ++i) {
    if (!record.isBaseField(i) || skip.contains(fields[i], Qt::CaseInsensitive)) continue;
    const int limit = DeclaredTextLength(table, fields[i]);
    if (limit <= 0) continue;
    const QVariant value = record.value(i);
    // Only QString values are measured; a value of any other type passes.
    if (value.typeId() != QMetaType::QString) continue;
    const int length = static_cast<int>(value.toString().size());
    if (length > limit) return OverlongText{fields[i], limit, length};
  }
  return std::nullopt;
}

QString OverlongTextMessage(const QString& caption, const OverlongText& overlong) {
  return QStringLiteral("「%1」最多 %2 个字符，现在有 %3 个字符。请缩短后再保存。")
      .arg(caption)
      .arg(overlong.limit)
      .arg(overlong.length);
}

}  // namespace vm
