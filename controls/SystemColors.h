#pragma once
// The platform's named system colours, taken from the application palette so
// the controls follow the desktop's theme.

#include <QColor>

namespace vm::syscolor {

QColor ActiveCaption();        // title bars: the palette's highlight
QColor InactiveCaptionText();  // greyed text
QColor Window();               // window background
QColor WindowText();
QColor BtnFace();
QColor BtnShadow();
QColor BtnHighlight();
QColor BtnText();
QColor ScrollBar();
QColor InfoBk();  // tool-tip background

// A colour by its system index (the low byte of a stored negative colour
// code: 5 window, 8 window text, 15 button face, …); window text for an
// index without a colour here.
QColor SystemColor(int index);

}  // namespace vm::syscolor
