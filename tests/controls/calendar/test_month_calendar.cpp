// The month calendar widget, driven headless with mouse and keys.
#include "controls/calendar/MonthCalendar.h"

#include "tests/support/QtPrinters.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Each test starts from a 316 x 236 calendar that shows 10 Feb 2024 and is exposed on screen, so
// grab() and mouse events act on a painted window; cell positions are always read back from the
// widget rather than hard-coded.
class MbCalendarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cal.resize(316, 236);
    cal.SetDate(QDate(2024, 2, 10));
    cal.show();
    // If the window is never exposed, SetUp fails here and the test body does not run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cal));
  }
  void Click(const QPoint& pos) { QTest::mouseClick(&cal, Qt::LeftButton, {}, pos); }
  // Helper for clicking a day: a day outside the six-week grid has an empty cell, so the failure
  // names that day and the click is skipped.
  void ClickDay(const QDate& day) {
    const QRect cell = cal.CellRectOf(day);
    ASSERT_FALSE(cell.isEmpty()) << day.toString(Qt::ISODate).toStdString();
    Click(cell.center());
  }
  void Key(Qt::Key key) { QTest::keyClick(&cal, key); }
  // Renders the widget into an image so tests can check single pixels.
  QImage Picture() { return cal.grab().toImage(); }

  MonthCalendar cal;
};

}  // namespace

// Uses a separately built calendar, so the size and date that SetUp sets do not affect these
// defaults.
TEST_F(MbCalendarTest, Defaults) {
  MonthCalendar fresh;
  EXPECT_EQ(fresh.size(), QSize(300, 210));
  EXPECT_EQ(fresh.Date(), QDate::currentDate());
  EXPECT_EQ(fresh.LunarCalStyle(), csRight);
  EXPECT_EQ(fresh.FtvCalStyle(), csBottom);
  EXPECT_EQ(fresh.SkinStyle(), lsNone);
  EXPECT_DOUBLE_EQ(fresh.VerticalScale(), 4.0);
  EXPECT_DOUBLE_EQ(fresh.HorizonScale(), 2.5);
  EXPECT_TRUE(fresh.ShowBackMonth());
  EXPECT_TRUE(fresh.ShowArrow());
  EXPECT_TRUE(fresh.AutoFontSize());
  EXPECT_EQ(fresh.focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(fresh.FtvList().SolarFestivals().Count(), 99);
}

// The grid starts on a Sunday, or on a Monday with ISO 8601, and when the 1st falls on the first
// weekday a whole week of the previous month comes first. For example, 1 Feb 2024 is a Thursday,
// so the grid starts on Sunday 28 Jan.
TEST_F(MbCalendarTest, FirstDayShown) {
  struct Case {
    QDate date;
    bool iso;
    QDate first;
  };
  const Case cases[] = {
      {QDate(2024, 2, 10), false, QDate(2024, 1, 28)},
      {QDate(2024, 9, 15), false, QDate(2024, 8, 25)},  // the 1st is a Sunday: the previous week first
      {QDate(2024, 7, 15), true, QDate(2024, 6, 24)},   // the 1st is a Monday
      {QDate(2024, 7, 15), false, QDate(2024, 6, 30)},
  };
  // Sets the week style before the date so the grid is laid out for the style under test.
  for (const Case& c : cases) {
    cal.SetUseISO8601(c.iso);
    cal.SetDate(c.date);
    EXPECT_EQ(cal.FirstDayShown(), c.first) << c.date.toString(Qt::ISODate).toStdString();
  }
}

// With February shown, the grid runs from 28 Jan to 9 Mar, so 1 Mar is a greyed day. Clicking it
// selects it and redraws March, whose grid starts on Sunday 25 Feb because 1 Mar 2024 is a Friday.
// Clicking it again sends no second OnChange.
TEST_F(MbCalendarTest, ClickingAGreyedDayMovesToItsMonth) {
  QSignalSpy changes(&cal, &MonthCalendar::OnChange);
  ClickDay(QDate(2024, 3, 1));
  EXPECT_EQ(cal.Date(), QDate(2024, 3, 1));
  EXPECT_EQ(cal.FirstDayShown(), QDate(2024, 2, 25));
  EXPECT_EQ(changes.count(), 1);
  ClickDay(QDate(2024, 3, 1));
  EXPECT_EQ(changes.count(), 1) << "the same date changes nothing";
}

TEST_F(MbCalendarTest, DragSelectsTheDayUnderThePointer) {
  // Presses on the 12th; the move below is built by hand so that its buttons() report the left
  // button as still held, which makes it a drag.
  QTest::mousePress(&cal, Qt::LeftButton, {}, cal.CellRectOf(QDate(2024, 2, 12)).center());
  QMouseEvent move(QEvent::MouseMove, cal.CellRectOf(QDate(2024, 2, 14)).center(),
                   cal.mapToGlobal(cal.CellRectOf(QDate(2024, 2, 14)).center()), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&cal, &move);
  // The selection follows the pointer before the button is released.
  EXPECT_EQ(cal.Date(), QDate(2024, 2, 14));
  QTest::mouseRelease(&cal, Qt::LeftButton, {}, cal.CellRectOf(QDate(2024, 2, 14)).center());
}

// The grid covers only whole cells. At 305 pixels, seven 43-pixel cells fill 301 pixels, so clicks
// in the strip to the right or below the six rows must leave the date as it is.
TEST_F(MbCalendarTest, LeftoverPixelsRightOfAndBelowTheGridSelectNothing) {
  cal.resize(305, 213);  // cells 43 x 26: 4 pixels right of the grid, 5 below it
  ASSERT_EQ(cal.CellWidth() * 7, 301);
  // Bottom of the sixth row, measured from the top of the day area.
  const int gridBottom = cal.DayAreaRect().top() + 6 * cal.CellHeight();
  ASSERT_LT(gridBottom, 213);
  Click(QPoint(303, cal.DayAreaRect().top() + 5));
  Click(QPoint(10, gridBottom + 2));
  EXPECT_EQ(cal.Date(), QDate(2024, 2, 10));
  // The grid shows 42 days (six rows of seven), so the last cell holds the first day plus 41.
  const QDate lastShown = cal.FirstDayShown().addDays(41);
  // One pixel inside the bottom-right cell, which selects that cell's day.
  Click(QPoint(300, gridBottom - 1));
  EXPECT_EQ(cal.Date(), lastShown);
}

// A year or month step keeps the day when it can and clips it to the month's length otherwise. The
// clipped 28 stays 28 after later steps, even back into a February that has a 29th.
TEST_F(MbCalendarTest, ArrowButtons) {
  cal.SetDate(QDate(2024, 2, 29));
  Click(cal.ArrowRect(MonthCalendar::PrevYear).center());
  EXPECT_EQ(cal.Date(), QDate(2023, 2, 28)) << "clipped to the month's end";
  Click(cal.ArrowRect(MonthCalendar::NextMonth).center());
  EXPECT_EQ(cal.Date(), QDate(2023, 3, 28));
  Click(cal.ArrowRect(MonthCalendar::PrevMonth).center());
  EXPECT_EQ(cal.Date(), QDate(2023, 2, 28));
  Click(cal.ArrowRect(MonthCalendar::NextYear).center());
  EXPECT_EQ(cal.Date(), QDate(2024, 2, 28));
  // PrevYear sits left of PrevMonth, and NextYear ends 6 pixels inside the right edge.
  EXPECT_LT(cal.ArrowRect(MonthCalendar::PrevYear).right(), cal.ArrowRect(MonthCalendar::PrevMonth).left());
  EXPECT_EQ(cal.ArrowRect(MonthCalendar::NextYear).right(), cal.width() - 6);
}

// Home and End go to the month's first and last day; PageUp and PageDown move one month and clip
// the day; Left and Right move one day across month ends; Up and Down move one week. The first
// case shows End on the last day stays put.
TEST_F(MbCalendarTest, Keys) {
  struct Case {
    QDate from;
    Qt::Key key;
    QDate to;
  };
  const Case cases[] = {
      {QDate(2024, 1, 31), Qt::Key_End, QDate(2024, 1, 31)},
      {QDate(2024, 1, 31), Qt::Key_PageDown, QDate(2024, 2, 29)},
      {QDate(2024, 3, 31), Qt::Key_PageUp, QDate(2024, 2, 29)},
      {QDate(2024, 2, 10), Qt::Key_Home, QDate(2024, 2, 1)},
      {QDate(2024, 2, 10), Qt::Key_End, QDate(2024, 2, 29)},
      {QDate(2024, 3, 1), Qt::Key_Left, QDate(2024, 2, 29)},
      {QDate(2024, 2, 29), Qt::Key_Right, QDate(2024, 3, 1)},
      {QDate(2024, 2, 10), Qt::Key_Up, QDate(2024, 2, 3)},
      {QDate(2024, 2, 10), Qt::Key_Down, QDate(2024, 2, 17)},
  };
  // Gives the calendar keyboard focus before any keys are sent.
  cal.setFocus();
  for (const Case& c : cases) {
    cal.SetDate(c.from);
    Key(c.key);
    EXPECT_EQ(cal.Date(), c.to) << c.from.toString(Qt::ISODate).toStdString() << " key " << c.key;
  }
  cal.SetDate(QDate(2024, 2, 10));
  QTest::keyClick(&cal, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(cal.Date(), QDate(2024, 2, 10)) << "keys with Shift, Ctrl or Alt are not the calendar's";
  QSignalSpy clicks(&cal, &MonthCalendar::OnClick);
  // Return raises OnClick for the selected day.
  Key(Qt::Key_Return);
  EXPECT_EQ(clicks.count(), 1);
}

// SetDate ignores dates before 1900 or after 2100. A Right key that would step past 31 Dec 2100 is
// refused as well, so only the SetDate to 2100-12-31 counts as a change.
TEST_F(MbCalendarTest, DatesOutside1900To2100AreRefused) {
  QSignalSpy changes(&cal, &MonthCalendar::OnChange);
  cal.SetDate(QDate(2101, 1, 1));
  cal.SetDate(QDate(1899, 12, 31));
  EXPECT_EQ(cal.Date(), QDate(2024, 2, 10));
  cal.SetDate(QDate(2100, 12, 31));
  cal.setFocus();
  Key(Qt::Key_Right);
  EXPECT_EQ(cal.Date(), QDate(2100, 12, 31));
  EXPECT_EQ(changes.count(), 1);
}

// Hovering a day shows four lines: the Gregorian date with weekday and week number, then the lunar
// date, the sexagenary names and the festivals. Each line has a caption and a value, and in Text
// the caption's colon appears as '='.
TEST_F(MbCalendarTest, HintShowsTheDayOrTheArrowAndHidesOutside) {
  const QDate leapDay(2023, 3, 22);  // 闰二月初一
  cal.SetDate(leapDay);
  QTest::mouseMove(&cal, cal.CellRectOf(leapDay).center());
  ASSERT_TRUE(cal.Hint()->isVisible());
  const QStringList lines = cal.Hint()->Text().split('\n');
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], "公元= 2023年3月22日 星期三  第12周");
  EXPECT_EQ(lines[1], "农历= 二零二三年闰二月初一");
  EXPECT_EQ(lines[2], "干支= 癸卯(兔)年乙卯月己卯日");
  EXPECT_EQ(lines[3], "节日= 世界水日");
  EXPECT_EQ(cal.Hint()->Lines().at(1).caption, "农历:");
  EXPECT_EQ(cal.Hint()->Lines().at(1).value, " 二零二三年闰二月初一");

  // Over an arrow the hint shows the arrow's own name instead.
  QTest::mouseMove(&cal, cal.ArrowRect(MonthCalendar::NextYear).center());
  EXPECT_EQ(cal.Hint()->Text(), "下一年");
  // The middle of the title row is neither a day nor an arrow, so the hint hides.
  QTest::mouseMove(&cal, QPoint(cal.width() / 2, cal.TitleRect().center().y()));
  EXPECT_FALSE(cal.Hint()->isVisible());
  QTest::mouseMove(&cal, cal.CellRectOf(leapDay).center());
  EXPECT_TRUE(cal.Hint()->isVisible());
  // Leaving the widget also hides the hint.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&cal, &leave);
  EXPECT_FALSE(cal.Hint()->isVisible());
}

// 除夕 falls on the last day of the twelfth lunar month, whether that month has 29 or 30 days. When
// a lunar and a solar festival fall on the same day, the text joins them with a space, lunar
// first, and uses the lunar colour. A day with no festival gets an invalid colour.
TEST_F(MbCalendarTest, FestivalTexts) {
  const auto eve = cal.GetFestivalText(QDate(2025, 1, 28));  // 腊月廿九, a 29-day month
  EXPECT_EQ(eve.name, "除夕");
  EXPECT_EQ(cal.GetFestivalText(QDate(2024, 2, 9)).name, "除夕");  // 腊月三十
  EXPECT_EQ(cal.GetFestivalText(QDate(2025, 1, 29)).name, "春节");
  const auto both = cal.GetFestivalText(QDate(2024, 2, 10));
  EXPECT_EQ(both.name, "春节 国际气象节") << "the lunar festival first";
  EXPECT_EQ(both.color, QColor(128, 0, 128)) << "in the lunar festival's colour";
  EXPECT_EQ(cal.GetFestivalText(QDate(2024, 10, 1)).name, "国际音乐日");
  EXPECT_FALSE(cal.GetFestivalText(QDate(2024, 1, 2)).color.isValid());
}

// Texts are cut by encoded byte length: Chinese characters and the ellipsis count two bytes, ASCII
// one. The longest prefix that still fits with the ellipsis is kept. For example, "植树节 " plus the
// ellipsis would need 9 bytes with a limit of 8, so the space is dropped. A text that fits
// exactly, like the last case at 11 bytes, is not cut.
TEST_F(MbCalendarTest, LongFestivalTextsAreCutWithoutSplittingACharacter) {
  struct Case {
    const char* text;
    int maxBytes;
    const char* shown;
  };
  const Case cases[] = {
      {"植树节 孙中山逝世纪念日", 8, "植树节…"},
      {"a植树节日", 8, "a植树…"},  // one single-byte character: one byte less
      {"ab植树节日", 8, "ab植树…"},
      {"短", 8, "短"},
      {"植树节 孙中", 11, "植树节 孙中"},
  };
  for (const Case& c : cases) EXPECT_EQ(TruncateByBytes(c.text, c.maxBytes), c.shown) << c.text;

  // The calendar's own limit is even, and the festival text for 7 Jul 2024 is long enough to be
  // cut.
  const int n = cal.LongestFestivalBytes();
  EXPECT_EQ(n % 2, 0);
  const QString shown = cal.DisplayedFestivalText(QDate(2024, 7, 7));
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_LE(GbkByteLength(shown), n);
}

// By default the lunar text takes a right band of W/2.5 pixels and the festival text a bottom band
// of H/4. For example, a 45-pixel cell gives R = 18. Both bands are rounded with lround, and the
// day number gets what is left.
TEST_F(MbCalendarTest, CellLayoutFollowsTheTextStyles) {
  const int W = cal.CellWidth(), H = cal.CellHeight();
  const int R = int(std::lround(W / 2.5)), B = int(std::lround(H / 4.0));
  EXPECT_EQ(cal.DayNumberRect(), QRect(0, 0, W - R, H - B));
  EXPECT_EQ(cal.LunarRect(), QRect(W - R, 0, R, H - B));
  EXPECT_EQ(cal.FestivalRect(), QRect(0, H - B, W, B));
  // When lunar and festival both sit at the bottom they share one band, and the day number takes
  // the full width.
  cal.SetLunarCalStyle(csBottom);
  EXPECT_EQ(cal.DayNumberRect(), QRect(0, 0, W, H - B));
  EXPECT_EQ(cal.LunarRect(), cal.FestivalRect());
  cal.SetFtvCalStyle(csRight);
  EXPECT_EQ(cal.FestivalRect(), QRect(W - R, 0, R, H - B));
  // With both styles off, the day number fills the whole cell and both bands are empty.
  cal.SetLunarCalStyle(csNone);
  cal.SetFtvCalStyle(csNone);
  EXPECT_EQ(cal.DayNumberRect(), QRect(0, 0, W, H));
  EXPECT_TRUE(cal.LunarRect().isEmpty());
  EXPECT_TRUE(cal.FestivalRect().isEmpty());
  // A scale below 0.001 is ignored, and the previous value stays.
  cal.SetHorizonScale(0.0005);
  EXPECT_DOUBLE_EQ(cal.HorizonScale(), 2.5) << "scales below 0.001 are refused";
}

TEST_F(MbCalendarTest, SkinsPaintTheSelectedDay) {
  const QRect cell = cal.CellRectOf(cal.Date());
  // Samples one pixel inside the selected cell, away from its border.
  EXPECT_EQ(Picture().pixelColor(cell.left() + 1, cell.top() + 1), cal.CalColors().HightlightBackColor());
  // The office skin hides the lunar and festival bands, turns the grid on and paints the selected
  // cell as a vertical gradient.
  cal.SetSkinStyle(lsOffice);
  EXPECT_TRUE(cal.LunarRect().isEmpty()) << "the office skin hides the lunar and festival texts";
  EXPECT_TRUE(cal.FestivalRect().isEmpty());
  EXPECT_TRUE(cal.ShowGrid());
  const QRect officeCell = cal.CellRectOf(cal.Date());
  const QImage office = Picture();
  // Samples two pixels in from the left so that a grid line is not measured.
  EXPECT_EQ(office.pixelColor(officeCell.left() + 2, officeCell.top() + 1), QColor(0xC7, 0xDA, 0xEB))
      << "a gradient from the skin's start colour";
  EXPECT_NE(office.pixelColor(officeCell.left() + 2, officeCell.bottom() - 2), QColor(0xC7, 0xDA, 0xEB));
}

// A solar mark keyed by "MMDD" fills that day's cell with its colour. MarkColor returns that
// colour, or an invalid colour for an unmarked day.
TEST_F(MbCalendarTest, MarkedDaysAreFilled) {
  cal.FtvList().SolarMarks().Add("0214", QColor(0, 200, 0));
  const QRect cell = cal.CellRectOf(QDate(2024, 2, 14));
  EXPECT_EQ(Picture().pixelColor(cell.left() + 1, cell.top() + 1), QColor(0, 200, 0));
  EXPECT_EQ(cal.MarkColor(QDate(2024, 2, 14)), QColor(0, 200, 0));
  EXPECT_FALSE(cal.MarkColor(QDate(2024, 2, 15)).isValid());
}

// With ShowVertical the lunar text in the right band runs top to bottom.
TEST_F(MbCalendarTest, VerticalLunarText) {
  // A doubled size gives larger text. Back-month days are hidden and festivals are cleared and
  // switched off, so the lunar band holds only the lunar text.
  const QDate leapDay(2023, 3, 22);  // shows 闰二月
  cal.resize(632, 472);
  cal.SetDate(leapDay);
  cal.SetShowBackMonth(false);
  cal.FtvList().SetSolarFestivals({});
  cal.SetFtvCalStyle(csNone);
  // Returns the bounding box of every pixel in the leap day's lunar band that differs from the
  // background, which is sampled one pixel above the band's bottom centre.
  const auto inkBox = [&] {
    const QImage image = Picture();
    const QRect band = cal.LunarRect().translated(cal.CellRectOf(leapDay).topLeft());
    const QColor back = image.pixelColor(band.center().x(), band.bottom() - 1);
    QRect box;
    for (int y = band.top(); y <= band.bottom(); ++y)
      for (int x = band.left(); x <= band.right(); ++x)
        if (image.pixelColor(x, y) != back) box |= QRect(x, y, 1, 1);
    return box;
  };
  // Moves the selection to the next day so the band being measured has no highlight behind it.
  cal.SetDate(QDate(2023, 3, 23));  // not selected: plain background in the band
  const QRect horizontal = inkBox();
  cal.SetShowVertical(true);
  const QRect vertical = inkBox();
  ASSERT_FALSE(horizontal.isEmpty());
  ASSERT_FALSE(vertical.isEmpty());
  // Horizontal text is wider than tall; vertical text must be more than twice as tall as wide.
  EXPECT_GT(horizontal.width(), horizontal.height());
  EXPECT_GT(vertical.height(), 2 * vertical.width());
}
