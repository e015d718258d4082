// The month calendar's own lunar arithmetic and texts.
#include "controls/calendar/MonthCalendarLunar.h"
#include "platform/lunar/LunarDate.h"
#include "platform/lunar/SolarTerms.h"

#include <QTimeZone>

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace vm;
using L = MonthCalendarLunar;

namespace vm {
// Lets googletest print lunar dates in failure messages as year/[leap ]month/day; it is found by
// argument-dependent lookup in namespace vm.
void PrintTo(const MonthCalendarLunarDate& d, std::ostream* os) {
  *os << d.Year << "/" << (d.Leap ? "leap " : "") << d.Month << "/" << d.Day;
}
}  // namespace vm

// Only 31 Jan 1900 to 31 Dec 2100 convert; dates outside that range and an invalid QDate give a
// default-built date. In 1900 the eighth month is followed by a leap eighth month running from 24
// Sep to 22 Oct, which has 29 days.
TEST(MbCalendarLunar, SolarToLunarEdgesAndLeapMonth) {
  struct Case {
    QDate date;
    MonthCalendarLunarDate lunar;
  };
  const Case cases[] = {
      {QDate(1900, 1, 31), {1900, 1, 1, false}},
      {QDate(1900, 1, 30), {}},
      {QDate(2101, 1, 1), {}},
      {QDate(2100, 12, 31), {2100, 12, 1, false}},
      {QDate(1900, 9, 23), {1900, 8, 30, false}},
      {QDate(1900, 9, 24), {1900, 8, 1, true}},
      {QDate(1900, 10, 22), {1900, 8, 29, true}},
      {QDate(1900, 10, 23), {1900, 9, 1, false}},
      {QDate(2024, 2, 10), {2024, 1, 1, false}},
      {QDate(2033, 12, 22), {2033, 11, 1, true}},
      {QDate(), {}},
  };
  // Prints the ISO date of any case that fails.
  for (const Case& c : cases) EXPECT_EQ(L::SolarToLunar(c.date), c.lunar) << c.date.toString(Qt::ISODate).toStdString();
}

// Checks every day in the supported range, about 73,000 of them, against the platform's lunar
// conversion. ASSERT stops at the first mismatch instead of reporting thousands.
TEST(MbCalendarLunar, SolarToLunarAgreesWithTheLunarStandInEveryDay) {
  for (QDate date(1900, 1, 31); date <= QDate(2100, 12, 31); date = date.addDays(1)) {
    vm::lunar::LunarDate expected;
    ASSERT_TRUE(vm::lunar::GregorianToLunar(date, &expected));
    const MonthCalendarLunarDate got = L::SolarToLunar(date);
    ASSERT_EQ(got, (MonthCalendarLunarDate{expected.year, expected.month, expected.day, expected.leap}))
        << date.toString(Qt::ISODate).toStdString();
  }
}

// Term 0 of 1900 falls at 02:05 UTC on 6 Jan, and term 1 comes 21208 minutes later. A year later
// the same term is 31556925975 ms further on. Term index 24 is out of range and gives an invalid
// QDateTime.
TEST(MbCalendarLunar, SolarTermFormula) {
  EXPECT_EQ(L::GetSolarTermTime(1900, 0), QDateTime(QDate(1900, 1, 6), QTime(2, 5), QTimeZone::utc()));
  EXPECT_EQ(L::GetSolarTermTime(1900, 1),
            QDateTime(QDate(1900, 1, 6), QTime(2, 5), QTimeZone::utc()).addSecs(21208 * 60));
  EXPECT_EQ(L::GetSolarTermTime(1901, 0),
            QDateTime(QDate(1900, 1, 6), QTime(2, 5), QTimeZone::utc()).addMSecs(31556925975));  // rounded
  EXPECT_FALSE(L::GetSolarTermTime(2000, 24).isValid());
  // SolarTermOfDate names the term only on the day it falls; any other day gives an empty string.
  EXPECT_EQ(L::SolarTermOfDate(QDate(2024, 2, 4)), "立春");
  EXPECT_EQ(L::SolarTermOfDate(QDate(2024, 12, 21)), "冬至");
  EXPECT_EQ(L::SolarTermOfDate(QDate(2024, 2, 5)), "");
}

// The fixed-year formula drifts from the sun by up to a day; it never strays
// further over the table's range.
TEST(MbCalendarLunar, SolarTermFormulaStaysWithinADayOfTheSun) {
  // Every term of every year from 1900 to 2100 is compared with the platform's SolarTermDate.
  for (int year = 1900; year <= 2100; ++year)
    for (int term = 0; term < 24; ++term)
      ASSERT_LE(std::abs(L::GetSolarTermTime(year, term).date().daysTo(vm::lunar::SolarTermDate(year, term))), 1)
          << year << " term " << term;
}

// The year's sexagenary name changes at the moment of 立春 (term 2), while the month's changes on
// that calendar day; the day index rises by one each day.
TEST(MbCalendarLunar, GanZhiYearChangesAtTheSpringInstantMonthOnItsDay) {
  // Find the day of 立春 by the formula; it falls after midnight that day.
  const QDateTime spring = L::GetSolarTermTime(2024, 2);
  // The moment must be after midnight, or the day of 立春 could not still show the old year.
  ASSERT_GT(spring.time(), QTime(0, 0));
  const QDate springDay = spring.date();
  GanZhiIndex before, on, after;
  ASSERT_TRUE(L::GetGanZhiIndex(springDay.addDays(-1), &before));
  ASSERT_TRUE(L::GetGanZhiIndex(springDay, &on));
  ASSERT_TRUE(L::GetGanZhiIndex(springDay.addDays(1), &after));
  EXPECT_EQ(L::GanZhiName(before.Year), "癸卯");
  EXPECT_EQ(L::GanZhiName(on.Year), "癸卯") << "the day of 立春 keeps the old year until the instant";
  EXPECT_EQ(L::GanZhiName(after.Year), "甲辰");
  EXPECT_EQ(L::GanZhiName(before.Month), "乙丑");
  EXPECT_EQ(L::GanZhiName(on.Month), "丙寅") << "the month changes on the day of the term";
  EXPECT_EQ(on.Day, before.Day + 1);

  GanZhiIndex index;
  ASSERT_TRUE(L::GetGanZhiIndex(QDate(1900, 1, 1), &index));
  // For 1 Jan 1900 the month index works out to 22800 + 1 - 22789 = 12, and the year index is 35,
  // one below the 36 that names 庚子 in Texts, because 立春 has not yet come.
  EXPECT_EQ(index, (GanZhiIndex{35, 22800 + 1 - 22789, 10}));
  EXPECT_EQ(L::GanZhiName(index.Day), "甲戌");
  ASSERT_TRUE(L::GetGanZhiIndex(QDate(2024, 3, 15), &index));
  EXPECT_EQ(L::GanZhiName(index.Year) + L::AnimalName(index.Year), "甲辰龙");

  // A date out of range returns false and leaves the output exactly as it was.
  GanZhiIndex untouched{1, 2, 3};
  EXPECT_FALSE(L::GetGanZhiIndex(QDate(1899, 12, 31), &untouched));
  EXPECT_EQ(untouched, (GanZhiIndex{1, 2, 3}));
}

// Year digits are spelled one by one, with 零 for zero. The first and twelfth months have their own
// names, and leap months get 闰 in front. Days 1 to 10 start with 初, 21 to 29 with 廿, and 0 gives
// an empty name. WeekName takes the index modulo 7 (10 gives Wednesday) with 0 as Sunday, while
// EnWeekDayName counts 1 as Monday through 7 as Sunday.
TEST(MbCalendarLunar, Texts) {
  EXPECT_EQ(L::LunarYearText(2008), "二零零八年");
  EXPECT_EQ(L::LunarYearText(2024), "二零二四年");
  EXPECT_EQ(L::LunarYearText(1900), "一九零零年");
  EXPECT_EQ(L::LunarMonthName(11, true), "闰十一月");
  EXPECT_EQ(L::LunarMonthName(1, false), "正月");
  EXPECT_EQ(L::LunarMonthName(10, false), "十月");
  EXPECT_EQ(L::LunarMonthName(12, false), "腊月");
  EXPECT_EQ(L::LunarMonthName(4, true), "闰四月");
  const std::pair<int, const char*> days[] = {{1, "初一"},  {10, "初十"}, {11, "十一"}, {20, "二十"},
                                              {21, "廿一"}, {30, "三十"}, {0, ""}};
  for (const auto& [day, name] : days) EXPECT_EQ(L::LunarDayName(day), name) << day;
  EXPECT_EQ(L::GanZhiName(0), "甲子");
  EXPECT_EQ(L::GanZhiName(36), "庚子");
  EXPECT_EQ(L::AnimalName(36), "鼠");
  EXPECT_EQ(L::WeekName(0), "星期日");
  EXPECT_EQ(L::WeekName(10), "星期三");
  EXPECT_EQ(L::ShortWeekName(6), "六");
  EXPECT_EQ(L::EnWeekDayName(1, false), "Mon");
  EXPECT_EQ(L::EnWeekDayName(7, true), "Sunday");
  EXPECT_EQ(L::EnMonthName(1, false), "Jan");
  EXPECT_EQ(L::EnMonthName(12, true), "December");
}

// Without ISO, week 1 is the week that holds 1 Jan and weeks start on Sunday, so 3 Jan 2021 (a
// Sunday) is in week 2. With ISO, 1 Jan 2021 falls in week 53 of the previous year, and 30 Dec
// 2024 already falls in week 1.
TEST(MbCalendarLunar, WeekNumbers) {
  struct Case {
    QDate date;
    bool iso;
    int week;
  };
  const Case cases[] = {
      {QDate(2021, 1, 1), true, 53},   {QDate(2021, 1, 1), false, 1},    {QDate(2021, 1, 3), false, 2},
      {QDate(2023, 1, 1), false, 1},   {QDate(2024, 12, 30), false, 53}, {QDate(2024, 12, 30), true, 1},
      {QDate(2024, 6, 15), false, 24}, {QDate(2024, 6, 16), false, 25},  {QDate(2022, 3, 6), false, 11},
      {QDate(2022, 3, 5), false, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(L::WeekNumberOf(c.date, c.iso), c.week) << c.date.toString(Qt::ISODate).toStdString() << " iso " << c.iso;
}
