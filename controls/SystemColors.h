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

}  // namespace vm::syscolor
