// The main window's calendar pane at the tree's default width and wider:
// the day number and the line under it never share pixels, every lunar
// text fits its cell, and a festival's name shows whole where the line
// holds it, else its start and "…" (never "…" alone).
#include "controls/calendar/MonthCalendar.h"
#include "mainwindow/frame/CalendarPane.h"

#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

using namespace vm;

namespace {

const QChar kEllipsis(0x2026);

TEST(CalendarPane, DayNumbersAndTheirLinesDoNotOverlap) {
  const struct {
    QSize size;
  } cases[] = {{{183, 136}}, {{240, 180}}, {{320, 240}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()).toStdString());
    CalendarPane pane;
    pane.resize(c.size);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    MonthCalendar* cal = pane.LCalendar;
    cal->SetDate(QDate(2026, 12, 14));  // 大雪, 冬至, 圣诞节 and a long name among the days shown
    const QRect number = cal->DayNumberRect();
    const QRect lunar = cal->LunarRect();
    const QRect festival = cal->FestivalRect();
    ASSERT_FALSE(number.isEmpty());
    ASSERT_FALSE(lunar.isEmpty());
    EXPECT_FALSE(number.intersects(lunar));
    EXPECT_FALSE(number.intersects(festival));
    const QFontMetrics numberFont(cal->CalColors().DayTextFont().font, cal);
    const QFontMetrics lunarFont(cal->CalColors().LunarTextFont().font, cal);
    const QFontMetrics festivalFont(cal->CalColors().FtvTextFont().font, cal);
    EXPECT_LE(numberFont.height(), number.height() + 2);
    EXPECT_LE(lunarFont.height(), lunar.height() + 2);
    EXPECT_GE(lunarFont.height(), 7) << "readable";
    int festivals = 0;
    for (int i = 0; i < 42; ++i) {
      const QDate day = cal->FirstDayShown().addDays(i);
      SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
      EXPECT_LE(lunarFont.horizontalAdvance(cal->LunarTextOf(day)), lunar.width());
      const QString name = cal->GetFestivalText(day).name;
      if (name.isEmpty()) continue;
      ++festivals;
      const QString shown = cal->DisplayedFestivalText(day);
      EXPECT_LE(festivalFont.horizontalAdvance(shown), festival.width()) << shown.toStdString();
      EXPECT_NE(shown, QString(kEllipsis));
      if (shown != name) {
        ASSERT_TRUE(shown.endsWith(kEllipsis)) << shown.toStdString();
        EXPECT_TRUE(name.startsWith(shown.chopped(1))) << shown.toStdString();
      }
    }
    EXPECT_GT(festivals, 0);
    EXPECT_EQ(cal->DisplayedFestivalText(QDate(2026, 12, 25)), QStringLiteral("圣诞节"));
  }
}

}  // namespace
