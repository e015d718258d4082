/*
 * Draws two stacked arrow buttons and steps a clamped position by one on each left press, then
 * emits Clicked. The pressed half stays in m_pressed from press to release, so painting can show
 * that half sunken.
 */
#include "controls/UpDownButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

namespace vm {

UpDownButton::UpDownButton(QWidget* parent) : QWidget(parent) { resize(17, 25); }

// A max below min is raised to min, e.g. SetRange(10, 5) gives the range 10..10, and the current
// position is clamped again into the new range.
void UpDownButton::SetRange(int min, int max) {
  m_min = min;
  m_max = std::max(min, max);
  SetPosition(m_position);
}

void UpDownButton::SetPosition(int position) { m_position = std::clamp(position, m_min, m_max); }

QRect UpDownButton::UpRect() const { return QRect(0, 0, width(), height() / 2); }
QRect UpDownButton::DownRect() const { return QRect(0, height() / 2, width(), height() - height() / 2); }

void UpDownButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (int half = 0; half < 2; ++half) {
    const bool up = half == 0;
    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = up ? UpRect() : DownRect();
    button.state |= QStyle::State_Raised;
    if (m_pressed == (up ? 1 : -1)) button.state = (button.state & ~QStyle::State_Raised) | QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &p, this);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = button.rect.adjusted(3, 2, -3, -2);
    style()->drawPrimitive(up ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
  }
}

void UpDownButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Any press outside the upper half counts as down, including one in the lower half; m_pressed
  // doubles as the step, +1 or -1.
  const bool up = UpRect().contains(event->position().toPoint());
  m_pressed = up ? 1 : -1;
  SetPosition(m_position + m_pressed);
  update();
  emit Clicked(up);
}

void UpDownButton::mouseReleaseEvent(QMouseEvent*) {
  m_pressed = 0;
  update();
}

}  // namespace vm
