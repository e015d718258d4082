#pragma once
// Gregorian dates to lunar dates for every day of the Gregorian years
// 1900-2100, from the lunar year table. The days of January 1900 before the
// lunar new year (1900-01-31) lie in the twelfth month of lunar 1899, which
// began on 1900-01-01 and has 30 days.

#include <QDate>

namespace vm::lunar {

struct LunarDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..30
  bool leap = false;
  bool operator==(const LunarDate&) const = default;
};

// The range the conversions cover.
QDate FirstCoveredDate();  // 1900-01-01
QDate LastCoveredDate();   // 2100-12-31
bool IsCovered(const QDate& date);

// False (and *out untouched) outside the covered range.
bool GregorianToLunar(const QDate& date, LunarDate* out);

// The Gregorian date of a lunar date of the table years 1900-2100; an invalid
// QDate when the lunar date does not exist.
QDate LunarToGregorian(const LunarDate& lunar);

}  // namespace vm::lunar
