/*
 * Holds drawing arithmetic shared by the calendar controls: a banded colour fill, a byte count and
 * byte-limited truncation that treat non-ASCII characters as two bytes, and a search for the
 * largest font size that fits a box.
 */
#include "controls/calendar/CalendarDrawing.h"

#include <QFontMetrics>
#include <QPainter>

namespace vm {

void FillGradient(QPainter& painter, const QRect& rect, const QColor& start, const QColor& end,
                  TFillDirection direction, int bands) {
  if (rect.isEmpty()) return;
  const bool vertical = direction == fdTopToBottom || direction == fdBottomToTop;
  const int extent = vertical ? rect.height() : rect.width();
  // Capping bands at the extent keeps each band at least one pixel wide. For example, a 10-pixel
  // height with 3 bands gives 3-pixel bands at i = 0, 1, 2, with channels from + (to - from) * i /
  // 2, and the one pixel left over takes the last colour.
  bands = std::min(bands, extent);
  if (bands < 2) {
    painter.fillRect(rect, start);
    return;
  }
  QColor from = start, to = end;
  if (direction == fdBottomToTop || direction == fdRightToLeft) std::swap(from, to);
  const int band = extent / bands;
  const auto channel = [bands](int a, int b, int i) { return a + (b - a) * i / (bands - 1); };
  for (int i = 0; i < bands; ++i) {
    const QColor color(channel(from.red(), to.red(), i), channel(from.green(), to.green(), i),
                       channel(from.blue(), to.blue(), i));
    const QRect part = vertical ? QRect(rect.left(), rect.top() + i * band, rect.width(), band)
                                : QRect(rect.left() + i * band, rect.top(), band, rect.height());
    painter.fillRect(part, color);
  }
  const int used = band * bands;
  if (used < extent) {
    const QRect rest = vertical ? QRect(rect.left(), rect.top() + used, rect.width(), extent - used)
                                : QRect(rect.left() + used, rect.top(), extent - used, rect.height());
    painter.fillRect(rest, to);
  }
}

int GbkByteLength(const QString& text) {
  int bytes = 0;
  for (QChar c : text) bytes += c.unicode() < 0x80 ? 1 : 2;
  return bytes;
}

QString TruncateByBytes(const QString& text, int maxBytes) {
  if (GbkByteLength(text) <= maxBytes) return text;
  // The first pass only counts the single-byte characters that fit in maxBytes - 2. For example,
  // "a中文" (5 bytes) with maxBytes 4 gives keep 2 and one single, so keep drops to 1 and the result
  // is "a…".
  int keep = maxBytes - 2;
  int singles = 0, bytes = 0;
  for (QChar c : text) {
    const int size = c.unicode() < 0x80 ? 1 : 2;
    if (bytes + size > keep) break;
    bytes += size;
    if (size == 1) ++singles;
  }
  if (singles % 2 == 1) --keep;
  QString kept;
  bytes = 0;
  for (QChar c : text) {
    const int size = c.unicode() < 0x80 ? 1 : 2;
    if (bytes + size > keep) break;
    bytes += size;
    kept += c;
  }
  return kept + QChar(0x2026);
}

int FitFontPointSize(QFont font, const QString& sample, int width, int height, const QPaintDevice* device) {
  const auto fits = [&](int size) {
    font.setPointSize(size);
    const QFontMetrics metrics(font, device);
    return metrics.horizontalAdvance(sample) <= width && metrics.height() <= height;
  };
  if (!fits(5)) return 4;
  int low = 5, high = 1000;  // fits(low) holds
  while (low < high) {
    // This is a binary search that relies on a larger size never fitting where a smaller one
    // fails. Rounding mid up lets low advance even when high = low + 1, so the loop ends.
    const int mid = (low + high + 1) / 2;
    if (fits(mid))
      low = mid;
    else
      high = mid - 1;
  }
  return low;
}

}  // namespace vm
