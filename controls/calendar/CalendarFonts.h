#pragma once
// Fonts named after the Windows families the calendars were designed with,
// falling back to the nearest families installed here, so that Chinese text
// gets the metrics of a Chinese font (a Latin fallback with borrowed CJK
// glyphs draws them outside its line box).

#include <QFont>

namespace vm {

// "SimSun" (宋体), "SimHei" (黑体), "Arial", "Arial Black", "Times New Roman",
// "MS Sans Serif"; other names are used as given.
QFont UiFont(const QString& windowsFamily, int pointSize = -1, bool bold = false, bool italic = false);

}  // namespace vm
