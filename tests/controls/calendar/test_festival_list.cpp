// Festival and mark lists of the month calendar.
#include "controls/calendar/FestivalList.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace vm;

namespace {
// These are the colours the default lists are expected to use: red for solar festivals, purple for
// lunar ones, and navy for weekday festivals, as checked below.
const QColor kRed(255, 0, 0);
const QColor kPurple(128, 0, 128);
const QColor kNavy(0, 0, 128);
}  // namespace

TEST(FestivalList, DefaultListsWithLaterDuplicatesWinning) {
  const FestivalList list;
  // Only the default festival lists are filled; all three mark lists start empty. Duplicate dates
  // count once, because a later entry replaces an earlier one with the same key.
  EXPECT_EQ(list.SolarFestivals().Count(), 99);
  EXPECT_EQ(list.LunarFestivals().Count(), 13);
  EXPECT_EQ(list.WeekFestivals().Count(), 12);
  EXPECT_EQ(list.SolarMarks().Count() + list.LunarMarks().Count() + list.WeekMarks().Count(), 0);

  struct Case {
    QDate date;
    const char* name;
  };
  // One entry may carry several names joined by spaces. A date with no entry gives an empty name
  // and an invalid colour.
  const Case solar[] = {{QDate(2024, 10, 1), "国际音乐日"},
                        {QDate(2024, 3, 21), "世界儿歌日"},
                        {QDate(2024, 10, 8), "世界视觉日"},
                        {QDate(2024, 1, 1), "新年元旦"},
                        {QDate(2024, 3, 12), "植树节 孙中山逝世纪念日 复活节"},
                        {QDate(2024, 12, 13), "南京大屠杀(1937年)纪念日！紧记血泪史！"},
                        {QDate(2024, 1, 2), ""}};
  for (const Case& c : solar) EXPECT_EQ(list.SolarFestival(c.date).name, c.name);
  EXPECT_EQ(list.SolarFestival(QDate(2024, 10, 1)).color, kRed);
  EXPECT_FALSE(list.SolarFestival(QDate(2024, 1, 2)).color.isValid());

  // Lunar lookups take either a MonthCalendarLunarDate of year, month, day and leap flag, or the
  // raw string key, which selects the entry directly.
  EXPECT_EQ(list.LunarFestival(MonthCalendarLunarDate{2024, 1, 15, false}).name, "元宵节 中国情人节");
  EXPECT_EQ(list.LunarFestival(MonthCalendarLunarDate{2024, 3, 23, false}).name, "妈祖生辰 (天上圣母诞辰)");
  EXPECT_EQ(list.LunarFestival(QStringLiteral("0100")).name, "除夕");
  EXPECT_EQ(list.LunarFestival(QStringLiteral("0100")).color, kPurple);
}

TEST(FestivalList, WeekdayFestivalsCountFromStartAndFromEnd) {
  const FestivalList list;
  struct Case {
    QDate date;
    const char* name;
  };
  // Weekday keys use four digits: the month, the occurrence and the weekday, where 0 is Sunday and
  // an occurrence of 5 means the last one. "0520" matches the second Sunday of May 2024. A last
  // Sunday matches both when it is the fourth of its month and when it is the fifth.
  const Case cases[] = {
      {QDate(2024, 5, 12), "国际母亲节"},  // second Sunday of May
      {QDate(2024, 5, 5), ""},             // first Sunday
      {QDate(2023, 1, 29), "世界麻风日"},  // last Sunday, also the fifth
      {QDate(2024, 1, 28), "世界麻风日"},  // last Sunday, the fourth
      {QDate(2023, 1, 1), "黑人日"},
      {QDate(2024, 11, 28), "感恩节"},     // fourth Thursday
      {QDate(2024, 9, 29), "世界海事日"},  // last Sunday of September wins over the fifth
      {QDate(2024, 9, 22), "国际聋人节 世界儿童日"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(list.WeekFestival(c.date).name, c.name) << c.date.toString(Qt::ISODate).toStdString();
  EXPECT_EQ(list.WeekFestival(QDate(2024, 5, 12)).color, kNavy);
}

TEST(FestivalList, AddFestivalReplacesAndRefuses) {
  FestivalList list;
  // The name is trimmed before it is stored. Adding the same key again replaces the entry, so two
  // adds raise the count only from 99 to 100.
  EXPECT_TRUE(list.AddFestival(FestivalList::Solar, "0102", Qt::green, "  测试日 "));
  EXPECT_EQ(list.SolarFestival(QDate(2024, 1, 2)).name, "测试日");
  EXPECT_EQ(list.SolarFestival(QDate(2024, 1, 2)).color, QColor(Qt::green));
  EXPECT_TRUE(list.AddFestival(FestivalList::Solar, "0102", Qt::blue, "另一日"));
  EXPECT_EQ(list.SolarFestival(QDate(2024, 1, 2)).name, "另一日");
  EXPECT_EQ(list.SolarFestivals().Count(), 100);

  // The add is refused for an empty name, an empty key, or a list number outside the three lists
  // (3 and -1 here). No refusal changes any list.
  EXPECT_FALSE(list.AddFestival(FestivalList::Lunar, "0103", Qt::red, ""));
  EXPECT_FALSE(list.AddFestival(FestivalList::Lunar, "", Qt::red, "名"));
  EXPECT_FALSE(list.AddFestival(3, "0103", Qt::red, "名"));
  EXPECT_FALSE(list.AddFestival(-1, "0103", Qt::red, "名"));
  EXPECT_EQ(list.LunarFestivals().Count(), 13);
}

TEST(FestivalList, PlainTextListsDrawInBlackAndAssignCopiesAll) {
  FestivalList list;
  // Entries written as "MMDD=name" replace the whole list, and having no colour they draw in
  // black.
  list.SetSolarFestivals({"0101=元旦", "0501=劳动节"});
  EXPECT_EQ(list.SolarFestivals().Count(), 2);
  EXPECT_EQ(list.SolarFestival(QDate(2024, 5, 1)).name, "劳动节");
  EXPECT_EQ(list.SolarFestival(QDate(2024, 5, 1)).color, QColor(Qt::black));
  EXPECT_EQ(list.SolarFestival(QDate(2024, 10, 1)).name, "");

  list.SolarMarks().Add("0501", Qt::yellow);
  list.WeekMarks().Add("0520", Qt::cyan);
  FestivalList copy;
  // Assign copies the festival lists and the mark lists alike: both marks set on the source are
  // found on the copy.
  copy.Assign(list);
  EXPECT_EQ(copy.SolarFestivals(), list.SolarFestivals());
  EXPECT_EQ(copy.SolarMark(QDate(2024, 5, 1)), QColor(Qt::yellow));
  EXPECT_EQ(copy.WeekMark(QDate(2024, 5, 12)), QColor(Qt::cyan));
}

TEST(FestivalList, MarksByKeyWithTheFromEndWeekKeyWinning) {
  FestivalList list;
  // Marks map a key straight to a colour, using the same key formats as the festival lists.
  list.SolarMarks().Add("1001", Qt::yellow);
  list.LunarMarks().Add("0815", Qt::magenta);
  list.WeekMarks().Add("0110", Qt::green);  // first Sunday of January
  list.WeekMarks().Add("0150", Qt::blue);   // last Sunday of January
  EXPECT_EQ(list.SolarMark(QDate(2030, 10, 1)), QColor(Qt::yellow));
  EXPECT_FALSE(list.SolarMark(QDate(2030, 10, 2)).isValid());
  EXPECT_EQ(list.LunarMark(MonthCalendarLunarDate{2030, 8, 15, false}), QColor(Qt::magenta));
  EXPECT_EQ(list.WeekMark(QDate(2024, 1, 7)), QColor(Qt::green));
  // A month of four Sundays where the first is not the last: Feb 2026 has
  // Sundays 1, 8, 15, 22; the 22nd is both the fourth and the last.
  list.WeekMarks().Add("0240", Qt::red);
  list.WeekMarks().Add("0250", Qt::darkRed);
  // The 22nd matches both "0240" and "0250", and the test expects the colour of the from-end key.
  EXPECT_EQ(list.WeekMark(QDate(2026, 2, 22)), QColor(Qt::darkRed));
}
