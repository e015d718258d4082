// Date boxes take a date typed as a whole, over a blank or a filled date,
// keep "no date" as a blank, and open an empty box's calendar on this month.
#include "platform/Translations.h"
#include "platform/ui/DateEdit.h"
#include "tests/support/TestClock.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

const QDate kBlank(100, 1, 1);

struct TypedCase {
  const char* name;
  QDate start;  // kBlank: an empty box
  const char* typed;
  QDate expected;  // kBlank: stays or becomes empty
};

class DateEditTyping : public ::testing::TestWithParam<TypedCase> {};

// Tabs into the box the way a user does and types over what it shows.
QDate typeAndLeave(const QDate& start, const QString& typed) {
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* box = new vm::DateEdit(kBlank, &form);
  auto* next = new QLineEdit(&form);
  layout->addWidget(box);
  layout->addWidget(next);
  box->setDate(start);
  form.show();
  QApplication::setActiveWindow(&form);
  box->setFocus(Qt::TabFocusReason);
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);  // tabbing in selects it all, too
  QTest::keyClicks(box, typed);
  QTest::keyClick(box, Qt::Key_Tab);
  EXPECT_TRUE(next->hasFocus()) << "Tab leaves the box";
  return box->date();
}

TEST_P(DateEditTyping, TakesTheTypedDate) {
  const TypedCase& c = GetParam();
  EXPECT_EQ(typeAndLeave(c.start, QString::fromLatin1(c.typed)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DateEditTyping,
    ::testing::Values(TypedCase{"DashesIntoBlank", kBlank, "1980-02-29", QDate(1980, 2, 29)},
                      TypedCase{"DigitsIntoBlank", kBlank, "19800229", QDate(1980, 2, 29)},
                      TypedCase{"DashesOverDate", QDate(1990, 7, 1), "1980-02-29", QDate(1980, 2, 29)},
                      TypedCase{"DigitsOverDate", QDate(1990, 7, 1), "19800229", QDate(1980, 2, 29)},
                      TypedCase{"ShortFormOverDate", QDate(1990, 7, 1), "2001/3/4", QDate(2001, 3, 4)},
                      TypedCase{"NoSuchDayKeepsTheDate", QDate(1990, 7, 1), "19810229", QDate(1990, 7, 1)},
                      TypedCase{"HalfTypedKeepsTheBlank", kBlank, "1980-0", kBlank},
                      TypedCase{"LettersAreRefused", kBlank, "abc", kBlank}),
    [](const auto& info) { return std::string(info.param.name); });

struct TypedMomentCase {
  const char* name;
  QDateTime start;  // kBlankMoment: an empty box
  const char* typed;
  QDateTime expected;
};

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
  QTest::keyClicks(box, QString::fromLatin1(c.typed));
  QTest::keyClick(box, Qt::Key_Tab);
  EXPECT_TRUE(next->hasFocus());
  EXPECT_EQ(box->dateTime(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DateTimeEditTyping,
    ::testing::Values(
        TypedMomentCase{"DateAndTimeIntoBlank", kBlankMoment, "2024-05-06 10:30", QDateTime(QDate(2024, 5, 6), QTime(10, 30))},
        TypedMomentCase{"DateAloneIsMidnight", kBlankMoment, "20240506", QDateTime(QDate(2024, 5, 6), QTime(0, 0))},
        TypedMomentCase{"OverAFilledOne", QDateTime(QDate(2020, 1, 1), QTime(8, 0)), "2024/5/6 9:05",
                        QDateTime(QDate(2024, 5, 6), QTime(9, 5))},
        TypedMomentCase{"NoSuchHourKeepsTheLast", QDateTime(QDate(2020, 1, 1), QTime(8, 0)), "2024-05-06 25:00",
                        QDateTime(QDate(2024, 5, 6), QTime(0, 0))}),
    [](const auto& info) { return std::string(info.param.name); });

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
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 6, box.height() / 2));
}

TEST(DateEditTest, AnEmptyBoxsCalendarOpensOnThisMonth) {
  const vmtest::TestClock clock(QDate(2026, 12, 14));
  vm::DateEdit box(kBlank);
  box.resize(120, 24);
  box.show();
  openCalendar(box);
  ASSERT_TRUE(box.calendarWidget()->isVisible());
  EXPECT_EQ(box.calendarWidget()->yearShown(), 2026);
  EXPECT_EQ(box.calendarWidget()->monthShown(), 12);
  box.calendarWidget()->window()->hide();
  box.setDate(QDate(1990, 7, 1));
  openCalendar(box);
  EXPECT_EQ(box.calendarWidget()->yearShown(), 1990);  // a filled one on its own date
  box.calendarWidget()->window()->hide();
}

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
