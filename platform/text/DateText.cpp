/*
 * Splits trimmed text into year, month and day, either as eight packed digits or as a four-digit
 * year followed by two identical separators. ParseDateText leaves impossible days to QDate, while
 * IsFinalDateText also insists on a two-digit day.
 */
#include "platform/text/DateText.h"

namespace vm {

namespace {

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool IsSeparator(QChar c) { return c == QLatin1Char('-') || c == QLatin1Char('/') || c == QLatin1Char('.'); }

// The digits of text[from, from + count) as a number; -1 when one is not a digit.
int Number(QStringView text, qsizetype from, qsizetype count) {
  int n = 0;
  for (qsizetype i = from; i < from + count; ++i) {
    if (!IsDigit(text[i])) return -1;
    n = n * 10 + (text[i].unicode() - u'0');
  }
  return n;
}

struct Parts {
  int year = -1, month = -1, day = -1;
  qsizetype dayDigits = 0;
};

bool Split(QStringView text, Parts* p) {
  const QStringView t = text.trimmed();
  // Reading all eight characters first rejects any non-digit, so "1980a229" falls through to the
  // separator form and fails there.
  if (t.size() == 8 && Number(t, 0, 8) >= 0) {
    p->year = Number(t, 0, 4);
    p->month = Number(t, 4, 2);
    p->day = Number(t, 6, 2);
    p->dayDigits = 2;
    return p->year >= 0 && p->month >= 0 && p->day >= 0;
  }
  // yyyy, a separator, one or two digits, the same separator, one or two.
  if (t.size() < 8 || t.size() > 10 || !IsSeparator(t[4])) return false;
  const QChar sep = t[4];
  // Mixed separators fail here: "1980/02-29" has no second '/'.
  const qsizetype second = t.indexOf(sep, 5);
  if (second < 0) return false;
  // Example: for "1980-2-9", second is 6, which gives one month digit and 8-6-1 = 1 day digit.
  const qsizetype monthDigits = second - 5;
  const qsizetype dayDigits = t.size() - second - 1;
  if (monthDigits < 1 || monthDigits > 2 || dayDigits < 1 || dayDigits > 2) return false;
  p->year = Number(t, 0, 4);
  p->month = Number(t, 5, monthDigits);
  p->day = Number(t, second + 1, dayDigits);
  p->dayDigits = dayDigits;
  return p->year >= 0 && p->month >= 0 && p->day >= 0;
}

}  // namespace

QDate ParseDateText(QStringView text) {
  Parts p;
  if (!Split(text, &p)) return {};
  // Month 13, or 29 February in 1981, yields an invalid QDate, which is the caller's sign of a bad
  // date.
  return QDate(p.year, p.month, p.day);
}

bool IsFinalDateText(QStringView text) {
  Parts p;
  // The packed eight-digit form always sets dayDigits to 2, so once it is valid it is final.
  return Split(text, &p) && p.dayDigits == 2 && QDate(p.year, p.month, p.day).isValid();
}

}  // namespace vm
