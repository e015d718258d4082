#pragma once
// Reads the first sheet of a workbook: .xls (Excel 97–2003, through freexl)
// or .xlsx (Office Open XML). The whole sheet is held as display texts:
// integers without decimals or exponent (13800138000 stays as typed), other
// numbers in their shortest decimal form, dates as yyyy-mm-dd with the time
// when it is not midnight, booleans as TRUE/FALSE, texts as they stand.
//
// Files from outside are not trusted: a cell beyond the format's sheet
// (1,048,576 rows × 16,384 columns for .xlsx, 65,536 × 256 for .xls), a part
// that would expand beyond kMaxPartBytes or by more than kMaxRatio, or cells
// so scattered that the rows between them would cost far more than the cells
// themselves are refused with a message naming the file and the cell or
// part, before memory is taken for them. Empty cells are never stored.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace vm {

class SpreadsheetReader {
 public:
  // Reads the file; the kind is taken from its content, not its name.
  // False (see errorString) when it cannot be read; the sheet is then empty.
  bool open(const QString& path);
  // Called now and then while the cells are read with how much is done
  // (0 to 100); returning false stops the read, which then fails with
  // stoppedText(). Set before open().
  void setProgress(std::function<bool(int percent)> progress) { m_progress = std::move(progress); }
  static QString stoppedText() { return QStringLiteral("读取文件已中止"); }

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

  // The sheet limits of the formats.
  static constexpr int kXlsxMaxRows = 1048576;
  static constexpr int kXlsxMaxColumns = 16384;
  static constexpr int kXlsMaxRows = 65536;
  static constexpr int kXlsMaxColumns = 256;
  // A part of an .xlsx may expand to this many bytes at most, and beyond
  // kRatioFloor by at most kMaxRatio times its packed size (a real sheet
  // packs 5 to 30 times; a zip bomb thousands of times).
  static constexpr qint64 kMaxPartBytes = qint64(1) << 30;
  static constexpr qint64 kRatioFloor = qint64(32) << 20;
  static constexpr qint64 kMaxRatio = 100;
  // Row and cell places kept (empty rows and the empty cells before a
  // cell in its row): up to kMinPlaces (a cell in the sheet's last row and
  // column fits), or kPlacesPerCell per cell with text.
  static constexpr qint64 kMinPlaces = kXlsxMaxRows + 2 * qint64(kXlsxMaxColumns);
  static constexpr qint64 kPlacesPerCell = 16;

  // "A1" for column 0, row 0.
  static QString cellName(int column, int row);

  // Display texts of numeric cells (shared by both formats).
  static QString numberText(double value);
  // Excel's serial day number (1900 date system) as a date text.
  static QString serialDateText(double serial, bool dateOnly);

 private:
  bool readXls(const QString& path);
  bool readXlsx(const QString& path);
  bool setCell(int column, int row, const QString& text);
  bool fail(const QString& message);
  bool goOn(qint64 done, qint64 total);

  QList<QStringList> m_rows;
  int m_columns = 0;
  qint64 m_places = 0;  // rows plus cell places held
  qint64 m_cells = 0;   // cells with text
  QString m_path;
  QString m_error;
  std::function<bool(int)> m_progress;
};

}  // namespace vm
