// The month calendar, the lunar month view and the date picker as users see
// them: the labels of the month view are not cut, the picker's parts stay
// inside it and its pop-up opens under it. With VOMARK_SCREENSHOT_DIR set
// (scripts/screenshots-calendar.sh) each is also saved there as a PNG.
#include "controls/calendar/LunarDatePicker.h"
#include "controls/calendar/LunarMonthCalendar.h"
#include "controls/calendar/MonthCalendar.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace vm;

namespace {

void Save(QWidget* widget, const QString& name) {
  const QString dir = qEnvironmentVariable("VOMARK_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  QApplication::processEvents();
  QTest::qWait(50);  // for a person's eyes: whatever still moves settles
  ASSERT_TRUE(widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

// A drawn calendar has text and colour on it, not a plain background.
int ColourCount(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  return int(colours.size());
}

void ExpectLabelsWhole(QWidget* window, const char* name) {
  QApplication::processEvents();
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(window) || label->text().isEmpty()) continue;
    SCOPED_TRACE(std::string(name) + ": " + label->text().toStdString());
    const QSize need = label->minimumSizeHint();
    EXPECT_GE(label->width(), need.width());
    EXPECT_GE(label->height(), need.height());
    EXPECT_TRUE(window->rect().contains(QRect(label->mapTo(window, QPoint(0, 0)), label->size())));
  }
}

TEST(CalendarLook, MonthCalendar) {
  MonthCalendar calendar;
  calendar.resize(316, 236);
  calendar.SetDate(QDate(2024, 2, 10));
  calendar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&calendar));
  EXPECT_GT(ColourCount(&calendar), 8);
  Save(&calendar, QStringLiteral("month-calendar"));
}

TEST(CalendarLook, LunarMonthView) {
  LunarMonthCalendar view;
  view.resize(313, 253);
  view.SetShowClearCaption(true);
  view.SetDateTime(QDate(2024, 2, 10));
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ExpectLabelsWhole(&view, "month view");
  EXPECT_GT(ColourCount(&view), 8);
  Save(&view, QStringLiteral("lunar-month-view"));
}

TEST(CalendarLook, PickerAndItsPopUp) {
  QWidget host;
  host.resize(240, 60);
  auto* picker = new LunarDatePicker(&host);
  picker->move(20, 20);
  picker->SetDateTime(QDate(2024, 2, 10));
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  for (QWidget* part : {static_cast<QWidget*>(picker->YearBox()), static_cast<QWidget*>(picker->MonthBox()),
                        static_cast<QWidget*>(picker->DayBox()), static_cast<QWidget*>(picker->DropDownButton())}) {
    EXPECT_TRUE(picker->rect().contains(part->geometry())) << part->metaObject()->className();
  }
  for (QLineEdit* box : {picker->YearBox(), picker->MonthBox(), picker->DayBox()}) {
    EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->text())) << box->text().toStdString();
  }
  Save(&host, QStringLiteral("date-picker"));

  picker->DropDown();
  QWidget* popUp = picker->PopUp();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popUp));
  EXPECT_EQ(popUp->geometry().top(), picker->mapToGlobal(QPoint(0, picker->height())).y() + 1);
  ExpectLabelsWhole(popUp, "pop-up");
  Save(popUp, QStringLiteral("date-picker-pop-up"));
  popUp->hide();
}

}  // namespace
