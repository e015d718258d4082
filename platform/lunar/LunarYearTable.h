#pragma once
// The lunar year table for 1900-2100: one 16-bit entry per lunar year.
// Bits 15..4 stand for months 1..12 (bit 15 = month 1; set = 30 days,
// clear = 29 days); bits 3..0 give the leap month (0 or 15 = none). A leap
// month has 30 days when the next year's low four bits are 15.

#include <QtGlobal>

namespace vm::lunar {

constexpr int kFirstTableYear = 1900;
constexpr int kLastTableYear = 2100;

// The entry of lunar year `year`; 0 outside the table.
quint16 LunarYearEntry(int year);

// Derived from the entries; all give 0 for years outside the table.
int LeapMonthOf(int year);                // 0 when the year has none
int LeapMonthDays(int year);              // 0, 29 or 30
int LunarMonthDays(int year, int month);  // the ordinary month 1..12: 29 or 30
int LunarYearDays(int year);              // 353..385

}  // namespace vm::lunar
