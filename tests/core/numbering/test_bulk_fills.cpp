// The bulk fills in steps on every engine: the pinyin and lunar fills give
// the records what the record-by-record fills gave them, and every tool
// (pinyin, lunar, clearing the numbers) keeps each step whole: a stop
// between steps keeps the steps done, a failure inside a step undoes that
// step alone.
#include "core/database/DatabaseHelpers.h"
#include "core/numbering/CustomerNumbering.h"
#include "core/records/PinyinCode.h"
#include "core/records/PinyinFill.h"
#include "core/reminders/LunarFill.h"
#include "core/users/SessionMarks.h"
#include "platform/database/Query.h"
#include "platform/database/StatementStop.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"

#include <QMap>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <functional>

using namespace vm;

namespace {

// Fixture run once per database engine, with helpers to insert customers, snapshot or restore a
// single CLIENTINFO column keyed by ClientID, list keys in the order the steps visit them, and
// install a trigger that makes one record fail to update.
class BulkFillsTest : public vmtest::InstalledEngineTest {
 protected:
  // Name and initials are passed on whatever they hold; birthday, lunar text and number are set
  // only when given, so an invalid QVariant leaves those columns to the builder. The returned
  // value is used as the ClientID key into column() maps.
  QString add(const QVariant& name, const QVariant& initials, const QVariant& birthday = {},
              const QVariant& lunar = {}, const QVariant& number = {}) {
    vmtest::CustomerBuilder b(db());
    b.field(QStringLiteral("ClientName"), name).field(QStringLiteral("ClientSName"), initials);
    if (birthday.isValid()) b.field(QStringLiteral("Birthday"), birthday);
    if (lunar.isValid()) b.field(QStringLiteral("CnBirthday"), lunar);
    if (number.isValid()) b.field(QStringLiteral("AutoID"), number);
    return b.insert();
  }
  // ClientID -> the column's value (NULL kept apart from empty).
  QMap<QString, QVariant> column(const QString& name) {
    QMap<QString, QVariant> out;
    Query q(db());
    q.open(QStringLiteral("SELECT ClientID, %1 FROM CLIENTINFO").arg(name));
    while (q.next()) out.insert(q.value(0).toString(), q.value(1).isNull() ? QVariant() : q.value(1).toString());
    return out;
  }
  // One UPDATE per key; used to put back a snapshot so a second fill starts from exactly the state
  // the first one saw.
  void setColumn(const QMap<QString, QVariant>& values, const QString& name) {
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      db().execute(QStringLiteral("UPDATE CLIENTINFO SET %1 = ? WHERE ClientID = ?").arg(name), {*it, it.key()});
  }
  // The keys in the order the steps take them.
  QStringList inStepOrder() {
    QStringList ids;
    Query q(db());
    // Sorting by the same key column the steps use lets index i stand for the i-th record
    // processed; with steps of two, indices 0 and 1 form the first step.
    q.open(QStringLiteral("SELECT ClientID FROM CLIENTINFO ORDER BY %1").arg(RecordSteps::keyColumn(db())));
    while (q.next()) ids << q.value(0).toString();
    return ids;
  }
  // Makes the engine refuse every change of the record named `name`.
  void refuseChangesOf(const QString& name) {
    // The raw QSqlQuery on the handle is used so each statement's error text can be shown when the
    // trigger cannot be created.
    QSqlQuery q(db().handle());
    QStringList statements;
    // SQLite takes the refusal as one trigger with RAISE(ABORT); PostgreSQL needs a plpgsql
    // function first and then a row trigger calling it. The name is spliced into the SQL text, so
    // it must not contain a quote.
    if (engine() == DbEngine::SQLite) {
      statements << QStringLiteral("CREATE TRIGGER refuse_change BEFORE UPDATE ON CLIENTINFO WHEN OLD.ClientName = "
                                   "'%1' BEGIN SELECT RAISE(ABORT, 'change refused'); END")
                        .arg(name);
    } else {
      statements << QStringLiteral("CREATE FUNCTION refuse_change() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF "
                                   "OLD.ClientName = '%1' THEN RAISE EXCEPTION 'change refused'; END IF; RETURN NEW; "
                                   "END $$")
                        .arg(name)
                 << QStringLiteral("CREATE TRIGGER refuse_change BEFORE UPDATE ON CLIENTINFO FOR EACH ROW EXECUTE "
                                   "FUNCTION refuse_change()");
    }
    for (const QString& s : statements) ASSERT_TRUE(q.exec(s)) << q.lastError().text().toStdString();
  }
};

// Converter passed to the lunar fill. Years before 1900 give an empty string, which the tests
// expect to leave the record NULL; otherwise a prefix plus the date, e.g. 1980-02-16 gives
// 农历19800216.
QString lunarOf(const QDate& d) {
  return d.year() < 1900 ? QString() : QStringLiteral("农历") + d.toString(QStringLiteral("yyyyMMdd"));
}

// ------------------------------------------------------ equal results

TEST_P(BulkFillsTest, PinyinFillGivesWhatTheRecordByRecordFillGave) {
  // Names mix Chinese, an apostrophe, digits, a long repeated name, Greek, an empty string and
  // NULL. With three kinds of initials (NULL, empty, given) and two rounds this makes 60 records,
  // each combination twice.
  const QVariant names[] = {QStringLiteral("王小明"), QStringLiteral("李四"), QStringLiteral("O'Neil"),
                            QStringLiteral("abc 123"), QStringLiteral("张a3"), QString(), QVariant(),
                            QStringLiteral("欧阳娜娜欧阳娜娜欧阳娜娜欧阳娜娜欧阳娜娜欧阳娜娜"), QStringLiteral("Ωβ"),
                            QStringLiteral("重庆长城")};
  const QVariant initials[] = {QVariant(), QString(), QStringLiteral("ZDY")};
  for (int round = 0; round < 2; ++round)
    for (const QVariant& name : names)
      for (const QVariant& given : initials) add(name, given);
  const QMap<QString, QVariant> before = column(QStringLiteral("ClientSName"));

  // The fill as it was: every record without initials, one by one.
  const QList<NameWithoutInitials> rows = ReadNamesWithoutInitials(db(), false);
  // The record-by-record path reads all rows lacking initials, then writes the whole range 0..size
  // in one call.
  WriteInitials(db(), rows, 0, rows.size());
  const QMap<QString, QVariant> recordByRecord = column(QStringLiteral("ClientSName"));
  // Guards against a vacuous pass: if nothing had changed, the later equality would prove nothing.
  ASSERT_NE(recordByRecord, before);

  setColumn(before, QStringLiteral("ClientSName"));
  QList<QPair<int, int>> reports;
  // Steps of 7 records, with a progress report collected after each step.
  const StepsOutcome out =
      FillMissingInitials(db(), false, [&](int done, int total) { reports.append({done, total}); }, nullptr, 7);
  ASSERT_TRUE(out.ok()) << out.error.toStdString();
  EXPECT_FALSE(out.stopped);
  // Written equals the rows read, so each record lacking initials is written exactly once,
  // duplicates included.
  EXPECT_EQ(out.written, rows.size());
  EXPECT_EQ(column(QStringLiteral("ClientSName")), recordByRecord);
  ASSERT_FALSE(reports.isEmpty());
  // The first report, (0, total), comes before any step runs; the last one is (total, total).
  EXPECT_EQ(reports.first(), qMakePair(0, static_cast<int>(rows.size())));
  EXPECT_EQ(reports.last(), qMakePair(static_cast<int>(rows.size()), static_cast<int>(rows.size())));
  EXPECT_GT(reports.size(), 3) << "a report after each step";
}

// Of the three records, only the marked one without initials is written: marked with initials
// keeps ZDY, and the unmarked one stays empty because the true flag limits the fill to the
// LastImport marks.
TEST_P(BulkFillsTest, PinyinFillOfTheLastImportTakesOnlyItsRecords) {
  const QString marked = add(QStringLiteral("王小明"), QString());
  const QString markedWithInitials = add(QStringLiteral("李四"), QStringLiteral("ZDY"));
  const QString unmarked = add(QStringLiteral("赵六"), QString());
  AddMarks(db(), MarkSet::LastImport, {marked, markedWithInitials});
  const StepsOutcome out = FillMissingInitials(db(), true);
  ASSERT_TRUE(out.ok()) << out.error.toStdString();
  EXPECT_EQ(out.written, 1);
  const QMap<QString, QVariant> now = column(QStringLiteral("ClientSName"));
  EXPECT_EQ(now[marked].toString(), GetPinyinCode(QStringLiteral("王小明"), 3));
  EXPECT_EQ(now[markedWithInitials].toString(), QStringLiteral("ZDY"));
  EXPECT_EQ(now[unmarked].toString(), QString());
}

// Per round, three cases get text: two plain dates and a date-time. The 1899 date yields no text,
// records with their own text (even empty) are skipped, and no birthday is skipped. Over three
// rounds that gives 9 writes.
TEST_P(BulkFillsTest, LunarFillGivesEachMissingBirthdayItsText) {
  const struct {
    QVariant birthday;
    QVariant lunar;     // before
    QVariant expected;  // after; invalid: NULL
  } cases[] = {
      {QDate(1980, 2, 16), {}, lunarOf(QDate(1980, 2, 16))},
      {QDateTime(QDate(1975, 7, 1), QTime(14, 30)), {}, lunarOf(QDate(1975, 7, 1))},
      {QDate(1980, 2, 16), {}, lunarOf(QDate(1980, 2, 16))},  // the same day again
      {QDate(1899, 12, 31), {}, {}},                          // outside the table: left
      {QDate(1990, 1, 1), QStringLiteral("自填"), QStringLiteral("自填")},
      {QDate(1990, 1, 2), QStringLiteral(""), QStringLiteral("")},  // an empty text is a text
      {{}, {}, {}},                               // no birthday
  };
  QStringList ids;
  for (int round = 0; round < 3; ++round)
    for (const auto& c : cases) ids << add(QStringLiteral("客户"), QString(), c.birthday, c.lunar);
  QList<QDate> asked;
  const StepsOutcome out = FillLunarBirthdays(
      db(),
      [&](const QDate& d) {
        asked << d;
        return lunarOf(d);
      },
      {}, nullptr, 2);
  ASSERT_TRUE(out.ok()) << out.error.toStdString();
  EXPECT_EQ(out.written, 9);
  const QMap<QString, QVariant> now = column(QStringLiteral("CnBirthday"));
  for (int i = 0; i < ids.size(); ++i) {
    // Records were added in case order each round, so i modulo the case count maps a record back
    // to its case.
    const auto& c = cases[i % std::size(cases)];
    SCOPED_TRACE(i);
    EXPECT_EQ(now[ids[i]].isNull(), !c.expected.isValid());
    EXPECT_EQ(now[ids[i]].toString(), c.expected.toString());
  }
  std::sort(asked.begin(), asked.end());
  // Each distinct birthday reaches the converter once, however many records share it: 1980-02-16
  // appears six times, and the time 14:30 is dropped before asking. Dates on records that already
  // have text are never asked.
  EXPECT_EQ(asked, (QList<QDate>{QDate(1899, 12, 31), QDate(1975, 7, 1), QDate(1980, 2, 16)}))
      << "each birthday once";
}

// --------------------------------------------------- whole steps

struct Tool {
  // Label used in SCOPED_TRACE, plus the column the tool changes.
  const char* what;
  QString column;
  // Runs the tool in steps of two records.
  std::function<StepsOutcome(Database&, const StepProgress&, const StatementStop*)> run;
};

// Each tool runs in steps of two, so seven records take steps of 2, 2, 2 and 1.
std::vector<Tool> tools() {
  return {
      {"pinyin", QStringLiteral("ClientSName"),
       [](Database& db, const StepProgress& p, const StatementStop* s) {
         return FillMissingInitials(db, false, p, s, 2);
       }},
      {"lunar", QStringLiteral("CnBirthday"),
       [](Database& db, const StepProgress& p, const StatementStop* s) {
         return FillLunarBirthdays(db, lunarOf, p, s, 2);
       }},
      {"numbers", QStringLiteral("AutoID"),
       [](Database& db, const StepProgress& p, const StatementStop* s) {
         return ClearNumbers(db, NumberingTarget{}, p, s, 2);
       }},
  };
}

// Each of the seven records has empty initials, no lunar text, a birthday and a number, so every
// tool has work on all of them.
TEST_P(BulkFillsTest, AStopBetweenStepsKeepsTheStepsDone) {
  for (const Tool& tool : tools()) {
    SCOPED_TRACE(tool.what);
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    for (int i = 0; i < 7; ++i)
      add(QStringLiteral("客户%1").arg(i), QString(), QDate(1980, 1, 1 + i), QVariant(), QStringLiteral("N%1").arg(i));
    const QStringList order = inStepOrder();
    const QMap<QString, QVariant> before = column(tool.column);
    StatementStop stop;
    const StepsOutcome out = tool.run(
        db(),
        [&](int done, int) {
          // The done=0 report arrives before any step, so asking only once done>0 lets exactly the
          // first step finish before the stop is seen.
          if (done > 0) stop.request(nullptr);
        },
        &stop);
    EXPECT_TRUE(out.ok()) << out.error.toStdString();
    EXPECT_TRUE(out.stopped);
    EXPECT_EQ(out.written, 2);
    const QMap<QString, QVariant> after = column(tool.column);
    for (int i = 0; i < order.size(); ++i)
      EXPECT_EQ(after[order[i]] != before[order[i]], i < 2) << "record " << i << " in step order";
  }
}

// The refused record is order[3], the second record of the second step. Its failure undoes
// order[2] as well, keeps order[0..1] from step one, and no later step runs, so written stays 2.
TEST_P(BulkFillsTest, AFailedStepIsUndoneAndTheStepsBeforeStay) {
  for (const Tool& tool : tools()) {
    SCOPED_TRACE(tool.what);
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    for (int i = 0; i < 7; ++i)
      add(QStringLiteral("客户%1").arg(i), QString(), QDate(1980, 1, 1 + i), QVariant(), QStringLiteral("N%1").arg(i));
    const QStringList order = inStepOrder();
    // The last record of the second step refuses: the step's first is undone with it.
    const QString refused = QueryScalar(db(), QStringLiteral("SELECT ClientName FROM CLIENTINFO WHERE ClientID = ?"),
                                        {order[3]})
                                .toString();
    refuseChangesOf(refused);
    const QMap<QString, QVariant> before = column(tool.column);
    const StepsOutcome out = tool.run(db(), {}, nullptr);
    EXPECT_FALSE(out.ok());
    EXPECT_TRUE(out.error.contains(QStringLiteral("change refused"))) << out.error.toStdString();
    EXPECT_EQ(out.written, 2);
    const QMap<QString, QVariant> after = column(tool.column);
    for (int i = 0; i < order.size(); ++i)
      EXPECT_EQ(after[order[i]] != before[order[i]], i < 2) << "record " << i << " in step order";
    // Both triggers and the PostgreSQL function are dropped so the next tool's iteration can
    // create them again. PostgreSQL's DROP TRIGGER needs the table name; SQLite's does not.
    db().execute(QStringLiteral("DROP TRIGGER refuse_change") +
                 (engine() == DbEngine::SQLite ? QString() : QStringLiteral(" ON CLIENTINFO")));
    if (engine() == DbEngine::PostgreSQL) db().execute(QStringLiteral("DROP FUNCTION refuse_change()"));
  }
}

TEST_P(BulkFillsTest, ClearingSelectedRecordsGoesThroughEveryListOfKeys) {
  QStringList selected;
  QString kept;
  {
    // All 1101 inserts share one transaction, so there is a single commit.
    db().beginTransaction();
    for (int i = 0; i < 1100; ++i)
      selected << add(QStringLiteral("客户"), QString(), QVariant(), QVariant(), QStringLiteral("N%1").arg(i));
    kept = add(QStringLiteral("客户"), QString(), QVariant(), QVariant(), QStringLiteral("KEEP"));
    db().commit();
  }
  NumberingTarget target;
  // Only the 1100 selected keys are cleared; the KEEP record is outside the selection.
  target.scope = NumberingScope::Selected;
  target.selectedIds = selected;
  QList<QPair<int, int>> reports;
  const StepsOutcome out =
      ClearNumbers(db(), target, [&](int done, int total) { reports.append({done, total}); }, nullptr, 500);
  ASSERT_TRUE(out.ok()) << out.error.toStdString();
  EXPECT_EQ(out.written, 1100);
  // A cleared value that is NULL or empty fails <> '', so only KEEP is counted.
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE AutoID <> ''")).toInt(), 1);
  EXPECT_EQ(column(QStringLiteral("AutoID"))[kept].toString(), QStringLiteral("KEEP"));
  // Here no (0, total) report is expected, unlike the pinyin fill: only one report after each of
  // the three steps.
  EXPECT_EQ(reports, (QList<QPair<int, int>>{{500, 1100}, {1000, 1100}, {1100, 1100}}));
}

// Registers the fixture's tests once for each engine.
VM_INSTANTIATE_ENGINE_TEST(BulkFillsTest);

}  // namespace
