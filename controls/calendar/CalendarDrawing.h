#pragma once
// Drawing helpers shared by the calendar controls.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;
class QPaintDevice;

namespace vm {

enum TFillDirection { fdTopToBottom, fdBottomToTop, fdLeftToRight, fdRightToLeft };

// Fills `rect` with `bands` bands of colour running from `start` to `end`
// (swapped for bottom-to-top and right-to-left); the strip left over at the
// far end takes the final colour. Fewer than two bands fill with `start`.
void FillGradient(QPainter& painter, const QRect& rect, const QColor& start, const QColor& end,
                  TFillDirection direction, int bands);

// Length of a text in the code page of the files (GBK): one byte per ASCII
// character, two per other character.
int GbkByteLength(const QString& text);

// A text longer than `maxBytes` keeps maxBytes - 2 bytes (one less when the
// single-byte characters among them are odd in number, so no double-byte
// character is cut) followed by "…".
QString TruncateByBytes(const QString& text, int maxBytes);

// The largest point size from 5 to 1000 at which `sample` fits a box of
// `width` x `height` pixels on `device`; 4 when not even size 5 fits.
int FitFontPointSize(QFont font, const QString& sample, int width, int height, const QPaintDevice* device);

}  // namespace vm
