// The lunar date picker: its three boxes, its pop-up month view and the
// placement of the pop-up.
#include "controls/calendar/LunarDatePicker.h"
#include "controls/calendar/LunarMonthCalendar.h"
#include "controls/calendar/LunarMonthGrid.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/MessageBox.h"

#include "tests/support/QtPrinters.h"

#include <QFocusEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace vm;

namespace {

// The picker is a child of host and is deleted with it. SetUp waits until the window is exposed
// because the geometry and focus checks need a mapped window.
class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.resize(300, 60);
    picker = new LunarDatePicker(&host);
    picker->move(10, 10);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  // Sends one press and release straight to the box, whatever widget has focus.
  void Key(QLineEdit* box, Qt::Key key) { QTest::keyClick(box, key); }
  // Leaving a box for another control of the window.
  void Leave(QLineEdit* box) {
    // Delivers a synthetic focus-out instead of moving focus, so a box's leave handling runs
    // without an active window. Tab is given as the reason.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &out);
  }
  // setText does not count as leaving a box, so the picker's date is untouched until Leave runs.
  void Boxes(const QString& year, const QString& month, const QString& day) {
    picker->YearBox()->setText(year);
    picker->MonthBox()->setText(month);
    picker->DayBox()->setText(day);
  }
  QStringList BoxTexts() const {
    return {picker->YearBox()->text(), picker->MonthBox()->text(), picker->DayBox()->text()};
  }

  QWidget host;
  LunarDatePicker* picker = nullptr;
};

}  // namespace

TEST_F(PickerTest, StartsWithoutADateShowingToday) {
  // The date starts null while the boxes already show today: the boxes and the date are held
  // apart.
  EXPECT_EQ(picker->size(), QSize(180, 21));
  EXPECT_TRUE(picker->DateTime().isNull());
  const QDate today = QDate::currentDate();
  EXPECT_EQ(BoxTexts(), (QStringList{today.toString("yyyy"), today.toString("MM"), today.toString("dd")}));
  EXPECT_EQ(picker->viewCnDate(), "");
  // The designed places where the font's digits fit them (SimSun's six
  // pixels); a wider font moves the boxes right rather than cut a digit.
  const int digit = QFontMetrics(picker->YearBox()->font()).horizontalAdvance(QLatin1Char('0'));
  // Exact places are checked only when the font's digits fit the designed widths. Four digits plus
  // 5 pixels must fit 31, two digits plus 5 must fit 15, and the font's height must be at most 13.
  // A 5-pixel digit gives 25 and 15, so it takes this branch. Otherwise the designed places act
  // only as lower bounds.
  if (4 * digit + 5 <= 31 && 2 * digit + 5 <= 15 && QFontMetrics(picker->font()).height() <= 13) {
    EXPECT_EQ(picker->YearBox()->geometry(), QRect(2, 4, 31, 13));
    EXPECT_EQ(picker->MonthBox()->geometry().left(), 37);
    EXPECT_EQ(picker->DayBox()->geometry().left(), 57);
  } else {
    EXPECT_EQ(picker->YearBox()->x(), 2);
    EXPECT_GE(picker->YearBox()->width(), 31);
    EXPECT_GE(picker->MonthBox()->geometry().left(), 37);
    EXPECT_GE(picker->DayBox()->geometry().left(), 57);
  }
  EXPECT_TRUE(picker->ChnCalendar()->ShowClearCaption());
  // For the 180-pixel width this puts the button's right edge at 177.
  EXPECT_EQ(picker->DropDownButton()->geometry().right(), picker->width() - 3);
}

TEST_F(PickerTest, SettingDatesAndNoDate) {
  QSignalSpy changes(picker, &LunarDatePicker::OnChange);
  picker->SetDateTime(QDate(2024, 2, 10));
  EXPECT_EQ(BoxTexts(), (QStringList{"2024", "02", "10"}));
  // viewCnDate joins GanZhiYear, Animal, CnMonth and CnDay of the same date, as filled by
  // ChineseCalendarDate in its own tests.
  EXPECT_EQ(picker->viewCnDate(), "甲辰龙正月初一");
  // Going from an unset date to a real one fires nothing. Only changes to or from no date fire;
  // see PickerNoDate below.
  EXPECT_EQ(changes.count(), 0) << "a real date fires nothing";
  picker->SetDateTime(QDate(2023, 3, 22));
  EXPECT_EQ(picker->viewCnDate(), "癸卯兔闰二初一");
  picker->SetDateTime(QDate());
  EXPECT_EQ(BoxTexts(), (QStringList{"", "", ""}));
  EXPECT_EQ(picker->viewCnDate(), "");
  EXPECT_EQ(changes.count(), 1);
  picker->SetDateTime(QDate());
  EXPECT_EQ(changes.count(), 1) << "the same value does nothing";
  // 2150 lies beyond the lunar table, so viewCnDate stays empty.
  picker->SetDateTime(QDate(2150, 5, 5));
  EXPECT_EQ(picker->viewCnDate(), "") << "no lunar text outside 1900-2100";
}

TEST_F(PickerTest, StepKeysInTheBoxes) {
  struct Case {
    QStringList boxes;  // year, month, day
    int box;            // 0 year, 1 month, 2 day
    Qt::Key key;
    QString result;
  };
  // The year steps down from 1 to 1901, and unreadable text becomes "1". The month stays within 1
  // to 12. The day stays within the length of the given month: 28 or 29 for February depending on
  // the year, 30 for April and 31 for January. With no readable month (0, 13) the day may step to
  // 32. The day stops at 1 going down, and 0 steps up to 1.
  const Case cases[] = {
      {{"1", "5", "5"}, 0, Qt::Key_Down, "1901"},  {{"2100", "5", "5"}, 0, Qt::Key_Up, "2101"},
      {{"ab", "5", "5"}, 0, Qt::Key_Up, "1"},      {{"2024", "12", "5"}, 1, Qt::Key_Up, "12"},
      {{"2024", "1", "5"}, 1, Qt::Key_Down, "1"},  {{"2024", "x", "5"}, 1, Qt::Key_Down, "1"},
      {{"2023", "2", "28"}, 2, Qt::Key_Up, "28"},  {{"2024", "2", "28"}, 2, Qt::Key_Up, "29"},
      {{"2024", "2", "29"}, 2, Qt::Key_Up, "29"},  {{"2024", "4", "30"}, 2, Qt::Key_Up, "30"},
      {{"2024", "1", "31"}, 2, Qt::Key_Up, "31"},  {{"2024", "0", "31"}, 2, Qt::Key_Up, "32"},
      {{"2024", "13", "31"}, 2, Qt::Key_Up, "32"}, {{"2024", "3", "1"}, 2, Qt::Key_Down, "1"},
      {{"2024", "3", "0"}, 2, Qt::Key_Up, "1"},
  };
  for (const Case& c : cases) {
    Boxes(c.boxes[0], c.boxes[1], c.boxes[2]);
    QLineEdit* box = c.box == 0 ? picker->YearBox() : c.box == 1 ? picker->MonthBox() : picker->DayBox();
    Key(box, c.key);
    EXPECT_EQ(box->text(), c.result) << c.boxes.join('-').toStdString() << " box " << c.box;
    // After each step the cursor must sit at the end of the new text.
    EXPECT_EQ(box->cursorPosition(), box->text().size());
  }
  // Stepping only rewrites a box. Nothing is committed until a box is left.
  EXPECT_TRUE(picker->DateTime().isNull()) << "stepping changes only the box";
}

TEST_F(PickerTest, LeftAndRightMoveBetweenTheBoxes) {
  // Real focus changes need an active window, unlike the synthetic Leave.
  host.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  picker->YearBox()->setFocus();
  Key(picker->YearBox(), Qt::Key_Right);
  EXPECT_TRUE(picker->MonthBox()->hasFocus());
  Key(picker->MonthBox(), Qt::Key_Right);
  EXPECT_TRUE(picker->DayBox()->hasFocus());
  // Right from the day box wraps round to the year box, and Left from the year box wraps back to
  // the day box.
  Key(picker->DayBox(), Qt::Key_Right);
  EXPECT_TRUE(picker->YearBox()->hasFocus());
  Key(picker->YearBox(), Qt::Key_Left);
  EXPECT_TRUE(picker->DayBox()->hasFocus());
}

TEST_F(PickerTest, LeavingABoxSetsTheDateWithoutOnChange) {
  QSignalSpy changes(picker, &LunarDatePicker::OnChange);
  // The cases here fit this rule: only the box being left is clamped before the date is taken. The
  // year 1850 becomes 1901, day 31 of February 2024 becomes 29, and month 14 becomes 12. Moving
  // between real dates fires no OnChange.
  Boxes("1850", "06", "15");
  Leave(picker->YearBox());
  EXPECT_EQ(picker->YearBox()->text(), "1901");
  EXPECT_EQ(picker->DateTime(), QDate(1901, 6, 15));
  Boxes("2024", "02", "31");
  Leave(picker->DayBox());
  EXPECT_EQ(picker->DayBox()->text(), "29");
  EXPECT_EQ(picker->DateTime(), QDate(2024, 2, 29)) << "29 February of a leap year is kept";
  Boxes("2023", "14", "31");
  Leave(picker->MonthBox());
  EXPECT_EQ(BoxTexts(), (QStringList{"2023", "12", "31"}));
  EXPECT_EQ(picker->DateTime(), QDate(2023, 12, 31));
  EXPECT_EQ(changes.count(), 0);
  picker->DayBox()->clear();
  // Leaving the box that is itself empty keeps the date without any message.
  Leave(picker->DayBox());
  EXPECT_EQ(picker->DateTime(), QDate(2023, 12, 31)) << "an empty box is left alone";
}

TEST_F(PickerTest, BadBoxesReportAnErrorAndKeepTheDate) {
  picker->SetDateTime(QDate(2024, 5, 5));
  MessageBoxHook hook;
  // Each bad combination pops exactly one critical message and keeps the date: an empty month
  // while a filled box is left, a five-digit year, and 29 February of 2023 when the year box is
  // left. In the last case the day is not clamped, since that box was not the one left.
  // MessageBoxHook records the boxes so they can be counted.
  Boxes("2024", "", "12");
  Leave(picker->DayBox());
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(picker->DateTime(), QDate(2024, 5, 5));
  Boxes("10000", "01", "01");
  Leave(picker->MonthBox());
  EXPECT_EQ(hook.records().size(), 2) << "a year above 9999 is no date";
  EXPECT_EQ(picker->DateTime(), QDate(2024, 5, 5));
  Boxes("2023", "02", "29");
  Leave(picker->YearBox());
  EXPECT_EQ(hook.records().size(), 3);
  EXPECT_EQ(picker->DateTime(), QDate(2024, 5, 5));
}

TEST_F(PickerTest, DropDownShowsTheBoxesDateOrToday) {
  // 30 February is no date, so the pop-up opens on today. A valid date in the boxes is shown
  // instead.
  Boxes("2023", "02", "30");
  picker->DropDown();
  EXPECT_TRUE(picker->PopUp()->isVisible());
  EXPECT_EQ(picker->ChnCalendar()->DateTime(), QDate::currentDate());
  picker->PopUp()->hide();
  Boxes("2022", "10", "15");
  picker->DropDown();
  EXPECT_EQ(picker->ChnCalendar()->DateTime(), QDate(2022, 10, 15));
  EXPECT_EQ(picker->PopUp()->size(), QSize(313, 253));
  // The pop-up is the size of a fresh month view and opens one pixel below the picker's bottom.
  EXPECT_EQ(picker->PopUp()->geometry().top(), picker->mapToGlobal(QPoint(0, 0)).y() + picker->height() + 1);
}

TEST_F(PickerTest, PickingADayInThePopUpTakesItAndCloses) {
  Boxes("2022", "10", "15");
  QSignalSpy changes(picker, &LunarDatePicker::OnChange);
  picker->DropDown();
  LunarMonthCalendar* view = picker->ChnCalendar();
  const int changesBefore = changes.count();
  // 2022-10-01 is a Saturday: the 20th sits in cell 26.
  const QPoint at = LunarMonthCalendar::CellPosition(26);
  QTest::mouseClick(view->Grid(), Qt::LeftButton, {}, view->Grid()->CellRect(at.x(), at.y()).center());
  EXPECT_EQ(picker->DateTime(), QDate(2022, 10, 20));
  EXPECT_FALSE(picker->PopUp()->isVisible());
  EXPECT_EQ(changes.count(), changesBefore + 1) << "the month view's change is passed on";
}

TEST_F(PickerTest, ClearInThePopUpClearsBothAndCloses) {
  picker->SetDateTime(QDate(2024, 2, 10));
  QSignalSpy changes(picker, &LunarDatePicker::OnChange);
  picker->DropDown();
  const int changesBefore = changes.count();
  QLabel* clear = picker->ChnCalendar()->ClearLabel();
  ASSERT_TRUE(clear->isVisible());
  QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
  EXPECT_TRUE(picker->ChnCalendar()->DateTime().isNull());
  EXPECT_TRUE(picker->DateTime().isNull());
  // Two signals arrive, which fits one passed on from the month view plus one for the picker's own
  // change to no date.
  EXPECT_EQ(changes.count(), changesBefore + 2);
  EXPECT_FALSE(picker->PopUp()->isVisible());
}

TEST(PlaceDropDown, KeepsThePopUpOnTheWorkArea) {
  // PlaceDropDown takes the picker's global rectangle, the pop-up's size and the work area, and
  // returns where the pop-up goes.
  const QRect work(0, 0, 1024, 740);  // the desktop less the task bar
  const QSize popup(313, 253);
  struct Case {
    QRect picker;
    QRect placed;
  };
  // Below: the picker's bottom is 120, so the pop-up starts at 122. Near the bottom: 622 + 253
  // passes 740, so the pop-up goes above and ends just over the picker (600 - 253 = 347). At the
  // right: 900 + 313 passes 1024, so x becomes 1024 - 313 = 711. A negative x is raised to 0.
  const Case cases[] = {
      {QRect(100, 100, 180, 21), QRect(100, 122, 313, 253)},  // below, one pixel apart
      {QRect(100, 600, 180, 21), QRect(100, 347, 313, 253)},  // near the bottom: above
      {QRect(900, 100, 180, 21), QRect(711, 122, 313, 253)},  // near the right edge: moved left
      {QRect(-50, 100, 180, 21), QRect(0, 122, 313, 253)},    // not before the left edge
      {QRect(100, 150, 180, 21), QRect(100, 172, 313, 253)}, {QRect(100, 560, 180, 21), QRect(100, 307, 313, 253)},
  };
  for (const Case& c : cases) {
    const QRect placed = PlaceDropDown(c.picker, popup, work);
    EXPECT_EQ(placed, c.placed) << c.picker.x() << "," << c.picker.y() << " -> " << placed.x() << "," << placed.y()
                                << " " << placed.width() << "x" << placed.height();
  }
  // Too tall for the room above and below: cut to the work area.
  const QRect small(0, 0, 400, 200);
  // The picker sits at 120, leaving 120 pixels above and 58 below in a 200-pixel area. Neither
  // holds 253, so the pop-up is cut to fit and starts at the top.
  const QRect cut = PlaceDropDown(QRect(10, 120, 180, 21), popup, small);
  EXPECT_EQ(cut.top(), 0);
  EXPECT_LE(cut.bottom(), small.bottom());
  EXPECT_EQ(PlaceDropDown(QRect(10, 10, 180, 21), QSize(500, 100), small).width(), 400) << "narrowed to the work area";
}

// Every change to or from "no date" is announced, including the first one on a
// new picker, whose date is unset rather than none; a change between two real
// dates, and setting the value held, are not.
TEST(PickerNoDate, ChangesToAndFromNoDateNotify) {
  struct Step {
    QDate value;
    int changes;  // OnChange signals so far
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // A default-constructed QDate is null and stands for no date.
  const QDate none;
  const Case cases[] = {
      {"no date on a new picker", {{none, 1}, {none, 1}}},
      {"a date on a new picker, then none", {{QDate(2024, 2, 10), 0}, {none, 1}}},
      {"none, then a date, then another", {{none, 1}, {QDate(2024, 2, 10), 2}, {QDate(2024, 2, 11), 2}}},
      {"none and back twice", {{QDate(2000, 1, 1), 0}, {none, 1}, {QDate(2000, 1, 1), 2}, {none, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh picker, since its first change starts from the unset state.
    LunarDatePicker picker;
    QSignalSpy changes(&picker, &LunarDatePicker::OnChange);
    for (const Step& s : c.steps) {
      picker.SetDateTime(s.value);
      EXPECT_EQ(picker.DateTime(), s.value);
      EXPECT_EQ(changes.count(), s.changes) << "after " << s.value.toString(Qt::ISODate).toStdString();
    }
  }
}

TEST_F(PickerTest, TypingADateAfterNoDateNotifies) {
  picker->SetDateTime(QDate());
  QSignalSpy changes(picker, &LunarDatePicker::OnChange);
  Boxes("2023", "05", "04");
  Leave(picker->DayBox());
  EXPECT_EQ(picker->DateTime(), QDate(2023, 5, 4));
  // The lunar text is filled when a typed date is taken, as well as when SetDateTime sets one.
  EXPECT_EQ(picker->viewCnDate(), "癸卯兔三月十五");
  EXPECT_EQ(changes.count(), 1);
  Boxes("2023", "05", "05");
  Leave(picker->DayBox());
  EXPECT_EQ(changes.count(), 1) << "one real date to another is silent";
}

// A whole date typed into one box is the picker's date; one that names no
// day is refused with a word and the date kept. Either way the form hears
// only of a date the user gave.
TEST_F(PickerTest, AWholeDateTypedIntoABoxIsTakenOrRefused) {
  picker->SetDateTime(QDate(2024, 5, 5));
  // DateEdited is counted apart from OnChange and rises only for dates the user typed and the
  // picker took.
  QSignalSpy edited(picker, &LunarDatePicker::DateEdited);
  MessageBoxHook hook;
  const struct {
    const char* typed;
    QDate expected;
    bool refused;
  } cases[] = {{"1981-02-28", QDate(1981, 2, 28), false},
               {"1981-02-29", QDate(1981, 2, 28), true},
               {"19800229", QDate(1980, 2, 29), false},
               {"1985/13/45", QDate(1980, 2, 29), true},
               {"2026.2.12", QDate(2026, 2, 12), false}};
  int edits = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto boxesBefore = hook.records().size();
    picker->YearBox()->setText(QString::fromLatin1(c.typed));
    Leave(picker->YearBox());
    EXPECT_EQ(picker->DateTime(), c.expected);
    EXPECT_EQ(BoxTexts(),
              (QStringList{c.expected.toString("yyyy"), c.expected.toString("MM"), c.expected.toString("dd")}));
    ASSERT_EQ(hook.records().size(), boxesBefore + (c.refused ? 1 : 0));
    // The refusal text must be exactly what RefusedDateMessage builds from the typed string.
    if (c.refused) EXPECT_EQ(hook.records().last().text, RefusedDateMessage(QString::fromLatin1(c.typed)));
    if (!c.refused) ++edits;
    EXPECT_EQ(edited.count(), edits);
  }
  // Leaving the boxes without a change tells nothing.
  Leave(picker->DayBox());
  EXPECT_EQ(edited.count(), edits);
}

// Every digit of the boxes and the lunar text fit, whatever the font.
TEST_F(PickerTest, TheWholeDateIsShown) {
  // The check is made at the smallest size the picker asks for, so every width below is the
  // minimum one.
  picker->resize(picker->minimumSizeHint());
  picker->SetDateTime(QDate(2026, 2, 12));
  // A frameless box shows its text inside a margin of 2 pixels each side.
  const QFontMetrics fm(picker->YearBox()->font());
  EXPECT_GE(picker->YearBox()->width() - 4, fm.horizontalAdvance(QStringLiteral("2026")));
  EXPECT_GE(picker->MonthBox()->width() - 4, fm.horizontalAdvance(QStringLiteral("02")));
  EXPECT_GE(picker->DayBox()->width() - 4, fm.horizontalAdvance(QStringLiteral("12")));
  EXPECT_GE(picker->YearBox()->height(), fm.height());
  EXPECT_LT(picker->YearBox()->geometry().right(), picker->MonthBox()->x());
  EXPECT_LT(picker->MonthBox()->geometry().right(), picker->DayBox()->x());
  EXPECT_GE(picker->minimumSizeHint().width(), 180);
  const int lunarRight =
      picker->DayBox()->geometry().right() + 4 + QFontMetrics(picker->font()).horizontalAdvance(picker->viewCnDate());
  EXPECT_LE(lunarRight, picker->DropDownButton()->x());
}
