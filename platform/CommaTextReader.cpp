#include "platform/CommaTextReader.h"

#include "platform/Gbk.h"

#include <QFile>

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
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    m_error = QStringLiteral("无法读取文件 %1: %2").arg(path, file.errorString());
    return false;
  }
  parse(bytes);
  return true;
}

void CommaTextReader::parse(const QByteArray& bytes) {
  m_records.clear();
  m_error.clear();
  const QString text = bytes.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(bytes.mid(3)) : FromGbk(bytes);
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    QStringList fields;
    // One record: fields up to the end of the line outside quotes.
    for (;;) {
      qsizetype p = i;
      while (p < n && IsBlank(text[p]) && text[p] != QLatin1Char('\n') && text[p] != QLatin1Char('\r')) ++p;
      QString field;
      if (p < n && text[p] == QLatin1Char('"')) {
        // Quoted: up to the closing quote; "" stands for one quote. What
        // follows the closing quote up to the comma is kept as it stands.
        ++p;
        while (p < n) {
          if (text[p] == QLatin1Char('"')) {
            if (p + 1 < n && text[p + 1] == QLatin1Char('"')) {
              field += QLatin1Char('"');
              p += 2;
              continue;
            }
            ++p;
            break;
          }
          field += text[p++];
        }
        const qsizetype start = p;
        while (p < n && text[p] != QLatin1Char(',') && text[p] != QLatin1Char('\n') && text[p] != QLatin1Char('\r'))
          ++p;
        field += QStringView(text).mid(start, p - start);
      } else {
        const qsizetype start = p;
        while (p < n && text[p] != QLatin1Char(',') && text[p] != QLatin1Char('\n') && text[p] != QLatin1Char('\r'))
          ++p;
        field = QStringView(text).mid(start, p - start).toString();
        field.replace(QLatin1String("\"\""), QLatin1String("\""));
      }
      fields.append(Trimmed(field));
      i = p;
      if (i < n && text[i] == QLatin1Char(',')) {
        ++i;
        continue;
      }
      break;
    }
    // End of line: \r\n, \n or \r.
    if (i < n && text[i] == QLatin1Char('\r')) {
      ++i;
      if (i < n && text[i] == QLatin1Char('\n')) ++i;
    } else if (i < n && text[i] == QLatin1Char('\n')) {
      ++i;
    }
    // A blank line holds no field.
    if (fields.size() == 1 && fields.first().isEmpty()) fields.clear();
    m_records.append(fields);
  }
}

}  // namespace vm
