/*
 * Writes a single-sheet .xlsx with libxlsxwriter in its constant-memory mode, into a temporary
 * file beside the target that is put in place only by a successful close(). open() creates the
 * workbook, sheet and shared formats, and the write calls then add rows strictly in order, with
 * m_row as the next row. setTextMode() makes every later writeRow() store all cells as text with
 * the "@" format. close() writes and commits the file, while discard() drops everything unwritten
 * and is also run by open() and the destructor. Failures set m_error and return false.
 */
#include "platform/files/SpreadsheetWriter.h"

#include "platform/files/SaveFile.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTime>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace vm {

// The sheet and formats come from the workbook and are used only while it is open; file owns the
// temporary output, which is either committed or cancelled.
struct SpreadsheetWriter::Impl {
  lxw_workbook* workbook = nullptr;
  lxw_worksheet* sheet = nullptr;
  lxw_format* header = nullptr;
  lxw_format* date = nullptr;
  lxw_format* dateTime = nullptr;
  lxw_format* text = nullptr;  // number format "@" (setTextCells, setTextMode)
  QByteArray tmpDir;           // must outlive the workbook
  QByteArray cell;             // a text cell's bytes, NUL-ended
  // The workbook is written to a new file beside the target and put in
  // place only when it is complete: a failure keeps the old file.
  std::unique_ptr<WholeFileWriter> file;
};

namespace {

// Milliseconds become a fraction of the seconds, so 12:30:05.250 gives sec = 5.25.
lxw_datetime toLxw(const QDate& d, const QTime& t) {
  lxw_datetime v{};
  v.year = d.year();
  v.month = d.month();
  v.day = d.day();
  v.hour = t.hour();
  v.min = t.minute();
  v.sec = t.second() + t.msec() / 1000.0;
  return v;
}

// Excel keeps dates from 1900 on; earlier ones go out as text.
bool excelDate(const QDate& d) { return d.isValid() && d.year() >= 1900 && d.year() <= 9999; }

}  // namespace

SpreadsheetWriter::SpreadsheetWriter() = default;

SpreadsheetWriter::~SpreadsheetWriter() { discard(); }

bool SpreadsheetWriter::isOpen() const { return m_impl && m_impl->workbook; }

// Always returns false, so callers can write return fail(...) or ok || fail(...); LXW_NO_ERROR
// adds no library text to the message.
bool SpreadsheetWriter::fail(const QString& what, int code) {
  m_error = what;
  if (code != LXW_NO_ERROR)
    m_error += QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(static_cast<lxw_error>(code)));
  return false;
}

// Starting with discard() means a reopen drops any unfinished workbook and keeps the old target
// file untouched; constant memory needs rows in ascending order, which the m_row counter provides.
bool SpreadsheetWriter::open(const QString& path, const QString& sheetName) {
  discard();
  m_error.clear();
  m_row = 0;
  m_textMode = false;
  m_impl = new Impl;
  m_impl->tmpDir = QFile::encodeName(QDir::tempPath());
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = m_impl->tmpDir.data();
  options.use_zip64 = LXW_FALSE;
  m_impl->file = std::make_unique<WholeFileWriter>(path);
  if (!m_impl->file->open()) {
    const QString why = m_impl->file->errorString();
    discard();
    // The reason is read before discard(), which deletes the file object that holds it.
    return fail(QStringLiteral("无法创建工作簿 %1").arg(why), LXW_NO_ERROR);
  }
  // The library writes to the temporary path only; the target changes only at commit().
  m_impl->workbook = workbook_new_opt(QFile::encodeName(m_impl->file->temporaryPath()).constData(), &options);
  if (!m_impl->workbook) {
    discard();
    return fail(QStringLiteral("无法创建工作簿 %1").arg(path), LXW_NO_ERROR);
  }
  // Sheet names are limited to 31 characters; an empty name falls back to Sheet1.
  QString name = sheetName.left(31);
  if (name.isEmpty()) name = QStringLiteral("Sheet1");
  m_impl->sheet = workbook_add_worksheet(m_impl->workbook, name.toUtf8().constData());
  if (!m_impl->sheet) {
    discard();
    return fail(QStringLiteral("无法添加工作表 %1").arg(name), LXW_NO_ERROR);
  }
  m_impl->header = workbook_add_format(m_impl->workbook);
  format_set_bold(m_impl->header);
  m_impl->date = workbook_add_format(m_impl->workbook);
  format_set_num_format(m_impl->date, "yyyy-mm-dd");
  m_impl->dateTime = workbook_add_format(m_impl->workbook);
  format_set_num_format(m_impl->dateTime, "yyyy-mm-dd hh:mm:ss");
  if (m_textCells) {
    m_impl->text = workbook_add_format(m_impl->workbook);
    format_set_num_format(m_impl->text, "@");
  }
  return true;
}

bool SpreadsheetWriter::setColumnWidth(int column, int pixels) {
  if (!isOpen()) return fail(QStringLiteral("工作簿没有打开"), LXW_NO_ERROR);
  if (column < 0 || column >= kMaxColumns) return fail(QStringLiteral("列号超出范围"), LXW_NO_ERROR);
  const lxw_error e =
      worksheet_set_column_pixels(m_impl->sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column),
                                  static_cast<uint32_t>(pixels), nullptr);
  return e == LXW_NO_ERROR || fail(QStringLiteral("无法设置列宽"), e);
}

// columns = 0 only switches the mode. Otherwise columns 0 to columns - 1 get the text format at
// default width, so 3 covers columns 0, 1 and 2. The format is made here if open() did not make
// it.
bool SpreadsheetWriter::setTextMode(int columns) {
  if (!isOpen()) return fail(QStringLiteral("工作簿没有打开"), LXW_NO_ERROR);
  if (columns < 0 || columns > kMaxColumns) return fail(QStringLiteral("超出工作表的最大列数"), LXW_NO_ERROR);
  m_textMode = true;
  if (!m_impl->text) {
    m_impl->text = workbook_add_format(m_impl->workbook);
    format_set_num_format(m_impl->text, "@");
  }
  if (columns == 0) return true;
  const lxw_error e =
      worksheet_set_column(m_impl->sheet, 0, static_cast<lxw_col_t>(columns - 1), LXW_DEF_COL_WIDTH, m_impl->text);
  return e == LXW_NO_ERROR || fail(QStringLiteral("无法设置列格式"), e);
}

// A date-time at exactly midnight yields the date alone, the same texts the reader shows for such
// cells.
QString SpreadsheetWriter::cellText(const QVariant& value) {
  if (value.isNull() || !value.isValid()) return {};
  switch (value.typeId()) {
    case QMetaType::QDate:
      return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
      const QDateTime t = value.toDateTime();
      if (t.time() == QTime(0, 0)) return t.date().toString(QStringLiteral("yyyy-MM-dd"));
      return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    default:
      return value.toString();
  }
}

// Writes at the current m_row; the row count is advanced by the caller once the whole row is
// written.
bool SpreadsheetWriter::writeTextCell(int column, QByteArrayView utf8) {
  const auto col = static_cast<lxw_col_t>(column);
  const auto row = static_cast<lxw_row_t>(m_row);
  lxw_error e = LXW_NO_ERROR;
  if (utf8.isEmpty()) {
    // An empty text is a blank cell that keeps the text format.
    e = worksheet_write_blank(m_impl->sheet, row, col, m_impl->text);
  } else {
    // A text of more UTF-8 bytes than the limit may hold more characters
    // than it too: cut as a string is.
    if (utf8.size() > kMaxTextLength) {
      // Each character takes at least one UTF-8 byte, so only texts with more bytes than the limit
      // can be too long and need decoding; QString::left cuts by UTF-16 units.
      m_impl->cell = QString::fromUtf8(utf8).left(kMaxTextLength).toUtf8();
    } else {  // copied: the library wants it ended by a NUL
      // resize(0) keeps the buffer's capacity for the next cell, and QByteArray keeps a NUL after
      // its data.
      m_impl->cell.resize(0);
      m_impl->cell.append(utf8.data(), utf8.size());
    }
    e = worksheet_write_string(m_impl->sheet, row, col, m_impl->cell.constData(), m_impl->text);
  }
  return e == LXW_NO_ERROR || fail(QStringLiteral("无法写入第 %1 行第 %2 列").arg(m_row + 1).arg(column + 1), e);
}

// Reached from writeRow() after checkRow(), so it does no checks of its own; null values give
// empty texts and so blank cells that keep the text format.
bool SpreadsheetWriter::writeTextRow(const QVariantList& cells) {
  for (int c = 0; c < cells.size(); ++c) {
    const QString text = cellText(cells[c]).left(kMaxTextLength);
    if (!writeTextCell(c, text.toUtf8())) return false;
  }
  ++m_row;
  return true;
}

// This overload needs text mode to be on already, since its bytes go straight to writeTextCell().
bool SpreadsheetWriter::writeTextRow(const QList<QByteArrayView>& utf8Cells) {
  if (!checkRow(utf8Cells.size())) return false;
  if (!m_textMode) return fail(QStringLiteral("工作表不在文本模式"), LXW_NO_ERROR);
  for (int c = 0; c < utf8Cells.size(); ++c)
    if (!writeTextCell(c, utf8Cells[c])) return false;
  ++m_row;
  return true;
}

// m_row equal to kMaxRows would be one past the last row, so that row is refused.
bool SpreadsheetWriter::checkRow(qsizetype cells) {
  if (!isOpen()) return fail(QStringLiteral("工作簿没有打开"), LXW_NO_ERROR);
  if (m_row >= kMaxRows) return fail(QStringLiteral("超出工作表的最大行数"), LXW_NO_ERROR);
  if (cells > kMaxColumns) return fail(QStringLiteral("超出工作表的最大列数"), LXW_NO_ERROR);
  return true;
}

// header picks the bold format for numbers and texts, while dates keep their date formats.
// Otherwise text is used, which stays null (no format) unless text cells were asked for. Bools are
// stored as the numbers 1 and 0. Null values and empty texts leave no cell at all.
bool SpreadsheetWriter::writeRow(const QVariantList& cells, bool header) {
  if (!checkRow(cells.size())) return false;
  if (m_textMode) return writeTextRow(cells);
  lxw_worksheet* sheet = m_impl->sheet;
  const auto row = static_cast<lxw_row_t>(m_row);
  lxw_format* textFormat = header ? m_impl->header : m_impl->text;
  for (int c = 0; c < cells.size(); ++c) {
    const QVariant& v = cells[c];
    const auto col = static_cast<lxw_col_t>(c);
    if (v.isNull() || !v.isValid()) continue;
    lxw_error e = LXW_NO_ERROR;
    switch (v.typeId()) {
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::LongLong:
      case QMetaType::ULongLong:
      case QMetaType::Double:
      case QMetaType::Float:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::Bool:
        e = worksheet_write_number(sheet, row, col, v.toDouble(), textFormat);
        break;
      case QMetaType::QDate: {
        const QDate d = v.toDate();
        // Dates outside 1900 to 9999 cannot be Excel dates, so they are stored as yyyy-MM-dd text.
        if (excelDate(d)) {
          lxw_datetime dt = toLxw(d, QTime(0, 0));
          e = worksheet_write_datetime(sheet, row, col, &dt, m_impl->date);
        } else {
          e = worksheet_write_string(sheet, row, col, d.toString(QStringLiteral("yyyy-MM-dd")).toUtf8().constData(),
                                     textFormat);
        }
        break;
      }
      case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        if (excelDate(t.date())) {
          lxw_datetime dt = toLxw(t.date(), t.time());
          // A midnight time uses the date-only format, as cellText() does.
          const bool midnight = t.time() == QTime(0, 0);
          e = worksheet_write_datetime(sheet, row, col, &dt, midnight ? m_impl->date : m_impl->dateTime);
        } else {
          e = worksheet_write_string(
              sheet, row, col, t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8().constData(), textFormat);
        }
        break;
      }
      default: {
        const QString text = v.toString().left(kMaxTextLength);
        if (text.isEmpty()) break;
        e = worksheet_write_string(sheet, row, col, text.toUtf8().constData(), textFormat);
        break;
      }
    }
    if (e != LXW_NO_ERROR) return fail(QStringLiteral("无法写入第 %1 行第 %2 列").arg(m_row + 1).arg(c + 1), e);
  }
  ++m_row;
  return true;
}

// errno is cleared first so that a nonzero value afterwards comes from writing. The workbook
// pointer is nulled and the Impl deleted before the outcome is handled, so a failed close also
// leaves the writer closed.
bool SpreadsheetWriter::close() {
  if (!isOpen()) return fail(QStringLiteral("工作簿没有打开"), LXW_NO_ERROR);
  errno = 0;
  const lxw_error e = workbook_close(m_impl->workbook);
  const int why = errno;
  m_impl->workbook = nullptr;
  std::unique_ptr<WholeFileWriter> file = std::move(m_impl->file);
  delete m_impl;
  m_impl = nullptr;
  if (e != LXW_NO_ERROR) {
    // Cancelling drops the partial temporary file and leaves any old target as it was.
    file->cancel();
    // The library's own texts are English; the system's reason says more.
    if (why != 0)
      return fail(QStringLiteral("无法保存工作簿 %1: %2").arg(file->fileName(), FileErrorText(why)), LXW_NO_ERROR);
    return fail(QStringLiteral("无法保存工作簿 %1").arg(file->fileName()), e);
  }
  // commit() puts the complete file in place of the target.
  return file->commit() || fail(QStringLiteral("无法保存工作簿 %1").arg(file->errorString()), LXW_NO_ERROR);
}

// Does nothing when no workbook was opened, so the destructor and open() can both call it.
void SpreadsheetWriter::discard() {
  if (!m_impl) return;
  if (m_impl->workbook) {
    // Freed unwritten: the library writes nothing before workbook_close().
    // Its memory-saving mode streams the rows to a temporary file of its
    // own, which lxw_workbook_free() leaves open: closed here (an unlinked
    // file, gone with its descriptor).
    if (m_impl->sheet && m_impl->sheet->optimize_tmpfile) {
      fclose(m_impl->sheet->optimize_tmpfile);
      m_impl->sheet->optimize_tmpfile = nullptr;
    }
    lxw_workbook_free(m_impl->workbook);
  }
  // Cancelling removes the temporary output, so an interrupted write never replaces the target.
  if (m_impl->file) m_impl->file->cancel();
  delete m_impl;
  m_impl = nullptr;
}

}  // namespace vm
