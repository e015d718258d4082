#pragma once
// Stem-branch (干支) cycle numbers and the zodiac. A cycle number n (0..59,
// 0 = 甲子) stands for stem n mod 10 and branch n mod 12.

#include <QDate>
#include <QString>

namespace vm::lunar {

// The year counted from the day of 立春, the month from the day of each
// month's first term (小寒, 立春, 惊蛰, ...). -1 outside 1900-2100.
int YearGanZhiIndex(const QDate& date);
int MonthGanZhiIndex(const QDate& date);
// The day cycle runs without a break; -1 only for an invalid date.
int DayGanZhiIndex(const QDate& date);

QString GanZhiName(int index);  // 甲子 .. 癸亥; empty outside 0..59

// Zodiac animal of a lunar year: 0 = 鼠 for 甲子 years (1984, 1924, ...).
int ZodiacIndexOfLunarYear(int lunarYear);
QString ZodiacName(int index);  // 鼠 牛 虎 兔 龙 蛇 马 羊 猴 鸡 狗 猪; empty outside 0..11

}  // namespace vm::lunar
