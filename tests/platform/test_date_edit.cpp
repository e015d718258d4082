// Date boxes take a date typed as a whole, over a blank or a filled date,
// keep "no date" as a blank, and open an empty box's calendar on this month.
#include "platform/text/Translations.h"
#include "platform/ui/DateEdit.h"
#include "tests/support/TestClock.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Every box here is built with this date as its blank value. An empty box reports it from date().
const QDate kBlank(100, 1, 1);

struct TypedCase {
  const char* name;
  QDate start;  // kBlank: an empty box
  const char* typed;
  QDate expected;  // kBlank: stays or becomes empty
  bool refused;    // the box is marked and says why
};

// What a box ended with after Tab: the stored date, every dateChanged value seen while typing, the
// refusal mark with its tooltip, and the text it shows.
struct Typed {
  QDate date;
  QList<QDate> changes;  // every date the box took on the way: a bound field gets each
  bool marked = false;
  QString toolTip;
  QString shown;
};

// Tabs into the box the way a user does, types over what it shows (digit
// by digit) and tabs out.
Typed typeAndLeave(const QDate& start, const QString& typed) {
  // The box sits in a shown form beside a line edit so that Tab has a widget to move the focus to.
  // Leaving is what commits a date such as "1981-02-2", whose day could still grow.
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* box = new vm::DateEdit(kBlank, &form);
  auto* next = new QLineEdit(&form);
  layout->addWidget(box);
  layout->addWidget(next);
  box->setDate(start);
  form.show();
  // The form is made active so that setFocus really gives keyboard focus, which the hasFocus check
  // after Tab needs.
  QApplication::setActiveWindow(&form);
  Typed result;
  // The spy is connected after the start date is set, so setting it is not counted as a change.
  QObject::connect(box, &QDateEdit::dateChanged, [&result](const QDate& d) { result.changes << d; });
  box->setFocus(Qt::TabFocusReason);
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);  // tabbing in selects it all, too
  // An empty typed string means clearing: Delete on the selected text.
  if (typed.isEmpty())
    QTest::keyClick(box, Qt::Key_Delete);
  else
    QTest::keyClicks(box, typed);
  QTest::keyClick(box, Qt::Key_Tab);
  EXPECT_TRUE(next->hasFocus()) << "Tab leaves the box";
  result.date = box->date();
  result.marked = box->isMarkedRefused();
  result.toolTip = box->toolTip();
  result.shown = box->text();
  return result;
}

class DateEditTyping : public ::testing::TestWithParam<TypedCase> {};

TEST_P(DateEditTyping, StoresOnlyTheDateTyped) {
  const TypedCase& c = GetParam();
  const Typed r = typeAndLeave(c.start, QString::fromLatin1(c.typed));
  EXPECT_EQ(r.date, c.expected);
  // No date passed on the way is ever taken: "1981-02-2" is not 2 February.
  for (const QDate& d : r.changes) EXPECT_EQ(d, c.expected) << "took " << d.toString(Qt::ISODate).toStdString();
  // Only impossible or half-typed dates are marked. Letters, which cannot be entered at all, leave
  // the box unmarked.
  EXPECT_EQ(r.marked, c.refused);
  if (c.refused) {
    // The tooltip quotes the text as typed, for example RefusedDateMessage("1981-02-29").
    EXPECT_EQ(r.toolTip, vm::RefusedDateMessage(QString::fromLatin1(c.typed)));
    EXPECT_EQ(r.shown.trimmed(), c.expected == kBlank ? QString() : c.expected.toString(Qt::ISODate))
        << "the kept date is shown again";
  }
}

// The last lambda turns each case's name into its test name, so names may hold only letters,
// digits and underscores. 1980 is a leap year, so "1980-02-29" is taken, while 1981 is not, so
// "1981-02-29" is refused.
INSTANTIATE_TEST_SUITE_P(
    Forms, DateEditTyping,
    ::testing::Values(
        // Valid forms, into a blank and over a date.
        TypedCase{"DashesIntoBlank", kBlank, "1980-02-29", QDate(1980, 2, 29), false},
        TypedCase{"DigitsIntoBlank", kBlank, "19800229", QDate(1980, 2, 29), false},
        TypedCase{"DashesOverDate", QDate(1990, 7, 1), "1980-02-29", QDate(1980, 2, 29), false},
        TypedCase{"DigitsOverDate", QDate(1990, 7, 1), "19800229", QDate(1980, 2, 29), false},
        TypedCase{"ShortFormOverDate", QDate(1990, 7, 1), "2001/3/4", QDate(2001, 3, 4), false},
        TypedCase{"OneDigitDayTakenOnLeaving", QDate(1990, 7, 1), "1981-02-2", QDate(1981, 2, 2), false},
        TypedCase{"DotsOneDigitMonth", kBlank, "1999.1.31", QDate(1999, 1, 31), false},
        // Impossible days and months, typed digit by digit.
        TypedCase{"NoTwentyNinthInACommonYear", QDate(1990, 7, 1), "1981-02-29", QDate(1990, 7, 1), true},
        TypedCase{"NoTwentyNinthIntoBlank", kBlank, "1981-02-29", kBlank, true},
        TypedCase{"NoThirtyFirstOfApril", QDate(1990, 7, 1), "1981-04-31", QDate(1990, 7, 1), true},
        TypedCase{"NoThirteenthMonth", QDate(1990, 7, 1), "1985-13-45", QDate(1990, 7, 1), true},
        TypedCase{"NoMonthZero", QDate(1990, 7, 1), "2023-00-10", QDate(1990, 7, 1), true},
        TypedCase{"DigitsOfNoSuchDay", QDate(1990, 7, 1), "19810229", QDate(1990, 7, 1), true},
        // Half typed: refused, the date kept.
        TypedCase{"HalfTypedKeepsTheBlank", kBlank, "1980-0", kBlank, true},
        TypedCase{"HalfTypedKeepsTheDate", QDate(1990, 7, 1), "1980-02-", QDate(1990, 7, 1), true},
        TypedCase{"SevenDigitsKeepTheDate", QDate(1990, 7, 1), "1981022", QDate(1990, 7, 1), true},
        // Letters cannot be typed at all; clearing empties the date.
        TypedCase{"LettersAreNotTyped", kBlank, "abc", kBlank, false},
        TypedCase{"ClearedEmptiesTheDate", QDate(1990, 7, 1), "", kBlank, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Return commits like Tab. "1981-2-9" is held back until Return, a refused "1981-02-30" keeps 9
// February and marks the box, and a complete valid date with a two-digit day is taken while typing
// and clears the mark with no key to commit it.
TEST(DateEditTest, EnterTakesTheTextAndTheMarkGoesWithTheNextEdit) {
  vm::DateEdit box(kBlank);
  box.setDate(QDate(1990, 7, 1));
  box.show();
  box.setFocus();
  QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(&box, "1981-2-9");
  EXPECT_EQ(box.date(), QDate(1990, 7, 1)) << "a one-digit day may still grow";
  QTest::keyClick(&box, Qt::Key_Return);
  EXPECT_EQ(box.date(), QDate(1981, 2, 9));
  QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(&box, "1981-02-30");
  QTest::keyClick(&box, Qt::Key_Return);
  EXPECT_TRUE(box.isMarkedRefused());
  EXPECT_EQ(box.date(), QDate(1981, 2, 9));
  QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(&box, "1981-02-28");
  EXPECT_FALSE(box.isMarkedRefused());
  EXPECT_EQ(box.date(), QDate(1981, 2, 28)) << "a whole date is taken as it is typed";
}

// The box gets only 40 pixels, yet its inner line edit must end at least as wide as the rendered
// text of a full date.
TEST(DateEditTest, ABoxShowsItsWholeDate) {
  QWidget form;
  auto* box = new vm::DateEdit(kBlank, &form);
  box->setGeometry(0, 0, 40, 24);  // narrower than any date
  box->setDate(QDate(1980, 2, 29));
  form.show();
  auto* line = box->findChild<QLineEdit*>();
  ASSERT_NE(line, nullptr);
  EXPECT_GE(line->width(), line->fontMetrics().horizontalAdvance(QStringLiteral("1980-02-29")));
}

// TestClock fixes today at 2026-12-14 while it lives. Up in a blank box lands on that day, not on
// a step from the blank year 100.
TEST(DateEditTest, StepsFromTodayWhenBlank) {
  const vmtest::TestClock clock(QDate(2026, 12, 14));
  vm::DateEdit box(kBlank);
  box.show();
  box.setFocus();
  QTest::keyClick(&box, Qt::Key_Up);
  EXPECT_EQ(box.date(), QDate(2026, 12, 14));
}

// No refused flag is kept: a case counts as refused exactly when expected equals start.
struct TypedMomentCase {
  const char* name;
  QDateTime start;  // kBlankMoment: an empty box
  const char* typed;
  QDateTime expected;
};

// The blank value for date-time boxes: kBlank at midnight.
const QDateTime kBlankMoment = kBlank.startOfDay();

class DateTimeEditTyping : public ::testing::TestWithParam<TypedMomentCase> {};

TEST_P(DateTimeEditTyping, TakesTheTypedMoment) {
  const TypedMomentCase& c = GetParam();
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* box = new vm::DateTimeEdit(kBlankMoment, &form);
  auto* next = new QLineEdit(&form);
  layout->addWidget(box);
  layout->addWidget(next);
  box->setDateTime(c.start);
  form.show();
  QApplication::setActiveWindow(&form);
  box->setFocus(Qt::TabFocusReason);
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QList<QDateTime> changes;
  // The spy is connected after the start is set and the text selected, so only changes made by the
  // typing itself are recorded.
  QObject::connect(box, &QDateTimeEdit::dateTimeChanged, [&changes](const QDateTime& t) { changes << t; });
  QTest::keyClicks(box, QString::fromLatin1(c.typed));
  QTest::keyClick(box, Qt::Key_Tab);
  EXPECT_TRUE(next->hasFocus());
  EXPECT_EQ(box->dateTime(), c.expected);
  for (const QDateTime& t : changes) EXPECT_EQ(t, c.expected) << "only the moment typed is taken";
  // Refusal is inferred from the moment being unchanged. This holds because no case types its own
  // start moment.
  EXPECT_EQ(box->isMarkedRefused(), c.expected == c.start);
}

// A date typed without a time is taken as 00:00. "25:00" is no hour, and 2023 has no 29 February,
// so both keep 08:00 on 2020-01-01.
INSTANTIATE_TEST_SUITE_P(
    Forms, DateTimeEditTyping,
    ::testing::Values(TypedMomentCase{"DateAndTimeIntoBlank", kBlankMoment, "2024-05-06 10:30",
                                      QDateTime(QDate(2024, 5, 6), QTime(10, 30))},
                      TypedMomentCase{"DateAloneIsMidnight", kBlankMoment, "20240506",
                                      QDateTime(QDate(2024, 5, 6), QTime(0, 0))},
                      TypedMomentCase{"OverAFilledOne", QDateTime(QDate(2020, 1, 1), QTime(8, 0)), "2024/5/6 9:05",
                                      QDateTime(QDate(2024, 5, 6), QTime(9, 5))},
                      TypedMomentCase{"DateAloneTakenOnLeaving", QDateTime(QDate(2020, 1, 1), QTime(8, 0)),
                                      "2024-05-06", QDateTime(QDate(2024, 5, 6), QTime(0, 0))},
                      TypedMomentCase{"NoSuchHourKeepsTheLast", QDateTime(QDate(2020, 1, 1), QTime(8, 0)),
                                      "2024-05-06 25:00", QDateTime(QDate(2020, 1, 1), QTime(8, 0))},
                      TypedMomentCase{"NoSuchDayKeepsTheLast", QDateTime(QDate(2020, 1, 1), QTime(8, 0)),
                                      "2023-02-29 10:00", QDateTime(QDate(2020, 1, 1), QTime(8, 0))}),
    [](const auto& info) { return std::string(info.param.name); });

// After Delete and Return the date is the blank and no text shows; the blank date is never written
// out.
TEST(DateEditTest, DeletingTheTextEmptiesTheDate) {
  vm::DateEdit box(kBlank);
  box.setDate(QDate(1990, 7, 1));
  box.show();
  box.setFocus();
  QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&box, Qt::Key_Delete);
  QTest::keyClick(&box, Qt::Key_Return);
  EXPECT_EQ(box.date(), kBlank);
  EXPECT_TRUE(box.text().trimmed().isEmpty());
}

// Up right after focusing steps the year section, so 1990-07-01 becomes 1991. The typing rules
// leave stepping intact.
TEST(DateEditTest, ArrowKeysStillStepTheDate) {
  vm::DateEdit box(kBlank);
  box.setDate(QDate(1990, 7, 1));
  box.show();
  box.setFocus();
  QTest::keyClick(&box, Qt::Key_Up);
  EXPECT_EQ(box.date().year(), 1991);
}

// Clicks the drop-down arrow, as a user opens the calendar.
void openCalendar(vm::DateEdit& box) {
  // The click is 6 pixels from the right edge at half height, a point inside the arrow for the box
  // sizes used here.
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 6, box.height() / 2));
}

// The clock sets today to December 2026, so the empty box opens its calendar on that month, not on
// the blank year 100.
TEST(DateEditTest, AnEmptyBoxsCalendarOpensOnThisMonth) {
  const vmtest::TestClock clock(QDate(2026, 12, 14));
  vm::DateEdit box(kBlank);
  box.resize(120, 24);
  box.show();
  openCalendar(box);
  ASSERT_TRUE(box.calendarWidget()->isVisible());
  EXPECT_EQ(box.calendarWidget()->yearShown(), 2026);
  EXPECT_EQ(box.calendarWidget()->monthShown(), 12);
  // The popup is hidden before the second click so that the click opens it afresh on the filled
  // date.
  box.calendarWidget()->window()->hide();
  box.setDate(QDate(1990, 7, 1));
  openCalendar(box);
  EXPECT_EQ(box.calendarWidget()->yearShown(), 1990);  // a filled one on its own date
  box.calendarWidget()->window()->hide();
}

// UseChineseLocale changes the default QLocale, which a box built afterwards takes up. The old
// default is restored at the end so that later tests keep their locale.
TEST(DateEditTest, CalendarsSpeakChineseOnceTheLocaleIsSet) {
  const QLocale before;
  vm::UseChineseLocale();
  vm::DateEdit box(kBlank);
  const QLocale shown = box.calendarWidget()->locale();
  EXPECT_EQ(shown.language(), QLocale::Chinese);
  EXPECT_EQ(shown.dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));
  EXPECT_EQ(shown.standaloneMonthName(1), QStringLiteral("一月"));
  QLocale::setDefault(before);
}

}  // namespace
