#pragma once
// The gradient banner painter shared by the wizard base form and the
// dialogs with a banner. Colours are given as the forms keep them: an
// integer with red in the low byte.

#include <QColor>
#include <QRect>

class QPainter;

namespace vm {

using TColor = int;

// Red in the low byte, then green, then blue; a negative value is a
// system colour whose index is the low byte (-16777208: window text).
QColor ColorFromTColor(TColor color);
// The plain colour value of a colour (red in the low byte).
TColor TColorFromColor(const QColor& color);

// Fills 0,0 to rect's right and bottom of canvas with 256 bands from
// fromColor to toColor: style 0 runs left to right, style 1 top to bottom.
void PaintGradient(QPainter& canvas, int style, TColor fromColor, TColor toColor, const QRect& rect);

// Windows' MulDiv: a * b / c rounded half away from zero (c != 0).
int MulDiv(int a, int b, int c);

}  // namespace vm
