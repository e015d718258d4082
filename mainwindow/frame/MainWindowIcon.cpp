/*
 * Draws the program's icon at run time: a rounded square with a blue gradient, a darker outline
 * and one centred bold white character, made at five pixel sizes and gathered into one QIcon.
 */
#include "mainwindow/frame/MainWindowIcon.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vm {

namespace {

QPixmap drawIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Corners scale with the size: at 32 pixels the radius is about 5.8.
  const qreal r = size * 0.18;
  QPainterPath body;
  // Inset by half a pixel so the stroked outline stays inside the pixmap.
  body.addRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), r, r);
  QLinearGradient fill(0, 0, 0, size);
  fill.setColorAt(0, QColor(0x4a, 0x90, 0xd9));
  fill.setColorAt(1, QColor(0x1d, 0x5a, 0xa8));
  p.fillPath(body, fill);
  p.setPen(QPen(QColor(0x16, 0x48, 0x88), size >= 32 ? 1.5 : 1.0));
  p.drawPath(body);
  QFont font;
  font.setPixelSize(int(size * 0.62));
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("蓝"));
  return pixmap;
}

}  // namespace

QIcon MainWindowIcon() {
  QIcon icon;
  for (int size : {16, 22, 32, 48, 64}) icon.addPixmap(drawIcon(size));
  return icon;
}

}  // namespace vm
