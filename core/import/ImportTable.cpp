/*
 * Reads a spreadsheet or comma-separated file into an ImportTable, and answers questions about the
 * filled table. ReadImportFile refuses the program's own live database file, then fills the table
 * from the reader that matches the kind. For comma text it shifts every column up by one, in both
 * the rows and the undecodable cells, so that column numbers start at 1. UndecodableCellsMessage
 * and UnnamedRows only read the filled table, and UnnamedRows uses TrimCell to decide whether a
 * cell holds anything.
 */
#include "core/import/ImportTable.h"

#include "platform/database/LiveDatabaseFiles.h"
#include "platform/files/CommaTextReader.h"
#include "platform/files/SpreadsheetReader.h"
#include "platform/text/TextDecoding.h"

#include <algorithm>

namespace vm {

QString TrimCell(const QString& text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && text[begin] <= QChar(' ')) ++begin;
  while (end > begin && text[end - 1] <= QChar(' ')) --end;
  return text.mid(begin, end - begin);
}

bool ReadImportFile(const QString& path, ImportFileKind kind, ImportTable* table, QString* error,
                    const std::function<bool(int percent)>& progress) {
  *table = ImportTable();
  table->kind = kind;
  // A typed path may name the program's own database: reading it through a
  // descriptor of ours would drop the engine's locks when closed.
  if (IsLiveDatabaseFile(path)) {
    if (error) *error = LiveDatabaseFileMessage(path);
    return false;
  }
  if (kind == ImportFileKind::Spreadsheet) {
    SpreadsheetReader reader;
    reader.setProgress(progress);
    if (!reader.open(path)) {
      if (error) *error = reader.errorString();
      return false;
    }
    table->columnCount = reader.columnCount();
    table->rows = reader.takeRows();
    return true;
  }
  CommaTextReader reader;
  reader.setProgress(progress);
  if (!reader.open(path)) {
    if (error) *error = reader.errorString();
    return false;
  }
  // The +1 is the empty column 0: a file of three fields gives columnCount 4, with its fields at 1
  // to 3.
  table->columnCount = reader.columnCount() + 1;
  table->encoding = EncodingName(reader.encoding());
  // Undecodable field numbers are shifted by the same one, so they name the table's columns.
  for (const auto& [record, field] : reader.undecodableFields()) table->undecodable.append({record, field + 1});
  table->rows = reader.takeRecords();
  // Column 0 stays empty. Only each row's list moves: the texts are not
  // touched, which on a large file is most of the cost of copying rows.
  for (QStringList& row : table->rows) row.prepend(QString());
  return true;
}

QString UndecodableCellsMessage(const ImportTable& table) {
  if (table.undecodable.isEmpty()) return {};
  constexpr int kNamed = 10;
  QStringList cells;
  for (const ImportCell& c : table.undecodable.first(std::min<qsizetype>(kNamed, table.undecodable.size())))
    cells << QStringLiteral("第 %1 行第 %2 列").arg(c.row + 1).arg(c.column);
  QString text = QStringLiteral("文件按 %1 读入，其中 %2 个单元格含有无法识别的字符：%3")
                     .arg(table.encoding.isEmpty() ? QStringLiteral("GB18030") : table.encoding)
                     .arg(table.undecodable.size())
                     .arg(cells.join(QStringLiteral("、")));
  // With more than ten cells, only the first ten are named and " 等" marks the rest.
  if (table.undecodable.size() > kNamed) text += QStringLiteral(" 等");
  return text + QStringLiteral("。\n这些单元格所在的行不会导入；请把文件另存为 UTF-8 或 GBK 后再导入。");
}

QList<int> UnnamedRows(const ImportTable& table, int nameColumn) {
  QList<int> rows;
  for (int row = 1; row < table.rowCount(); ++row) {
    if (nameColumn >= 0 && !table.cell(nameColumn, row).isEmpty()) continue;
    const QStringList& cells = table.rows[row];
    // A row whose cells are all blank after trimming is left out entirely; the empty column 0 of
    // comma text never counts.
    if (std::any_of(cells.begin(), cells.end(), [](const QString& c) { return !TrimCell(c).isEmpty(); })) rows << row;
  }
  return rows;
}

}  // namespace vm
