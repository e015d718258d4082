/*
 * Builds the reminder statements and counts. Day windows are worked out here as lists of
 * month*100+day codes or as quoted date bounds, and they are compared with month()/day()
 * expressions on the engine. Each statement is ANDed with the session's visibility condition.
 * Lunar birthdays go another way: MarkLunarBirthdays first writes IsCnday and FaceIndex into
 * CLIENTMAIN, and LunarBirthdayRemindSql and the lunar count then read those marks, so the marking
 * has to come before them. CountReminders runs the counts in order and stops at the first DbError.
 */
#include "core/reminders/ReminderQueries.h"

#include "core/groups/GroupWrite.h"
#include "core/records/ClientMainTurn.h"
#include "core/reminders/LunarBirthday.h"
#include "core/rights/Visibility.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>

namespace vm {

namespace {

// Example: 3 March is 303; because the day is below 100 the codes are distinct and sort in
// calendar order.
constexpr int monthDay(int month, int day) { return month * 100 + day; }
int monthDay(const QDate& d) { return monthDay(d.month(), d.day()); }

// The same code computed by the engine, so it can be compared against the lists built here.
QString monthDayOf(const QString& column) { return QStringLiteral("(month(%1) * 100 + day(%1))").arg(column); }

QString inList(const QList<int>& values) {
  QStringList texts;
  for (int v : values) texts << QString::number(v);
  return texts.join(QLatin1Char(','));
}

QString dateLiteral(const QDate& d) { return QLatin1Char('\'') + SqlDateText(d) + QLatin1Char('\''); }
QString dateTimeLiteral(const QDateTime& t) { return QLatin1Char('\'') + SqlDateTimeText(t) + QLatin1Char('\''); }

// A negative lead time becomes 0, which is today only.
int clampDays(int days) { return qBound(0, days, kMaxRemindDays); }

// Month and day of each birthday due from today to today + days, with the
// days left: the next occurrence, 29 February on 28 February in other years.
QMap<int, int> dueBirthdayDays(int days, const QDate& today) {
  QMap<int, int> due;
  // Example: for 27 Feb 2023 with 3 days this gives 227→0, 228→1, 229→1, 301→2 and 302→3; from 30
  // Dec it gives 1230, 1231, 101 and 102, carrying across the year end.
  for (int k = 0; k <= clampDays(days); ++k) {
    const QDate d = today.addDays(k);
    due.insert(monthDay(d), k);
    if (d.month() == 2 && d.day() == 28 && !QDate::isLeapYear(d.year())) due.insert(monthDay(2, 29), k);
  }
  return due;
}

QString birthdayCondition(int days, const QDate& today) {
  return QStringLiteral("(IsRmBday <> 0) and (Birthday is not null) and (%1 in (%2))")
      .arg(monthDayOf(QStringLiteral("Birthday")), inList(dueBirthdayDays(days, today).keys()));
}

// An anniversary is due when its month is this month and its day lies from
// today up to `days` ahead, or when `days` before it falls in this month on
// a day at most `days` before today. The second rule counts in the stored
// date's own year, so its answer differs between leap and other years only
// around the end of February.
bool anniversaryDue(const QDate& stored, const QDate& today, int days) {
  // Example: today is 25 Feb and days is 5. A stored 2 March 2023 goes back to 25 Feb, a
  // difference of 0, so it is due; 2 March 2024 goes back to 26 Feb, a difference of +1, so it is
  // not.
  const int m = today.month(), d = today.day();
  if (stored.month() == m && stored.day() - d >= 0 && stored.day() - d <= days) return true;
  const QDate back = stored.addDays(-days);
  return back.month() == m && back.day() - d >= -days && back.day() - d <= 0;
}

QList<int> dueAnniversaries(int days, const QDate& today, int referenceYear) {
  QList<int> out;
  // Walks every day of the reference year and keeps the codes of the days that are due.
  for (QDate s(referenceYear, 1, 1); s.year() == referenceYear; s = s.addDays(1))
    if (anniversaryDue(s, today, days)) out << monthDay(s);
  return out;
}

QString anniversaryCondition(int days, const QDate& today) {
  const int k = clampDays(days);
  // 2024 stands for leap years and 2023 for common years.
  const QList<int> leap = dueAnniversaries(k, today, 2024);
  const QList<int> common = dueAnniversaries(k, today, 2023);
  const QString md = monthDayOf(QStringLiteral("ComDay"));
  QString cond = QStringLiteral("(ComDay is not null) and ");
  // When both year kinds give the same days a single IN is enough; otherwise the Gregorian leap
  // test on the stored year picks which list applies.
  if (leap == common) return cond + QStringLiteral("(%1 in (%2))").arg(md, inList(common));
  const QString isLeap =
      QStringLiteral("((year(ComDay) % 4 = 0) and ((year(ComDay) % 100 <> 0) or (year(ComDay) % 400 = 0)))");
  return cond + QStringLiteral("(((%1) and (%2 in (%3))) or ((not %1) and (%2 in (%4))))")
                    .arg(isLeap, md, inList(leap), inList(common));
}

// A NULL flag counts as not dismissed.
const QString kNotDismissed = QStringLiteral("((CONTACT.IsRemindOver = 0) or (CONTACT.IsRemindOver is null))");

QString contactSelect() {
  return QStringLiteral(
      "SELECT CONTACT.ContactContent,CONTACT.ContactID,CONTACT.ClientID,CONTACT.NextTaskMatter,"
      "CONTACT.NextContactDate, CLIENTINFO.ClientName as vName,CLIENTINFO.COName FROM CONTACT INNER JOIN "
      "CLIENTINFO ON CONTACT.ClientID = CLIENTINFO.ClientID WHERE ");
}

QString contactDayWindow(const QDate& from, const QDate& to) {
  return QStringLiteral("(CONTACT.NextContactDate >= %1) and (CONTACT.NextContactDate < %2)")
      .arg(dateLiteral(from), dateLiteral(to));
}

QString dayContactCondition(int minutes, const QDateTime& now) {
  // Whole minutes, as a count of minute boundaries from now would have it.
  const QDateTime start(now.date(), QTime(now.time().hour(), now.time().minute()));
  return QStringLiteral("(CONTACT.NextContactDate >= %1) and (CONTACT.NextContactDate < %2) and %3")
      .arg(dateTimeLiteral(start), dateTimeLiteral(start.addSecs(60LL * qMax(0, minutes))), kNotDismissed);
}

// Only rows that MarkLunarBirthdays set to 1 are joined, matched by CMID.
const QString kLunarFrom = QStringLiteral(
    "FROM CLIENTINFO,CLIENTMAIN WHERE (CLIENTINFO.ClientID=CLIENTMAIN.CMID) AND (CLIENTMAIN.IsCnday = 1)");

int count(Database& conn, const QString& sql) { return QueryScalar(conn, sql).toInt(); }

}  // namespace

QString VisibleClientsCondition(const Session& session) { return VisibleOwnOrPublicCondition(session); }

QString BirthdayRemindSql(int days, const QDate& today, const Session& session) {
  // Each due code maps to its days left, for example WHEN 229 THEN 1 next to WHEN 228 THEN 1 in a
  // common year.
  QString tday = QStringLiteral("CASE %1").arg(monthDayOf(QStringLiteral("Birthday")));
  const QMap<int, int> due = dueBirthdayDays(days, today);
  for (auto it = due.cbegin(); it != due.cend(); ++it)
    tday += QStringLiteral(" WHEN %1 THEN %2").arg(it.key()).arg(it.value());
  tday += QStringLiteral(" END");
  return QStringLiteral("SELECT *,%1 as Tday FROM CLIENTINFO WHERE %2 and %3 ORDER BY Birthday, ClientID")
      .arg(tday, birthdayCondition(days, today), VisibleClientsCondition(session));
}

QString ComDayRemindSql(int days, const QDate& today, const Session& session) {
  return QStringLiteral("SELECT * FROM CLIENTINFO WHERE %1 and %2 ORDER BY ComDay, ClientID")
      .arg(anniversaryCondition(days, today), VisibleClientsCondition(session));
}

QString ContactRemindSql(int days, const QDate& today, const Session& session) {
  // The exclusive upper bound of today + days + 1 includes every time of day on the last day.
  return contactSelect() + contactDayWindow(today, today.addDays(clampDays(days) + 1)) + QStringLiteral(" and ") +
         kNotDismissed + QStringLiteral(" and ") + VisibleClientsCondition(session) +
         QStringLiteral(" ORDER BY CONTACT.NextContactDate");
}

QString DayContactRemindSql(int minutes, const QDateTime& now, const Session& session) {
  return contactSelect() + dayContactCondition(minutes, now) + QStringLiteral(" and ") +
         VisibleClientsCondition(session) + QStringLiteral(" ORDER BY CONTACT.NextContactDate");
}

QString LunarBirthdayRemindSql(const Session& session) {
  return QStringLiteral("SELECT CLIENTINFO.*,CLIENTMAIN.FaceIndex as Tday ") + kLunarFrom + QStringLiteral(" and ") +
         VisibleClientsCondition(session);
}

namespace {

// Of the records, those without a CLIENTMAIN row.
QSet<QString> withoutClientMain(Database& conn, const QStringList& ids) {
  // The set starts with every id and loses each one found, so duplicate ids collapse into one.
  QSet<QString> missing(ids.cbegin(), ids.cend());
  for (const QStringList& chunk : KeyChunks(ids)) {
    Query q(conn);
    q.open(QStringLiteral("SELECT CMID FROM CLIENTMAIN WHERE CMID IN (%1)").arg(Placeholders(chunk.size())),
           QVariantList(chunk.cbegin(), chunk.cend()));
    while (q.next()) missing.remove(q.text(QStringLiteral("CMID")));
  }
  return missing;
}

}  // namespace

int MarkLunarBirthdays(Database& conn, int days, const QDate& today) {
  // The lunar month and day of each day of the window, and the records
  // whose lunar birthday is one of them, grouped by the days left; the
  // marks then go in one statement per day and chunk of keys, not one per
  // record.
  QHash<QString, int> window;
  // The loop counts down, so when a lunar text occurs twice the last insert, which is the nearer
  // day, is the one kept.
  for (int k = clampDays(days); k >= 0; --k) window.insert(LunarDateText(today.addDays(k)), k);
  // Days outside the lunar table give an empty text; removing it keeps records with an empty key
  // from matching.
  window.remove(QString());
  QMap<int, QStringList> dueByDays;
  QStringList due;
  {
    Query q(conn);
    q.open(QStringLiteral("SELECT CnBirthday, ClientID FROM CLIENTINFO WHERE (IsRmCnBday <> 0)"));
    while (q.next()) {
      const auto it = window.constFind(LunarBirthdayKey(q.text(QStringLiteral("CnBirthday"))));
      if (it == window.constEnd()) continue;
      const QString id = q.text(QStringLiteral("ClientID"));
      dueByDays[*it] << id;
      due << id;
    }
  }
  // Records without a CLIENTMAIN row get one, in the writers' turn (before
  // this transaction writes anything, as every writer takes it): a showing
  // of the record on another workstation may add it meanwhile.
  QSet<QString> missing = withoutClientMain(conn, due);
  // When the turn call returns true, the missing set is read again, so rows added before the turn
  // was held are not inserted a second time.
  if (TakeClientMainTurns(conn, QStringList(missing.cbegin(), missing.cend())))
    missing = withoutClientMain(conn, QStringList(missing.cbegin(), missing.cend()));
  // Every mark is cleared first, so records that are no longer due lose their marks; the inserted
  // rows start at 0 and are then set by the per-day updates.
  conn.execute(QStringLiteral("UPDATE CLIENTMAIN SET IsCnday = 0 WHERE IsCnday <> 0"));
  for (const QString& id : std::as_const(missing))
    conn.execute(QStringLiteral("INSERT INTO CLIENTMAIN(CMID, IsCnday, FaceIndex) VALUES (?, 0, 0)"), {id});
  for (auto it = dueByDays.cbegin(); it != dueByDays.cend(); ++it) {
    for (const QStringList& chunk : KeyChunks(it.value())) {
      // The first parameter is the days left for the group, followed by that chunk's ids.
      QVariantList params{it.key()};
      for (const QString& id : chunk) params << id;
      conn.execute(QStringLiteral("UPDATE CLIENTMAIN SET IsCnday = 1, FaceIndex = ? WHERE CMID IN (%1)")
                       .arg(Placeholders(chunk.size())),
                   params);
    }
  }
  // Counts every due record, whether or not the session can see it.
  return int(due.size());
}

QString DueBirthdaysCountSql(int days, const QDate& today, const Session& session) {
  return QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO WHERE %1 and %2")
      .arg(birthdayCondition(days, today), VisibleClientsCondition(session));
}

QString DueAnniversariesCountSql(int days, const QDate& today, const Session& session) {
  // Unlike ComDayRemindSql, this count also requires IsRmBday.
  return QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO WHERE (IsRmBday <> 0) and %1 and %2")
      .arg(anniversaryCondition(days, today), VisibleClientsCondition(session));
}

QString DueContactsCountSql(int days, const QDate& today, const Session& session) {
  return QStringLiteral(
             "SELECT COUNT(*) FROM CONTACT INNER JOIN CLIENTINFO ON CONTACT.ClientID = "
             "CLIENTINFO.ClientID WHERE %1 and %2")
      .arg(contactDayWindow(today, today.addDays(clampDays(days))), VisibleClientsCondition(session));
}

int CountDueBirthdays(Database& conn, int days, const QDate& today, const Session& session) {
  return count(conn, DueBirthdaysCountSql(days, today, session));
}

int CountDueAnniversaries(Database& conn, int days, const QDate& today, const Session& session) {
  return count(conn, DueAnniversariesCountSql(days, today, session));
}

int CountDueContacts(Database& conn, int days, const QDate& today, const Session& session) {
  // A zero or negative lead time returns 0 without asking the engine.
  if (days <= 0) return 0;
  return count(conn, DueContactsCountSql(days, today, session));
}

int CountDueDayContacts(Database& conn, int minutes, const QDateTime& now, const Session& session) {
  if (minutes <= 0) return 0;
  return count(conn, QStringLiteral("SELECT COUNT(*) FROM CONTACT INNER JOIN CLIENTINFO ON CONTACT.ClientID = "
                                    "CLIENTINFO.ClientID WHERE %1 and %2")
                         .arg(dayContactCondition(minutes, now), VisibleClientsCondition(session)));
}

int CountDueLunarBirthdays(Database& conn, int days, const QDate& today, const Session& session) {
  // The marks and the count share one transaction, so the count sees the marks just written; if
  // either throws, commit is never reached.
  Transaction tx(conn);
  MarkLunarBirthdays(conn, days, today);
  const int n = count(conn, QStringLiteral("SELECT COUNT(*) ") + kLunarFrom + QStringLiteral(" and ") +
                                VisibleClientsCondition(session));
  tx.commit();
  return n;
}

ReminderCounts CountReminders(Database& conn, int days, const QDate& today, const Session& session, bool lunar,
                              QString* error) {
  ReminderCounts c;
  // The counts fill in order, so a throw leaves the later ones at 0; *error is left as it was when
  // nothing fails.
  try {
    c.birthdays = CountDueBirthdays(conn, days, today, session);
    c.anniversaries = CountDueAnniversaries(conn, days, today, session);
    c.contacts = CountDueContacts(conn, days, today, session);
    if (lunar) c.lunarBirthdays = CountDueLunarBirthdays(conn, days, today, session);
  } catch (const DbError& e) {
    if (error) *error = e.message();
  }
  return c;
}

bool DismissContactReminder(Database& conn, const QString& contactId, QString* error) {
  try {
    conn.execute(QStringLiteral("UPDATE CONTACT SET IsRemindOver = 1 WHERE ContactID = ?"), {contactId});
    return true;
  } catch (const DbError& e) {
    if (error) *error = e.message();
    return false;
  }
}

bool ResetContactReminders(Database& conn, QString* error) {
  try {
    conn.execute(QStringLiteral("UPDATE CONTACT SET IsRemindOver = 0"));
    return true;
  } catch (const DbError& e) {
    if (error) *error = e.message();
    return false;
  }
}

bool SetAllBirthdayReminders(Database& conn, ReminderSwitch which, bool on, QString* error) {
  const QString column = which == ReminderSwitch::Solar ? QStringLiteral("IsRmBday") : QStringLiteral("IsRmCnBday");
  try {
    // No WHERE clause: every record's switch is set to 1 or 0.
    conn.execute(QStringLiteral("UPDATE CLIENTINFO SET %1 = ?").arg(column), {on ? 1 : 0});
    return true;
  } catch (const DbError& e) {
    if (error) *error = e.message();
    return false;
  }
}

}  // namespace vm
