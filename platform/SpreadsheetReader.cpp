#include "platform/SpreadsheetReader.h"

#include "platform/XmlTagScanner.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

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

// The bytes of one entry; `found` false when the archive has none by that name.
// `unpacked`, when given, hears how far the unpacking is (bytes done, of
// total) and may stop it by returning false.
QByteArray ReadEntry(zip_t* archive, const QString& name, bool* found, QString* error,
                     const std::function<bool(qint64, qint64)>& unpacked = {}) {
  *found = false;
  const QByteArray utf8 = name.toUtf8();
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(archive, utf8.constData(), ZIP_FL_ENC_GUESS, &st) != 0) return {};
  *found = true;
  // Checked before anything is unpacked: the sizes the archive declares
  // are the most that will be read.
  if (!(st.valid & ZIP_STAT_SIZE)) {
    *error = QStringLiteral("文件中的 %1 没有注明大小").arg(name);
    return {};
  }
  if (st.size > zip_uint64_t(SpreadsheetReader::kMaxPartBytes)) {
    *error = QStringLiteral("文件中的 %1 解压后有 %2 MB,超出可以读入的大小 (%3 MB)")
                 .arg(name)
                 .arg(st.size >> 20)
                 .arg(SpreadsheetReader::kMaxPartBytes >> 20);
    return {};
  }
  if (st.size > zip_uint64_t(SpreadsheetReader::kRatioFloor)) {
    const zip_uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? std::max<zip_uint64_t>(st.comp_size, 1) : 1;
    if (st.size / packed > zip_uint64_t(SpreadsheetReader::kMaxRatio)) {
      *error = QStringLiteral("文件中的 %1 由 %2 KB 解压为 %3 MB (%4 倍),不是正常的工作簿,可能是损坏或恶意构造的文件")
                   .arg(name)
                   .arg(packed >> 10)
                   .arg(st.size >> 20)
                   .arg(st.size / packed);
      return {};
    }
  }
  zip_file_t* file = zip_fopen(archive, utf8.constData(), 0);
  if (!file) {
    *error = QString::fromUtf8(zip_strerror(archive));
    return {};
  }
  QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
  // In pieces, so a large part shows progress and can be stopped.
  constexpr zip_uint64_t kPiece = zip_uint64_t(8) << 20;
  zip_uint64_t done = 0;
  while (done < st.size) {
    const zip_int64_t got = zip_fread(file, bytes.data() + done, std::min(kPiece, st.size - done));
    if (got <= 0) break;
    done += zip_uint64_t(got);
    if (unpacked && !unpacked(qint64(done), qint64(st.size))) {
      zip_fclose(file);
      *error = SpreadsheetReader::stoppedText();
      return {};
    }
  }
  zip_fclose(file);
  if (done != st.size) {
    *error = QStringLiteral("无法读取文件中的 %1 (文件不完整或已损坏)").arg(name);
    return {};
  }
  return bytes;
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
  return QStringLiteral("%1 的格式不正确: %2").arg(entry, xml.errorString());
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

bool SpreadsheetReader::readXls(const QString& path) {
  const void* handle = nullptr;
  const QByteArray name = QFile::encodeName(path);
  // The sheet's declared size first, without its cells: the library makes
  // room for rows × columns cells when it loads them.
  int rc = freexl_open_info(name.constData(), &handle);
  if (rc == FREEXL_OK && freexl_select_active_worksheet(handle, 0) == FREEXL_OK) {
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(handle, &rows, &columns) == FREEXL_OK) {
      if (columns > kXlsMaxColumns) {
        freexl_close(handle);
        return fail(QStringLiteral("工作表有 %1 列,超出 .xls 格式的 %2 列 (第 %3 列起)")
                        .arg(columns)
                        .arg(kXlsMaxColumns)
                        .arg(kXlsMaxColumns + 1));
      }
      if (rows > unsigned(kXlsMaxRows)) {
        freexl_close(handle);
        return fail(QStringLiteral("工作表有 %1 行,超出 .xls 格式的 %2 行 (第 %3 行起)")
                        .arg(rows)
                        .arg(kXlsMaxRows)
                        .arg(kXlsMaxRows + 1));
      }
      // The library sets aside room for every declared cell; a real sheet
      // that large is no file of a few kilobytes.
      const qint64 declared = qint64(rows) * columns;
      const qint64 fileSize = QFileInfo(path).size();
      if (declared > std::max(kMinPlaces * 4, 64 * fileSize)) {
        freexl_close(handle);
        return fail(QStringLiteral("工作表声明有 %1 行 × %2 列,与文件的大小 (%3 KB) 不符,可能是损坏或恶意构造的文件")
                        .arg(rows)
                        .arg(columns)
                        .arg(fileSize >> 10));
      }
    }
  }
  if (handle) freexl_close(handle);
  handle = nullptr;
  rc = freexl_open(name.constData(), &handle);
  auto closer = [](const void* h) {
    if (h) freexl_close(h);
  };
  std::unique_ptr<const void, decltype(closer)> guard(handle, closer);
  if (rc != FREEXL_OK) return fail(QStringLiteral("无法读取 Excel 文件 (错误 %1)").arg(rc));
  unsigned int password = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED)
    return fail(QStringLiteral("Excel 文件有密码保护"));
  rc = freexl_select_active_worksheet(handle, 0);
  if (rc != FREEXL_OK) return fail(QStringLiteral("Excel 文件中没有工作表 (错误 %1)").arg(rc));
  unsigned int rows = 0;
  unsigned short columns = 0;
  rc = freexl_worksheet_dimensions(handle, &rows, &columns);
  if (rc != FREEXL_OK) return fail(QStringLiteral("无法读取工作表的大小 (错误 %1)").arg(rc));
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
        return fail(QStringLiteral("无法读取第 %1 行第 %2 列 (错误 %3)").arg(r + 1).arg(c + 1).arg(rc));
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
      if (xml.isStartElement() && xml.name() == QLatin1String("Relationship") &&
          xml.attributes().value(QLatin1String("Id")) == sheetRel) {
        QString target = xml.attributes().value(QLatin1String("Target")).toString();
        sheetPath = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
      }
    }
  }

  // Shared strings.
  QStringList shared;
  const QByteArray sst = ReadEntry(archive.get(), QStringLiteral("xl/sharedStrings.xml"), &found, &error);
  if (!error.isEmpty()) return fail(error);
  if (found) {
    XmlTagScanner x(sst);
    for (;;) {
      const auto token = x.next();
      if (token == XmlTagScanner::Done) break;
      if (token == XmlTagScanner::Error)
        return fail(QStringLiteral("xl/sharedStrings.xml 的格式不正确: ") + x.errorString());
      if (token == XmlTagScanner::StartTag && x.is("si")) {
        QString item;
        if (!ReadStringItem(x, "si", &item))
          return fail(QStringLiteral("xl/sharedStrings.xml 的格式不正确: ") + x.errorString());
        shared.append(item);
      } else if (token == XmlTagScanner::EmptyTag && x.is("si")) {
        shared.append(QString());
      } else if (token == XmlTagScanner::StartTag && x.is("sst")) {
        // Room for the strings the part says it holds, within reason.
        const int count = x.attribute("uniqueCount").toInt();
        if (count > 0) shared.reserve(std::min<qsizetype>(count, sst.size() / 8));
      }
    }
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

  // The sheet's cells.
  // Unpacking is the first half of the progress, the cells the second.
  const QByteArray sheet = ReadEntry(archive.get(), sheetPath, &found, &error, [this](qint64 done, qint64 total) {
    return !m_progress || m_progress(int(done * 50 / std::max<qint64>(total, 1)));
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
      if (++rowsSeen % 1024 == 0 && !goOn(x.size() + x.position(), 2 * x.size())) return false;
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
