#pragma once
// Chinese resident identity numbers: 15 digits (old form, year 19xx) or 17
// digits and a check character (GB 11643, ISO 7064 MOD 11-2). Gives the
// birth date and sex the number holds.

#include <QChar>
#include <QDate>
#include <QString>

namespace vm {

struct IdentityNumberInfo {
  quint8 Kind = 0;         // 0: 15 characters, 1: 18 characters
  QString RegionCode;      // characters 1 to 6
  QString RegionName;      // not filled
  QDate Birthday;          // invalid until read
  quint8 Sex = 0;          // 1 male, 2 female, 0 not read
  quint8 CheckResult = 0;  // 0 not checked, 1 wrong check character, 2 right
};

// True when the number is well formed, holds a real date and, with 18
// characters, ends in the right check character (either case of "X").
// `info` is cleared first and holds what was read in every case. Blanks are
// not trimmed.
bool ParseIDNumber(const QString& number, IdentityNumberInfo& info);

// The check character for the first 17 characters of an 18-character
// number; a blank for any other length or when one of them is no digit.
QChar GetIDCheckChar(const QString& number);

bool IsDigitChar(QChar c);           // "0" to "9" only
bool IsDigitText(const QString& s);  // not empty, digits only

}  // namespace vm
