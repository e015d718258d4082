/*
 * Implements the calendar's lunar helpers. Table queries and Gregorian-to-lunar conversion forward
 * to vm::lunar. A solar term's instant is a fixed base instant plus a per-year step and a per-term
 * minute offset, and stem-branch numbers come from offset arithmetic on the date. The Chinese
 * texts index fixed character strings through a non-negative modulo, so negative cycle numbers
 * still name a valid entry.
 */
#include "controls/calendar/MonthCalendarLunar.h"

#include "platform/lunar/LunarDate.h"
#include "platform/lunar/LunarYearTable.h"

#include <QTimeZone>

#include <cmath>

namespace vm {

namespace {

// C++ % keeps the sign of the dividend, so -3 % 10 is -3; adding the divisor makes it 7.
int PositiveMod(int value, int divisor) {
  const int r = value % divisor;
  return r < 0 ? r + divisor : r;
}

const char16_t kStems[] = u"甲乙丙丁戊己庚辛壬癸";
const char16_t kBranches[] = u"子丑寅卯辰巳午未申酉戌亥";
const char16_t kAnimals[] = u"鼠牛虎兔龙蛇马羊猴鸡狗猪";
const char16_t kDigits[] = u"日一二三四五六七八九十";  // index 0 also serves as Sunday

// Minutes of each term after the base instant within its year, 小寒 first.
constexpr int kTermMinutes[24] = {0,      21208,  42467,  63836,  85337,  107014, 128867, 150921,
                                  173149, 195551, 218072, 240693, 263343, 285989, 308563, 331033,
                                  353350, 375494, 397447, 419210, 440795, 462224, 483532, 504758};

const char16_t* const kTermNames[24] = {u"小寒", u"大寒", u"立春", u"雨水", u"惊蛰", u"春分", u"清明", u"谷雨",
                                        u"立夏", u"小满", u"芒种", u"夏至", u"小暑", u"大暑", u"立秋", u"处暑",
                                        u"白露", u"秋分", u"寒露", u"霜降", u"立冬", u"小雪", u"大雪", u"冬至"};

// n must lie in 0..10; every caller in this file keeps to that range.
QString Digit(int n) { return QString(QChar(kDigits[n])); }

}  // namespace

int MonthCalendarLunar::LunarYearDays(int year) { return vm::lunar::LunarYearDays(year); }
int MonthCalendarLunar::LeapMonthOf(int year) { return vm::lunar::LeapMonthOf(year); }
int MonthCalendarLunar::LeapMonthDays(int year) { return vm::lunar::LeapMonthDays(year); }
int MonthCalendarLunar::LunarMonthDays(int year, int month) { return vm::lunar::LunarMonthDays(year, month); }

MonthCalendarLunarDate MonthCalendarLunar::SolarToLunar(const QDate& date) {
  // The month calendar counts from the lunar new year of 1900; the days of
  // January 1900 before it have no lunar date here.
  if (date.isValid() && date < QDate(1900, 1, 31)) return {};
  // A failed conversion also yields the all-zero record, which means no lunar date.
  lunar::LunarDate lunar;
  if (!lunar::GregorianToLunar(date, &lunar)) return {};
  return {lunar.year, lunar.month, lunar.day, lunar.leap};
}

QDateTime MonthCalendarLunar::GetSolarTermTime(int year, int term) {
  if (term < 0 || term > 23) return {};
  // Static, so the base is built once; term 0 of 1900 is exactly this instant.
  static const QDateTime kBase(QDate(1900, 1, 6), QTime(2, 5), QTimeZone::utc());
  // Computed in double and rounded to whole milliseconds. For term 1 of 1900 the offset is 21208
  // minutes (about 14 days 17 h 28 min), giving 1900-01-20 19:33 UTC.
  const double ms = 31556925974.7 * (year - 1900) + kTermMinutes[term] * 60000.0;
  return kBase.addMSecs(std::llround(ms));
}

QString MonthCalendarLunar::SolarTermOfDate(const QDate& date) {
  if (!date.isValid()) return {};
  // A month is checked only against terms 2m-2 and 2m-1 (March checks 4 and 5); a day matches when
  // the UTC date of the term instant equals it.
  for (int term = 2 * date.month() - 2; term <= 2 * date.month() - 1; ++term)
    if (GetSolarTermTime(date.year(), term).date() == date) return QString::fromUtf16(kTermNames[term]);
  return {};
}

bool MonthCalendarLunar::GetGanZhiIndex(const QDate& date, GanZhiIndex* index) {
  if (!date.isValid() || date.year() < 1900 || !index) return false;
  const int year = date.year();
  const int month = date.month();
  const QDateTime term = GetSolarTermTime(year, 2 * month - 2);
  const QDateTime midnight(date, QTime(0, 0), QTimeZone::utc());
  // January always counts as before the spring term. In February, the day's UTC midnight is
  // compared with the instant of term 2, so the term day itself counts as before it unless the
  // term falls exactly at midnight.
  const bool beforeSpring = month == 1 || (month == 2 && midnight < term);
  index->Year = year - (beforeSpring ? 1865 : 1864);
  // The month number steps by one once the day reaches the calendar date of its month's first
  // term.
  index->Month = year * 12 + month - (date < term.date() ? 22789 : 22788);
  // Counts days from 1900-01-01, so that day gives 10: stem index 0 and branch index 10.
  index->Day = int(QDate(1900, 1, 1).daysTo(date)) + 10;
  return true;
}

QString MonthCalendarLunar::GanZhiName(int n) {
  return QString(QChar(kStems[PositiveMod(n, 10)])) + QChar(kBranches[PositiveMod(n, 12)]);
}

QString MonthCalendarLunar::AnimalName(int n) { return QString(QChar(kAnimals[PositiveMod(n, 12)])); }

QString MonthCalendarLunar::LunarDayName(int day) {
  if (day < 1 || day > 30) return {};
  if (day <= 10) return QStringLiteral("初") + Digit(day);
  if (day < 20) return QStringLiteral("十") + Digit(day - 10);
  if (day == 20) return QStringLiteral("二十");
  if (day < 30) return QStringLiteral("廿") + Digit(day - 20);
  return QStringLiteral("三十");
}

QString MonthCalendarLunar::LunarMonthName(int month, bool leap) {
  QString name;
  if (month == 1)
    name = QStringLiteral("正");
  else if (month >= 2 && month <= 10)
    name = Digit(month);
  else if (month == 11)
    name = QStringLiteral("十一");
  else if (month == 12)
    name = QStringLiteral("腊");
  // A month outside 1..12 leaves the name empty, so only the optional leap prefix and the month
  // suffix remain.
  return (leap ? QStringLiteral("闰") : QString()) + name + QStringLiteral("月");
}

QString MonthCalendarLunar::LunarYearText(int year) {
  const auto digitOrZero = [](int d) { return d == 0 ? QStringLiteral("零") : Digit(d); };
  // Each digit is written separately. The thousands place never gets the zero word and the other
  // three do, so 2024 spells two, zero, two, four.
  return Digit(year / 1000 % 10) + digitOrZero(year / 100 % 10) + digitOrZero(year / 10 % 10) + digitOrZero(year % 10) +
         QStringLiteral("年");
}

QString MonthCalendarLunar::WeekName(int n) { return QStringLiteral("星期") + ShortWeekName(n); }
// Both 0 and 7 map to index 0, the Sunday entry, so ISO and Sunday-first numbering share it.
QString MonthCalendarLunar::ShortWeekName(int n) { return Digit(PositiveMod(n, 7)); }

QString MonthCalendarLunar::EnWeekDayName(int n, bool longName) {
  static const char* const kShort[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kLong[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  const int i = PositiveMod(n, 7);
  return QString::fromLatin1(longName ? kLong[i] : kShort[i]);
}

QString MonthCalendarLunar::EnMonthName(int month, bool longName) {
  static const char* const kShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const char* const kLong[12] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  if (month < 1 || month > 12) return {};
  return QString::fromLatin1(longName ? kLong[month - 1] : kShort[month - 1]);
}

int MonthCalendarLunar::WeekNumberOf(const QDate& date, bool useIso8601) {
  int week = date.weekNumber();
  if (useIso8601) return week;
  const bool sunday = date.dayOfWeek() == Qt::Sunday;
  // Worked case without ISO: 2023-01-01 is a Sunday in ISO week 52 and, being day 1, gives week 1.
  // 2023-01-08 is ISO week 1 and a Sunday, so the last step makes it 2.
  if (week > 50 && date.month() == 1) return (sunday && date.day() != 1) ? 2 : 1;
  const QDate newYearsDay(date.year(), 1, 1);
  // When 1 January is not a Sunday, its partial week counts as week 1, so later ISO weeks shift up
  // by one. For example, 2022-01-03 is ISO week 1 and becomes 2.
  if (newYearsDay.weekNumber() > 50 && newYearsDay.dayOfWeek() != Qt::Sunday) ++week;
  // Late December days that ISO puts in week 1 of the next year stay in the current year. For
  // 2024-12-30 this gives 28 December's week 52 plus one, so 53.
  if (week == 1 && date.month() == 12) return QDate(date.year(), 12, 28).weekNumber() + 1;
  if (sunday) ++week;
  return week;
}

}  // namespace vm
