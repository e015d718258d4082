#include "core/ExportFormats.h"

#include "platform/Gbk.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace vm {

QString ExportValueText(const QVariant& value) {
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

bool IsRemarkField(const QString& field) {
  return field.compare(QLatin1String("Remark"), Qt::CaseInsensitive) == 0 ||
         field.compare(QLatin1String("CORemark"), Qt::CaseInsensitive) == 0;
}

QString MarkLineBreaks(QString text) { return text.replace(QLatin1String("\r\n"), QString(QChar(kLineBreakMark))); }

QString ExportFieldText(const QVariant& value, bool remark) {
  const QString text = ExportValueText(value);
  return remark ? MarkLineBreaks(text) : text;
}

QString CommaTextQuote(const QString& text) {
  QString quoted = text;
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void AppendCommaTextPiece(QString* line, QStringView text, bool first) {
  if (!first) *line += QLatin1Char(',');
  *line += QLatin1Char('"');
  qsizetype from = 0;
  for (qsizetype q = text.indexOf(u'"'); q >= 0; q = text.indexOf(u'"', from)) {
    *line += text.mid(from, q + 1 - from);
    *line += QLatin1Char('"');
    from = q + 1;
  }
  *line += text.mid(from);
  *line += QLatin1Char('"');
}

QString CommaTextLineText(const QStringList& texts) {
  QString line;
  for (qsizetype i = 0; i < texts.size(); ++i) AppendCommaTextPiece(&line, texts[i], i == 0);
  line += QLatin1String("\r\n");
  return line;
}

QByteArray CommaTextLine(const QStringList& texts) { return ToGbk(CommaTextLineText(texts)); }

QByteArray EmailListPiece(const QString& address) {
  if (address.isEmpty()) return {};
  return ToGbk(address + QLatin1Char(';'));
}

}  // namespace vm
