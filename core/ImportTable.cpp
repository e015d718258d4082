#include "core/ImportTable.h"

#include "platform/CommaTextReader.h"
#include "platform/LiveDatabaseFiles.h"
#include "platform/SpreadsheetReader.h"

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
  table->columnCount = reader.columnCount() + 1;
  table->rows = reader.takeRecords();
  // Column 0 stays empty. Only each row's list moves: the texts are not
  // touched, which on a large file is most of the cost of copying rows.
  for (QStringList& row : table->rows) row.prepend(QString());
  return true;
}

}  // namespace vm
