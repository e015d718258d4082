/*
 * Builds the text of the export files. Values become text as the workbook writer makes them, and
 * the two note fields get their CR LF pairs marked. Comma-text lines are assembled quote by quote
 * and encoded to GBK. The piece appender writes straight into a line the caller reuses, and the
 * whole-line helpers serve callers that want a finished line.
 */
#include "core/export/ExportFormats.h"

#include "platform/files/SpreadsheetWriter.h"
#include "platform/text/Gbk.h"

namespace vm {

QString ExportValueText(const QVariant& value) {
  // Every export file writes a value as the workbook's cells do.
  return SpreadsheetWriter::cellText(value);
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
  // Each quote found is copied with the text before it and then written once more, which doubles
  // it: a"b becomes "a""b".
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
  // An empty address writes nothing at all, not a lone ';'.
  if (address.isEmpty()) return {};
  return ToGbk(address + QLatin1Char(';'));
}

}  // namespace vm
