#include "mainwindow/frame/CalendarPane.h"

#include "controls/calendar/MonthCalendar.h"
#include "platform/system/Clock.h"

#include <QEvent>
#include <QVBoxLayout>

namespace vm {

CalendarPane::CalendarPane(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("FXCale"));
  setFrameStyle(QFrame::NoFrame);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  LCalendar = new MonthCalendar(this);
  LCalendar->setObjectName(QStringLiteral("LCalendar"));
  LCalendar->SetShowHint(true);
  // Calmer than the control's own colours, so it sits quietly above the tree.
  MonthCalendarColors& colors = LCalendar->CalColors();
  colors.SetTitleBackColor(QColor(0x3A, 0x6E, 0xA5));
  colors.SetHightlightBackColor(QColor(0x3A, 0x6E, 0xA5));
  colors.SetWeekBackColor(QColor(0xEE, 0xF3, 0xFA));
  colors.SetDayBackColor(Qt::white);
  colors.SetBorderColor(QColor(0x80, 0x80, 0x80));
  // A cell a few characters wide: the number above, one line below it that
  // the festival and the lunar text share (a band beside the number leaves
  // room for one character, which then runs into the next day).
  LCalendar->SetOneWeekName(true);
  LCalendar->SetLunarCalStyle(csBottom);
  LCalendar->SetFtvCalStyle(csBottom);
  LCalendar->SetVerticalScale(2.4);
  LCalendar->installEventFilter(this);
  layout->addWidget(LCalendar);
  setMinimumHeight(0);
  fitFonts();
}

void CalendarPane::fitFonts() {
  // The control fits its fonts to its cell; the festival's is then made the
  // lunar text's (the control fits it to six characters, unreadable in a
  // narrow cell), and the layout run again without fitting works out from
  // it how much of a festival's name the line holds.
  LCalendar->SetAutoFontSize(true);
  MonthCalendarColors& colors = LCalendar->CalColors();
  CalendarFont festival = colors.FtvTextFont();
  festival.font.setPointSize(colors.LunarTextFont().font.pointSize());
  colors.SetFtvTextFont(festival);
  LCalendar->SetAutoFontSize(false);
}

bool CalendarPane::eventFilter(QObject* watched, QEvent* event) {
  // Before the control lays itself out for its new size.
  if (watched == LCalendar && event->type() == QEvent::Resize) fitFonts();
  return QFrame::eventFilter(watched, event);
}

void CalendarPane::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  if (m_shown) return;
  m_shown = true;
  LCalendar->SetDate(Clock::currentDate());
}

}  // namespace vm
