#pragma once
// Texts of lunar days.

#include <QString>

namespace vm::lunar {

// 初一 .. 初十, 十一 .. 十九, 二十, 廿一 .. 廿九, 三十; empty outside 1..30.
QString LunarDayName(int day);

}  // namespace vm::lunar
