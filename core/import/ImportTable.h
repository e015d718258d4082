#pragma once
// The rows and columns of a file being imported, as the import wizard reads
// them: row 0 is the header, rows 1 and on the records.
//
// Column numbers follow the kind of file: a spreadsheet's columns from 0; a
// comma-separated file's from 1 (its column 0 stays empty), so the numbers
// shown beside the fields are the ones users know from either kind.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vm {

enum class ImportFileKind { Spreadsheet = 1, CommaText = 2 };

// A cell of an ImportTable.
struct ImportCell {
  int row = 0;
  int column = 0;
  bool operator==(const ImportCell&) const = default;
};

struct ImportTable {
  ImportFileKind kind = ImportFileKind::Spreadsheet;
  QList<QStringList> rows;  // row 0: the header
  int columnCount = 0;
  // The encoding a comma-separated file was read in ("UTF-8", "GB18030", ...).
  QString encoding;
  // Cells holding bytes the encoding gave no character for (shown as
  // U+FFFD), in file order: their rows are never stored.
  QList<ImportCell> undecodable;

  // A cell's text as read (spreadsheet texts as displayed, comma-separated
  // fields trimmed); empty outside the table.
  QString cell(int column, int row) const {
    return row >= 0 && row < rows.size() ? rows[row].value(column) : QString();
  }
  int rowCount() const { return static_cast<int>(rows.size()); }
  // Records: rows 1 to rowCount() - 1.
  int recordCount() const { return rows.isEmpty() ? 0 : rowCount() - 1; }
};

// Reads a file of the kind into *table. False with the reader's message in
// *error when it cannot be read. `progress` (0 to 100) may stop the read by
// returning false.
bool ReadImportFile(const QString& path, ImportFileKind kind, ImportTable* table, QString* error,
                    const std::function<bool(int percent)>& progress = {});

// Leading and trailing blanks and control characters removed.
QString TrimCell(const QString& text);

// What a file with undecodable cells is told before anything is imported:
// how many, the first of them by row and column, and that their rows stay
// out. Empty when there are none.
QString UndecodableCellsMessage(const ImportTable& table);

// Rows that hold something but no name in `nameColumn` (-1: none mapped).
QList<int> UnnamedRows(const ImportTable& table, int nameColumn);

}  // namespace vm
