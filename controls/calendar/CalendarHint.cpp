/*
 * A tool-tip-styled window that shows multi-line hint text. SetText splits the text into caption
 * and value lines, sizes the window from font metrics and asks for a repaint. paintEvent then
 * draws captions in red and values in a column that starts after the widest caption.
 */
#include "controls/calendar/CalendarHint.h"

#include "controls/SystemColors.h"

#include <QPainter>
#include <QRegularExpression>
#include <QToolTip>

namespace vm {

CalendarHint::CalendarHint(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  // Mouse events pass through to the calendar beneath, and showing the window does not take focus
  // from it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFont(QToolTip::font());
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, syscolor::InfoBk());
  palette.setColor(QPalette::WindowText, QToolTip::palette().color(QPalette::ToolTipText));
  setPalette(palette);
  setAutoFillBackground(true);
}

void CalendarHint::SetAlpha(int alpha) {
  if (alpha == m_alpha || alpha < 0 || alpha > 255) return;
  m_alpha = alpha;
  setWindowOpacity(alpha / 255.0);
}

void CalendarHint::SetText(const QString& text) {
  m_text = text;
  m_lines.clear();
  m_captionWidth = 0;
  if (text.isEmpty()) {
    hide();
    return;
  }
  const QFontMetrics metrics(font());
  // A text with any '=' is captioned: each line splits at its first '=' into a trimmed caption
  // plus ':' and the untrimmed rest. Lines without '=' get an empty caption, but their value still
  // starts after the caption column; e.g. "公元=2024" yields caption "公元:" and value "2024".
  const bool captioned = text.contains(u'=');
  int widest = 0;
  for (const QString& raw : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
    Line line;
    const int eq = raw.indexOf(u'=');
    if (captioned && eq >= 0) {
      line.caption = raw.left(eq).trimmed() + u':';
      line.value = raw.mid(eq + 1);
    } else {
      line.value = raw;
    }
    widest = std::max(widest, metrics.horizontalAdvance(raw));
    m_captionWidth = std::max(m_captionWidth, metrics.horizontalAdvance(line.caption));
    m_lines << line;
  }
  int valueWidest = 0;
  for (const Line& line : m_lines) valueWidest = std::max(valueWidest, metrics.horizontalAdvance(line.value));
  // Never narrower than the captions and values as painted.
  widest = std::max(widest, m_captionWidth + valueWidest);
  // Adds 5 pixels of margin on each side and one font height per line.
  resize(widest + 10, metrics.height() * int(m_lines.size()) + 10);
  update();
}

void CalendarHint::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  const QFontMetrics metrics(font());
  int y = 5;
  for (const Line& line : m_lines) {
    const QRect row(5, y, width() - 5, metrics.height());
    if (!line.caption.isEmpty()) {
      painter.setPen(Qt::red);
      painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, line.caption);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(row.adjusted(m_captionWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, line.value);
    y += metrics.height();
  }
}

}  // namespace vm
