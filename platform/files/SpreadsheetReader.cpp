#include "platform/files/SpreadsheetReader.h"

#include "platform/files/CompoundFile.h"
#include "platform/xml/XmlErrors.h"
#include "platform/xml/XmlTagScanner.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <QtEndian>

#include <freexl.h>
#include <zip.h>

#include <cmath>
#include <memory>

namespace vm {

namespace {

// ---- .xlsx helpers ------------------------------------------------------

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// The size of an entry, checked before anything is unpacked: the size the
// archive declares is the most that will be read. False with *error when
// it is missing or beyond what a workbook part may hold.
bool CheckedEntrySize(const zip_stat_t& st, const QString& name, QString* error) {
  if (!(st.valid & ZIP_STAT_SIZE)) {
    *error = QStringLiteral("文件中的 %1 没有注明大小").arg(name);
    return false;
  }
  if (st.size > zip_uint64_t(SpreadsheetReader::kMaxPartBytes)) {
    *error = QStringLiteral("文件中的 %1 解压后有 %2 MB,超出可以读入的大小 (%3 MB)")
                 .arg(name)
                 .arg(st.size >> 20)
                 .arg(SpreadsheetReader::kMaxPartBytes >> 20);
    return false;
  }
  if (st.size > zip_uint64_t(SpreadsheetReader::kRatioFloor)) {
    const zip_uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? std::max<zip_uint64_t>(st.comp_size, 1) : 1;
    if (st.size / packed > zip_uint64_t(SpreadsheetReader::kMaxRatio)) {
      *error = QStringLiteral("文件中的 %1 由 %2 KB 解压为 %3 MB (%4 倍),不是正常的工作簿,可能是损坏或恶意构造的文件")
                   .arg(name)
                   .arg(packed >> 10)
                   .arg(st.size >> 20)
                   .arg(st.size / packed);
      return false;
    }
  }
  return true;
}

// Unpacks one entry a piece at a time, handing each piece to `piece` with
// how far the unpacking is (bytes done, of total); `piece` may stop it by
// returning false (then *error is the stop's text unless it set one).
// `found` false when the archive has none by that name. Only a piece is
// held at a time: a part of a gigabyte costs what its reader keeps of it.
bool StreamEntry(zip_t* archive, const QString& name, bool* found, QString* error,
                 const std::function<bool(QByteArrayView piece, qint64 done, qint64 total)>& piece,
                 qint64* declared = nullptr) {
  *found = false;
  const QByteArray utf8 = name.toUtf8();
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(archive, utf8.constData(), ZIP_FL_ENC_GUESS, &st) != 0) return true;
  *found = true;
  if (!CheckedEntrySize(st, name, error)) return false;
  if (declared) *declared = qint64(st.size);
  zip_file_t* file = zip_fopen(archive, utf8.constData(), 0);
  if (!file) {
    *error = QString::fromUtf8(zip_strerror(archive));
    return false;
  }
  // Small pieces: each is unpacked and read between two looks at the
  // window, well inside its 50 ms.
  constexpr zip_uint64_t kPiece = zip_uint64_t(256) << 10;
  QByteArray buffer(qsizetype(std::min<zip_uint64_t>(kPiece, std::max<zip_uint64_t>(st.size, 1))), Qt::Uninitialized);
  zip_uint64_t done = 0;
  while (done < st.size) {
    const zip_int64_t got =
        zip_fread(file, buffer.data(), std::min<zip_uint64_t>(zip_uint64_t(buffer.size()), st.size - done));
    if (got <= 0) break;
    done += zip_uint64_t(got);
    if (!piece(QByteArrayView(buffer.constData(), qsizetype(got)), qint64(done), qint64(st.size))) {
      zip_fclose(file);
      if (error->isEmpty()) *error = SpreadsheetReader::stoppedText();
      return false;
    }
  }
  zip_fclose(file);
  if (done != st.size) {
    *error = QStringLiteral("无法读取文件中的 %1 (文件不完整或已损坏)").arg(name);
    return false;
  }
  return true;
}

// The bytes of one entry; `found` false when the archive has none by that name.
// `unpacked`, when given, hears how far the unpacking is (bytes done, of
// total) and may stop it by returning false.
QByteArray ReadEntry(zip_t* archive, const QString& name, bool* found, QString* error,
                     const std::function<bool(qint64, qint64)>& unpacked = {}) {
  QByteArray bytes;
  bool sized = false;
  const bool read = StreamEntry(archive, name, found, error, [&](QByteArrayView piece, qint64 done, qint64 total) {
    if (!sized) {
      bytes.reserve(qsizetype(total));
      sized = true;
    }
    bytes.append(piece);
    return !unpacked || unpacked(done, total);
  });
  return read ? bytes : QByteArray();
}

// "AB12" -> column 27 (0-based); -1 when the reference has no letters.
// Letters past the format's three give a column beyond the sheet.
qint64 ColumnOfReference(QByteArrayView ref) {
  qint64 column = 0;
  int letters = 0;
  for (char u : ref) {
    if (u >= 'A' && u <= 'Z') {
      column = column * 26 + (u - 'A' + 1);
    } else if (u >= 'a' && u <= 'z') {
      column = column * 26 + (u - 'a' + 1);
    } else {
      break;
    }
    if (++letters > 6) return qint64(1) << 40;
  }
  return letters == 0 ? -1 : column - 1;
}

// "AB12" -> row 11 (0-based); -1 when it has no row number.
qint64 RowOfReference(QByteArrayView ref) {
  qsizetype i = 0;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) ++i;
  const QByteArrayView digits = ref.sliced(i);
  if (digits.isEmpty() || digits.size() > 15) return digits.isEmpty() ? -1 : qint64(1) << 50;
  bool ok = false;
  const qint64 row = digits.toLongLong(&ok);
  return ok && row > 0 ? row - 1 : -1;
}

// A reference or number from the file as a message shows it, cut short.
QString RefText(QByteArrayView v) { return QString::fromLatin1(v.first(std::min<qsizetype>(v.size(), 24))); }

// Built-in number formats that show dates or times.
bool IsBuiltinDateFormat(int id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// A custom format shows a date or time when, outside quoted texts, escapes
// and bracketed parts (colours, locales), it uses a date or time letter.
bool IsDateFormatCode(const QString& code) {
  bool quoted = false;
  bool bracket = false;
  for (qsizetype i = 0; i < code.size(); ++i) {
    const QChar c = code[i];
    if (quoted) {
      if (c == QLatin1Char('"')) quoted = false;
      continue;
    }
    if (bracket) {
      if (c == QLatin1Char(']')) bracket = false;
      continue;
    }
    if (c == QLatin1Char('"')) {
      quoted = true;
    } else if (c == QLatin1Char('[')) {
      bracket = true;
    } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
      ++i;  // the next character is shown as it is
    } else {
      const QChar l = c.toLower();
      if (l == QLatin1Char('y') || l == QLatin1Char('m') || l == QLatin1Char('d') || l == QLatin1Char('h') ||
          l == QLatin1Char('s'))
        return true;
    }
  }
  return false;
}

// Characters XML cannot carry are written as _xHHHH_ (a literal "_x" as
// _x005F_x).
QString UnescapeXstring(const QString& text) {
  if (!text.contains(QLatin1String("_x"))) return text;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('_') && i + 6 < text.size() && text[i + 1] == QLatin1Char('x') &&
        text[i + 6] == QLatin1Char('_')) {
      bool ok = false;
      const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
      if (ok) {
        out += QChar(code);
        i += 6;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Text of an <si> or <is> element (the scanner stands on its start tag):
// its <t> pieces, without phonetic runs. False when the part is broken.
bool ReadStringItem(XmlTagScanner& x, const char* end, QString* out) {
  QString text;
  int phonetic = 0;
  for (;;) {
    const auto token = x.next();
    if (token == XmlTagScanner::Done || token == XmlTagScanner::Error) return false;
    if (token == XmlTagScanner::StartTag) {
      if (x.is("rPh")) {
        ++phonetic;
      } else if (x.is("t") && phonetic == 0) {
        if (x.next() != XmlTagScanner::EndTag) return false;
        text += x.text();
      }
    } else if (token == XmlTagScanner::EndTag) {
      if (x.is("rPh")) {
        --phonetic;
      } else if (x.is(end)) {
        break;
      }
    }
  }
  *out = UnescapeXstring(text);
  return true;
}

QString XmlError(const QString& entry, const QXmlStreamReader& xml) {
  return QStringLiteral("%1 的格式不正确: %2").arg(entry, XmlErrorText(xml));
}

// A string index written in a cell's value: plain decimal digits.
bool ParseIndex(QByteArrayView digits, int* out) {
  if (digits.isEmpty() || digits.size() > 9) return false;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  *out = n;
  return true;
}

// The strings of xl/sharedStrings.xml from its text in pieces: each run of
// whole <si> items is read as it is complete, and only what follows the
// last of them waits for the next piece.
class SharedStringsReader {
 public:
  explicit SharedStringsReader(QStringList* out) : m_out(out) {}

  // `declared`: the part's whole size, to size the list.
  bool feed(QByteArrayView piece, qint64 declared) {
    m_declared = declared;
    m_pending.append(piece);
    const qsizetype closed = m_pending.lastIndexOf("</si>");
    const qsizetype empty = m_pending.lastIndexOf("<si/>");
    const qsizetype cut = std::max(closed, empty) < 0 ? 0 : std::max(closed, empty) + 5;
    if (cut == 0) return true;
    const bool ok = read(m_pending.first(cut));
    m_pending.remove(0, cut);
    return ok;
  }
  // The rest after the last piece.
  bool finish() {
    const bool ok = m_pending.isEmpty() || read(m_pending);
    m_pending.clear();
    return ok;
  }
  QString errorString() const { return m_error; }

 private:
  bool read(const QByteArray& text) {
    XmlTagScanner x(text);
    for (;;) {
      const auto token = x.next();
      if (token == XmlTagScanner::Done) return true;
      if (token == XmlTagScanner::Error) return failed(x.errorString());
      if (token == XmlTagScanner::StartTag && x.is("si")) {
        QString item;
        if (!ReadStringItem(x, "si", &item)) return failed(x.errorString());
        m_out->append(item);
      } else if (token == XmlTagScanner::EmptyTag && x.is("si")) {
        m_out->append(QString());
      } else if (token == XmlTagScanner::StartTag && x.is("sst")) {
        // Room for the strings the part says it holds, within reason.
        const int count = x.attribute("uniqueCount").toInt();
        if (count > 0) m_out->reserve(std::min<qint64>(count, m_declared / 8));
      }
    }
  }
  bool failed(const QString& error) {
    m_error = error.isEmpty() ? QStringLiteral("文件意外结束") : error;
    return false;
  }

  QStringList* m_out;
  QByteArray m_pending;
  qint64 m_declared = 0;
  QString m_error;
};

}  // namespace

// ---- display texts ------------------------------------------------------

QString SpreadsheetReader::numberText(double value) {
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
    return QString::number(static_cast<qint64>(value));
  return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString SpreadsheetReader::serialDateText(double serial, bool dateOnly) {
  // Day 0 is 1899-12-30 for every serial from 61 on (Excel counts a
  // 29 February 1900 that never was); earlier serials are one day later.
  const double whole = std::floor(serial);
  const QDate base(1899, 12, serial < 61 ? 31 : 30);
  const QDate date = base.addDays(static_cast<qint64>(whole));
  qint64 ms = std::llround((serial - whole) * 86400000.0);
  ms = (ms + 500) / 1000 * 1000;  // to the second, as the cell shows it
  const QDateTime when = QDateTime(date, QTime(0, 0)).addMSecs(ms);
  if (whole == 0 && serial > 0 && !dateOnly) return when.time().toString(QStringLiteral("hh:mm:ss"));
  if (dateOnly || when.time() == QTime(0, 0)) return when.date().toString(QStringLiteral("yyyy-MM-dd"));
  return when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// ---- sheet --------------------------------------------------------------

QString SpreadsheetReader::text(int column, int row) const {
  if (row < 0 || row >= m_rows.size()) return {};
  return m_rows[row].value(column);
}

QString SpreadsheetReader::cellName(int column, int row) {
  QString letters;
  for (int c = column + 1; c > 0; c = (c - 1) / 26) letters.prepend(QChar(u'A' + (c - 1) % 26));
  return letters + QString::number(qint64(row) + 1);
}

bool SpreadsheetReader::setCell(int column, int row, const QString& text) {
  if (text.isEmpty() || column < 0 || row < 0) return true;
  // Rows up to this one and the places before the cell in its row are kept
  // as empty entries; what they would cost is weighed against the cells.
  const qint64 rows = m_rows.size();
  const qint64 inRow = row < rows ? m_rows[row].size() : 0;
  const qint64 grow = std::max<qint64>(0, qint64(row) + 1 - rows) + std::max<qint64>(0, qint64(column) + 1 - inRow);
  if (m_places + grow > std::max(kMinPlaces, kPlacesPerCell * (m_cells + 1)))
    return fail(
        QStringLiteral("单元格 %1 离其余数据太远,工作表中的空行和空列过多,无法读入").arg(cellName(column, row)));
  m_places += grow;
  ++m_cells;
  while (m_rows.size() <= row) m_rows.append(QStringList());
  QStringList& cells = m_rows[row];
  while (cells.size() <= column) cells.append(QString());
  cells[column] = text;
  m_columns = std::max(m_columns, column + 1);
  return true;
}

bool SpreadsheetReader::goOn(qint64 done, qint64 total) {
  if (!m_progress) return true;
  const int percent = total > 0 ? int(std::min<qint64>(100, done * 100 / total)) : 0;
  return m_progress(percent) || fail(stoppedText());
}

bool SpreadsheetReader::fail(const QString& message) {
  m_rows.clear();
  m_columns = 0;
  m_places = 0;
  m_cells = 0;
  m_error = message;
  if (!m_path.isEmpty() && !message.contains(m_path)) m_error += QStringLiteral("\n文件: ") + m_path;
  return false;
}

bool SpreadsheetReader::open(const QString& path) {
  m_rows.clear();
  m_columns = 0;
  m_places = 0;
  m_cells = 0;
  m_error.clear();
  m_path = path;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("无法打开文件 %1: %2").arg(path, file.errorString()));
  const QByteArray magic = file.read(8);
  file.close();
  if (magic.startsWith("PK\x03\x04")) return readXlsx(path);
  if (magic == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return readXls(path);
  return fail(QStringLiteral("%1 不是 Excel 文件").arg(path));
}

namespace {

// What a FreeXL error code means, in the user's words.
QString XlsErrorText(int rc) {
  switch (rc) {
    case FREEXL_FILE_NOT_FOUND:
      return QStringLiteral("文件不存在或不能读取");
    case FREEXL_INSUFFICIENT_MEMORY:
      return QStringLiteral("内存不足");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
    case FREEXL_INVALID_MINI_STREAM:
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
      return QStringLiteral("文件的结构已损坏");
    case FREEXL_BIFF_INVALID_BOF:
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX:
      return QStringLiteral("工作簿的记录已损坏");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
      return QStringLiteral("文件中没有 Excel 97-2003 工作簿");
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
    case FREEXL_BIFF_UNSELECTED_SHEET:
    case FREEXL_NULL_HANDLE:
      return QStringLiteral("文件中没有可以读取的工作表");
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
      return QStringLiteral("文件中的文字编码无法识别");
    case FREEXL_CRAFTED_FILE:
      return QStringLiteral("文件严重损坏，可能是恶意构造的文件");
    default:
      return QStringLiteral("文件已损坏或不是 Excel 97-2003 工作簿");
  }
}

QString XlsFailure(int rc) { return QStringLiteral("无法读取 Excel 文件：%1 (错误 %2)").arg(XlsErrorText(rc)).arg(rc); }

const QString kEncrypted =
    QStringLiteral("Excel 文件有密码保护（已加密），不能读取。请在 Excel 中取消密码并另存后再导入");

}  // namespace

bool SpreadsheetReader::readXls(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  // Looked at before the library loads it: the library sets aside room
  // for every cell the first sheet declares, and cannot read an encrypted
  // document at all.
  {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      return fail(QStringLiteral("无法打开文件 %1: %2").arg(path, file.errorString()));
    CompoundFile compound;
    if (compound.open(file.readAll())) {
      if (compound.hasStream(QStringLiteral("EncryptedPackage"))) return fail(kEncrypted);
      QByteArray workbook = compound.stream(QStringLiteral("Workbook"), kMaxPartBytes);
      if (workbook.isEmpty()) workbook = compound.stream(QStringLiteral("Book"), kMaxPartBytes);
      // The records up to the first sheet's DIMENSION (its declared size).
      for (qsizetype at = 0; at + 4 <= workbook.size();) {
        const quint16 type = qFromLittleEndian<quint16>(workbook.constData() + at);
        const quint16 length = qFromLittleEndian<quint16>(workbook.constData() + at + 2);
        const char* body = workbook.constData() + at + 4;
        if (at + 4 + length > workbook.size()) break;
        if (type == 0x002F)
          return fail(QStringLiteral("Excel 文件有密码保护，不能读取。请在 Excel 中取消密码并另存后再导入"));
        if (type == 0x0200 && (length == 14 || length == 10)) {
          const quint32 rows =
              length == 14 ? qFromLittleEndian<quint32>(body + 4) : qFromLittleEndian<quint16>(body + 2);
          const quint16 columns = qFromLittleEndian<quint16>(body + (length == 14 ? 10 : 6));
          if (columns > kXlsMaxColumns)
            return fail(QStringLiteral("工作表有 %1 列,超出 .xls 格式的 %2 列 (第 %3 列起)")
                            .arg(columns)
                            .arg(kXlsMaxColumns)
                            .arg(kXlsMaxColumns + 1));
          if (rows > unsigned(kXlsMaxRows))
            return fail(QStringLiteral("工作表声明有 %1 行,超出 .xls 格式的 %2 行").arg(rows).arg(kXlsMaxRows));
          // A real sheet that large is no file of a few kilobytes.
          const qint64 declared = qint64(rows) * columns;
          const qint64 fileSize = file.size();
          if (declared > std::max(kMinPlaces * 4, 64 * fileSize))
            return fail(
                QStringLiteral("工作表声明有 %1 行 × %2 列,与文件的大小 (%3 KB) 不符,可能是损坏或恶意构造的文件")
                    .arg(rows)
                    .arg(columns)
                    .arg(fileSize >> 10));
          break;
        }
        at += 4 + length;
      }
    }
  }
  const void* handle = nullptr;
  int rc = FREEXL_OK;
  rc = freexl_open(name.constData(), &handle);
  auto closer = [](const void* h) {
    if (h) freexl_close(h);
  };
  std::unique_ptr<const void, decltype(closer)> guard(handle, closer);
  if (rc != FREEXL_OK) return fail(XlsFailure(rc));
  unsigned int password = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED)
    return fail(QStringLiteral("Excel 文件有密码保护，不能读取。请在 Excel 中取消密码并另存后再导入"));
  rc = freexl_select_active_worksheet(handle, 0);
  if (rc != FREEXL_OK) return fail(XlsFailure(rc));
  unsigned int rows = 0;
  unsigned short columns = 0;
  rc = freexl_worksheet_dimensions(handle, &rows, &columns);
  if (rc != FREEXL_OK) return fail(XlsFailure(rc));
  if (rows > unsigned(kXlsMaxRows) || columns > kXlsMaxColumns)
    return fail(QStringLiteral("工作表有 %1 行 %2 列,超出 .xls 格式的 %3 行 %4 列")
                    .arg(rows)
                    .arg(columns)
                    .arg(kXlsMaxRows)
                    .arg(kXlsMaxColumns));
  for (unsigned int r = 0; r < rows; ++r) {
    if (r % 1024 == 0 && !goOn(r, rows)) return false;
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue cell;
      rc = freexl_get_cell_value(handle, r, c, &cell);
      if (rc != FREEXL_OK)
        return fail(QStringLiteral("无法读取第 %1 行第 %2 列: %3 (错误 %4)")
                        .arg(r + 1)
                        .arg(c + 1)
                        .arg(XlsErrorText(rc))
                        .arg(rc));
      QString text;
      switch (cell.type) {
        case FREEXL_CELL_INT:
          text = QString::number(cell.value.int_value);
          break;
        case FREEXL_CELL_DOUBLE:
          text = numberText(cell.value.double_value);
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_TIME:
          text = QString::fromUtf8(cell.value.text_value);
          break;
        case FREEXL_CELL_DATETIME:
          text = QString::fromUtf8(cell.value.text_value);
          if (text.endsWith(QLatin1String(" 00:00:00"))) text.chop(9);
          break;
        default:
          break;
      }
      if (!setCell(c, int(r), text)) return false;
    }
  }
  return true;
}

bool SpreadsheetReader::readXlsx(const QString& path) {
  int zerr = 0;
  ZipPtr archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &zerr));
  if (!archive) {
    QString message;
    switch (zerr) {
      case ZIP_ER_NOZIP:
        message = QStringLiteral("不是完整的 zip 文件 (可能不完整或已损坏)");
        break;
      case ZIP_ER_INCONS:
        message = QStringLiteral("zip 文件的结构前后不一致 (已损坏)");
        break;
      case ZIP_ER_READ:
        message = QStringLiteral("读取文件出错");
        break;
      case ZIP_ER_MEMORY:
        message = QStringLiteral("内存不足");
        break;
      default: {
        zip_error_t e;
        zip_error_init_with_code(&e, zerr);
        message = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
      }
    }
    return fail(QStringLiteral("无法打开 Excel 文件: %1").arg(message));
  }
  QString error;
  bool found = false;

  // The first sheet of the workbook and its part.
  const QByteArray workbook = ReadEntry(archive.get(), QStringLiteral("xl/workbook.xml"), &found, &error);
  if (!found || !error.isEmpty()) return fail(error.isEmpty() ? QStringLiteral("文件中没有工作簿") : error);
  QString sheetRel;
  bool date1904 = false;
  {
    QXmlStreamReader xml(workbook);
    while (!xml.atEnd()) {
      xml.readNext();
      if (RefuseDoctype(xml)) break;
      if (!xml.isStartElement()) continue;
      if (xml.name() == QLatin1String("workbookPr")) {
        const QString v = xml.attributes().value(QLatin1String("date1904")).toString();
        date1904 = v == QLatin1String("1") || v == QLatin1String("true");
      } else if (xml.name() == QLatin1String("sheet") && sheetRel.isEmpty()) {
        for (const auto& a : xml.attributes())
          if (a.name() == QLatin1String("id")) sheetRel = a.value().toString();
      }
    }
    if (xml.hasError()) return fail(XmlError(QStringLiteral("xl/workbook.xml"), xml));
  }
  if (sheetRel.isEmpty()) return fail(QStringLiteral("Excel 文件中没有工作表"));
  QString sheetPath = QStringLiteral("xl/worksheets/sheet1.xml");
  const QByteArray rels = ReadEntry(archive.get(), QStringLiteral("xl/_rels/workbook.xml.rels"), &found, &error);
  if (!error.isEmpty()) return fail(error);
  if (found) {
    QXmlStreamReader xml(rels);
    while (!xml.atEnd()) {
      xml.readNext();
      if (RefuseDoctype(xml)) break;
      if (xml.isStartElement() && xml.name() == QLatin1String("Relationship") &&
          xml.attributes().value(QLatin1String("Id")) == sheetRel) {
        QString target = xml.attributes().value(QLatin1String("Target")).toString();
        sheetPath = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
      }
    }
    if (xml.error() == QXmlStreamReader::CustomError)
      return fail(XmlError(QStringLiteral("xl/_rels/workbook.xml.rels"), xml));
  }

  // Shared strings, read as they are unpacked: only the strings are held,
  // never the part's text, and the window hears of the reading between
  // pieces. They are the first part of the progress, by the packed sizes.
  QStringList shared;
  {
    SharedStringsReader strings(&shared);
    bool stopped = false;
    const bool read = StreamEntry(archive.get(), QStringLiteral("xl/sharedStrings.xml"), &found, &error,
                                  [&](QByteArrayView piece, qint64 done, qint64 total) {
                                    if (!strings.feed(piece, total)) {
                                      error =
                                          QStringLiteral("xl/sharedStrings.xml 的格式不正确: ") + strings.errorString();
                                      return false;
                                    }
                                    if (m_progress && !m_progress(int(done * 40 / std::max<qint64>(total, 1)))) {
                                      stopped = true;
                                      return false;
                                    }
                                    return true;
                                  });
    if (!read) return stopped ? fail(stoppedText()) : fail(error);
    if (found && !strings.finish())
      return fail(QStringLiteral("xl/sharedStrings.xml 的格式不正确: ") + strings.errorString());
  }

  // Styles whose number format shows a date.
  QList<bool> dateStyles;
  const QByteArray styles = ReadEntry(archive.get(), QStringLiteral("xl/styles.xml"), &found, &error);
  if (!error.isEmpty()) return fail(error);
  if (found) {
    QSet<int> customDates;
    QXmlStreamReader xml(styles);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
      xml.readNext();
      if (RefuseDoctype(xml)) break;
      if (xml.isStartElement()) {
        if (xml.name() == QLatin1String("numFmt")) {
          const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
          if (IsDateFormatCode(xml.attributes().value(QLatin1String("formatCode")).toString())) customDates.insert(id);
        } else if (xml.name() == QLatin1String("cellXfs")) {
          inCellXfs = true;
        } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
          const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
          dateStyles.append(IsBuiltinDateFormat(id) || customDates.contains(id));
        }
      } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
        inCellXfs = false;
      }
    }
    if (xml.hasError()) return fail(XmlError(QStringLiteral("xl/styles.xml"), xml));
  }

  // The sheet's cells: unpacking is the next fifth of the progress, the
  // cells the rest.
  const QByteArray sheet = ReadEntry(archive.get(), sheetPath, &found, &error, [this](qint64 done, qint64 total) {
    return !m_progress || m_progress(40 + int(done * 20 / std::max<qint64>(total, 1)));
  });
  if (!found || !error.isEmpty()) return fail(error.isEmpty() ? QStringLiteral("文件中没有 %1").arg(sheetPath) : error);
  XmlTagScanner x(sheet);
  const QString broken = sheetPath + QStringLiteral(" 的格式不正确: ");
  qint64 row = -1;
  qint64 column = -1;
  const auto beyond = [&](const QString& cell) {
    return fail(QStringLiteral("%1 中的单元格 %2 超出 .xlsx 工作表的范围 (%3 行 × %4 列)")
                    .arg(sheetPath, cell)
                    .arg(kXlsxMaxRows)
                    .arg(kXlsxMaxColumns));
  };
  qint64 rowsSeen = 0;
  for (;;) {
    const auto token = x.next();
    if (token == XmlTagScanner::Done) break;
    if (token == XmlTagScanner::Error) return fail(broken + x.errorString());
    if (token == XmlTagScanner::EndTag) continue;
    if (x.is("row")) {
      if (++rowsSeen % 1024 == 0 && !goOn(3 * x.size() + 2 * x.position(), 5 * x.size())) return false;
      const QByteArrayView r = x.attribute("r");
      bool ok = false;
      const qint64 number = r.size() <= 15 ? r.toLongLong(&ok) : qint64(1) << 50;
      row = ok && number > 0 ? number - 1 : (r.size() > 15 ? number : row + 1);
      if (row >= kXlsxMaxRows)
        return fail(
            QStringLiteral("%1 中的第 %2 行超出 .xlsx 工作表的 %3 行").arg(sheetPath, RefText(r)).arg(kXlsxMaxRows));
      column = -1;
      continue;
    }
    if (!x.is("c")) continue;
    const QByteArrayView ref = x.attribute("r");
    column = ref.isEmpty() ? column + 1 : ColumnOfReference(ref);
    const qint64 cellRow = ref.isEmpty() ? row : RowOfReference(ref);
    if (column >= kXlsxMaxColumns || cellRow >= kXlsxMaxRows)
      return beyond(ref.isEmpty()
                        ? cellName(int(std::min<qint64>(column, kXlsxMaxColumns)), int(std::max<qint64>(cellRow, 0)))
                        : RefText(ref));
    const QByteArrayView type = x.attribute("t");
    const int style = x.attribute("s").toInt();
    // The value as it stands when it holds no reference (numbers and
    // string indexes never do), else decoded: no string for an index.
    QByteArrayView raw;
    QString value;
    bool decoded = false;
    QString inline_;
    if (token == XmlTagScanner::StartTag) {
      for (;;) {
        const auto inner = x.next();
        if (inner == XmlTagScanner::Done || inner == XmlTagScanner::Error)
          return fail(broken + (inner == XmlTagScanner::Error ? x.errorString() : QStringLiteral("文件意外结束")));
        if (inner == XmlTagScanner::EndTag && x.is("c")) break;
        if (inner != XmlTagScanner::StartTag) continue;
        if (x.is("v")) {
          if (x.next() != XmlTagScanner::EndTag) return fail(broken + QStringLiteral("单元格的值不完整"));
          decoded = !x.rawText(&raw);
          value = decoded ? x.text() : QString();
        } else if (x.is("is")) {
          if (!ReadStringItem(x, "is", &inline_)) return fail(broken + x.errorString());
        }
      }
    }
    auto valueText = [&] { return decoded ? value : QString::fromUtf8(raw); };
    const bool empty = decoded ? value.isEmpty() : raw.isEmpty();
    QString text;
    if (type == "s") {
      int index = -1;
      if (decoded || !ParseIndex(raw, &index)) {
        bool ok = false;
        index = valueText().toInt(&ok);
        if (!ok) index = -1;
      }
      if (index >= 0 && index < shared.size()) text = shared[index];
    } else if (type == "inlineStr") {
      text = inline_;
    } else if (type == "str" || type == "e") {
      text = UnescapeXstring(valueText());
    } else if (type == "b") {
      text = empty ? QString() : (valueText() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    } else if (!empty) {
      const QString v = valueText();
      bool ok = false;
      double number = v.toDouble(&ok);
      if (!ok) {
        text = v;
      } else if (style >= 0 && style < dateStyles.size() && dateStyles[style]) {
        if (date1904) number += 1462;
        text = serialDateText(number, false);
      } else {
        text = numberText(number);
      }
    }
    if (cellRow < 0 || column < 0)
      return fail(QStringLiteral("%1 中有无效的单元格引用 \"%2\"").arg(sheetPath, RefText(ref)));
    if (!setCell(int(column), int(cellRow), text)) return false;
  }
  return true;
}

}  // namespace vm
