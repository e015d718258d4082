#pragma once
// The advanced search of the customer view by date: the statements that
// list the records whose registration date, birthday or anniversary falls
// on a day, in a month, in a year or in a period, and the years the year
// box offers.
//
// Day and period compare with bounds computed here and written as dates
// (a day d is ">= d and < d + 1"), so a stored time of day never hides a
// record and both ends of a period are included on every engine. Year and
// month go in as integers. The statements are stored as CurrentViewSql and
// nested by the pinyin tabs, so they are complete texts.

#include <QDate>
#include <QString>
#include <QStringList>

namespace vm {

class Database;
struct Session;

// The date columns, by the index of the date-field box ("登记时间", "生日",
// "纪念日"); empty for another index.
QString DateSearchField(int index);

enum class DateSearchMode { Day, Month, Year, Period, All };

struct DateSearch {
  DateSearchMode mode = DateSearchMode::All;
  QString field = QStringLiteral("InputDate");  // one of DateSearchField
  QDate start;                                  // Day: the day; Period: the first day
  QDate end;                                    // Period: the last day
  int year = 0;                                 // Month, Year
  int month = 0;                                // Month: 1 .. 12
};

// Whether the search has the values its mode needs (a valid day, both
// period ends, a year from 1000, a month 1 .. 12).
bool DateSearchComplete(const DateSearch& search);

// "SELECT * FROM CLIENTINFO where (RangeEdit < R) and (F)" and the mode's
// date condition, without ORDER BY; F is the session's owner filter, left
// out when it is empty. Empty when the field is not a date column or the
// search is incomplete.
QString DateSearchStatement(const DateSearch& search, const Session& session);

// Every record of the table, for an administrator's "清空条件".
QString AllClientsStatement();

// The years of the year box, from the earliest to the latest dated value of
// `field` (the earliest never before 1900-11-01, the latest never after
// today): the first year and as many more as whole years (of 365.25 days)
// lie between the two, plus one; only the first year when they are the same
// day (today's year when nothing is dated).
QStringList DateListYears(QDate first, QDate last, const QDate& today);
// The same over the records the user sees: the first and last non-NULL
// values of the column. A failing read leaves today for both (the list is
// today's year).
QStringList FillDateLists(Database& conn, const Session& session, const QString& field, const QDate& today);

}  // namespace vm
