#pragma once
// The 24 solar terms of the Gregorian years 1900-2100, computed from the
// sun's apparent longitude and given in Beijing time (UTC+8).

#include <QDate>
#include <QDateTime>
#include <QString>

namespace vm::lunar {

// Term `term` of Gregorian year `year` in the year's own order: 0 = 小寒
// (early January), 1 = 大寒, 2 = 立春, ... 23 = 冬至. The instant is to the
// second with the offset UTC+8; invalid outside 1900-2100 or 0-23.
QDateTime SolarTermTime(int year, int term);
QDate SolarTermDate(int year, int term);

// Name of a term index in the order that begins with spring:
// 0 = 立春, 1 = 雨水, ... 21 = 冬至, 22 = 小寒, 23 = 大寒. Empty outside 0-23.
QString SolarTermName(int indexFromSpring);

// The term (year order, 0 = 小寒) whose day `date` is, or -1.
int SolarTermOfDate(const QDate& date);

}  // namespace vm::lunar
