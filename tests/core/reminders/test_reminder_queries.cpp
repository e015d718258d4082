// What falls due: birthdays, anniversaries, contacts by day and by minute
// and lunar birthdays, as the reminder window lists them and the main
// window counts them, for a table of todays and stored dates on each
// engine. The anniversaries are checked against the rule the statement
// stands for (this month from today on, or a date whose `days` earlier
// falls in this month up to today) over every day of a leap and a common
// year; the birthdays are due at their next occurrence. Records the user
// may not see are never listed or counted.

#include "core/reminders/LunarBirthday.h"
#include "core/reminders/ReminderQueries.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"

#include <QMap>

#include <set>

using namespace vm;
using vmtest::CustomerBuilder;

namespace {

// Owner of every record the tests insert unless a test names another; viewer() filters on the same
// name, so these records pass the owner condition.
const QString kOwner = QStringLiteral("U1");

// The session each query runs as. The visibility test expects an own record of range 4 to be
// listed and one of range 5 not, so Range 5 is the level those expectations are measured against.
Session viewer() {
  Session s;
  s.UserID = kOwner;
  s.Range = 5;
  s.UserFilter = QStringLiteral(" (UserID = 'U1') ");
  return s;
}

// Rows of a statement: a column's text for each, by the value of `key`.
QMap<QString, QString> rows(Database& db, const QString& sql, const QString& key, const QString& column) {
  // Collects one entry per row, keyed by the text of the `key` column, and a repeated key keeps
  // the last row's value. QMap hands back its keys sorted, which is why each expected key list
  // below is written in ascending order. An empty `column` stores null strings, for tests that
  // compare keys only.
  QMap<QString, QString> out;
  Query q(db);
  q.open(sql);
  while (q.next()) out.insert(q.text(key), column.isEmpty() ? QString() : q.text(column));
  return out;
}

// Each TEST_P below runs once for every database engine, through the instantiation at the end of
// the file.
class ReminderQueriesTest : public vmtest::InstalledEngineTest {
 protected:
  // Inserts a customer whose id and name are both `name`, owned by kOwner, with one date column
  // and the IsRmBday switch set. It returns what the builder's insert gives, and the contact tests
  // use that as the ClientID. The anniversary test uses the same IsRmBday switch for its ComDay
  // records.
  QString customer(const QString& name, const QString& dateColumn, const QDate& date, int remind = 1) {
    return CustomerBuilder(db())
        .id(name)
        .name(name)
        .owner(kOwner)
        .field(dateColumn, date)
        .field(QStringLiteral("IsRmBday"), remind)
        .insert();
  }
  // Adds a contact row due at `next`. `dismissed` fills IsRemindOver: both list statements leave
  // out a row set to 1, the by-minute count leaves it out too, and the by-day count does not.
  void contact(const QString& id, const QString& clientId, const QDateTime& next, int dismissed = 0) {
    db().execute(QStringLiteral("INSERT INTO CONTACT(ContactID, ClientID, NextContactDate, IsRemindOver, "
                                "NextTaskMatter) VALUES(?, ?, ?, ?, ?)"),
                 {id, clientId, next, dismissed, QStringLiteral("回访")});
  }
};

// ------------------------------------------------------------- birthdays

struct BirthdayCase {
  const char* what;
  QDate today;
  // N, how many days ahead the reminder looks; 0 means today only.
  int days;
  QDate birthday;
  int tday;  // -1: not due
};

TEST_P(ReminderQueriesTest, BirthdaysDueAtTheirNextOccurrence) {
  // Worked cases: from 30 Jan with N 7, a 3 Feb birthday is 1 day to 31 Jan and then 3 more, so
  // Tday is 4. From 28 Dec, 2 Jan is 3 days to 31 Dec plus 2, so 5. A 29 Feb birthday falls on 28
  // Feb in a common year (25 Feb + 3) but on 29 Feb in a leap year. On 28 Feb of a leap year it is
  // not yet due.
  const BirthdayCase cases[] = {
      {"today, N 0", {2026, 6, 10}, 0, {1980, 6, 10}, 0},
      {"tomorrow, N 0", {2026, 6, 10}, 0, {1980, 6, 11}, -1},
      {"last day of N 7", {2026, 6, 10}, 7, {1980, 6, 17}, 7},
      {"a day beyond N 7", {2026, 6, 10}, 7, {1980, 6, 18}, -1},
      {"yesterday", {2026, 6, 10}, 7, {1980, 6, 9}, -1},
      {"last day of N 50", {2026, 6, 10}, 50, {1980, 7, 30}, 50},
      {"beyond N 50", {2026, 6, 10}, 50, {1980, 7, 31}, -1},
      {"across the month end", {2026, 1, 30}, 7, {1985, 2, 3}, 4},
      {"across the year end", {2026, 12, 28}, 7, {1990, 1, 2}, 5},
      {"last day across the year end", {2026, 12, 28}, 7, {1990, 1, 4}, 7},
      {"29 Feb in a common year", {2026, 2, 25}, 7, {2000, 2, 29}, 3},
      {"29 Feb in a leap year", {2028, 2, 25}, 7, {2000, 2, 29}, 4},
      {"1 Mar after a leap day", {2028, 2, 25}, 7, {1999, 3, 1}, 5},
      {"29 Feb on 28 Feb, N 0", {2026, 2, 28}, 0, {2004, 2, 29}, 0},
      {"29 Feb not on 28 Feb of a leap year", {2028, 2, 28}, 0, {2004, 2, 29}, -1},
  };
  for (const BirthdayCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty customer table, so the only rows seen are this case's B and
    // OFF.
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    customer(QStringLiteral("B"), QStringLiteral("Birthday"), c.birthday);
    // Same date with the switch off, so both the statement and the count must honour the switch
    // for this row to stay out.
    customer(QStringLiteral("OFF"), QStringLiteral("Birthday"), c.birthday, 0);  // switched off
    const auto listed =
        rows(db(), BirthdayRemindSql(c.days, c.today, viewer()), QStringLiteral("ClientID"), QStringLiteral("Tday"));
    // The main window's count for the same window must agree with the list: one when B is listed,
    // none otherwise.
    const int counted = CountDueBirthdays(db(), c.days, c.today, viewer());
    if (c.tday < 0) {
      EXPECT_TRUE(listed.isEmpty());
      EXPECT_EQ(counted, 0);
    } else {
      EXPECT_EQ(listed.keys(), QStringList{QStringLiteral("B")});
      EXPECT_EQ(listed.value(QStringLiteral("B")).toInt(), c.tday);
      EXPECT_EQ(counted, 1);
    }
  }
}

// ---------------------------------------------------------- anniversaries

// The rule the anniversary statement stands for, written out on dates.
bool anniversaryRule(const QDate& stored, const QDate& today, int k) {
  // Due if the stored month is this month and its day lies from today to today + k. It is also due
  // if the date k days before the stored one falls in this month, between today − k and today.
  // From 28 Jun with k 7, 2 Jul gives 25 Jun, 3 days before today, so it is due; 6 Jul gives 29
  // Jun, after today, so it is not.
  const int m = today.month(), d = today.day();
  const bool thisMonth = stored.month() == m && stored.day() - d >= 0 && stored.day() - d <= k;
  // addDays works in the stored year, so 1 Mar 2024 less 7 is 23 Feb while 1 Mar 2023 less 7 is 22
  // Feb. That is why both a leap and a common year are stored.
  const QDate earlier = stored.addDays(-k);
  const bool fromEarlier = earlier.month() == m && earlier.day() - d >= -k && earlier.day() - d <= 0;
  return thisMonth || fromEarlier;
}

// One customer per day of 2023 and 2024, 731 in all, each keyed by its ISO date so that a mismatch
// names the date.
TEST_P(ReminderQueriesTest, AnniversariesFollowTheRuleOverLeapAndCommonYears) {
  {
    // One transaction around all 731 inserts; the queries read the rows after the commit.
    Transaction tx(db());
    for (int year : {2023, 2024})
      for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1))
        customer(d.toString(Qt::ISODate), QStringLiteral("ComDay"), d, d.day() % 2);  // every other one switched off
    tx.commit();
  }
  const QDate todays[] = {{2026, 1, 1}, {2026, 2, 25}, {2028, 2, 25},  {2026, 2, 28},
                          {2026, 3, 1}, {2026, 6, 28}, {2026, 12, 28}, {2026, 12, 31}};
  for (const QDate& today : todays) {
    for (int k : {0, 7, 50}) {
      SCOPED_TRACE(today.toString(Qt::ISODate).toStdString() + " N " + std::to_string(k));
      std::set<QString> expected, expectedCount;
      for (int year : {2023, 2024})
        for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1))
          if (anniversaryRule(d, today, k)) {
            expected.insert(d.toString(Qt::ISODate));
            // The list ignores the switch and shows every date the rule gives. The count keeps
            // only the dates switched on, so the two expectations differ.
            if (d.day() % 2) expectedCount.insert(d.toString(Qt::ISODate));
          }
      const auto listed = rows(db(), ComDayRemindSql(k, today, viewer()), QStringLiteral("ClientID"), {});
      const QStringList keys = listed.keys();
      // Compared as sets, so a missing date and an extra date both show in the failure.
      EXPECT_EQ(std::set<QString>(keys.begin(), keys.end()), expected);
      EXPECT_EQ(CountDueAnniversaries(db(), k, today, viewer()), int(expectedCount.size()));
    }
  }
}

// The worked example of the rule: from 28 Jun with N 7, 2 Jul is due and 6 Jul is not.
TEST_P(ReminderQueriesTest, AnniversaryOnTheSecondOfNextMonth) {
  customer(QStringLiteral("A"), QStringLiteral("ComDay"), {2015, 7, 2});
  customer(QStringLiteral("LATE"), QStringLiteral("ComDay"), {2015, 7, 6});
  const auto listed = rows(db(), ComDayRemindSql(7, {2026, 6, 28}, viewer()), QStringLiteral("ClientID"), {});
  EXPECT_EQ(listed.keys(), QStringList{QStringLiteral("A")});
}

// --------------------------------------------------------------- contacts

TEST_P(ReminderQueriesTest, ContactsByDay) {
  // The birthday only serves to make the customer; the contacts below hang off its id.
  const QString c = customer(QStringLiteral("C"), QStringLiteral("Birthday"), {1970, 1, 1});
  const QDate today(2026, 6, 10);
  contact(QStringLiteral("earlier-today"), c, {today, {8, 0}});
  contact(QStringLiteral("in-6-days"), c, {today.addDays(6), {23, 59}});
  contact(QStringLiteral("in-7-days"), c, {today.addDays(7), {23, 0}});
  contact(QStringLiteral("in-8-days"), c, {today.addDays(8), {0, 0}});
  contact(QStringLiteral("yesterday"), c, {today.addDays(-1), {23, 59}});
  contact(QStringLiteral("dismissed"), c, {today.addDays(1), {9, 0}}, 1);
  // No IsRemindOver is given here, and the row is still listed and counted below.
  db().execute(QStringLiteral("INSERT INTO CONTACT(ContactID, ClientID, NextContactDate) VALUES('never-set', ?, ?)"),
               {c, QDateTime(today.addDays(2), QTime(9, 0))});

  const auto week =
      rows(db(), ContactRemindSql(7, today, viewer()), QStringLiteral("ContactID"), QStringLiteral("vName"));
  // The list covers whole days from today to today + 7. So 8:00 today and 23:00 on day 7 are in,
  // while midnight of day 8 and late yesterday are out. The dismissed contact is left out as well.
  EXPECT_EQ(week.keys(), (QStringList{"earlier-today", "in-6-days", "in-7-days", "never-set"}));
  // vName brings the customer's name along with each contact.
  EXPECT_EQ(week.value(QStringLiteral("in-7-days")), QStringLiteral("C"));
  const auto todayOnly = rows(db(), ContactRemindSql(0, today, viewer()), QStringLiteral("ContactID"), {});
  EXPECT_EQ(todayOnly.keys(), QStringList{QStringLiteral("earlier-today")});

  // The count looks 0 .. N-1 days ahead and ignores the dismissed flag.
  EXPECT_EQ(CountDueContacts(db(), 7, today, viewer()), 4);
  // With N 0 the count's range of days, 0 .. −1, is empty. So even the contact due this morning is
  // not counted, although the list for N 0 shows it.
  EXPECT_EQ(CountDueContacts(db(), 0, today, viewer()), 0);
}

TEST_P(ReminderQueriesTest, ContactsByMinute) {
  const QString c = customer(QStringLiteral("C"), QStringLiteral("Birthday"), {1970, 1, 1});
  // 30 seconds past 9:00, to show that the window starts at the current minute, not the current
  // second.
  const QDateTime now({2026, 6, 10}, {9, 0, 30});
  contact(QStringLiteral("due-now"), c, {now.date(), {9, 0}});
  contact(QStringLiteral("in-M-1"), c, {now.date(), {9, 4, 59}});
  contact(QStringLiteral("in-M"), c, {now.date(), {9, 5}});
  contact(QStringLiteral("a-minute-ago"), c, {now.date(), {8, 59, 59}});
  contact(QStringLiteral("dismissed"), c, {now.date(), {9, 2}}, 1);

  const auto listed = rows(db(), DayContactRemindSql(5, now, viewer()), QStringLiteral("ContactID"), {});
  // With M 5 from 9:00:30, the window runs from 9:00 up to but not including 9:05. So 9:00 and
  // 9:04:59 are in, 9:05 and 8:59:59 are out, and the dismissed 9:02 is left out.
  EXPECT_EQ(listed.keys(), (QStringList{"due-now", "in-M-1"}));
  EXPECT_EQ(CountDueDayContacts(db(), 5, now, viewer()), 2);
  EXPECT_EQ(CountDueDayContacts(db(), 0, now, viewer()), 0);

  // Dismissed until every reminder is brought back.
  ASSERT_TRUE(DismissContactReminder(db(), QStringLiteral("due-now")));
  // Dismissing due-now leaves only in-M-1 counted.
  EXPECT_EQ(CountDueDayContacts(db(), 5, now, viewer()), 1);
  ASSERT_TRUE(ResetContactReminders(db()));
  // After the reset the contact inserted dismissed at 9:02 counts too, so all three in the window
  // do.
  EXPECT_EQ(CountDueDayContacts(db(), 5, now, viewer()), 3);
}

// ---------------------------------------------------------- lunar birthdays

TEST_P(ReminderQueriesTest, LunarBirthdaysMarkedAfresh) {
  const QDate today(2026, 6, 10);
  // Stores, after a fixed year, the lunar text of the date `inDays` from today, with its own
  // switch IsRmCnBday.
  const auto lunar = [&](const QString& id, int inDays, int remind = 1) {
    CustomerBuilder(db())
        .id(id)
        .name(id)
        .owner(kOwner)
        .field(QStringLiteral("CnBirthday"), QStringLiteral("1980年") + LunarDateText(today.addDays(inDays)))
        .field(QStringLiteral("IsRmCnBday"), remind)
        .insert();
  };
  lunar(QStringLiteral("IN3"), 3);
  lunar(QStringLiteral("FAR"), 20);
  lunar(QStringLiteral("OFF"), 1, 0);
  lunar(QStringLiteral("NOMAIN"), 5);
  // A mark left from an earlier day is cleared; a record without its main
  // row gets one.
  db().execute(QStringLiteral("UPDATE CLIENTMAIN SET IsCnday = 1, FaceIndex = 0 WHERE CMID = 'FAR'"));
  db().execute(QStringLiteral("DELETE FROM CLIENTMAIN WHERE CMID = 'NOMAIN'"));

  // Only IN3 and NOMAIN: OFF is switched off and FAR lies beyond 7 days. LunarBirthdayRemindSql
  // takes no days or date and lists what this count found, so the count must run first.
  EXPECT_EQ(CountDueLunarBirthdays(db(), 7, today, viewer()), 2);
  const auto listed = rows(db(), LunarBirthdayRemindSql(viewer()), QStringLiteral("ClientID"), QStringLiteral("Tday"));
  EXPECT_EQ(listed.keys(), (QStringList{"IN3", "NOMAIN"}));
  EXPECT_EQ(listed.value(QStringLiteral("IN3")).toInt(), 3);
  EXPECT_EQ(listed.value(QStringLiteral("NOMAIN")).toInt(), 5);
  // The count gave NOMAIN a main row again.
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT COUNT(*) FROM CLIENTMAIN WHERE CMID = 'NOMAIN'")).toInt(), 1);

  // At 50 days FAR is due too, while OFF stays out.
  EXPECT_EQ(CountDueLunarBirthdays(db(), 50, today, viewer()), 3);
}

// --------------------------------------------------------------- visibility

TEST_P(ReminderQueriesTest, RecordsTheUserMayNotSeeAreNeverListedOrCounted) {
  const QDate today(2026, 6, 10);
  struct Record {
    const char* id;
    const char* owner;
    int range;
    bool isPublic;
    bool visible;
  };
  // Expected to show: own records below the viewer's level and other owners' public ones. Expected
  // not to show: an own record at level 5, another owner's private one and a public one at level
  // 9.
  const Record records[] = {
      {"own", "U1", 4, false, true},
      {"own-above-level", "U1", 5, false, false},
      {"other", "U2", 0, false, false},
      {"other-public", "U2", 0, true, true},
      {"public-above-level", "U2", 9, true, false},
  };
  for (const Record& r : records) {
    CustomerBuilder(db())
        .id(QString::fromLatin1(r.id))
        .name(QString::fromLatin1(r.id))
        .owner(QString::fromLatin1(r.owner))
        .range(r.range)
        .publicRecord(r.isPublic)
        .field(QStringLiteral("Birthday"), today)
        .field(QStringLiteral("ComDay"), today)
        .field(QStringLiteral("IsRmBday"), 1)
        .field(QStringLiteral("IsRmCnBday"), 1)
        .field(QStringLiteral("CnBirthday"), QStringLiteral("1980年") + LunarDateText(today))
        .insert();
    // A contact per record, with the record's id as both contact and client id. It is due at 9:01
    // today, so the by-minute window from 9:00 with M 5 holds it.
    contact(QString::fromLatin1(r.id), QString::fromLatin1(r.id), {today, {9, 1}});
  }
  const QStringList visible{"other-public", "own"};
  const Session s = viewer();
  EXPECT_EQ(rows(db(), BirthdayRemindSql(0, today, s), "ClientID", {}).keys(), visible);
  EXPECT_EQ(rows(db(), ComDayRemindSql(0, today, s), "ClientID", {}).keys(), visible);
  EXPECT_EQ(rows(db(), ContactRemindSql(0, today, s), "ContactID", {}).keys(), visible);
  EXPECT_EQ(rows(db(), DayContactRemindSql(5, {today, {9, 0}}, s), "ContactID", {}).keys(), visible);
  // Counted before the list, which lists what the count found.
  EXPECT_EQ(CountDueLunarBirthdays(db(), 0, today, s), 2);
  EXPECT_EQ(rows(db(), LunarBirthdayRemindSql(s), "ClientID", {}).keys(), visible);
  EXPECT_EQ(CountDueBirthdays(db(), 0, today, s), 2);
  EXPECT_EQ(CountDueAnniversaries(db(), 0, today, s), 2);
  // N 1, so the count's window, days 0 .. 0, takes in today.
  EXPECT_EQ(CountDueContacts(db(), 1, today, s), 2);
  EXPECT_EQ(CountDueDayContacts(db(), 5, {today, {9, 0}}, s), 2);
}

TEST_P(ReminderQueriesTest, OwnerFilterValuesCannotChangeTheStatement) {
  // The filter is built with quoted owner names; the condition keeps it
  // whole inside its own brackets.
  Session s = viewer();
  // The doubled quote stands for one quote in the name, so X, owned by O'Brien, is expected and Y
  // is not.
  s.UserFilter = QStringLiteral(" (UserID = 'O''Brien') ");
  CustomerBuilder(db())
      .id("X")
      .owner(QStringLiteral("O'Brien"))
      .field("Birthday", QDate(1990, 6, 10))
      .field("IsRmBday", 1)
      .insert();
  CustomerBuilder(db())
      .id("Y")
      .owner(QStringLiteral("U9"))
      .field("Birthday", QDate(1990, 6, 10))
      .field("IsRmBday", 1)
      .insert();
  EXPECT_EQ(rows(db(), BirthdayRemindSql(0, {2026, 6, 10}, s), "ClientID", {}).keys(), QStringList{"X"});
}

// ------------------------------------------------------------- switches

TEST_P(ReminderQueriesTest, SwitchesReachEveryRecord) {
  // One record the viewer sees and one owned by another at range 99. Both sums reaching 2 show the
  // switches are set with no owner or range filter.
  CustomerBuilder(db()).id("seen").owner(kOwner).field("IsRmBday", 0).field("IsRmCnBday", 0).insert();
  CustomerBuilder(db()).id("hidden").owner("U2").range(99).field("IsRmBday", 0).field("IsRmCnBday", 0).insert();
  const auto sum = [&](const char* column) {
    return QueryScalar(db(), QStringLiteral("SELECT SUM(%1) FROM CLIENTINFO").arg(QLatin1String(column))).toInt();
  };
  // Solar sets IsRmBday only; IsRmCnBday stays 0.
  ASSERT_TRUE(SetAllBirthdayReminders(db(), ReminderSwitch::Solar, true));
  EXPECT_EQ(sum("IsRmBday"), 2);
  EXPECT_EQ(sum("IsRmCnBday"), 0);
  ASSERT_TRUE(SetAllBirthdayReminders(db(), ReminderSwitch::Lunar, true));
  EXPECT_EQ(sum("IsRmCnBday"), 2);
  ASSERT_TRUE(SetAllBirthdayReminders(db(), ReminderSwitch::Solar, false));
  ASSERT_TRUE(SetAllBirthdayReminders(db(), ReminderSwitch::Lunar, false));
  EXPECT_EQ(sum("IsRmBday") + sum("IsRmCnBday"), 0);

  QString error;
  // With the table gone, the call returns false and leaves a message.
  db().execute(QStringLiteral("DROP TABLE CLIENTINFO"));
  EXPECT_FALSE(SetAllBirthdayReminders(db(), ReminderSwitch::Solar, true, &error));
  EXPECT_FALSE(error.isEmpty());
}

VM_INSTANTIATE_ENGINE_TEST(ReminderQueriesTest);

}  // namespace
