/*
 * Draws the group tree's 16-pixel icons with QPainter and keeps one QIcon per image index.
 * paintImage chooses a drawing by index, and any index without its own case gets the closed
 * folder. GroupTreeImage paints an index only on its first request and returns the cached icon
 * after that.
 */
#include "mainwindow/grouptree/TreeImages.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vm {

namespace {

constexpr int kSize = 16;

void drawFolder(QPainter& p, const QColor& fill, bool open) {
  p.setPen(fill.darker(160));
  p.setBrush(fill);
  p.drawRect(1, 3, 6, 2);  // tab
  // The open folder draws its back first, then a lighter slanted front over it.
  if (open) {
    p.drawRect(1, 4, 12, 9);
    p.setBrush(fill.lighter(130));
    QPolygon front;
    front << QPoint(3, 7) << QPoint(15, 7) << QPoint(13, 13) << QPoint(1, 13);
    p.drawPolygon(front);
  } else {
    p.drawRect(1, 4, 13, 9);
  }
}

void drawPerson(QPainter& p, const QColor& colour, int x, int scale) {
  p.setPen(colour.darker(150));
  p.setBrush(colour);
  p.drawEllipse(x + scale, 1, 2 * scale + 1, 2 * scale + 1);
  QPainterPath body;
  // With scale 2 the head spans y 1 to 6, and the body starts at y 7 with height 14 − 4 − 3 = 7.
  body.addRoundedRect(x, 2 * scale + 3, 4 * scale + 2, 14 - 2 * scale - 3, scale, scale);
  p.drawPath(body);
}

void drawCabinet(QPainter& p, const QColor& colour) {
  p.setPen(colour.darker(160));
  p.setBrush(colour);
  p.drawRect(2, 1, 11, 13);
  p.setPen(Qt::white);
  p.drawLine(4, 5, 11, 5);
  p.drawLine(4, 9, 11, 9);
}

QPixmap paintImage(int index) {
  QPixmap pm(kSize, kSize);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  switch (index) {
    case 0:
      drawCabinet(p, QColor(70, 120, 200));
      break;
    case 2:
      drawFolder(p, QColor(250, 205, 80), true);
      break;
    case 6:
      drawCabinet(p, QColor(70, 160, 90));
      break;
    case 12:
      drawPerson(p, QColor(90, 140, 210), 4, 2);
      break;
    case 14:
      drawPerson(p, QColor(150, 150, 160), 0, 2);
      drawPerson(p, QColor(90, 140, 210), 6, 2);
      break;
    // This also covers index 1 and any unknown index.
    default:
      drawFolder(p, QColor(240, 190, 60), false);
      break;
  }
  return pm;
}

}  // namespace

QIcon GroupTreeImage(int imageIndex) {
  static QHash<int, QIcon> cache;
  auto it = cache.find(imageIndex);
  // insert returns an iterator to the new entry, so both paths dereference it.
  if (it == cache.end()) it = cache.insert(imageIndex, QIcon(paintImage(imageIndex)));
  return *it;
}

}  // namespace vm
