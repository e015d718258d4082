#pragma once
// Lunar birthdays: the lunar month and day of a date, and the reminder marks
// in CLIENTMAIN for the records whose lunar birthday comes within some days.

#include "platform/system/Clock.h"

#include <QDate>
#include <QString>

namespace vm {

class Database;

// "正月初一" .. "腊月三十"; a leap month reads like the ordinary month of its
// number. Empty outside the lunar table.
QString LunarDateText(const QDate& date);

// The month-and-day key of a stored CnBirthday (year text, month name with
// "月", day name); a leap-month text ("…闰四初五") gives the key of that
// month ("四月初五"), so it matches every day of that lunar month.
QString LunarBirthdayKey(const QString& cnBirthday);

// Marks every record with IsRmCnBday whose lunar birthday falls on today ..
// today + days, with the days left in FaceIndex. Returns the number marked;
// 0 without doing anything when days is outside 0..50.
int UpdateLunarBirthdayReminders(Database& conn, int days, const QDate& today = Clock::currentDate());

// Sets IsCnday and FaceIndex of the record's CLIENTMAIN row, adding the row
// when it is missing, in its own transaction and in the writers' turn
// (core/records/ClientMainTurn.h). A failed write is silent; a failed read throws
// DbError.
void MarkLunarBirthday(Database& conn, const QString& clientId, int daysLeft);

}  // namespace vm
