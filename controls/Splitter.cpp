#include "controls/Splitter.h"

#include <QPainter>

namespace vm {

void PaintSplitterGrip(QPainter& painter, const QRect& rect, bool verticalBar, const QColor& fill, const QColor& shadow,
                       const QColor& highlight) {
  painter.save();
  painter.setClipRect(rect);
  painter.fillRect(rect, fill);
  // Integer halves of left + right and top + bottom, right and bottom taken
  // past the last pixel.
  const int cx = (rect.left() + rect.left() + rect.width()) / 2;
  const int cy = (rect.top() + rect.top() + rect.height()) / 2;
  const int dx = verticalBar ? 0 : 3;
  const int dy = verticalBar ? 3 : 0;
  for (int i = -2; i <= 2; ++i) {
    const int x = cx + i * dx;
    const int y = cy + i * dy;
    painter.fillRect(QRect(x, y, 2, 2), highlight);
    painter.fillRect(QRect(x, y, 1, 1), shadow);
  }
  painter.restore();
}

SplitterHandle::SplitterHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent) {}

void SplitterHandle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A horizontal splitter lays its panes side by side: its bar is vertical.
  PaintSplitterGrip(painter, rect(), orientation() == Qt::Horizontal, palette().color(QPalette::Window),
                    palette().color(QPalette::Dark), palette().color(QPalette::Light));
}

Splitter::Splitter(QWidget* parent) : QSplitter(parent) {}

Splitter::Splitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {}

QSplitterHandle* Splitter::createHandle() { return new SplitterHandle(orientation(), this); }

}  // namespace vm
