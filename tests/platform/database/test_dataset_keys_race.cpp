// A windowed result whose first rows are slow to come (a search walking an
// index over the whole table: PostgreSQL's cursor, SQLite's statement
// without its scan hint) is served by the keys of the whole result, read
// meanwhile by the plain statement (on SQLite the hinted one, which scans
// and sorts): the same rows in the same order as the first plan's and the
// plain statement's, editable, refreshable and stoppable. The slow plans
// are stood for by pauses before the first rows (and before the keys'
// statement) through the test hook of platform/database/FirstRowsRace.h.
#include "platform/database/Dataset.h"
#include "platform/database/FirstRowsRace.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "platform/database/WaitBeside.h"
#include "tests/support/NumberedClients.h"
#include "tests/support/StateWaits.h"
#include "tests/support/TestDatabase.h"

#include <QElapsedTimer>
#include <QSqlDriver>

#include <sqlite3.h>

#include <chrono>
#include <thread>

using vm::Dataset;
using vm::QueryScalar;

namespace {

constexpr int kRows = 3000;
constexpr int kWindow = 100;
// A plan slower than any machine this runs on (it is cancelled once the
// other side wins): an opening that ends before half of it did not wait
// for it. Generous, so a loaded machine never fails the time checks below.
constexpr int kSlowMs = 120000;

// A key-word search: a filter over several fields, sorted by an indexed one.
const char* kSearchSql =
    "SELECT CI.*, Employee.Name FROM CLIENTINFO CI WITH (INDEX(0)) INNER JOIN Employee ON CI.UserID = Employee.ID "
    "WHERE ((CI.ClientName LIKE '%7%' ESCAPE '!') OR (CI.Remark LIKE '%x7%' ESCAPE '!')) ORDER BY CI.ClientName";

QString nameOf(int i) { return QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')); }
QString idOf(int i) { return QStringLiteral("ID-%1").arg(i); }

class DatasetKeysRaceTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    // Inserted out of order, so that the keys' order is the sort's, not
    // the table's.
    vmtest::CreateNumberedClients(db(), {kRows, idOf, nameOf, QStringLiteral("remark x%1")});
    if (engine() == vm::DbEngine::PostgreSQL) db().execute(QStringLiteral("ANALYZE CLIENTINFO"));
  }
  void TearDown() override {
    vm::SetRaceDelaysForTests(0, 0);
    vm::SetTailRaceForTests(0, 0);
    vm::SetBesideRunner(nullptr);
    EngineTest::TearDown();
  }

  void setUpView(Dataset& ds) {
    ds.setDatabase(&db());
    ds.setSql(QString::fromLatin1(kSearchSql));
    ds.setUniqueTable(QStringLiteral("CLIENTINFO"), {QStringLiteral("ClientID")});
    ds.setRowWindow(kWindow);
    ds.setCompactFields({QStringLiteral("ClientName")});
    ds.prepareReader();  // as the customer view does
  }

  // Every row's key and shown name, read to the end.
  static QStringList rowsOf(Dataset& ds) {
    ds.fetchAll();
    QStringList rows;
    const int id = ds.fieldIndex(QStringLiteral("ClientID")), name = ds.fieldIndex(QStringLiteral("ClientName"));
    for (int r = 0; r < ds.recordCount(); ++r)
      rows << ds.valueAt(r, id).toString() + u'/' + ds.valueAt(r, name).toString();
    return rows;
  }

  // Waits until both slow plans of an opening are under way, a stop from
  // now on ending them: the server runs both pauses (seen through
  // `observer`), or this process waits out both.
  bool bothPlansUnderWay(vm::Database& observer) {
    if (engine() != vm::DbEngine::PostgreSQL)
      return vmtest::PollForState([] { return vm::RacePausesUnderWayForTests() == 2; });
    return vmtest::PollForState([&] {
      return QueryScalar(observer, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                                  "current_database() AND state = 'active' AND query LIKE "
                                                  "'SELECT pg_sleep%'"))
                 .toInt() == 2;
    });
  }

  // The search's rows as the engine sorts them, without any cursor.
  QStringList expectedRows() {
    QStringList rows;
    vm::Query q(db());
    q.open(QStringLiteral("SELECT ClientID, ClientName FROM (%1) s").arg(QString::fromLatin1(kSearchSql)));
    while (q.next()) rows << q.text(QStringLiteral("ClientID")) + u'/' + q.text(QStringLiteral("ClientName"));
    return rows;
  }
};

// The keys win over a cursor slower than them: the opening ends long
// before the cursor would, with every row counted, the same rows in the
// same order as the cursor gives them, and every field of a record at hand.
TEST_P(DatasetKeysRaceTest, KeysReadBesideASlowCursorAreTheCursorsRows) {
  Dataset byCursor;
  setUpView(byCursor);
  byCursor.open();
  ASSERT_TRUE(byCursor.isWindowed());
  EXPECT_TRUE(byCursor.canFetchMore()) << "a cursor reads as far as it is used";
  const QStringList cursorRows = rowsOf(byCursor);
  ASSERT_EQ(cursorRows, expectedRows());
  ASSERT_GT(cursorRows.size(), 2 * kWindow);

  vm::SetRaceDelaysForTests(kSlowMs, 0);
  Dataset byKeys;
  setUpView(byKeys);
  constexpr int kScreenRows = 24;
  byKeys.setFirstRows(kScreenRows);
  QElapsedTimer clock;
  clock.start();
  byKeys.open();
  EXPECT_LT(clock.elapsed(), kSlowMs / 2) << "the cursor was waited for";
  ASSERT_TRUE(byKeys.isWindowed());
  // The opening's turn reads by key the first screen only.
  EXPECT_EQ(byKeys.residentRowCount(), kScreenRows);
  EXPECT_FALSE(byKeys.canFetchMore()) << "every key is read";
  EXPECT_EQ(byKeys.knownRecordCount(), cursorRows.size());
  EXPECT_EQ(byKeys.currentRow(), 0);
  EXPECT_EQ(rowsOf(byKeys), cursorRows);
  // Fields outside the kept ones, of a row far down.
  ASSERT_TRUE(byKeys.moveTo(cursorRows.size() - 1));
  const int last = cursorRows.last().section(u'/', 0, 0).mid(3).toInt();
  EXPECT_EQ(byKeys.text(QStringLiteral("Remark")), QStringLiteral("remark x%1").arg(last));
  EXPECT_EQ(byKeys.text(QStringLiteral("Name")), QStringLiteral("王五"));
  EXPECT_TRUE(byKeys.readKeysToEnd());
  EXPECT_EQ(byKeys.recordCount(), cursorRows.size());
  EXPECT_LE(byKeys.residentRowCount(), 2 * kWindow + 256);
}

// A result served by its keys is edited, deleted from, refreshed and sorted
// the other way as any windowed result.
TEST_P(DatasetKeysRaceTest, AResultReadByKeysIsEditedDeletedAndRefreshed) {
  vm::SetRaceDelaysForTests(kSlowMs, 0);
  Dataset ds;
  setUpView(ds);
  ds.open();
  ASSERT_FALSE(ds.canFetchMore());
  const QStringList before = rowsOf(ds);
  const int count = before.size();

  ASSERT_TRUE(ds.moveTo(5));
  const QString editedId = ds.text(QStringLiteral("ClientID"));
  ds.edit();
  ds.setValue(QStringLiteral("Remark"), QStringLiteral("edited"));
  ASSERT_TRUE(ds.post());
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT Remark FROM CLIENTINFO WHERE ClientID = ?"), {editedId}),
            QStringLiteral("edited"));

  ASSERT_TRUE(ds.moveTo(3));
  const QString deletedId = ds.text(QStringLiteral("ClientID"));
  ds.deleteRecord();
  EXPECT_EQ(ds.recordCount(), count - 1);
  EXPECT_EQ(
      QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClientID = ?"), {deletedId}).toInt(), 0);
  QStringList expected = before;
  expected.removeAt(3);
  EXPECT_EQ(rowsOf(ds), expected);

  // A refresh reads the result again (by its keys once more) and stays on
  // the current record.
  ASSERT_TRUE(ds.moveTo(10));
  const QString current = ds.text(QStringLiteral("ClientID"));
  QElapsedTimer clock;
  clock.start();
  ds.refresh();
  EXPECT_LT(clock.elapsed(), kSlowMs / 2);
  EXPECT_EQ(ds.text(QStringLiteral("ClientID")), current);
  EXPECT_EQ(ds.recordCount(), count - 1);
  ds.last();
  EXPECT_EQ(ds.text(QStringLiteral("ClientID")), expected.last().section(u'/', 0, 0));

  // The other order: the keys follow it.
  ds.openSql(QString::fromLatin1(kSearchSql) + QStringLiteral(" DESC"));
  QStringList reversed = rowsOf(ds);
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(reversed, expected);
}

// The user stops an opening while both the cursor and the keys are still
// being read: both end at once, the opening fails with "查询已停止" and
// the next one works.
TEST_P(DatasetKeysRaceTest, AStopWhileTheKeysAreReadLeavesTheDatasetUsable) {
  vm::SetRaceDelaysForTests(kSlowMs, kSlowMs);
  std::unique_ptr<vm::Database> observer = db().clone();
  ASSERT_TRUE(observer);
  vm::SetBesideRunner([&](const std::function<void()>& work, const std::function<void()>& interrupt) {
    std::thread worker(work);
    // Past the cursor's head start: the cursor's and the keys' slow plans
    // are both under way.
    EXPECT_TRUE(bothPlansUnderWay(*observer));
    interrupt();
    worker.join();
    return false;
  });
  Dataset ds;
  setUpView(ds);
  QElapsedTimer clock;
  clock.start();
  try {
    ds.open();
    ADD_FAILURE() << "the opening was not stopped";
  } catch (const vm::DbError& e) {
    EXPECT_EQ(e.message(), QString::fromUtf8(vm::kStoppedMessage));
  }
  EXPECT_LT(clock.elapsed(), kSlowMs / 2) << "stopped, not run out";
  EXPECT_FALSE(ds.isOpen());

  vm::SetBesideRunner(nullptr);
  vm::SetRaceDelaysForTests(0, 0);
  ds.open();
  EXPECT_EQ(rowsOf(ds), expectedRows());
}

// The last rows of a search read first (a move to its end) are the plain
// statement's last rows whichever plan reads them: on SQLite the walk of
// the sort column's index from its end when the scan is slow, and the scan
// when the walk is (the one plan the hint left it before). The keys read
// behind them then give the whole result.
TEST_P(DatasetKeysRaceTest, TheTailOfASearchIsItsLastRowsByEitherPlan) {
  const QStringList expected = expectedRows();
  struct Case {
    const char* slow;
    int walkMs, scanMs;
    bool byScan;  // SQLite: the rows come from the hinted statement
  };
  for (const Case& c : {Case{"the scan", 0, kSlowMs, false}, Case{"the walk", kSlowMs, 0, true}}) {
    SCOPED_TRACE(c.slow);
    QString readBy;
    vm::SetTailRaceForTests(c.walkMs, c.scanMs, [&readBy](const QString& sql) { readBy = sql; });
    Dataset ds;
    setUpView(ds);
    ds.open();
    ASSERT_TRUE(ds.canFetchMore()) << "read as far as it is used";
    ds.reserveRows(static_cast<int>(expected.size()));
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(ds.showTail(), Dataset::TailReading::Shown);
    EXPECT_LT(clock.elapsed(), kSlowMs / 2) << c.slow << " was waited for";
    ASSERT_TRUE(ds.readingBehind());
    const int rows = ds.loadedRowCount();
    ASSERT_EQ(rows, expected.size());
    const int id = ds.fieldIndex(QStringLiteral("ClientID")), name = ds.fieldIndex(QStringLiteral("ClientName"));
    QStringList tail;
    for (int r = rows - kWindow; r < rows; ++r) tail << ds.valueAt(r, id).toString() + u'/' + ds.valueAt(r, name).toString();
    EXPECT_EQ(tail, expected.mid(rows - kWindow));
    ASSERT_FALSE(readBy.isEmpty());
    EXPECT_EQ(readBy.contains(QStringLiteral("NOT INDEXED")), engine() == vm::DbEngine::SQLite && c.byScan) << qPrintable(readBy);
    EXPECT_TRUE(ds.waitForRowsBehind());
    EXPECT_EQ(rowsOf(ds), expected);
  }
}

// A stop while both plans of a search's last rows are still reading ends
// them at once: nothing is shown, and the result reads on from its front.
TEST_P(DatasetKeysRaceTest, AStopWhileTheTailIsReadLeavesTheResultAsItWas) {
  const QStringList expected = expectedRows();
  Dataset ds;
  setUpView(ds);
  ds.open();
  ASSERT_TRUE(ds.canFetchMore());
  ds.reserveRows(static_cast<int>(expected.size()));
  const int loaded = ds.loadedRowCount();
  vm::SetTailRaceForTests(kSlowMs, kSlowMs);
  const bool sqlite = engine() == vm::DbEngine::SQLite;
  vm::SetBesideRunner([sqlite](const std::function<void()>& work, const std::function<void()>& interrupt) {
    std::thread worker(work);
    // SQLite, past the walk's head start: both plans are reading. (A
    // server reads the last rows by one statement, without the pauses.)
    if (sqlite) {
      EXPECT_TRUE(vmtest::PollForState([] { return vm::RacePausesUnderWayForTests() == 2; }));
    }
    interrupt();
    worker.join();
    return false;
  });
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(ds.showTail(), Dataset::TailReading::Stopped);
  EXPECT_LT(clock.elapsed(), kSlowMs / 2) << "stopped, not run out";
  EXPECT_FALSE(ds.readingBehind());
  EXPECT_EQ(ds.loadedRowCount(), loaded);
  vm::SetBesideRunner(nullptr);
  EXPECT_EQ(rowsOf(ds), expected);
}

// Cases for SQLite alone: the hint steers SQLite's plan alone.
class DatasetKeysRaceSqliteTest : public DatasetKeysRaceTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(DatasetKeysRaceSqliteTest, vm::DbEngine::SQLite);

// On SQLite the rows of a search are read again through the key's index:
// the statement's scan hint is left out of the look-ups, where it made
// every screen (and every move of the current record) a scan of the table.
TEST_P(DatasetKeysRaceSqliteTest, RowsAreLookedUpByTheirKeyNotByAScan) {
  vm::SetRaceDelaysForTests(kSlowMs, 0);
  Dataset ds;
  setUpView(ds);
  ds.open();
  ASSERT_FALSE(ds.canFetchMore()) << "read by its keys";
  const QStringList rows = rowsOf(ds);  // every row looked up by key
  ASSERT_EQ(rows, expectedRows());
  ASSERT_TRUE(ds.moveTo(rows.size() - 1));
  EXPECT_FALSE(ds.text(QStringLiteral("Remark")).isEmpty());  // the whole record
  sqlite3* handle = *static_cast<sqlite3* const*>(db().handle().driver()->handle().constData());
  int scanned = 0;  // rows stepped over by the statements kept on the connection
  for (sqlite3_stmt* st = sqlite3_next_stmt(handle, nullptr); st; st = sqlite3_next_stmt(handle, st))
    scanned += sqlite3_stmt_status(st, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0);
  EXPECT_LT(scanned, kRows / 10);
}

}  // namespace

VM_INSTANTIATE_ENGINE_TEST(DatasetKeysRaceTest);
