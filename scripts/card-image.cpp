// Draws the shipped card background: 445 x 225, a light paper with a soft
// blue band at the top left, a thin rule under the name line and a corner
// ornament. Shapes only, so the picture is the same on every machine.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  QGuiApplication app(argc, argv);
  QImage card(445, 225, QImage::Format_RGB32);
  QPainter p(&card);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient paper(0, 0, 445, 225);
  paper.setColorAt(0, QColor(0xFB, 0xFB, 0xF7));
  paper.setColorAt(1, QColor(0xEE, 0xF1, 0xF5));
  p.fillRect(card.rect(), paper);
  // A band behind the company line.
  QLinearGradient band(0, 0, 445, 0);
  band.setColorAt(0, QColor(0x2E, 0x5C, 0x8A, 60));
  band.setColorAt(1, QColor(0x2E, 0x5C, 0x8A, 0));
  p.fillRect(QRect(0, 8, 445, 30), band);
  // Rules above the address block and at the foot.
  p.setPen(QPen(QColor(0x2E, 0x5C, 0x8A), 1.2));
  p.drawLine(40, 112, 405, 112);
  p.setPen(QPen(QColor(0xB0, 0x8D, 0x57), 3));
  p.drawLine(0, 222, 445, 222);
  // Corner ornament: three arcs at the top right.
  for (int i = 0; i < 3; ++i) {
    p.setPen(QPen(QColor(0x2E, 0x5C, 0x8A, 90 - i * 25), 2));
    p.drawEllipse(QPointF(445, 0), 40.0 + i * 14, 40.0 + i * 14);
  }
  p.end();
  return card.save(QString::fromLocal8Bit(argv[1]), "JPEG", 92) ? 0 : 1;
}
