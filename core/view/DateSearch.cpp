/*
 * Turns a DateSearch into a statement over CLIENTINFO, restricted by the session's
 * VisibleRecordCondition, and derives the years of the year box from a column's first and last
 * dates. A field is spliced into SQL only after it matches one of the three fixed column names.
 * DateSearchComplete decides whether a statement is built at all. DateListYears does the year
 * arithmetic on dates it is given, while FillDateLists reads those dates from the table first.
 */
#include "core/view/DateSearch.h"

#include "core/rights/Visibility.h"
#include "core/users/Session.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/sql/SqlText.h"

#include <QDateTime>

#include <cmath>

namespace vm {

namespace {

// The order follows the date-field box: index 0 is InputDate, 1 Birthday, 2 ComDay.
const char* const kDateFields[] = {"InputDate", "Birthday", "ComDay"};

// The match is exact and case-sensitive. Only these names pass, and the field is written unquoted
// into the statements.
bool isDateField(const QString& field) {
  for (const char* f : kDateFields)
    if (field == QLatin1String(f)) return true;
  return false;
}

QString dateLiteral(const QDate& day) { return QLatin1Char('\'') + SqlDateText(day) + QLatin1Char('\''); }

// "(f >= 'from') and (f < 'to')": the days from `from` up to, not
// including, `to`.
QString dayWindow(const QString& field, const QDate& from, const QDate& to) {
  // %1 is used twice, once for each bound.
  return QStringLiteral("(%1 >= %2) and (%1 < %3)").arg(field, dateLiteral(from), dateLiteral(to));
}

// A date column's value as the engines hand it back: a date-time, a date or
// ISO text.
QDate toDate(const QVariant& v) {
  if (v.isNull()) return {};
  switch (v.metaType().id()) {
    case QMetaType::QDateTime:
      return v.toDateTime().date();
    case QMetaType::QDate:
      return v.toDate();
    default:
      // Text keeps only its first ten characters, the yyyy-MM-dd part. Text that does not parse
      // gives an invalid date, which DateListYears replaces with today.
      return QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
  }
}

}  // namespace

QString DateSearchField(int index) {
  // Any index outside 0..2 gives an empty field, which DateSearchStatement rejects.
  if (index < 0 || index >= static_cast<int>(std::size(kDateFields))) return {};
  return QLatin1String(kDateFields[index]);
}

bool DateSearchComplete(const DateSearch& s) {
  switch (s.mode) {
    case DateSearchMode::Day:
      return s.start.isValid();
    case DateSearchMode::Period:
      return s.start.isValid() && s.end.isValid();
    case DateSearchMode::Month:
      // Only four-digit years count as complete.
      return s.year >= 1000 && s.year <= 9999 && s.month >= 1 && s.month <= 12;
    case DateSearchMode::Year:
      return s.year >= 1000 && s.year <= 9999;
    case DateSearchMode::All:
      return true;
  }
  // This is reached only for a value outside the enum's five modes.
  return false;
}

QString DateSearchStatement(const DateSearch& s, const Session& session) {
  if (!isDateField(s.field) || !DateSearchComplete(s)) return {};
  const QString sql = QStringLiteral("SELECT * FROM CLIENTINFO where ") + VisibleRecordCondition(session);
  const QString& f = s.field;
  switch (s.mode) {
    case DateSearchMode::Day:
      return sql + QStringLiteral(" and ") + dayWindow(f, s.start, s.start.addDays(1));
    case DateSearchMode::Period:
      // The upper bound is the day after `end`, so records at any time on the last day are
      // included.
      return sql + QStringLiteral(" and ") + dayWindow(f, s.start, s.end.addDays(1));
    case DateSearchMode::Month:
      // Year and month go in as integers through arg, not as quoted text.
      return sql + QStringLiteral(" and year(%1)=%2 and month(%1)=%3").arg(f).arg(s.year).arg(s.month);
    case DateSearchMode::Year:
      return sql + QStringLiteral(" and year(%1)=%2").arg(f).arg(s.year);
    case DateSearchMode::All:
      return sql;
  }
  return {};
}

QString AllClientsStatement() { return QStringLiteral("SELECT CLIENTINFO.* FROM CLIENTINFO "); }

QStringList DateListYears(QDate first, QDate last, const QDate& today) {
  static const QDate floor(1900, 11, 1);
  if (!first.isValid()) first = today;
  if (!last.isValid()) last = today;
  if (first < floor) first = floor;
  if (last > today) last = today;
  // Whole years between the two, a year taken as 365.25 days.
  const int n = first == last ? 0 : static_cast<int>(std::abs(first.daysTo(last)) / 365.25) + 1;
  QStringList years;
  for (int y = first.year(); y <= first.year() + n; ++y) years << QString::number(y);
  return years;
}

QStringList FillDateLists(Database& conn, const Session& session, const QString& field, const QDate& today) {
  QDate first, last;
  if (isDateField(field)) {
    try {
      Query q(conn);
      // The first and last non-NULL values in the column's order.
      q.open(QStringLiteral("SELECT MIN(%1) AS FirstDate, MAX(%1) AS LastDate FROM CLIENTINFO WHERE %2")
                 .arg(field, VisibleRecordCondition(session)));
      // When no visible record is dated, both values are NULL and stay invalid, so today is used
      // for both.
      if (q.next()) {
        first = toDate(q.value(QStringLiteral("FirstDate")));
        last = toDate(q.value(QStringLiteral("LastDate")));
      }
    } catch (const DbError&) {
      // The list falls back to today's year.
    }
  }
  return DateListYears(first, last, today);
}

}  // namespace vm
