#pragma once
// What is due: birthdays, anniversaries, lunar birthdays and contacts within
// some days of today, and contacts within some minutes of now, as the
// reminder window lists them and the main window counts them.
//
// Day and minute windows are computed here from the dates given (the
// callers pass Clock's) and written into the statements as bounds; month and
// day go through the engine functions month() and day(). A birthday is due
// at its next occurrence, also across a year end, and a 29 February birthday
// falls on 28 February in other years. Every list and count covers only the
// records the session may see: its view level, and its owners' records or
// the public ones.
//
// The list statements are complete texts: they are set on the reminder
// queries and handed on to the customer grid, so their values are written
// in (dates as text, the owner filter as the session built it).

#include "core/users/Session.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace vm {

class Database;

// Lead times the window accepts.
constexpr int kMaxRemindDays = 50;

// "(RangeEdit < R) and ((F) or (IsPublic <> 0))"; without an owner filter
// only the level.
QString VisibleClientsCondition(const Session& session);

// --------------------------------------------------------------- lists

// All customer columns and the days left as Tday, ordered by Birthday.
QString BirthdayRemindSql(int days, const QDate& today, const Session& session);
// Anniversaries (ComDay) whose day of the year comes within `days`, ordered
// by ComDay; a stored date counts in its own year's calendar, so one on
// 1 March is two days after 28 February only in a leap year.
QString ComDayRemindSql(int days, const QDate& today, const Session& session);
// Contacts not dismissed whose next contact is from today up to `days` days
// ahead (today only for 0), with the customer's name as vName and COName.
QString ContactRemindSql(int days, const QDate& today, const Session& session);
// Contacts not dismissed due from this minute up to `minutes` - 1 minutes
// ahead; nothing for 0 minutes or less.
QString DayContactRemindSql(int minutes, const QDateTime& now, const Session& session);
// All customer columns and the days left (CLIENTMAIN.FaceIndex) as Tday, for
// the records MarkLunarBirthdays marked.
QString LunarBirthdayRemindSql(const Session& session);

// Clears every lunar mark and marks the records whose lunar birthday comes
// within `days` of `today`, in the caller's transaction (its first writes:
// it takes the CLIENTMAIN writers' turn, core/records/ClientMainTurn.h); returns the
// number marked. Throws DbError.
int MarkLunarBirthdays(Database& conn, int days, const QDate& today);

// -------------------------------------------------------------- counts

struct ReminderCounts {
  int birthdays = 0;
  int lunarBirthdays = 0;
  int anniversaries = 0;
  int contacts = 0;
  int total() const { return birthdays + lunarBirthdays + anniversaries + contacts; }
};

// The COUNT statements of the three counts below, in the program's dialect.
QString DueBirthdaysCountSql(int days, const QDate& today, const Session& session);
QString DueAnniversariesCountSql(int days, const QDate& today, const Session& session);
QString DueContactsCountSql(int days, const QDate& today, const Session& session);

// The birthdays of BirthdayRemindSql.
int CountDueBirthdays(Database& conn, int days, const QDate& today, const Session& session);
// The anniversaries of ComDayRemindSql whose record has IsRmBday on.
int CountDueAnniversaries(Database& conn, int days, const QDate& today, const Session& session);
// Contacts due from today up to `days` - 1 days ahead, dismissed or not.
int CountDueContacts(Database& conn, int days, const QDate& today, const Session& session);
// The rows of DayContactRemindSql.
int CountDueDayContacts(Database& conn, int minutes, const QDateTime& now, const Session& session);
// Marks the lunar birthdays afresh and counts the visible marked records,
// all in one transaction.
int CountDueLunarBirthdays(Database& conn, int days, const QDate& today, const Session& session);

// The counts of the reminder glyph: birthdays, anniversaries, contacts and,
// when `lunar`, the lunar birthdays (marking them). On a failure *error
// gets the engine's message and the counts taken before it stay.
ReminderCounts CountReminders(Database& conn, int days, const QDate& today, const Session& session, bool lunar,
                              QString* error);

// --------------------------------------------------------------- writes

// A contact reminder stays dismissed until ResetContactReminders. False
// with the engine's message on failure.
bool DismissContactReminder(Database& conn, const QString& contactId, QString* error = nullptr);
// Brings every dismissed contact reminder back.
bool ResetContactReminders(Database& conn, QString* error = nullptr);

// The birthday reminder switches of every record.
enum class ReminderSwitch { Solar, Lunar };  // IsRmBday, IsRmCnBday
bool SetAllBirthdayReminders(Database& conn, ReminderSwitch which, bool on, QString* error = nullptr);

}  // namespace vm
