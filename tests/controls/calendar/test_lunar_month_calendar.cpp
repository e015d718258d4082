// The lunar month view, driven headless through its grid, labels, steppers
// and menus.
#include "controls/UpDownButton.h"
#include "controls/calendar/LunarMonthCalendar.h"
#include "controls/calendar/LunarMonthGrid.h"

#include "tests/support/QtPrinters.h"

#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Every test starts from 2024-02-10 on a shown view, so it paints and takes mouse input.
class ChnCalendarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.SetDateTime(QDate(2024, 2, 10));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  // Cell k of the month shown holding `day`.
  int CellOf(int day) const {
    // Only cells 1 to 37 hold days; higher cells hold other texts (see cells 40 to 42 below). The
    // loop returns 0 when no cell holds the day.
    for (int k = 1; k <= 37; ++k)
      if (view.Cell(k).inUse && view.Cell(k).day == day) return k;
    return 0;
  }
  QPoint CellCenter(int k) const {
    // Cell k maps to column (k-1)%7+1 and row (k-1)/7+1, with row 0 the weekday titles and column
    // 0 the week numbers. Cell 21 goes to (7,3) and cell 22 to (1,4).
    const QPoint position = LunarMonthCalendar::CellPosition(k);
    return view.Grid()->CellRect(position.x(), position.y()).center();
  }
  void ClickCell(int k) { QTest::mouseClick(view.Grid(), Qt::LeftButton, {}, CellCenter(k)); }
  void ClickLabel(QLabel* label) { QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center()); }
  void StepMonth(bool up) {
    UpDownButton* upDown = view.MonthUpDown();
    // Clicks the middle of the up or the down half of the stepper.
    QTest::mouseClick(upDown, Qt::LeftButton, {}, (up ? upDown->UpRect() : upDown->DownRect()).center());
  }
  void StepYear(bool up) {
    UpDownButton* upDown = view.YearUpDown();
    QTest::mouseClick(upDown, Qt::LeftButton, {}, (up ? upDown->UpRect() : upDown->DownRect()).center());
  }
  QAction* MenuAction(QMenu* menu, const QString& name) {
    // findChildren searches submenus as well. Actions that open a submenu, and separators, are
    // skipped, so the leaf action that jumps is the one returned.
    for (QAction* action : menu->findChildren<QAction*>(name))
      if (!action->menu() && !action->isSeparator()) return action;
    return nullptr;
  }

  LunarMonthCalendar view;
};

}  // namespace

TEST_F(ChnCalendarTest, Defaults) {
  LunarMonthCalendar fresh;
  EXPECT_EQ(fresh.size(), QSize(313, 253));
  EXPECT_EQ(fresh.DateTime(), QDate::currentDate());
  EXPECT_TRUE(fresh.ShowTitle());
  EXPECT_FALSE(fresh.ShowWeekNum());
  EXPECT_TRUE(fresh.ShowFrame());
  EXPECT_FALSE(fresh.ShowClearCaption());
  EXPECT_EQ(fresh.AlphaBlend(), 50);
  // Row 0 is 18 high and column 0 is 6 wide without week numbers. The other rows get (186-18)/6-1
  // = 27 each and the other columns (298-6)/7-1 = 40.
  EXPECT_EQ(fresh.Grid()->geometry(), QRect(8, 40, 298, 186));
  EXPECT_EQ(fresh.Grid()->RowHeight(0), 18);
  EXPECT_EQ(fresh.Grid()->ColWidth(0), 6);
  EXPECT_EQ(fresh.Grid()->RowHeight(1), (186 - 18) / 6 - 1);
  EXPECT_EQ(fresh.Grid()->ColWidth(1), (298 - 6) / 7 - 1);
}

TEST_F(ChnCalendarTest, MonthStartingOnSaturdayFillsCells7To37) {
  view.SetDateTime(QDate(2022, 10, 15));
  for (int k = 1; k <= 42; ++k) {
    // 2022-10-01 is a Saturday, so it sits in cell 7, and the 31 days end at cell 37. Cells 38 and
    // 39 stay unused, while 40 to 42 carry the month's extra texts.
    const bool expected = (k >= 7 && k <= 37) || k >= 40;
    EXPECT_EQ(view.Cell(k).inUse, expected) << k;
  }
  EXPECT_EQ(view.Cell(7).day, 1);
  EXPECT_EQ(view.Cell(37).day, 31);
  EXPECT_EQ(view.Cell(40).lunarText, "天秤");
  EXPECT_EQ(view.Cell(41).lunarText, "壬寅");
  EXPECT_EQ(view.Cell(42).lunarText, "虎年");
  EXPECT_EQ(LunarMonthCalendar::CellPosition(21), QPoint(7, 3));
  EXPECT_EQ(LunarMonthCalendar::CellPosition(22), QPoint(1, 4));
  EXPECT_EQ(view.Grid()->Col(), LunarMonthCalendar::CellPosition(21).x());
  EXPECT_EQ(view.Grid()->Row(), LunarMonthCalendar::CellPosition(21).y()) << "the 15th's cell is current";
}

TEST_F(ChnCalendarTest, LunarTextsAndTheirPrecedence) {
  view.SetDateTime(QDate(2024, 3, 10));
  // The texts are chosen in order of precedence. The first day of a lunar month shows the month's
  // name in red, and an ordinary day shows its lunar day in ColorCnDate. A solar festival takes
  // ColorHoliday and a solar term takes ColorLunarHolDay.
  EXPECT_EQ(view.Cell(CellOf(10)).lunarText, "二月") << "first day of a lunar month";
  EXPECT_EQ(view.Cell(CellOf(10)).lunarColor, QColor(255, 0, 0));
  EXPECT_EQ(view.Cell(CellOf(11)).lunarText, "初二");
  EXPECT_EQ(view.Cell(CellOf(11)).lunarColor, view.ColorCnDate());
  EXPECT_EQ(view.Cell(CellOf(8)).lunarText, "妇女节");
  EXPECT_EQ(view.Cell(CellOf(8)).lunarColor, view.ColorHoliday());
  EXPECT_EQ(view.Cell(CellOf(5)).lunarText, "惊蛰");
  EXPECT_EQ(view.Cell(CellOf(5)).lunarColor, view.ColorLunarHolDay());
  EXPECT_EQ(view.CnDate(), "二月初一");

  // A day with both a solar term and a lunar festival shows the festival.
  QDate both;
  ChineseCalendarDate cal;
  // The search walks day by day from 2000 to the first date that has both texts. The ASSERT below
  // stops the test if none turns up before 2100.
  for (QDate d(2000, 1, 1); d.year() < 2100 && !both.isValid(); d = d.addDays(1))
    if (SetDate(cal, d) && !cal.SolarTerm.isEmpty() && !cal.CnHoliday.isEmpty()) both = d;
  ASSERT_TRUE(both.isValid());
  SetDate(cal, both);
  view.SetDateTime(both);
  EXPECT_EQ(view.Cell(CellOf(both.day())).lunarText, cal.CnHoliday);
  EXPECT_EQ(view.Cell(CellOf(both.day())).lunarColor, view.ColorCnHolDay());
}

TEST_F(ChnCalendarTest, InformationLine) {
  // The line starts with the era name when the year has one, or else the ISO date (1949 on). The
  // lunar month and day follow "农历" and are empty before 1900.
  EXPECT_EQ(view.InfoLabel()->text(), "2024-02-10 农历正月初一");
  view.SetDateTime(QDate(1930, 12, 20));
  EXPECT_EQ(view.InfoLabel()->text(), "[近、现代]中华民国  民国19年 农历冬月初一");
  view.SetDateTime(QDate(1850, 6, 1));
  EXPECT_EQ(view.InfoLabel()->text(), "[清]宣宗 爱新觉罗旻宁 道光30年 农历") << "no lunar texts before 1900";
  EXPECT_EQ(view.Cell(CellOf(1)).lunarText, "");
  EXPECT_EQ(view.Cell(42).lunarText, "");
  view.SetDateTime(QDate(1949, 10, 1));
  EXPECT_EQ(view.InfoLabel()->text(), "1949-10-01 农历八月初十");
}

TEST_F(ChnCalendarTest, DatesBeyond2100DoNothing) {
  QSignalSpy changes(&view, &LunarMonthCalendar::OnChange);
  // 2101 is refused without a signal, and setting the date already held fires nothing. Year 1 is
  // accepted and fires once.
  view.SetDateTime(QDate(2101, 1, 1));
  EXPECT_EQ(view.DateTime(), QDate(2024, 2, 10));
  view.SetDateTime(QDate(2024, 2, 10));
  EXPECT_EQ(changes.count(), 0);
  view.SetDateTime(QDate(1, 3, 1));
  EXPECT_EQ(view.DateTime(), QDate(1, 3, 1));
  EXPECT_EQ(changes.count(), 1);
}

TEST_F(ChnCalendarTest, MonthAndYearSteppers) {
  view.SetDateTime(QDate(2024, 1, 31));
  StepMonth(true);
  // Month steps keep the day where the month allows it, so 31 January becomes 29 February 2024.
  // Stepping past December moves the year stepper too, and a year step from 29 February 2024 lands
  // on the 28th.
  EXPECT_EQ(view.DateTime(), QDate(2024, 2, 29));
  view.SetDateTime(QDate(2023, 12, 15));
  StepMonth(true);
  EXPECT_EQ(view.DateTime(), QDate(2024, 1, 15));
  EXPECT_EQ(view.MonthUpDown()->Position(), 1);
  EXPECT_EQ(view.YearUpDown()->Position(), 2024);
  StepMonth(false);
  EXPECT_EQ(view.DateTime(), QDate(2023, 12, 15));
  view.SetDateTime(QDate(2024, 2, 29));
  StepYear(true);
  EXPECT_EQ(view.DateTime(), QDate(2025, 2, 28));
  view.SetDateTime(QDate(2100, 12, 5));
  StepMonth(true);
  // No month after December 2100 is reached, and the month stepper stays at 12.
  EXPECT_EQ(view.DateTime(), QDate(2100, 12, 5)) << "no month after December 2100";
  EXPECT_EQ(view.MonthUpDown()->Position(), 12);
}

TEST_F(ChnCalendarTest, ColourChangesRecolourTheMonthAndFireOnChange) {
  QSignalSpy changes(&view, &LunarMonthCalendar::OnChange);
  // A colour change repaints the month's cells at once and fires OnChange once. The 14th of
  // February carries a solar festival, so it takes the new colour.
  view.SetColorHoliday(QColor(1, 2, 3));
  EXPECT_EQ(view.Cell(CellOf(14)).lunarText, "情人节");
  EXPECT_EQ(view.Cell(CellOf(14)).lunarColor, QColor(1, 2, 3));
  EXPECT_EQ(changes.count(), 1);
}

TEST_F(ChnCalendarTest, BackgroundPictureBlending) {
  view.SetShowBackYearMonth(false);
  QPixmap picture(100, 60);
  picture.fill(QColor(255, 0, 0));
  QImage white(2, 2, QImage::Format_RGB32);
  white.fill(Qt::white);
  QPixmap withCorner = QPixmap::fromImage(white).scaled(100, 60);
  QImage image = picture.toImage();
  image.setPixelColor(0, 0, Qt::white);  // the corner colour stands for transparent
  view.SetCenter(true);
  // The top-left pixel's colour marks transparency, and SetCenter places the picture in the view's
  // middle. The picture is 100 by 60 while the view is 313 by 253, so the middle point falls
  // inside it and (5,5) outside.
  view.SetBackGround(QPixmap::fromImage(image));
  const QPoint middle(view.width() / 2, view.height() / 2);
  EXPECT_EQ(view.BackgroundImage().pixelColor(middle), QColor(255, 127, 127)) << "50 mixes half and half";
  view.SetAlphaBlend(100);
  EXPECT_EQ(view.BackgroundImage().pixelColor(middle), QColor(Qt::white)) << "100 shows no picture";
  view.SetAlphaBlend(75);
  EXPECT_EQ(view.BackgroundImage().pixelColor(middle), QColor(255, 63, 63));
  EXPECT_EQ(view.BackgroundImage().pixelColor(5, 5), QColor(Qt::white)) << "outside the picture";
}

TEST_F(ChnCalendarTest, HideSelectionWithoutFocusDrawsNoHighlight) {
  const QPoint selected = view.Grid()->CellRect(view.Grid()->Col(), view.Grid()->Row()).topLeft();
  const QPoint inside = selected + QPoint(2, 2);
  view.Grid()->clearFocus();
  ASSERT_FALSE(view.Grid()->hasFocus());
  const QImage shown = view.Grid()->grab().toImage();
  // Even without focus, the selected cell normally keeps its frame colour at the top-left and a
  // gradient inside with red at 0.
  EXPECT_EQ(shown.pixelColor(selected), view.ColorSelectedFrame());
  EXPECT_EQ(shown.pixelColor(inside).red(), 0) << "the green gradient";
  // With HideSelection set, an unfocused grid draws neither the frame nor the gradient.
  view.SetHideSelection(true);
  const QImage hidden = view.Grid()->grab().toImage();
  EXPECT_NE(hidden.pixelColor(selected), view.ColorSelectedFrame());
  EXPECT_NE(hidden.pixelColor(inside).green(), view.ColorSelectedStart().green()) << "no gradient";
}

TEST_F(ChnCalendarTest, ClickingADaySelectsItAndFiresClickAndSelect) {
  QSignalSpy clicks(&view, &LunarMonthCalendar::OnDateClick);
  QSignalSpy selects(&view, &LunarMonthCalendar::OnDateSelect);
  ClickCell(CellOf(20));
  EXPECT_EQ(view.DateTime(), QDate(2024, 2, 20));
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(selects.count(), 1);

  // February 2024 begins on a Thursday in cell 5, so CellOf(1) - 1 is the empty cell 4. Row 0 is
  // the weekday titles. None of these three clicks selects anything.
  ClickCell(40);             // the star-sign cell holds no day
  ClickCell(CellOf(1) - 1);  // an empty cell before the 1st
  QTest::mouseClick(view.Grid(), Qt::LeftButton, {}, view.Grid()->CellRect(3, 0).center());  // weekday title
  EXPECT_EQ(view.DateTime(), QDate(2024, 2, 20));
  EXPECT_EQ(selects.count(), 1);

  view.Grid()->setFocus();
  // Right moves one day and Down one week: the 21st becomes the 28th in cell 32, row 5. Row 6
  // would hold the 35th, which does not exist, so Down stays put.
  QTest::keyClick(view.Grid(), Qt::Key_Right);
  EXPECT_EQ(view.DateTime(), QDate(2024, 2, 21));
  QTest::keyClick(view.Grid(), Qt::Key_Down);
  QTest::keyClick(view.Grid(), Qt::Key_Down);
  EXPECT_EQ(view.DateTime(), QDate(2024, 2, 28));
  QTest::keyClick(view.Grid(), Qt::Key_Down);
  EXPECT_EQ(view.DateTime(), QDate(2024, 2, 28)) << "row 6 holds no day of February 2024 below";
}

TEST_F(ChnCalendarTest, ClearAndTodayLinks) {
  view.SetShowClearCaption(true);
  ASSERT_TRUE(view.ClearLabel()->isVisible());
  QSignalSpy changes(&view, &LunarMonthCalendar::OnChange);
  QSignalSpy selects(&view, &LunarMonthCalendar::OnDateSelect);
  // Clear empties the date and fires OnChange and OnDateSelect once each.
  ClickLabel(view.ClearLabel());
  EXPECT_TRUE(view.DateTime().isNull());
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(selects.count(), 1);

  // With no date, a click moves only the grid's current column and row.
  ClickCell(CellOf(5));
  EXPECT_TRUE(view.DateTime().isNull()) << "without a date a click only moves the highlight";
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(view.Grid()->Col(), LunarMonthCalendar::CellPosition(CellOf(5)).x());

  ClickLabel(view.TodayLabel());
  EXPECT_EQ(view.DateTime(), QDate::currentDate());
}

// Each row shows the ISO week of its days (Monday to Saturday), not the
// n-th week met while walking the month.
TEST_F(ChnCalendarTest, WeekNumbersOfTheRows) {
  view.SetShowWeekNum(true);
  // Turning week numbers on widens column 0 from 6 to 18.
  EXPECT_EQ(view.Grid()->ColWidth(0), 18);
  view.SetDateTime(QDate(2024, 9, 10));  // the 1st is a Sunday
  // September 2024 begins on Sunday the 1st, which is in ISO week 35. Row 1 still shows 36, the
  // week of its Monday to Saturday days. September's 30 days end in row 5, so row 6 is empty.
  const QStringList expected{"36", "37", "38", "39", "40", ""};
  for (int row = 1; row <= 6; ++row) EXPECT_EQ(view.WeekNumberText(row), expected[row - 1]) << row;
  view.SetDateTime(QDate(2024, 3, 10));  // the 31st is a Sunday alone in the last row
  EXPECT_EQ(view.WeekNumberText(1), "9");
  EXPECT_EQ(view.WeekNumberText(5), "13");
  // A Sunday alone in the last row gives its own week, the same as the row above.
  EXPECT_EQ(view.WeekNumberText(6), "13");
  view.SetDateTime(QDate(2027, 1, 10));  // 1 January 2027 is a Friday of ISO week 53
  EXPECT_EQ(view.WeekNumberText(1), "53");
  EXPECT_EQ(view.WeekNumberText(2), "1");
}

TEST_F(ChnCalendarTest, MenusJumpToMonthsAndYears) {
  QMenu* monthMenu = view.MonthMenu();
  // The month menu's default action is the today entry.
  EXPECT_EQ(monthMenu->actions().size(), 14);
  EXPECT_EQ(monthMenu->defaultAction()->objectName(), "MenuMonth_ToDay");
  view.SetDateTime(QDate(2024, 1, 31));
  QAction* june = MenuAction(monthMenu, "MenuMonth_5");
  ASSERT_NE(june, nullptr);
  // Object names count months from 0, while the action's data holds the month number. Jumping from
  // 31 January gives 30 June, since June has 30 days.
  EXPECT_EQ(june->data().toInt(), 6);
  june->trigger();
  EXPECT_EQ(view.DateTime(), QDate(2024, 6, 30));

  QMenu* yearMenu = view.YearMenu();
  QMenu* history = yearMenu->findChild<QMenu*>("MenuYear_History");
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->actions().size(), 19);
  QMenu* lastCentury = history->findChild<QMenu*>("MenuYear_History_1810");
  ASSERT_NE(lastCentury, nullptr);
  // The submenu named for 1810 is titled "1800" and lists years 1810 to 1900.
  EXPECT_EQ(lastCentury->title(), "1800");
  EXPECT_EQ(lastCentury->actions().first()->text(), "1810");
  EXPECT_EQ(lastCentury->actions().last()->text(), "1900");
  QAction* y1810 = MenuAction(yearMenu, "MenuYear_History_1810");
  ASSERT_NE(y1810, nullptr);
  y1810->trigger();
  // A year jump keeps the month and day, here 30 June. The information line then shows only the
  // era, with no lunar text.
  EXPECT_EQ(view.DateTime(), QDate(1810, 6, 30));
  EXPECT_EQ(view.InfoLabel()->text(), "[清]仁宗 爱新觉罗颙琰 嘉庆15年 农历");
  QAction* y2095 = MenuAction(yearMenu, "MenuYear_2095");
  ASSERT_NE(y2095, nullptr);
  y2095->trigger();
  EXPECT_EQ(view.DateTime(), QDate(2095, 6, 30));
  yearMenu->defaultAction()->trigger();
  EXPECT_EQ(view.DateTime(), QDate::currentDate());
}

TEST_F(ChnCalendarTest, WithoutTitleTheGridFillsTheControl) {
  view.SetShowTitle(false);
  EXPECT_FALSE(view.MonthUpDown()->isVisible());
  EXPECT_FALSE(view.YearUpDown()->isVisible());
  // Without the title the grid fills the control inside a 2-pixel border: 313 - 4 and 253 - 4.
  EXPECT_EQ(view.Grid()->geometry(), QRect(2, 2, 309, 249));
  EXPECT_EQ(view.Grid()->contextMenuPolicy(), Qt::CustomContextMenu) << "the grid pops up the year menu";
  view.SetShowTitle(true);
  EXPECT_TRUE(view.MonthUpDown()->isVisible());
  EXPECT_EQ(view.Grid()->contextMenuPolicy(), Qt::NoContextMenu);
}

TEST_F(ChnCalendarTest, DrawHooksSeeEveryDayAndMayReplaceTheText) {
  QList<int> days;
  int selectedDay = 0;
  // The day hook is called once for each day drawn. selected marks the current day, and writing
  // text replaces what is drawn in the cell.
  view.OnDrawDateCell = [&](int day, QPainter&, const QRect&, bool selected, QString& text, bool&) {
    days << day;
    if (selected) selectedDay = day;
    if (day == 3) text = "X";
  };
  bool lunarHookSuppressed = false;
  // Setting defaultDraw to false in the lunar hook stops the view's own lunar drawing for that
  // cell.
  view.OnDrawCnDateCell = [&](int day, QPainter&, const QRect&, bool, QString&, bool& defaultDraw) {
    if (day == 4) {
      defaultDraw = false;
      lunarHookSuppressed = true;
    }
  };
  // grab() forces a paint so that the hooks run. February 2024 has 29 days, and the selected day
  // is the 10th.
  view.Grid()->grab();
  EXPECT_EQ(days.size(), 29);
  EXPECT_EQ(selectedDay, 10);
  EXPECT_TRUE(lunarHookSuppressed);
}
