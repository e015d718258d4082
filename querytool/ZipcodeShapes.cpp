#include "querytool/ZipcodeShapes.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QPainterPath>

namespace vm {

BevelPanel::BevelPanel(const QColor& colour, QWidget* parent) : QFrame(parent) {
  QPalette p = palette();
  p.setColor(QPalette::Window, colour);
  setPalette(p);
  setAutoFillBackground(true);
  setContentsMargins(2, 2, 2, 2);
}

void BevelPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect outer = rect();
  qDrawShadeRect(&painter, outer, palette(), true, 1);                          // lowered outer
  qDrawShadeRect(&painter, outer.adjusted(1, 1, -1, -1), palette(), false, 1);  // raised inner
}

RoundedShape::RoundedShape(const QColor& fill, const QColor& outline, QWidget* parent)
    : QWidget(parent), m_fill(fill), m_outline(outline) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RoundedShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(m_outline, 1));
  painter.setBrush(m_fill);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = qMin<qreal>(8.0, qMin(box.width(), box.height()) / 4);
  painter.drawRoundedRect(box, radius, radius);
}

// An envelope with a round stamp: post codes and telephone numbers.
QPixmap ZipcodeEmblem() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF envelope(2.5, 7.5, 27, 19);
  painter.setPen(QPen(QColor(40, 90, 160), 1.2));
  painter.setBrush(QColor(250, 252, 255));
  painter.drawRoundedRect(envelope, 2, 2);
  QPainterPath flap;
  flap.moveTo(envelope.topLeft());
  flap.lineTo(envelope.center().x(), envelope.top() + 10);
  flap.lineTo(envelope.topRight());
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(flap);
  painter.setPen(QPen(QColor(200, 60, 40), 1.2));
  painter.setBrush(QColor(250, 220, 200));
  painter.drawEllipse(QPointF(24, 21), 4.5, 4.5);
  return pixmap;
}

// A magnifying glass.
QPixmap FindButtonGlyph() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(40, 90, 160), 1.6));
  painter.setBrush(QColor(220, 235, 250));
  painter.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
  painter.setPen(QPen(QColor(60, 60, 60), 2.4, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(10, 10), QPointF(14, 14));
  return pixmap;
}

}  // namespace vm
