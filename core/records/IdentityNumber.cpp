/*
 * Reads and checks resident identity numbers: ParseIDNumber checks the form, then takes the region
 * code, birth date and sex from fixed positions, and for 18 characters compares the last character
 * with what GetIDCheckChar works out from the first 17; the two digit tests serve both.
 */
#include "core/records/IdentityNumber.h"

#include "platform/system/Clock.h"

namespace vm {

bool IsDigitChar(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool IsDigitText(const QString& s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (!IsDigitChar(c)) return false;
  return true;
}

QChar GetIDCheckChar(const QString& number) {
  static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  static const char checks[] = "10X98765432";
  if (number.size() != 18 || !IsDigitText(number.left(17))) return QLatin1Char(' ');
  int sum = 0;
  for (int i = 0; i < 17; ++i) sum += (number[i].unicode() - '0') * weights[i];
  // The remainder picks a character of checks by position: a sum of 123 leaves 123 % 11 = 2, so
  // "X".
  return QLatin1Char(checks[sum % 11]);
}

bool ParseIDNumber(const QString& number, IdentityNumberInfo& info) {
  info = IdentityNumberInfo();
  const qsizetype length = number.size();
  if (length != 15 && length != 18) return false;
  const bool old = length == 15;
  info.Kind = old ? 0 : 1;
  if (old) {
    if (!IsDigitText(number)) return false;
  } else {
    const QChar last = number[17];
    if (!IsDigitText(number.left(17)) || !(IsDigitChar(last) || last == QLatin1Char('X') || last == QLatin1Char('x')))
      return false;
  }
  info.RegionCode = number.left(6);

  // A 15-character number holds only two year digits, read as 19xx: "85" at position 6 gives 1985.
  const int year = old ? 1900 + number.mid(6, 2).toInt() : number.mid(6, 4).toInt();
  const int month = number.mid(old ? 8 : 10, 2).toInt();
  const int day = number.mid(old ? 10 : 12, 2).toInt();
  const QDate birthday(year, month, day);
  // Impossible dates such as February 30 stop here and leave Birthday invalid, though Kind and
  // RegionCode are already set.
  if (!QDate::isValid(year, month, day)) return false;
  // Nobody is born after today: such a number is mistyped or made up.
  if (birthday > Clock::currentDate()) return false;
  info.Birthday = birthday;

  // The sex digit is the last of 15 characters or the 17th of 18; odd gives 1, even 2.
  const int sexDigit = number[old ? 14 : 16].unicode() - '0';
  info.Sex = sexDigit % 2 == 1 ? 1 : 2;
  if (old) return true;

  // toUpper lets a lower-case "x" match the "X" of the check table.
  const bool right = GetIDCheckChar(number) == number[17].toUpper();
  info.CheckResult = right ? 2 : 1;
  return right;
}

}  // namespace vm
