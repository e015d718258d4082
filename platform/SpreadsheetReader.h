#pragma once
// Reads the first sheet of a workbook: .xls (Excel 97–2003, through freexl)
// or .xlsx (Office Open XML). The whole sheet is held as display texts:
// integers without decimals or exponent (13800138000 stays as typed), other
// numbers in their shortest decimal form, dates as yyyy-mm-dd with the time
// when it is not midnight, booleans as TRUE/FALSE, texts as they stand.

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace vm {

class SpreadsheetReader {
 public:
  // Reads the file; the kind is taken from its content, not its name.
  // False (see errorString) when it cannot be read; the sheet is then empty.
  bool open(const QString& path);

  // The used size of the first sheet: up to the last row and column that
  // hold a non-empty cell.
  int rowCount() const { return static_cast<int>(m_rows.size()); }
  int columnCount() const { return m_columns; }
  // The display text of a cell, both 0-based; empty outside the used size.
  QString text(int column, int row) const;
  // The rows of cells, each as long as its last non-empty cell; the sheet
  // is empty afterwards.
  QList<QStringList> takeRows() {
    m_columns = 0;
    return std::exchange(m_rows, {});
  }

  QString errorString() const { return m_error; }

  // Display texts of numeric cells (shared by both formats).
  static QString numberText(double value);
  // Excel's serial day number (1900 date system) as a date text.
  static QString serialDateText(double serial, bool dateOnly);

 private:
  bool readXls(const QString& path);
  bool readXlsx(const QString& path);
  void setCell(int column, int row, const QString& text);
  bool fail(const QString& message);

  QList<QStringList> m_rows;
  int m_columns = 0;
  QString m_error;
};

}  // namespace vm
