#include "mainwindow/CalendarPane.h"

#include "controls/MbCalendar.h"
#include "platform/Clock.h"

#include <QVBoxLayout>

namespace vm {

TFCale::TFCale(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("FXCale"));
  setFrameStyle(QFrame::NoFrame);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  LCalendar = new TmbCalendar(this);
  LCalendar->setObjectName(QStringLiteral("LCalendar"));
  LCalendar->SetShowHint(true);
  // Calmer than the control's own colours, so it sits quietly above the tree.
  TmbCalColors& colors = LCalendar->CalColors();
  colors.SetTitleBackColor(QColor(0x3A, 0x6E, 0xA5));
  colors.SetHightlightBackColor(QColor(0x3A, 0x6E, 0xA5));
  colors.SetWeekBackColor(QColor(0xEE, 0xF3, 0xFA));
  colors.SetDayBackColor(Qt::white);
  colors.SetBorderColor(QColor(0x80, 0x80, 0x80));
  layout->addWidget(LCalendar);
  setMinimumHeight(0);
}

void TFCale::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  if (m_shown) return;
  m_shown = true;
  LCalendar->SetDate(Clock::currentDate());
}

}  // namespace vm
