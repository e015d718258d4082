// Work run beside the event loop on a connection of its own: the stop keys
// reach it (a long statement on the server is interrupted, not waited
// for), other input is held back meanwhile, and progress arrives on the
// GUI thread.
#include "platform/Dataset.h"
#include "platform/StatementStop.h"
#include "platform/WaitBeside.h"
#include "platform/ui/WorkBeside.h"
#include "tests/support/TestDatabase.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

using namespace vm;

namespace {

class WorkBesideTest : public vmtest::EngineTest {};

// Waits on the worker until the stop is requested, at most 10 s.
bool waitForStop(const StatementStop& stop) {
  QElapsedTimer t;
  t.start();
  while (!stop.requested() && t.elapsed() < 10000) QThread::msleep(2);
  return stop.requested();
}

TEST_P(WorkBesideTest, StopKeysReachTheWorkAndOtherInputIsHeldBack) {
  const struct {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } cases[] = {{"Escape", Qt::Key_Escape, Qt::NoModifier}, {"Ctrl+T", Qt::Key_T, Qt::ControlModifier}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QPushButton button(QStringLiteral("other"));
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    StatementStop stop;
    std::atomic<bool> sawStop{false};
    QTimer::singleShot(20, [&] {
      QTest::mouseClick(&button, Qt::LeftButton);
      QTest::keyClick(&button, Qt::Key_A);
      EXPECT_FALSE(stop.requested());
      QTest::keyClick(&button, c.key, c.modifiers);
    });
    QString error;
    EXPECT_TRUE(RunBeside(temp().settings(), &db(), stop, [&](Database&) { sawStop = waitForStop(stop); }, &error))
        << error.toStdString();
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(clicks, 0);
    // After the run input is the window's again.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
  }
}

TEST_P(WorkBesideTest, AStopInterruptsTheStatementRunningOnTheServer) {
  StatementStop stop;
  QString failure;
  QElapsedTimer clock;
  clock.start();
  QWidget window;
  window.show();
  QTimer::singleShot(300, [&] { QTest::keyClick(&window, Qt::Key_Escape); });
  // About a minute of work for the engine if nobody stops it.
  const QString endless = engine() == DbEngine::PostgreSQL
                              ? QStringLiteral("SELECT pg_sleep(60)")
                              : QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r "
                                               "WHERE n < 5000000000) SELECT count(*) FROM r");
  EXPECT_TRUE(RunBeside(temp().settings(), &db(), stop, [&](Database& worker) {
    QSqlQuery q(worker.handle());
    if (!q.exec(endless)) failure = q.lastError().text();
  }));
  EXPECT_TRUE(stop.requested());
  EXPECT_FALSE(failure.isEmpty());
  EXPECT_LT(clock.elapsed(), 20000);
}

TEST_P(WorkBesideTest, ProgressArrivesOnTheGuiThreadEndingWithTheLastReport) {
  QObject context;
  QList<int> seen;
  bool onGui = true;
  const auto progress = ProgressOnGui(&context, [&](int done, int total) {
    onGui = onGui && QThread::currentThread() == qApp->thread();
    seen << done;
    EXPECT_EQ(total, 1000);
  });
  StatementStop stop;
  EXPECT_TRUE(RunBeside(temp().settings(), &db(), stop, [&](Database&) {
    for (int i = 1; i <= 1000; ++i) progress(i, 1000);
  }));
  ASSERT_FALSE(seen.isEmpty());
  EXPECT_TRUE(onGui);
  EXPECT_EQ(seen.back(), 1000);
  EXPECT_TRUE(std::is_sorted(seen.cbegin(), seen.cend()));
}

TEST_P(WorkBesideTest, AConnectionThatCannotBeOpenedIsReported) {
  ConnectionSettings bad = temp().settings();
  if (engine() == DbEngine::SQLite)
    bad.database = QStringLiteral("/nonexistent-folder/x/y.db");
  else
    bad.database = QStringLiteral("vm_no_such_database_here");
  StatementStop stop;
  bool ran = false;
  QString error;
  EXPECT_FALSE(RunBeside(bad, &db(), stop, [&](Database&) { ran = true; }, &error));
  EXPECT_FALSE(ran);
  EXPECT_FALSE(error.isEmpty());
}

// An opening whose first row takes the engine long (a sort of everything
// it finds) runs beside the loop: Escape stops it, the dataset stays
// closed, and the next opening works.
TEST_P(WorkBesideTest, EscapeStopsADatasetOpeningThatTakesLong) {
  const BesideOpenings beside;
  db().execute(QStringLiteral("CREATE TABLE T (n int)"));
  db().execute(QStringLiteral("INSERT INTO T VALUES (1), (2)"));
  Dataset rows;
  rows.setDatabase(&db());
  rows.setRowWindow(1000);
  QWidget window;
  window.show();
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(5);
  QTimer::singleShot(300, [&] { QTest::keyClick(&window, Qt::Key_Escape); });
  // About a minute before the first row if nobody stops it.
  const QString endless = engine() == DbEngine::PostgreSQL
                              ? QStringLiteral("SELECT n FROM T WHERE pg_sleep(60) IS NOT NULL")
                              : QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r "
                                               "WHERE n < 5000000000) SELECT count(*) FROM r");
  QElapsedTimer clock;
  clock.start();
  QString message;
  try {
    rows.openSql(endless);
  } catch (const DbError& e) {
    message = e.message();
  }
  EXPECT_EQ(message, QString::fromUtf8(kStoppedMessage));
  EXPECT_FALSE(rows.isOpen());
  EXPECT_LT(clock.elapsed(), 20000);
  EXPECT_GT(ticks, 20) << "the loop ran while the engine worked";
  rows.openSql(QStringLiteral("SELECT n FROM T ORDER BY n"));
  ASSERT_TRUE(rows.isOpen());
  EXPECT_EQ(rows.recordCount(), 2);
}

// Another workstation holding its table alone (a column being added) makes
// an opening wait: the wait runs beside the loop and Escape ends it.
TEST_P(WorkBesideTest, EscapeEndsAnOpeningWaitingForAnotherWorkstationsLock) {
  if (engine() != DbEngine::PostgreSQL) GTEST_SKIP() << "SQLite readers never wait for a writer";
  const BesideOpenings beside;
  db().execute(QStringLiteral("CREATE TABLE T (n int PRIMARY KEY)"));
  db().execute(QStringLiteral("INSERT INTO T VALUES (1), (2)"));
  std::unique_ptr<Database> other = Database::open(db().settings());
  ASSERT_TRUE(other);
  other->beginTransaction();
  other->execute(QStringLiteral("LOCK TABLE T IN ACCESS EXCLUSIVE MODE"));
  Dataset rows;
  rows.setDatabase(&db());
  rows.setRowWindow(1000);
  rows.setUniqueTable(QStringLiteral("T"), {QStringLiteral("n")});
  QWidget window;
  window.show();
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(5);
  QTimer::singleShot(300, [&] { QTest::keyClick(&window, Qt::Key_Escape); });
  QString message;
  try {
    rows.openSql(QStringLiteral("SELECT n FROM T ORDER BY n"));
  } catch (const DbError& e) {
    message = e.message();
  }
  EXPECT_EQ(message, QString::fromUtf8(kStoppedMessage));
  EXPECT_FALSE(rows.isOpen());
  EXPECT_GT(ticks, 20) << "the loop ran while the opening waited";
  other->rollback();
  rows.openSql(QStringLiteral("SELECT n FROM T ORDER BY n"));
  ASSERT_TRUE(rows.isOpen());
  EXPECT_EQ(rows.recordCount(), 2);
}

// Only the openings a window wraps run beside, on its own thread; the
// runner before is back when the wrap ends.
TEST(BesideOpeningsTest, RunBesideOnlyWhileWrappedAndOnTheGuiThread) {
  const auto runsOn = [] {
    QThread* ran = nullptr;
    RunWaited([&] { ran = QThread::currentThread(); }, [] {});
    return ran;
  };
  EXPECT_FALSE(BesideRunnerInstalled());
  {
    const BesideOpenings outer;
    {
      const BesideOpenings inner;
      EXPECT_TRUE(BesideRunnerInstalled());
    }
    EXPECT_TRUE(BesideRunnerInstalled());
    // Work that ends at once is not worth the loop: it still ran beside.
    EXPECT_NE(runsOn(), QThread::currentThread());
    bool seenOnWorker = true;
    std::unique_ptr<QThread> other(QThread::create([&] { seenOnWorker = BesideRunnerInstalled(); }));
    other->start();
    other->wait();
    EXPECT_FALSE(seenOnWorker) << "another thread's openings run in place";
  }
  EXPECT_FALSE(BesideRunnerInstalled());
  EXPECT_EQ(runsOn(), QThread::currentThread());
}

VM_INSTANTIATE_ENGINE_TEST(WorkBesideTest);

}  // namespace
