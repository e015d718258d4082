// Solar terms, stem-branch cycles, zodiac, star signs and day names of the
// lunar stand-in.
#include "platform/lunar/GanZhi.h"
#include "platform/lunar/LunarNames.h"
#include "platform/lunar/SolarTerms.h"
#include "platform/lunar/StarSign.h"

#include <QTimeZone>

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace vm::lunar;

TEST(SolarTerms, PublishedInstantsWithinAMinute) {
  struct Case {
    int year, term;
    QDateTime published;  // Beijing time
  };
  const QTimeZone beijing(8 * 3600);
  const Case cases[] = {
      {2021, 23, QDateTime(QDate(2021, 12, 21), QTime(23, 59, 9), beijing)},  // 冬至 just before midnight
      {2017, 2, QDateTime(QDate(2017, 2, 3), QTime(23, 34, 1), beijing)},     // 立春
      {2024, 2, QDateTime(QDate(2024, 2, 4), QTime(16, 26, 53), beijing)},
      {2023, 23, QDateTime(QDate(2023, 12, 22), QTime(11, 27, 9), beijing)},
      {2000, 5, QDateTime(QDate(2000, 3, 20), QTime(15, 35, 15), beijing)},  // 春分
      {2024, 11, QDateTime(QDate(2024, 6, 21), QTime(4, 50, 46), beijing)},  // 夏至
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.published.toString(Qt::ISODate).toStdString());
    const QDateTime computed = SolarTermTime(c.year, c.term);
    ASSERT_TRUE(computed.isValid());
    EXPECT_LE(std::abs(computed.secsTo(c.published)), 60);
    EXPECT_EQ(SolarTermDate(c.year, c.term), c.published.date());
  }
}

TEST(SolarTerms, EachMonthHoldsItsTwoTermsInOrder) {
  for (int year = 1900; year <= 2100; ++year) {
    for (int term = 0; term < 24; ++term) {
      const QDate date = SolarTermDate(year, term);
      ASSERT_EQ(date.year(), year);
      ASSERT_EQ(date.month(), term / 2 + 1) << year << " term " << term;
      ASSERT_EQ(SolarTermOfDate(date), term);
      if (term > 0) {
        ASSERT_GT(date, SolarTermDate(year, term - 1));
      }
    }
  }
}

TEST(SolarTerms, RangeAndNames) {
  EXPECT_FALSE(SolarTermTime(1899, 0).isValid());
  EXPECT_FALSE(SolarTermTime(2101, 0).isValid());
  EXPECT_FALSE(SolarTermTime(2000, 24).isValid());
  EXPECT_EQ(SolarTermOfDate(QDate(2024, 2, 5)), -1);
  EXPECT_EQ(SolarTermName(0), "立春");
  EXPECT_EQ(SolarTermName(21), "冬至");
  EXPECT_EQ(SolarTermName(22), "小寒");
  EXPECT_EQ(SolarTermName(23), "大寒");
  EXPECT_EQ(SolarTermName(24), "");
}

TEST(GanZhi, YearChangesOnTheDayOfSpringMonthOnEachFirstTerm) {
  struct Case {
    QDate date;
    const char* year;
    const char* month;
    const char* day;
  };
  const Case cases[] = {
      {QDate(2024, 2, 3), "癸卯", "乙丑", "丁酉"},   {QDate(2024, 2, 4), "甲辰", "丙寅", "戊戌"},  // 立春 at 16:27
      {QDate(2024, 2, 10), "甲辰", "丙寅", "甲辰"},                                                // lunar new year
      {QDate(2000, 1, 1), "己卯", "丙子", "戊午"},   {QDate(1949, 10, 1), "己丑", "癸酉", "甲子"},
      {QDate(1900, 1, 1), "己亥", "丙子", "甲戌"},   {QDate(1900, 1, 6), "己亥", "丁丑", "己卯"},  // 小寒
      {QDate(2100, 12, 31), "庚申", "戊子", "丁未"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(GanZhiName(YearGanZhiIndex(c.date)), c.year);
    EXPECT_EQ(GanZhiName(MonthGanZhiIndex(c.date)), c.month);
    EXPECT_EQ(GanZhiName(DayGanZhiIndex(c.date)), c.day);
  }
  EXPECT_EQ(YearGanZhiIndex(QDate(1899, 12, 31)), -1);
  EXPECT_EQ(MonthGanZhiIndex(QDate(2101, 1, 1)), -1);
  EXPECT_EQ(GanZhiName(0), "甲子");
  EXPECT_EQ(GanZhiName(59), "癸亥");
  EXPECT_EQ(GanZhiName(60), "");
}

TEST(Zodiac, FollowsTheLunarYear) {
  EXPECT_EQ(ZodiacName(ZodiacIndexOfLunarYear(1984)), "鼠");
  EXPECT_EQ(ZodiacName(ZodiacIndexOfLunarYear(1900)), "鼠");
  EXPECT_EQ(ZodiacName(ZodiacIndexOfLunarYear(2024)), "龙");
  EXPECT_EQ(ZodiacName(ZodiacIndexOfLunarYear(2023)), "兔");
  EXPECT_EQ(ZodiacName(ZodiacIndexOfLunarYear(1899)), "猪");
}

TEST(StarSign, UsualBoundaries) {
  struct Case {
    int month, day;
    const char* sign;
  };
  const Case cases[] = {
      {3, 20, "双鱼"},  {3, 21, "白羊"},  {4, 19, "白羊"},  {4, 20, "金牛"},  {5, 21, "双子"},
      {6, 21, "双子"},  {6, 22, "巨蟹"},  {7, 23, "狮子"},  {8, 23, "处女"},  {9, 23, "天秤"},
      {10, 23, "天秤"}, {10, 24, "天蝎"}, {11, 23, "射手"}, {12, 21, "射手"}, {12, 22, "摩羯"},
      {1, 19, "摩羯"},  {1, 20, "宝瓶"},  {2, 18, "宝瓶"},  {2, 19, "双鱼"},
  };
  for (const Case& c : cases) EXPECT_EQ(StarSignName(StarSignIndex(c.month, c.day)), c.sign) << c.month << "-" << c.day;
  EXPECT_EQ(StarSignIndex(13, 1), -1);
  EXPECT_EQ(StarSignName(12), "");
}

TEST(LunarNames, DayNames) {
  const std::pair<int, const char*> cases[] = {{1, "初一"},  {10, "初十"}, {11, "十一"}, {19, "十九"}, {20, "二十"},
                                               {21, "廿一"}, {29, "廿九"}, {30, "三十"}, {0, ""},      {31, ""}};
  for (const auto& [day, name] : cases) EXPECT_EQ(LunarDayName(day), name) << day;
}
