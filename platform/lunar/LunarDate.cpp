#include "platform/lunar/LunarDate.h"

#include "platform/lunar/LunarYearTable.h"

#include <array>

namespace vm::lunar {
namespace {

constexpr int kYearCount = kLastTableYear - kFirstTableYear + 1;
// Lunar 1899's twelfth month: 1900-01-01 .. 1900-01-30.
constexpr int kMonth1899_12Days = 30;

const QDate& FirstNewYear() {
  static const QDate date(1900, 1, 31);
  return date;
}

// Julian day numbers of each table year's new year, and one past the last.
const std::array<qint64, kYearCount + 1>& NewYearDays() {
  static const auto table = [] {
    std::array<qint64, kYearCount + 1> days{};
    qint64 day = FirstNewYear().toJulianDay();
    for (int i = 0; i <= kYearCount; ++i) {
      days[i] = day;
      if (i < kYearCount) day += LunarYearDays(kFirstTableYear + i);
    }
    return days;
  }();
  return table;
}

}  // namespace

QDate FirstCoveredDate() { return QDate(1900, 1, 1); }
QDate LastCoveredDate() { return QDate(2100, 12, 31); }

bool IsCovered(const QDate& date) { return date.isValid() && date >= FirstCoveredDate() && date <= LastCoveredDate(); }

bool GregorianToLunar(const QDate& date, LunarDate* out) {
  if (!IsCovered(date) || !out) return false;
  const qint64 jd = date.toJulianDay();
  const auto& newYears = NewYearDays();
  if (jd < newYears[0]) {
    *out = LunarDate{1899, 12, int(jd - newYears[0]) + kMonth1899_12Days + 1, false};
    return true;
  }
  int index = 0;
  while (jd >= newYears[index + 1]) ++index;
  const int year = kFirstTableYear + index;
  int offset = int(jd - newYears[index]);
  const int leapMonth = LeapMonthOf(year);
  for (int month = 1; month <= 12; ++month) {
    const int days = LunarMonthDays(year, month);
    if (offset < days) {
      *out = LunarDate{year, month, offset + 1, false};
      return true;
    }
    offset -= days;
    if (month == leapMonth) {
      const int leapDays = LeapMonthDays(year);
      if (offset < leapDays) {
        *out = LunarDate{year, month, offset + 1, true};
        return true;
      }
      offset -= leapDays;
    }
  }
  return false;  // not reached: the year's length covers every offset
}

QDate LunarToGregorian(const LunarDate& lunar) {
  if (lunar.year < kFirstTableYear || lunar.year > kLastTableYear) return {};
  if (lunar.month < 1 || lunar.month > 12 || lunar.day < 1) return {};
  if (lunar.leap && LeapMonthOf(lunar.year) != lunar.month) return {};
  const int leapMonth = LeapMonthOf(lunar.year);
  qint64 jd = NewYearDays()[lunar.year - kFirstTableYear];
  for (int month = 1; month < lunar.month; ++month) {
    jd += LunarMonthDays(lunar.year, month);
    if (month == leapMonth) jd += LeapMonthDays(lunar.year);
  }
  int monthDays = LunarMonthDays(lunar.year, lunar.month);
  if (lunar.leap) {
    jd += monthDays;
    monthDays = LeapMonthDays(lunar.year);
  }
  if (lunar.day > monthDays) return {};
  return QDate::fromJulianDay(jd + lunar.day - 1);
}

}  // namespace vm::lunar
