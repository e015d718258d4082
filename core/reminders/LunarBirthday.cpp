/*
 * Turns dates into lunar month-and-day texts and stored CnBirthday values into the same form, so
 * the two can be compared as plain strings. UpdateLunarBirthdayReminders builds one text per day
 * of the window and reads every record with IsRmCnBday set. For each record whose key falls in the
 * window it calls MarkLunarBirthday. That call writes one record's CLIENTMAIN row in a transaction
 * of its own, after taking the writers' turn.
 */
#include "core/reminders/LunarBirthday.h"

#include "core/database/DatabaseHelpers.h"
#include "core/records/ClientMainTurn.h"
#include "core/records/CustomerFieldLists.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "platform/lunar/LunarDate.h"

#include <QVector>

namespace vm {

namespace {

const QString kMonthSuffix = QStringLiteral("月");
const QString kLeapMark = QStringLiteral("闰");
// Windows longer than this are refused with 0 before anything is read.
constexpr int kMaxReminderDays = 50;

}  // namespace

QString LunarDateText(const QDate& date) {
  lunar::LunarDate l;
  if (!date.isValid() || !lunar::GregorianToLunar(date, &l)) return {};
  // Keeps the at() calls in range: month 1..12 and day 1..30 become positions 0..11 and 0..29 in
  // the name lists, and a leap month keeps its number.
  if (l.month < 1 || l.month > 12 || l.day < 1 || l.day > 30) return {};
  return LunarMonthNames().at(l.month - 1) + kMonthSuffix + LunarDayNames().at(l.day - 1);
}

QString LunarBirthdayKey(const QString& cnBirthday) {
  // Example: "庚申(1980)五月初三" keeps its last four characters "五月初三"; "…闰四初五" gives "闰四初五" and then
  // "四" + "月" + "初五". A text of four characters or fewer is used whole.
  const QString tail = cnBirthday.size() > 4 ? cnBirthday.right(4) : cnBirthday;
  // The record editor writes a leap month as "闰" + month name without "月".
  if (tail.size() == 4 && tail.startsWith(kLeapMark)) return tail.mid(1, 1) + kMonthSuffix + tail.right(2);
  return tail;
}

int UpdateLunarBirthdayReminders(Database& conn, int days, const QDate& today) {
  if (days < 0 || days > kMaxReminderDays) return 0;
  QVector<QString> window;
  // Position k is the days left; a day outside the lunar table gives an empty text.
  for (int k = 0; k <= days; ++k) window.append(LunarDateText(today.addDays(k)));

  struct Birthday {
    QString clientId;
    QString key;
  };
  QVector<Birthday> birthdays;
  {
    Query q(conn);
    q.open(QStringLiteral("SELECT CnBirthday, ClientID FROM CLIENTINFO WHERE (IsRmCnBday <> 0)"));
    while (q.next())
      birthdays.append({q.text(QStringLiteral("ClientID")), LunarBirthdayKey(q.text(QStringLiteral("CnBirthday")))});
  }

  int marked = 0;
  for (const Birthday& b : birthdays) {
    // An empty key is skipped so it cannot match the empty texts of days outside the table.
    if (b.key.isEmpty()) continue;
    // indexOf returns the first match, so when a text occurs twice in the window the nearer day is
    // used.
    const int k = static_cast<int>(window.indexOf(b.key));
    if (k < 0) continue;
    // Each mark commits on its own, so a read failure that throws here stops the loop and keeps
    // the marks already written; a mark whose write fails silently is still counted.
    MarkLunarBirthday(conn, b.clientId, k);
    ++marked;
  }
  return marked;
}

void MarkLunarBirthday(Database& conn, const QString& clientId, int daysLeft) {
  // Read and written in the writers' turn: a showing of the record on
  // another workstation may add the row too.
  Transaction tx(conn);
  // The turn is taken before the existence check so that the check and the insert see the same
  // rows.
  TakeClientMainTurn(conn, clientId);
  bool hasRow = false;
  {
    Query q(conn);
    q.open(QStringLiteral("SELECT CMID FROM CLIENTMAIN WHERE (CMID = ?)"), {clientId});
    hasRow = q.next();
  }
  // A mark that cannot be written is left for the next round of reminders.
  try {
    if (hasRow)
      conn.execute(QStringLiteral("UPDATE CLIENTMAIN SET IsCnday = 1, FaceIndex = ? WHERE CMID = ?"),
                   {daysLeft, clientId});
    else
      conn.execute(QStringLiteral("INSERT INTO CLIENTMAIN(CMID, IsCnday, FaceIndex) VALUES (?, 1, ?)"),
                   {clientId, daysLeft});
    tx.commit();
  } catch (const DbError&) {
  }
}

}  // namespace vm
