// Work run beside the event loop on a connection of its own: the stop keys
// reach it (a long statement on the server is interrupted, not waited
// for), other input is held back meanwhile, and progress arrives on the
// GUI thread.
#include "platform/database/Dataset.h"
#include "platform/database/StatementStop.h"
#include "platform/database/WaitBeside.h"
#include "platform/ui/TurnClock.h"
#include "platform/ui/WorkBeside.h"
#include "tests/support/LockWaits.h"
#include "tests/support/LongStatement.h"
#include "tests/support/TestDatabase.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

using namespace vm;

namespace {

class WorkBesideTest : public vmtest::EngineTest {};

// Waits on the worker until the stop is requested.
bool waitForStop(const StatementStop& stop) {
  return vmtest::WaitForState([&] { return stop.requested(); });
}

// Presses Escape on `window` once `statement` runs and the loop has turned
// `turns` times meanwhile; the turns it counted. It looks through a
// connection of its own: the one under test is busy with the statement.
struct EscapeOnceRunning {
  EscapeOnceRunning(QWidget* window, const vmtest::LongStatement& statement, const vm::Database& tested, int turns)
      : observer(tested.clone()) {
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [this, window, turns, &statement] {
      if (!statement.running(observer.get())) return;
      if (++turnsWhileRunning < turns) return;
      timer.stop();
      QTest::keyClick(window, Qt::Key_Escape);
    });
    timer.start();
  }
  std::unique_ptr<vm::Database> observer;
  QTimer timer;
  int turnsWhileRunning = 0;
};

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
    std::atomic<bool> working{false}, sawStop{false};
    // The input comes once the work runs beside the loop.
    QTimer input;
    QObject::connect(&input, &QTimer::timeout, [&] {
      if (!working) return;
      input.stop();
      QTest::mouseClick(&button, Qt::LeftButton);
      QTest::keyClick(&button, Qt::Key_A);
      EXPECT_FALSE(stop.requested());
      QTest::keyClick(&button, c.key, c.modifiers);
    });
    input.start(1);
    QString error;
    EXPECT_TRUE(RunBeside(
        temp().settings(), &db(), stop,
        [&](Database&) {
          working = true;
          sawStop = waitForStop(stop);
        },
        &error))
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
  QWidget window;
  window.show();
  const vmtest::LongStatement statement(engine());
  const EscapeOnceRunning escape(&window, statement, db(), 1);
  EXPECT_TRUE(RunBeside(temp().settings(), &db(), stop, [&](Database& worker) {
    QSqlQuery q(worker.handle());
    if (!q.exec(statement.countSql())) failure = q.lastError().text();
  }));
  EXPECT_TRUE(stop.requested());
  EXPECT_FALSE(failure.isEmpty()) << "the statement ran to its end: the stop did not end it";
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
  EXPECT_FALSE(RunBeside(
      bad, &db(), stop, [&](Database&) { ran = true; }, &error));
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
  // Escape comes from the loop, after it turned while the engine worked:
  // the opening ends only if the loop runs meanwhile.
  const vmtest::LongStatement statement(engine());
  const EscapeOnceRunning escape(&window, statement, db(), 20);
  QString message;
  try {
    rows.openSql(statement.countSql());
  } catch (const DbError& e) {
    message = e.message();
  }
  EXPECT_EQ(message, QString::fromUtf8(kStoppedMessage));
  EXPECT_FALSE(rows.isOpen());
  EXPECT_GE(escape.turnsWhileRunning, 20) << "the loop ran while the engine worked";
  rows.openSql(QStringLiteral("SELECT n FROM T ORDER BY n"));
  ASSERT_TRUE(rows.isOpen());
  EXPECT_EQ(rows.recordCount(), 2);
}

// Cases for PostgreSQL alone: SQLite readers never wait for a writer.
class WorkBesidePostgresTest : public WorkBesideTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(WorkBesidePostgresTest, vm::DbEngine::PostgreSQL);

// Another workstation holding its table alone (a column being added) makes
// an opening wait: the wait runs beside the loop and Escape ends it.
TEST_P(WorkBesidePostgresTest, EscapeEndsAnOpeningWaitingForAnotherWorkstationsLock) {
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
  // Escape once the loop turned while the opening waited for the lock.
  int turnsWhileWaiting = 0;
  QTimer turn;
  turn.setInterval(0);
  QObject::connect(&turn, &QTimer::timeout, [&] {
    const int waiting = QueryScalar(*other, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                                           "current_database() AND wait_event_type = 'Lock'"))
                            .toInt();
    if (waiting == 0 || ++turnsWhileWaiting < 20) return;
    turn.stop();
    QTest::keyClick(&window, Qt::Key_Escape);
  });
  turn.start();
  QString message;
  try {
    rows.openSql(QStringLiteral("SELECT n FROM T ORDER BY n"));
  } catch (const DbError& e) {
    message = e.message();
  }
  EXPECT_EQ(message, QString::fromUtf8(kStoppedMessage));
  EXPECT_FALSE(rows.isOpen());
  EXPECT_GE(turnsWhileWaiting, 20) << "the loop ran while the opening waited";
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

namespace {

// Busy on this thread for `ms`, as a command's own work is.
void workFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
  }
}

// A turn of the loop is timed from its first event: the time the loop sat
// waiting for it is not part of it, the work done in it is.
TEST(TurnClockTest, ATurnCountsItsOwnWorkNotTheIdleTimeBeforeIt) {
  constexpr int kIdleMs = 120;
  constexpr int kWorkMs = 30;
  qint64 atStart = -1;
  qint64 afterWork = -1;
  QEventLoop loop;
  QTimer::singleShot(kIdleMs, [&] {
    atStart = TurnElapsedMs();
    workFor(kWorkMs);
    afterWork = TurnElapsedMs();
    loop.quit();
  });
  loop.exec();
  EXPECT_LT(atStart, kIdleMs / 2) << "the idle wait before the turn was counted";
  EXPECT_GE(afterWork, kWorkMs);
}

// The quick waits of one turn of the loop share what is left of it: two
// pieces of work that each end within a quick wait of their own, one after
// the other in one turn, turn the loop during the second; and a turn that
// has worked past it turns the loop at its first wait. Openings beside the
// window and calls into a server (RunHeld) alike.
TEST(TurnAllowanceTest, TheWaitsOfOneTurnShareWhatIsLeftOfIt) {
  using Body = std::function<void()>;
  const struct {
    const char* what;
    std::function<void(const Body&)> run;
  } kinds[] = {
      {"an opening beside the window",
       [](const Body& body) {
         const BesideOpenings beside(kTurnQuickMs);
         RunWaited(body, [] {});
       }},
      {"a call waited for",
       [](const Body& body) {
         HeldRun run;
         run.body = body;
         run.quickMs = kTurnQuickMs;
         run.oneCall = true;
         run.pool = QThreadPool::globalInstance();  // as calls into a server run
         RunHeld(run);
       }},
  };
  const Body twoThirds = [] { QThread::msleep(kTurnQuickMs * 2 / 3); };
  const Body third = [] { QThread::msleep(kTurnQuickMs / 3); };
  const struct {
    const char* what;
    std::function<void(const std::function<void(const Body&)>&)> turn;
  } turns[] = {
      {"two waits in a row",
       [&](const auto& run) {
         run(twoThirds);
         run(twoThirds);
       }},
      {"work, then a wait",
       [&](const auto& run) {
         workFor(kTurnQuickMs + 5);
         run(third);
       }},
  };
  for (const auto& kind : kinds)
    for (const auto& turn : turns) {
      SCOPED_TRACE(std::string(kind.what) + ", " + turn.what);
      bool turned = false;
      QEventLoop loop;
      QTimer::singleShot(0, [&] {
        // A posted call: it runs when a loop turns.
        QMetaObject::invokeMethod(qApp, [&] { turned = true; }, Qt::QueuedConnection);
        turn.turn(kind.run);
        loop.quit();
      });
      loop.exec();
      EXPECT_TRUE(turned) << "the last wait was a whole quick one of its own";
    }
}

}  // namespace
