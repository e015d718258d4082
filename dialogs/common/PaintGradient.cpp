/*
 * Converts integer colours (red in the low byte) to and from QColor, rounds like MulDiv, and
 * paints a 256-band gradient into an off-screen image before copying it onto the canvas.
 */
#include "dialogs/common/PaintGradient.h"

#include "controls/SystemColors.h"

#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace vm {

QColor ColorFromTColor(TColor color) {
  // A negative value names a system colour by its low byte.
  if (color < 0) return syscolor::SystemColor(color & 0xFF);
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TColor TColorFromColor(const QColor& color) { return color.red() | (color.green() << 8) | (color.blue() << 16); }

int MulDiv(int a, int b, int c) {
  const long long product = static_cast<long long>(a) * b;
  // Adding half the divisor before dividing the magnitudes rounds half away from zero: MulDiv(1,
  // 3, 2) is (3 + 1) / 2 = 2 and MulDiv(-1, 3, 2) is -2.
  const long long magnitude =
      (std::llabs(product) + std::llabs(static_cast<long long>(c)) / 2) / std::llabs(static_cast<long long>(c));
  const bool negative = (product < 0) != (c < 0);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

void PaintGradient(QPainter& canvas, int style, TColor fromColor, TColor toColor, const QRect& rect) {
  const int width = rect.right() + 1;  // QRect's right is inclusive; the banner covers 0 .. right
  const int height = rect.bottom() + 1;
  // An empty or negative size paints nothing.
  if (width <= 0 || height <= 0) return;

  const QColor from = ColorFromTColor(fromColor);
  const QColor to = ColorFromTColor(toColor);
  QImage bitmap(width, height, QImage::Format_RGB32);
  bitmap.fill(from);
  {
    QPainter p(&bitmap);
    for (int i = 0; i <= 255; ++i) {
      // MulDiv(255, d, 255) is d, so band 0 is exactly fromColor and band 255 exactly toColor.
      const QColor band(from.red() + MulDiv(i, to.red() - from.red(), 255),
                        from.green() + MulDiv(i, to.green() - from.green(), 255),
                        from.blue() + MulDiv(i, to.blue() - from.blue(), 255));
      QRect r;
      if (style == 0) {
        // Band i runs from i*width/256 to (i+1)*width/256, rounded; at width 100 band 0 spans 0 to
        // 0 and is empty, band 1 covers x 0.
        const int x0 = MulDiv(i, width, 256), x1 = MulDiv(i + 1, width, 256);
        r = QRect(QPoint(x0, 0), QPoint(x1 - 1, height - 1));
      } else {
        const int y0 = MulDiv(i, height, 256), y1 = MulDiv(i + 1, height, 256);
        r = QRect(QPoint(0, y0), QPoint(width - 1, y1 - 1));
      }
      // Empty bands of a narrow rectangle are invalid and skipped.
      if (r.isValid()) p.fillRect(r, band);
    }
  }
  // Drawn at 0,0 whatever the rectangle's top-left corner.
  canvas.drawImage(QPoint(0, 0), bitmap);
}

}  // namespace vm
