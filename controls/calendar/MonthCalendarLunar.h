#pragma once
// Lunar arithmetic and texts of the month calendar MonthCalendar: Gregorian to
// lunar dates from the lunar year table (1900-01-31 .. 2100-12-31), the
// stem-branch numbers of year, month and day, the solar terms by a fixed-year
// formula, and the Chinese and English texts the calendar draws. Independent
// of ChineseCalendarDate; stateless, so every operation is static.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace vm {

// A lunar date; the all-zero record means "outside the table".
struct MonthCalendarLunarDate {
  int Year = 0;
  int Month = 0;  // 1..12
  int Day = 0;    // 1..30
  bool Leap = false;
  bool IsZero() const { return Year == 0 && Month == 0 && Day == 0 && !Leap; }
  bool operator==(const MonthCalendarLunarDate&) const = default;
};

// Stem-branch cycle numbers: n stands for stem n mod 10 and branch n mod 12.
struct GanZhiIndex {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  bool operator==(const GanZhiIndex&) const = default;
};

class MonthCalendarLunar {
 public:
  static int LunarYearDays(int year);
  static int LeapMonthOf(int year);
  static int LeapMonthDays(int year);
  static int LunarMonthDays(int year, int month);

  // All-zero outside 1900-01-31 .. 2100-12-31.
  static MonthCalendarLunarDate SolarToLunar(const QDate& date);
  // False (and *index untouched) for years before 1900.
  static bool GetGanZhiIndex(const QDate& date, GanZhiIndex* index);
  // Instant of term `term` (0 = 小寒 .. 23 = 冬至) of `year` by the fixed-year
  // formula. The calendar's clock has no zone; the value is held as UTC.
  static QDateTime GetSolarTermTime(int year, int term);
  static QString SolarTermOfDate(const QDate& date);

  static QString GanZhiName(int n);
  static QString AnimalName(int n);
  static QString LunarDayName(int day);
  static QString LunarMonthName(int month, bool leap);
  static QString LunarYearText(int year);
  static QString WeekName(int n);
  static QString ShortWeekName(int n);
  static QString EnWeekDayName(int n, bool longName);
  static QString EnMonthName(int month, bool longName);

  // The week number of the hint: ISO 8601 with useIso8601, else weeks that
  // start on Sunday.
  static int WeekNumberOf(const QDate& date, bool useIso8601);
};

}  // namespace vm
