#include "platform/files/CommaTextReader.h"

#include <QFile>

#include <algorithm>

#include <utility>

namespace vm {

namespace {

bool IsBlank(QChar c) { return c <= QChar(' '); }

QString Trimmed(QStringView text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.mid(begin, end - begin).toString();
}

}  // namespace

bool CommaTextReader::open(const QString& path) {
  m_records.clear();
  m_error.clear();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    m_error = QStringLiteral("无法打开文件 %1: %2").arg(path, file.errorString());
    return false;
  }
  // Read in pieces, each line measured as it comes: a line no record could
  // fill is refused before it is held. In UTF-16 a line break is a whole
  // two-byte unit (a byte 0x0A may be half of another character); in the
  // other encodings it is one byte, never part of another character.
  QByteArray bytes;
  if (file.size() > 0) bytes.reserve(std::min<qint64>(file.size(), kMaxLineBytes));
  constexpr qint64 kPiece = 1 << 20;
  qint64 lineLength = 0;
  qint64 line = 1;
  bool afterReturn = false;
  int unit = 0;  // 1 or 2 bytes a character unit; 0 until known
  bool bigEndian = false;
  qsizetype scanned = 0;  // bytes measured so far
  for (;;) {
    const qsizetype at = bytes.size();
    bytes.resize(at + kPiece);
    const qint64 got = file.read(bytes.data() + at, kPiece);
    if (got < 0) {
      m_error = QStringLiteral("无法读取文件 %1: %2").arg(path, file.errorString());
      return false;
    }
    bytes.resize(at + got);
    if (got == 0) break;
    // Reading the bytes is the first part of the progress, parsing them the rest.
    if (m_progress && !m_progress(int(bytes.size() * kReadShare / std::max<qint64>(file.size(), bytes.size())))) {
      m_error = QStringLiteral("读取文件已中止");
      return false;
    }
    if (unit == 0) {
      if (bytes.size() < 2) continue;  // the mark is two bytes at least
      const TextEncoding e = DetectEncoding(QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 3)));
      unit = e == TextEncoding::Utf16LE || e == TextEncoding::Utf16BE ? 2 : 1;
      bigEndian = e == TextEncoding::Utf16BE;
      if (unit == 2) scanned = 2;  // the mark is no part of a line
    }
    // Lines end in \r\n, \n or \r; \r\n counts once.
    const char* d = bytes.constData();
    for (; scanned + unit <= bytes.size(); scanned += unit) {
      char c = d[scanned];
      if (unit == 2) {
        const char hi = bigEndian ? d[scanned] : d[scanned + 1];
        c = hi == 0 ? (bigEndian ? d[scanned + 1] : d[scanned]) : 'x';
      }
      if (c == '\n' || c == '\r') {
        if (!(c == '\n' && afterReturn)) ++line;
        afterReturn = c == '\r';
        lineLength = 0;
        continue;
      }
      afterReturn = false;
      if ((lineLength += unit) > kMaxLineBytes) {
        m_error = QStringLiteral("文件 %1 的第 %2 行超过 %3 MB,不是可以导入的记录")
                      .arg(path)
                      .arg(line)
                      .arg(kMaxLineBytes >> 20);
        return false;
      }
    }
  }
  if (parseStoppable(bytes)) return true;
  m_records.clear();
  m_undecodable.clear();
  m_error = QStringLiteral("读取文件已中止");
  return false;
}

void CommaTextReader::parse(const QByteArray& bytes) {
  std::function<bool(int)> progress = std::exchange(m_progress, {});
  parseStoppable(bytes);
  m_progress = std::move(progress);
}

bool CommaTextReader::parseStoppable(const QByteArray& bytes) {
  m_records.clear();
  m_undecodable.clear();
  m_error.clear();
  DecodedText decoded = DecodeText(bytes);
  m_encoding = decoded.encoding;
  const QString text = std::move(decoded.text);
  // The places of characters that could not be read, in order: each field
  // takes those inside it.
  const QList<qsizetype>& bad = decoded.undecodable;
  qsizetype nextBad = 0;
  const auto noteBad = [&](qsizetype from, qsizetype to, qsizetype field) {
    while (nextBad < bad.size() && bad[nextBad] < from) ++nextBad;
    if (nextBad < bad.size() && bad[nextBad] < to)
      m_undecodable.append({static_cast<int>(m_records.size()), static_cast<int>(field)});
    while (nextBad < bad.size() && bad[nextBad] < to) ++nextBad;
  };
  const QChar* const data = text.constData();
  const qsizetype n = text.size();
  auto endsField = [data](qsizetype p) {
    const char16_t c = data[p].unicode();
    return c == u',' || c == u'\n' || c == u'\r';
  };
  qsizetype i = 0;
  qsizetype width = 0;  // fields of the record before, to size the next
  while (i < n) {
    if (m_progress && m_records.size() % kRecordsPerReport == 0 && !m_records.isEmpty() &&
        !m_progress(kReadShare + int(i * (100 - kReadShare) / n)))
      return false;
    QStringList fields;
    fields.reserve(width);
    // One record: fields up to the end of the line outside quotes.
    for (;;) {
      qsizetype p = i;
      const qsizetype fieldStart = i;
      while (p < n && IsBlank(data[p]) && !endsField(p)) ++p;
      if (p < n && data[p] == QLatin1Char('"')) {
        // Quoted: up to the closing quote; "" stands for one quote. What
        // follows the closing quote up to the comma is kept as it stands.
        QString field;
        ++p;
        while (p < n) {
          const qsizetype run = p;
          while (p < n && data[p] != QLatin1Char('"')) ++p;
          field.append(data + run, p - run);
          if (p == n) break;
          if (p + 1 < n && data[p + 1] == QLatin1Char('"')) {
            field += QLatin1Char('"');
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        const qsizetype start = p;
        while (p < n && !endsField(p)) ++p;
        field.append(data + start, p - start);
        fields.append(Trimmed(field));
      } else {
        // Unquoted: one string of the trimmed text; a doubled quote in it
        // still stands for one.
        qsizetype begin = p;
        while (p < n && !endsField(p)) ++p;
        qsizetype end = p;
        while (end > begin && IsBlank(data[end - 1])) --end;
        const QStringView view(data + begin, end - begin);
        QString field = view.toString();
        if (view.contains(QLatin1Char('"'))) field.replace(QLatin1String("\"\""), QLatin1String("\""));
        fields.append(field);
      }
      if (nextBad < bad.size()) noteBad(fieldStart, p, fields.size() - 1);
      i = p;
      if (i < n && data[i] == QLatin1Char(',')) {
        ++i;
        continue;
      }
      break;
    }
    // End of line: \r\n, \n or \r.
    if (i < n && data[i] == QLatin1Char('\r')) {
      ++i;
      if (i < n && data[i] == QLatin1Char('\n')) ++i;
    } else if (i < n && data[i] == QLatin1Char('\n')) {
      ++i;
    }
    // A blank line holds no field.
    if (fields.size() == 1 && fields.first().isEmpty()) fields.clear();
    width = std::max(width, fields.size());
    m_records.append(std::move(fields));
  }
  return true;
}

QList<QStringList> CommaTextReader::takeRecords() { return std::exchange(m_records, {}); }

}  // namespace vm
