#pragma once
// Writes one worksheet of an .xlsx workbook, row by row, as Excel and
// LibreOffice open it. Rows are streamed to a temporary file, so a large
// export keeps little in memory; the workbook appears at close().
//
// Cells: numbers and flags become numbers, dates become dates shown as
// yyyy-mm-dd (with the time when it is not midnight), everything else is
// text (so numbers held as text, like telephone numbers, stay text).
// In text mode every cell is text in a text-formatted cell instead.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>

namespace vm {

class SpreadsheetWriter {
 public:
  SpreadsheetWriter();
  ~SpreadsheetWriter();
  SpreadsheetWriter(const SpreadsheetWriter&) = delete;
  SpreadsheetWriter& operator=(const SpreadsheetWriter&) = delete;

  // Starts a workbook with one sheet. False (see errorString) on failure.
  bool open(const QString& path, const QString& sheetName = QStringLiteral("Sheet1"));
  bool isOpen() const;
  // Texts are written with the number format "@" (text), so the spreadsheet
  // keeps them as text when edited; call before open().
  void setTextCells(bool on) { m_textCells = on; }
  // Width of a column in pixels; call before the rows.
  bool setColumnWidth(int column, int pixels);
  // Text mode for the rows that follow: every value is written as its text
  // (dates as yyyy-mm-dd, with the time when it is not midnight; NULL as an
  // empty cell) in a cell formatted as text ("@"), and the first `columns`
  // columns take that format, so an ID number or a telephone number stays as
  // typed, also when it is edited later. Call before the rows.
  bool setTextMode(int columns);
  // Appends a row; `header` draws it bold.
  bool writeRow(const QVariantList& cells, bool header = false);
  // Appends a row of texts already in UTF-8, as writeRow writes the same
  // texts in text mode (an empty one is a blank cell): values read as the
  // engine's own text go to the workbook without a string apiece. Text
  // mode only.
  bool writeTextRow(const QList<QByteArrayView>& utf8Cells);
  int rowCount() const { return m_row; }
  // Writes the file. False when the workbook could not be written.
  bool close();
  // Drops the workbook without writing it: quick whatever the rows so far,
  // and nothing but the new file beside the target (removed) was created.
  void discard();

  QString errorString() const { return m_error; }

  // Excel's limits.
  static constexpr int kMaxRows = 1048576;
  static constexpr int kMaxColumns = 16384;
  static constexpr int kMaxTextLength = 32767;

  // A value's text in text mode.
  static QString cellText(const QVariant& value);

 private:
  bool fail(const QString& what, int code);
  bool writeTextRow(const QVariantList& cells);
  bool checkRow(qsizetype cells);
  bool writeTextCell(int column, QByteArrayView utf8);
  struct Impl;
  Impl* m_impl = nullptr;
  int m_row = 0;
  bool m_textCells = false;
  bool m_textMode = false;
  QString m_error;
};

}  // namespace vm
