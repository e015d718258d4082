// The lunar year table and the Gregorian-to-lunar conversion of the lunar
// stand-in, checked against the published new-year dates of 1900-2100, the
// leap months and the years where public copies of the table disagree.
#include "platform/lunar/LunarDate.h"
#include "platform/lunar/LunarYearTable.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace vm::lunar;

namespace vm::lunar {
void PrintTo(const LunarDate& d, std::ostream* os) {
  *os << d.year << "/" << (d.leap ? "leap " : "") << d.month << "/" << d.day;
}
}  // namespace vm::lunar

namespace {

QDate Ymd(int yyyymmdd) { return QDate(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100); }

LunarDate Lunar(const QDate& date) {
  LunarDate lunar;
  EXPECT_TRUE(GregorianToLunar(date, &lunar)) << date.toString(Qt::ISODate).toStdString();
  return lunar;
}

// Lunar new-year days 1900-2100 (正月初一), one per lunar year.
constexpr int kNewYears[] = {
    19000131, 19010219, 19020208, 19030129, 19040216, 19050204, 19060125, 19070213, 19080202, 19090122, 19100210,
    19110130, 19120218, 19130206, 19140126, 19150214, 19160203, 19170123, 19180211, 19190201, 19200220, 19210208,
    19220128, 19230216, 19240205, 19250124, 19260213, 19270202, 19280123, 19290210, 19300130, 19310217, 19320206,
    19330126, 19340214, 19350204, 19360124, 19370211, 19380131, 19390219, 19400208, 19410127, 19420215, 19430205,
    19440125, 19450213, 19460202, 19470122, 19480210, 19490129, 19500217, 19510206, 19520127, 19530214, 19540203,
    19550124, 19560212, 19570131, 19580218, 19590208, 19600128, 19610215, 19620205, 19630125, 19640213, 19650202,
    19660121, 19670209, 19680130, 19690217, 19700206, 19710127, 19720215, 19730203, 19740123, 19750211, 19760131,
    19770218, 19780207, 19790128, 19800216, 19810205, 19820125, 19830213, 19840202, 19850220, 19860209, 19870129,
    19880217, 19890206, 19900127, 19910215, 19920204, 19930123, 19940210, 19950131, 19960219, 19970207, 19980128,
    19990216, 20000205, 20010124, 20020212, 20030201, 20040122, 20050209, 20060129, 20070218, 20080207, 20090126,
    20100214, 20110203, 20120123, 20130210, 20140131, 20150219, 20160208, 20170128, 20180216, 20190205, 20200125,
    20210212, 20220201, 20230122, 20240210, 20250129, 20260217, 20270206, 20280126, 20290213, 20300203, 20310123,
    20320211, 20330131, 20340219, 20350208, 20360128, 20370215, 20380204, 20390124, 20400212, 20410201, 20420122,
    20430210, 20440130, 20450217, 20460206, 20470126, 20480214, 20490202, 20500123, 20510211, 20520201, 20530219,
    20540208, 20550128, 20560215, 20570204, 20580124, 20590212, 20600202, 20610121, 20620209, 20630129, 20640217,
    20650205, 20660126, 20670214, 20680203, 20690123, 20700211, 20710131, 20720219, 20730207, 20740127, 20750215,
    20760205, 20770124, 20780212, 20790202, 20800122, 20810209, 20820129, 20830217, 20840206, 20850126, 20860214,
    20870203, 20880124, 20890210, 20900130, 20910218, 20920207, 20930127, 20940215, 20950205, 20960125, 20970212,
    20980201, 20990121, 21000209,
};
static_assert(std::size(kNewYears) == 201);

}  // namespace

TEST(LunarYearTable, TellingEntries) {
  struct Case {
    int year;
    quint16 entry;
    int leapMonth;
    int leapDays;
    int yearDays;
  };
  const Case cases[] =
      {
          {1900, 0x4BD8, 8, 29, 384}, {1901, 0x4AE0, 0, 0, 354},   {2020, 0x7954, 4, 29, 384},
          {2023, 0x5B52, 2, 29, 384}, {2033, 0x4AFB, 11, 29, 384}, {2100, 0xD520, 0, 0, 354},
          {1906, 0x6554, 4, 30, 384},  // its successor 1907 ends in F: a 30-day leap month
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    EXPECT_EQ(LunarYearEntry(c.year), c.entry);
    EXPECT_EQ(LeapMonthOf(c.year), c.leapMonth);
    EXPECT_EQ(LeapMonthDays(c.year), c.leapDays);
    EXPECT_EQ(LunarYearDays(c.year), c.yearDays);
  }
  EXPECT_EQ(LunarYearEntry(1899), 0);
  EXPECT_EQ(LunarYearEntry(2101), 0);
  EXPECT_EQ(LeapMonthOf(1907), 0) << "low nibble F means no leap month";
}

TEST(LunarYearTable, NewYearDaysOfTheWholeRange) {
  for (int i = 0; i < 201; ++i) {
    const int year = 1900 + i;
    const QDate newYear = Ymd(kNewYears[i]);
    SCOPED_TRACE(year);
    EXPECT_EQ(Lunar(newYear), (LunarDate{year, 1, 1, false}));
    EXPECT_EQ(LunarToGregorian({year, 1, 1, false}), newYear);
    if (i + 1 < 201) {
      EXPECT_EQ(newYear.daysTo(Ymd(kNewYears[i + 1])), LunarYearDays(year));
    }
    if (i > 0) {
      const LunarDate eve = Lunar(newYear.addDays(-1));
      EXPECT_EQ(eve.year, year - 1);
      EXPECT_EQ(eve.month, 12);
      EXPECT_GE(eve.day, 29);
    }
  }
}

TEST(LunarYearTable, LeapMonthsStartAndLength) {
  struct Case {
    int start;  // first day of the leap month
    int year, month, days;
  };
  const Case cases[] = {
      {19000924, 1900, 8, 29},
      {19060523, 1906, 4, 30},
      {19841123, 1984, 10, 29},
      {20170723, 2017, 6, 30},
      {20200523, 2020, 4, 29},
      {20230322, 2023, 2, 29},
      {20331222, 2033, 11, 29},  // the leap eleventh month some
                                 // copies of the table miss
      {20990322, 2099, 2, 29},
  };
  for (const Case& c : cases) {
    const QDate start = Ymd(c.start);
    SCOPED_TRACE(start.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(Lunar(start), (LunarDate{c.year, c.month, 1, true}));
    EXPECT_EQ(Lunar(start.addDays(-1)).leap, false);
    EXPECT_EQ(Lunar(start.addDays(-1)).month, c.month);
    EXPECT_EQ(Lunar(start.addDays(c.days - 1)), (LunarDate{c.year, c.month, c.days, true}));
    EXPECT_EQ(Lunar(start.addDays(c.days)), (LunarDate{c.year, c.month + 1, 1, false}));
  }
}

// Months whose first day depends on a new moon within minutes of midnight:
// copies of the table differ here; ours follows the common published table.
TEST(LunarYearTable, DisputedMonthStartsArePinned) {
  struct Case {
    int date;
    LunarDate lunar;
  };
  const Case cases[] = {
      {19141117, {1914, 10, 1, false}}, {19141116, {1914, 9, 29, false}}, {19160203, {1916, 1, 1, false}},
      {19201110, {1920, 10, 1, false}}, {20570929, {2057, 9, 1, false}},  {20570928, {2057, 8, 30, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lunar(Ymd(c.date)), c.lunar) << c.date;
}

TEST(LunarDateConversion, CoversTheGregorianYears1900To2100) {
  LunarDate lunar{7, 7, 7, true};
  EXPECT_FALSE(GregorianToLunar(QDate(1899, 12, 31), &lunar));
  EXPECT_FALSE(GregorianToLunar(QDate(2101, 1, 1), &lunar));
  EXPECT_FALSE(GregorianToLunar(QDate(), &lunar));
  EXPECT_EQ(lunar, (LunarDate{7, 7, 7, true})) << "a failed conversion leaves the result alone";
  EXPECT_EQ(Lunar(QDate(1900, 1, 1)), (LunarDate{1899, 12, 1, false}));
  EXPECT_EQ(Lunar(QDate(1900, 1, 30)), (LunarDate{1899, 12, 30, false}));
  EXPECT_EQ(Lunar(QDate(2100, 12, 31)), (LunarDate{2100, 12, 1, false}));
}

TEST(LunarDateConversion, EveryDayAdvancesByOneAndRoundTrips) {
  LunarDate previous = Lunar(QDate(1900, 1, 31));
  for (QDate date(1900, 2, 1); date <= LastCoveredDate(); date = date.addDays(1)) {
    LunarDate lunar;
    ASSERT_TRUE(GregorianToLunar(date, &lunar));
    if (lunar.day != 1) {
      ASSERT_EQ(lunar.day, previous.day + 1) << date.toString(Qt::ISODate).toStdString();
      ASSERT_EQ(lunar.month, previous.month);
      ASSERT_EQ(lunar.leap, previous.leap);
    } else {
      ASSERT_GE(previous.day, 29);
    }
    ASSERT_EQ(LunarToGregorian(lunar), date);
    previous = lunar;
  }
}

TEST(LunarDateConversion, ImpossibleLunarDatesGiveNoGregorianDate) {
  EXPECT_FALSE(LunarToGregorian({2024, 1, 31, false}).isValid());
  EXPECT_FALSE(LunarToGregorian({2024, 5, 1, true}).isValid()) << "2024 has no leap month";
  EXPECT_FALSE(LunarToGregorian({2023, 2, 30, true}).isValid()) << "leap 2nd month of 2023 has 29 days";
  EXPECT_FALSE(LunarToGregorian({1899, 12, 1, false}).isValid());
  EXPECT_EQ(LunarToGregorian({2023, 2, 29, true}), QDate(2023, 4, 19));
}
