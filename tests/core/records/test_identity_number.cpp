// Resident identity numbers: shape, birth date, sex and check character.
#include "core/records/IdentityNumber.h"
#include "tests/support/TestClock.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// An independent oracle for the check character: weight of position i
// (1-based) is 2^(18-i) mod 11, the check value (12 - sum mod 11) mod 11,
// 10 written "X".
QChar oracleCheck(const QString& first17) {
  // Position i, counted from 0, gets 2^(17-i) mod 11 by doubling 17-i times. E.g. a sum with
  // remainder 1 gives (12-1) mod 11 = 0, so 0; remainder 2 gives 10, written X.
  int sum = 0;
  for (int i = 0; i < 17; ++i) {
    int weight = 1;
    for (int k = 0; k < 17 - i; ++k) weight = weight * 2 % 11;
    sum += (first17[i].unicode() - '0') * weight;
  }
  const int value = (12 - sum % 11) % 11;
  return value == 10 ? QLatin1Char('X') : QLatin1Char(char('0' + value));
}

// Appends the right check character, so a case built with it fails only for its date.
QString withCheck(const QString& first17) { return first17 + oracleCheck(first17); }

TEST(IdCheckChar, MatchesTheStandardForEveryRemainder) {
  EXPECT_EQ(GetIDCheckChar(QStringLiteral("11010519491231002X")), QLatin1Char('X'));
  EXPECT_EQ(GetIDCheckChar(QStringLiteral("440524188001010014")), QLatin1Char('4'));
  // Walk the last digits so that every remainder 0..10 turns up.
  QSet<QChar> seen;
  // Varies the last four of the first 17 digits over 200 values. The 18th character passed is a
  // dummy 0, and the expectations hold only because it is not used. All 11 check values turn up.
  for (int n = 0; n < 200; ++n) {
    const QString first17 = QStringLiteral("3201061990030%1").arg(n, 4, 10, QLatin1Char('0'));
    const QChar expected = oracleCheck(first17);
    EXPECT_EQ(GetIDCheckChar(first17 + QLatin1Char('0')), expected) << first17.toStdString();
    seen.insert(expected);
  }
  EXPECT_EQ(seen.size(), 11);
}

TEST(IdCheckChar, BlankForOtherLengthsOrLetters) {
  // Any length but 18, or a letter in the first 17, gives a blank.
  for (const QString& s : {QString(), QStringLiteral("1234567890123456"), QStringLiteral("12345678901234567"),
                           QStringLiteral("1234567890123456789"), QStringLiteral("11010519491231A02X")})
    EXPECT_EQ(GetIDCheckChar(s), QLatin1Char(' ')) << s.toStdString();
}

// One expected parse. Kind is 1 for 18 characters and 0 otherwise. Sex is 1 for an odd and 2 for
// an even 17th digit (15th for 15-digit numbers). Check is 2 when right, 1 when wrong and 0 when
// not checked.
struct IdCase {
  const char* label;
  QString number;
  bool ok;
  int kind, sex, check;
  QDate birthday;  // invalid: not read
  QString region;
};

TEST(ParseIDNumber, CasesTable) {
  // Today is pinned to 2026-12-14, so a birth today passes and a birth tomorrow fails.
  const vmtest::TestClock clock(QDate(2026, 12, 14));
  const QString bad17 = QStringLiteral("11010519491231002");
  // Picks 1 unless 1 is the right character, and then 2, so the check is always wrong.
  const QString wrongCheck = bad17 + (oracleCheck(bad17) == QLatin1Char('1') ? QLatin1Char('2') : QLatin1Char('1'));
  // The region code is kept whenever the shape is right, even if the date fails. 1900 is no leap
  // year, but 1904 and 2000 are.
  const QList<IdCase> cases = {
      {"18, check X", QStringLiteral("11010519491231002X"), true, 1, 2, 2, QDate(1949, 12, 31), "110105"},
      {"18, check x lower case", QStringLiteral("11010519491231002x"), true, 1, 2, 2, QDate(1949, 12, 31), "110105"},
      {"18, male, digit check", QStringLiteral("440524188001010014"), true, 1, 1, 2, QDate(1880, 1, 1), "440524"},
      {"18, wrong check: date and sex still read", wrongCheck, false, 1, 2, 1, QDate(1949, 12, 31), "110105"},
      {"15 digits: 19xx, no check", QStringLiteral("110105491231002"), true, 0, 2, 0, QDate(1949, 12, 31), "110105"},
      {"15 digits, 29 February 1900", QStringLiteral("320106000229013"), false, 0, 0, 0, QDate(), "320106"},
      {"15 digits, leap day", QStringLiteral("320106040229013"), true, 0, 1, 0, QDate(1904, 2, 29), "320106"},
      {"13th month, right check", withCheck(QStringLiteral("11010519491331002")), false, 1, 0, 0, QDate(), "110105"},
      {"30 February, right check", withCheck(QStringLiteral("11010520000230002")), false, 1, 0, 0, QDate(), "110105"},
      {"29 February 2000", withCheck(QStringLiteral("11010520000229003")), true, 1, 1, 2, QDate(2000, 2, 29), "110105"},
      {"born today", withCheck(QStringLiteral("11010520261214003")), true, 1, 1, 2, QDate(2026, 12, 14), "110105"},
      {"born tomorrow", withCheck(QStringLiteral("11010520261215003")), false, 1, 0, 0, QDate(), "110105"},
      {"born in 2099", QStringLiteral("110105209901010039"), false, 1, 0, 0, QDate(), "110105"},
      {"year 0000", withCheck(QStringLiteral("11010500000101002")), false, 1, 0, 0, QDate(), "110105"},
      {"empty", QString(), false, 0, 0, 0, QDate(), QString()},
      {"16 characters", QStringLiteral("1101051949123100"), false, 0, 0, 0, QDate(), QString()},
      {"17 characters", bad17, false, 0, 0, 0, QDate(), QString()},
      {"letter among the first 17", QStringLiteral("1101051949A231002X"), false, 1, 0, 0, QDate(), QString()},
      {"bad 18th character", QStringLiteral("11010519491231002Y"), false, 1, 0, 0, QDate(), QString()},
      {"letter in 15", QStringLiteral("11010549123100X"), false, 0, 0, 0, QDate(), QString()},
      {"full-width digit", QStringLiteral("11010519491231００2X").left(18), false, 1, 0, 0, QDate(), QString()},
      {"leading blank", QStringLiteral(" 11010519491231002X"), false, 0, 0, 0, QDate(), QString()},
      {"trailing blank on 15", QStringLiteral("110105491231002 "), false, 0, 0, 0, QDate(), QString()},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.label);
    IdentityNumberInfo info;
    // Set beforehand so the test sees each field reset by the parse.
    info.Sex = 9;  // stale values must be cleared
    info.RegionName = QStringLiteral("stale");
    info.CheckResult = 7;
    EXPECT_EQ(ParseIDNumber(c.number, info), c.ok);
    EXPECT_EQ(info.Kind, c.kind);
    EXPECT_EQ(info.Sex, c.sex);
    EXPECT_EQ(info.CheckResult, c.check);
    EXPECT_EQ(info.Birthday, c.birthday);
    EXPECT_EQ(info.RegionCode, c.region);
    // No region name is filled in for any of these numbers.
    EXPECT_TRUE(info.RegionName.isEmpty());
  }
}

TEST(IdDigits, OnlyAsciiDigitsCount) {
  // Only ASCII 0 to 9 count; the full-width zero and letters do not.
  EXPECT_TRUE(IsDigitChar(QLatin1Char('0')));
  EXPECT_TRUE(IsDigitChar(QLatin1Char('9')));
  EXPECT_FALSE(IsDigitChar(QChar(0xFF10)));  // full-width zero
  EXPECT_FALSE(IsDigitChar(QLatin1Char('x')));
  EXPECT_TRUE(IsDigitText(QStringLiteral("0123")));
  // An empty text does not count as digits.
  EXPECT_FALSE(IsDigitText(QString()));
  EXPECT_FALSE(IsDigitText(QStringLiteral("12 3")));
}

}  // namespace
