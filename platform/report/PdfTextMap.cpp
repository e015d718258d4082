#include "platform/report/PdfTextMap.h"

namespace vm::report {

namespace {

// The ideograph of a radical code point (Kangxi Radicals, CJK Radicals
// Supplement), or 0 when it has none in the basic plane.
char16_t IdeographOf(char16_t radical) {
  if (radical < 0x2E80 || radical > 0x2FDF) return 0;
  const QString folded = QString(QChar(radical)).normalized(QString::NormalizationForm_KC);
  if (folded.size() != 1 || folded[0].unicode() == radical) return 0;
  return folded[0].unicode();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Rewrites the 4-digit hex targets of one map section: the lines between
// `begin` and `end`, whose first `sources` hex tokens are glyph codes.
void MendSection(QByteArray& pdf, const QByteArray& begin, const QByteArray& end, int sources) {
  qsizetype at = 0;
  while ((at = pdf.indexOf(begin, at)) >= 0) {
    const qsizetype stop = pdf.indexOf(end, at);
    if (stop < 0) return;
    qsizetype line = pdf.indexOf('\n', at);
    while (line >= 0 && line < stop) {
      const qsizetype next = pdf.indexOf('\n', line + 1);
      const qsizetype lineEnd = next < 0 || next > stop ? stop : next;
      int token = 0;
      for (qsizetype i = line + 1; i < lineEnd; ++i) {
        if (pdf[i] != '<') continue;
        const qsizetype close = pdf.indexOf('>', i);
        if (close < 0 || close > lineEnd) break;
        if (token++ >= sources && close - i == 5) {
          int value = 0;
          bool hex = true;
          for (qsizetype k = i + 1; k < close; ++k) {
            const int d = HexValue(pdf[k]);
            hex = hex && d >= 0;
            value = value * 16 + d;
          }
          if (const char16_t ideograph = hex ? IdeographOf(char16_t(value)) : 0) {
            const QByteArray digits = QByteArray::number(ideograph, 16).toUpper().rightJustified(4, '0');
            pdf.replace(i + 1, 4, digits);
          }
        }
        i = close;
      }
      line = next;
    }
    at = stop;
  }
}

}  // namespace

QByteArray UnifyRadicalsInTextMaps(QByteArray pdf) {
  MendSection(pdf, QByteArrayLiteral("beginbfchar"), QByteArrayLiteral("endbfchar"), 1);
  MendSection(pdf, QByteArrayLiteral("beginbfrange"), QByteArrayLiteral("endbfrange"), 2);
  return pdf;
}

}  // namespace vm::report
