// The lunar date helper ChineseCalendarDate and its era table.
#include "controls/calendar/ChineseCalendarDate.h"
#include "controls/calendar/ChineseEraTable.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Fills a fresh helper through SetDate and records a non-fatal failure when SetDate returns false,
// so the caller still gets the object back and can check what it holds.
ChineseCalendarDate Filled(const QDate& date) {
  ChineseCalendarDate cal;
  EXPECT_TRUE(SetDate(cal, date)) << date.toString(Qt::ISODate).toStdString();
  return cal;
}

// Gathers the twelve text fields in a fixed order so one comparison covers all of them. The
// expected lists below depend on this order; adding or moving a field means changing them too.
QStringList Texts(const ChineseCalendarDate& c) {
  return {c.CnYearText, c.CnMonth,       c.CnDay,   c.GanZhiYear, c.GanZhiMonth, c.GanZhiDay,
          c.Animal,     c.Constellation, c.Holiday, c.CnHoliday,  c.SolarTerm,   c.Era};
}

}  // namespace

TEST(ChnCal, FillsEveryTextOfADate) {
  const ChineseCalendarDate cal = Filled(QDate(2024, 2, 10));
  EXPECT_EQ(cal.Date, QDate(2024, 2, 10));
  EXPECT_EQ(cal.CnYear, 2024);
  EXPECT_EQ(cal.CnMonthNo, 1);
  // Holiday, SolarTerm and Era sit at positions 9, 11 and 12 and are empty for this date. Era is
  // empty because EraNameOfYear gives "" for 2024, as the era test below shows.
  EXPECT_EQ(Texts(cal),
            (QStringList{"2024", "正月", "初一", "甲辰", "丙寅", "甲辰", "龙", "宝瓶", "", "春节", "", ""}));

  // Unlike 2024, a year of 1930 falls inside the era table, so Era is filled here.
  const ChineseCalendarDate old = Filled(QDate(1930, 12, 20));  // 冬月初一
  EXPECT_EQ(old.CnMonth, "冬月");
  EXPECT_EQ(old.Era, "[近、现代]中华民国  民国19年");
  EXPECT_EQ(old.Constellation, "射手");
}

TEST(ChnCal, LeapMonthTextsAndChangingYears) {
  ChineseCalendarDate cal;
  // One object is reused across dates, so each SetDate must overwrite the texts left by the call
  // before it. In 2023 the second month repeats: the 21st of March ends the ordinary month and the
  // 22nd opens the leap one.
  ASSERT_TRUE(SetDate(cal, QDate(2023, 3, 21)));  // 二月三十 of the ordinary month
  EXPECT_EQ(cal.CnMonth, "二月");
  ASSERT_TRUE(SetDate(cal, QDate(2023, 3, 22)));  // first day of the leap month
  EXPECT_EQ(cal.CnMonth, "闰二");
  // CnMonthNo stays 2 in the leap month. The number alone cannot tell a leap month from its
  // ordinary twin; only CnMonth does.
  EXPECT_EQ(cal.CnMonthNo, 2);
  EXPECT_EQ(cal.CnDay, "初一");
  ASSERT_TRUE(SetDate(cal, QDate(2024, 3, 10)));  // 二月初一 of the next year
  EXPECT_EQ(cal.CnMonth, "二月");
  EXPECT_EQ(cal.CnYearText, "2024");
  EXPECT_EQ(cal.Animal, "龙");
  ASSERT_TRUE(SetDate(cal, QDate(2033, 12, 22)));
  EXPECT_EQ(cal.CnMonth, "闰冬");
}

TEST(ChnCal, StemBranchYearTurnsAtSpringAnimalAtNewYear) {
  // GanZhiYear and Animal turn on different days. The stem-branch year changes at the solar term
  // of 4 February, but the animal follows the lunar year, which in 2024 only begins on the 10th.
  // So the 5th already has the new GanZhiYear and still has the old animal.
  const ChineseCalendarDate before = Filled(QDate(2024, 2, 3));
  const ChineseCalendarDate after = Filled(QDate(2024, 2, 5));
  EXPECT_EQ(before.GanZhiYear, "癸卯");
  EXPECT_EQ(after.GanZhiYear, "甲辰");
  EXPECT_EQ(before.Animal, "兔");
  EXPECT_EQ(after.Animal, "兔") << "the lunar year 2023 runs to 9 February 2024";
  EXPECT_EQ(Filled(QDate(2024, 2, 4)).SolarTerm, "立春");
}

TEST(ChnCal, OutOfRangeAndNoDateClearTheTexts) {
  // The inputs are one day past the upper bound, one day before the lower bound, and a null QDate.
  // Each starts from a filled object, so the checks prove the texts are cleared rather than never
  // set. Date still takes the given value while both numbers drop to 0.
  for (const QDate& date : {QDate(2101, 1, 1), QDate(1899, 12, 31), QDate()}) {
    ChineseCalendarDate cal = Filled(QDate(2024, 2, 10));
    EXPECT_FALSE(SetDate(cal, date));
    EXPECT_EQ(cal.Date, date);
    EXPECT_EQ(cal.CnYear, 0);
    EXPECT_EQ(cal.CnMonthNo, 0);
    EXPECT_EQ(Texts(cal).join(""), "") << date.toString(Qt::ISODate).toStdString();
  }
}

// One helper object filling the lunar texts of a batch of birthdays must not
// carry a date's texts over to a date it cannot describe.
TEST(ChnCal, BatchFillNeverCopiesThePreviousTexts) {
  // The middle birthday lies before 1900, so its SetDate fails. Its entry must come out empty, not
  // repeat 1980's month and day. The return value goes unchecked here; only the texts matter.
  const QDate birthdays[] = {QDate(1980, 5, 1), QDate(1850, 3, 3), QDate(2000, 1, 1)};
  ChineseCalendarDate cal;
  QStringList lunarBirthdays;
  for (const QDate& birthday : birthdays) {
    SetDate(cal, birthday);
    lunarBirthdays << cal.CnMonth + cal.CnDay;
  }
  EXPECT_EQ(lunarBirthdays, (QStringList{"三月十七", "", "冬月廿五"}));
}

TEST(ChnCal, GregorianFestivals) {
  struct Case {
    QDate date;
    const char* holiday;
  };
  // The empty cases lie one week either side of a festival fixed by weekday rule: 5 and 19 May
  // around the second Sunday, and 21 November before the fourth Thursday. A lookup by month and
  // day alone would get them wrong.
  const Case cases[] = {
      {QDate(2024, 5, 12), "母亲节"},  {QDate(2024, 5, 5), ""},         {QDate(2024, 5, 19), ""},
      {QDate(2024, 6, 16), "父亲节"},  {QDate(2024, 10, 31), "万圣节"}, {QDate(2024, 11, 28), "感恩节"},
      {QDate(2024, 11, 21), ""},       {QDate(2024, 1, 1), "元旦节"},   {QDate(2024, 10, 6), "老人节"},
      {QDate(2024, 12, 25), "圣诞节"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Filled(c.date).Holiday, c.holiday) << c.date.toString(Qt::ISODate).toStdString();
}

TEST(ChnCal, LunarFestivalsAndNewYearsEve) {
  // The twelfth month of lunar 2024 has only 29 days, so New Year's Eve falls on its 29th day
  // (2025-01-28). In 2024-02-09 the month has a 30th, and the eve falls there. The eve is
  // therefore the last day of the twelfth month, whatever its length.
  EXPECT_EQ(Filled(QDate(2025, 1, 28)).CnDay, "廿九");
  EXPECT_EQ(Filled(QDate(2025, 1, 28)).CnHoliday, "除夕") << "a 29-day twelfth month";
  EXPECT_EQ(Filled(QDate(2025, 1, 27)).CnHoliday, "");
  EXPECT_EQ(Filled(QDate(2024, 2, 9)).CnDay, "三十");
  EXPECT_EQ(Filled(QDate(2024, 2, 9)).CnHoliday, "除夕");
  EXPECT_EQ(Filled(QDate(2024, 9, 17)).CnHoliday, "中秋节");
  EXPECT_EQ(Filled(QDate(2024, 6, 10)).CnHoliday, "端午节");
  EXPECT_EQ(Filled(QDate(2025, 1, 7)).CnHoliday, "腊八节");
  // LunarFestivalName takes the lunar month, the lunar day and the Gregorian date. 2025-07-29 lies
  // in a leap fifth month, yet month 5 day 5 still yields the festival.
  EXPECT_EQ(LunarFestivalName(5, 5, QDate(2025, 7, 29)), "端午节") << "a leap month counts like its number";
}

TEST(ChnCal, SolarTermNames) {
  const std::pair<QDate, const char*> cases[] = {
      {QDate(2024, 1, 6), "小寒"},   {QDate(2024, 1, 20), "大寒"}, {QDate(2024, 2, 4), "立春"},
      {QDate(2021, 12, 21), "冬至"}, {QDate(2021, 12, 22), ""},    {QDate(2024, 3, 20), "春分"},
  };
  // SolarTermName is given only the Gregorian date. The day after the December solstice
  // (2021-12-22) yields "", so only the term's own day is named.
  for (const auto& [date, name] : cases)
    EXPECT_EQ(SolarTermName(date), name) << date.toString(Qt::ISODate).toStdString();
}

TEST(ChnCal, EraNameOfYear) {
  // Year 0 is counted as a real year here. The row starting at -1 spans 2 years, so -1 and 0 are
  // its first and second years, and 1 opens the next reign. -2070 lies before the first row. From
  // 1949 on the result is "", even though a row starts at 1949.
  const std::pair<int, const char*> cases[] = {
      {1875, "[清]德宗 爱新觉罗载湉 光绪元年"},
      {1880, "[清]德宗 爱新觉罗载湉 光绪6年"},
      {1909, "[清] 爱新觉罗溥仪 宣统元年"},
      {1644, "[清]世祖 爱新觉罗福临 顺治元年"},
      {1948, "[近、现代]中华民国  民国37年"},
      {-2069, "[夏]禹  禹元年"},
      {-1, "[西汉]哀帝 刘欣 元寿元年"},
      {0, "[西汉]哀帝 刘欣 元寿2年"},
      {1, "[西汉]平帝 刘衍 元始元年"},
      {627, "[唐]太宗 李世民 贞观元年"},
      {1644 - 1, "[明]思宗 朱由检 崇祯16年"},
      {1949, ""},
      {2024, ""},
      {-2070, ""},
  };
  for (const auto& [year, name] : cases) EXPECT_EQ(EraNameOfYear(year), name) << year;
}

TEST(ChnCal, EraTableRows) {
  const QStringList& rows = EraTable();
  // Each row holds seven comma-separated fields, and the first two are the starting year and the
  // reign's length. For example "1909,3" covers 1909 to 1911, and "1875,34" ends at 1908, the year
  // before it. The last row starts at 1949 with a length of 9999.
  ASSERT_EQ(rows.size(), 529);
  EXPECT_EQ(rows[0], "-2069,45,0,夏,禹,,禹");
  EXPECT_EQ(rows[134], "-1,2,0,西汉,哀帝,刘欣,元寿");
  EXPECT_EQ(rows[135], "1,5,0,西汉,平帝,刘衍,元始");
  EXPECT_EQ(rows[517], "1644,18,0,清,世祖,爱新觉罗福临,顺治");
  EXPECT_EQ(rows[525], "1875,34,0,清,德宗,爱新觉罗载湉,光绪");
  EXPECT_EQ(rows[526], "1909,3,0,清,,爱新觉罗溥仪,宣统");
  EXPECT_EQ(rows[528], "1949,9999,1948,当代,中国,,公历");

  QStringList dynasties;
  for (const QString& row : rows) {
    ASSERT_EQ(row.count(u','), 6) << row.toStdString();
    const QString dynasty = GetDelimitedField(row, ",", 4, false);
    // A dynasty is appended only when it differs from the previous row's. The joined string is
    // therefore the sequence of runs in table order, and a dynasty that returns after another
    // shows up twice.
    if (dynasties.isEmpty() || dynasties.last() != dynasty) dynasties << dynasty;
  }
  EXPECT_EQ(dynasties.join(' '),
            "夏 商 西周 东周 战国-秦 秦 西汉 新 西汉 东汉 三国-魏 西晋 东晋 南朝/宋 南朝/齐 南朝/梁 南朝/陈 "
            "南朝/后梁 北朝/北魏 北朝/东魏 北朝/西魏 北朝/北齐 北朝/北周 隋 唐 武周 唐 五代/梁 五代/唐 五代/晋 "
            "五代/汉 五代/周 北宋 南宋 元 明 清 近、现代 当代");
}

TEST(ChnCal, GetDelimitedField) {
  struct Case {
    const char* text;
    int n;
    bool skipEmpty;
    const char* field;
  };
  // Fields are numbered from 1 and trimmed, so field 2 of "a, b ,,c" is "b". Field 3 is the empty
  // field between two commas unless skipEmpty skips over it to reach "c". A field number of 0, a
  // number past the last field, or empty text all give "".
  const Case cases[] = {
      {"a, b ,,c", 1, false, "a"}, {"a, b ,,c", 2, false, "b"}, {"a, b ,,c", 3, false, ""}, {"a, b ,,c", 3, true, "c"},
      {"a, b ,,c", 5, false, ""},  {"a, b ,,c", 0, false, ""},  {"", 1, false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetDelimitedField(c.text, ",", c.n, c.skipEmpty), c.field) << c.text << " " << c.n;
  // IfThenStr returns its second argument when the condition holds and its third otherwise.
  EXPECT_EQ(IfThenStr(true, "a", "b"), "a");
  EXPECT_EQ(IfThenStr(false, "a", "b"), "b");
}
