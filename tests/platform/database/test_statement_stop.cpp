// One way of stopping a statement from another thread, for both engines:
// the statement running on a worker's connection is stopped without any
// connection of the caller's; a stop that comes before the statement, after
// it, or twice leaves the connection as it was, and the flag tells the work.
#include "platform/database/CancelHandle.h"
#include "platform/database/StatementStop.h"
#include "tests/support/LockWaits.h"
#include "tests/support/LongStatement.h"
#include "tests/support/TestDatabase.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <memory>

using namespace vm;

namespace {

class StatementStopTest : public vmtest::EngineTest {};

bool runs(Database& conn, const QString& sql, QString* error = nullptr) {
  QSqlQuery q(conn.handle());
  if (q.exec(sql)) return true;
  if (error) *error = q.lastError().text();
  return false;
}

// The worker's statement is stopped by requests that name no connection of
// the caller's: once, and twice (the second must neither hang nor harm).
TEST_P(StatementStopTest, TheRunningStatementStopsWithoutAConnectionOfTheCallers) {
  for (const int requests : {1, 2}) {
    SCOPED_TRACE(requests);
    const vmtest::LongStatement statement(engine());
    StatementStop stop;
    bool failed = false;
    QString error;
    std::unique_ptr<QThread> worker(QThread::create([&] {
      std::unique_ptr<Database> conn = Database::open(temp().settings());
      ASSERT_TRUE(conn);
      stop.attach(*conn);
      failed = !runs(*conn, statement.countSql(), &error);
      stop.detach();
    }));
    worker->start();
    EXPECT_TRUE(vmtest::WaitForState([&] { return statement.running(&db()); })) << "the statement never began";
    for (int i = 0; i < requests; ++i) stop.request();
    // The statement runs on far beyond the bound unless the stop ends it.
    ASSERT_TRUE(worker->wait(vmtest::kStateBoundMs)) << "the statement was not stopped";
    EXPECT_TRUE(failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(stop.requested());
  }
}

// A stop that reaches the connection between statements is dropped: the
// work learns of it from the flag, and the next statement on the connection
// (the rest of a reading, the next opening) is not cut short by it.
TEST_P(StatementStopTest, AStopBeforeOrAfterTheStatementLeavesTheConnectionAsItWas) {
  enum When { BeforeAttach, AttachedIdle, AfterDetach, AfterClose };
  const struct {
    const char* what;
    When when;
  } cases[] = {{"before it was attached", BeforeAttach},
               {"attached, between statements", AttachedIdle},
               {"after it was detached", AfterDetach},
               {"after the connection closed", AfterClose}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StatementStop stop;
    std::unique_ptr<Database> conn = Database::open(temp().settings());
    ASSERT_TRUE(conn);
    if (c.when == BeforeAttach) stop.request();
    stop.attach(*conn);
    ASSERT_TRUE(runs(*conn, QStringLiteral("SELECT 1")));
    if (c.when == AttachedIdle) stop.request();
    if (c.when == AfterDetach || c.when == AfterClose) stop.detach();
    if (c.when == AfterClose) conn.reset();
    if (c.when == AfterDetach || c.when == AfterClose) {
      stop.request();
      stop.request();
    }
    EXPECT_TRUE(stop.requested());
    if (!conn) continue;
    // Long enough for a stop still on its way to land in it.
    const QString shortWork = engine() == DbEngine::PostgreSQL
                                  ? QStringLiteral("SELECT pg_sleep(0.3)")
                                  : QStringLiteral(
                                        "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r "
                                        "WHERE n < 300000) SELECT count(*) FROM r");
    QString error;
    EXPECT_TRUE(runs(*conn, shortWork, &error)) << error.toStdString();
    stop.detach();
  }
}

// The handle alone, as the search race and the end's reading use it on a
// connection of the waiting thread: fired from another thread while a
// statement runs, that statement ends; disarmed, it reaches nothing.
TEST_P(StatementStopTest, ACancelHandleStopsTheStatementOfItsConnection) {
  const vmtest::LongStatement statement(engine());
  statement.addTo(db());
  CancelHandle cancel;
  EXPECT_FALSE(cancel.fired());
  QSqlQuery q(db().handle());
  cancel.arm(q.driver());
  std::unique_ptr<QThread> firing(QThread::create([&] {
    // Once the statement runs (the server's view needs a connection here).
    std::unique_ptr<Database> observer;
    if (engine() == DbEngine::PostgreSQL) observer = Database::open(temp().settings());
    vmtest::WaitForState([&] { return statement.running(observer.get()); });
    cancel.fire();
  }));
  firing->start();
  // It runs on far beyond the bound unless the handle ends it.
  EXPECT_FALSE(q.exec(statement.countSql()));
  firing->wait();
  cancel.disarm();
  EXPECT_TRUE(cancel.fired());
  // Disarmed, it reaches nothing.
  cancel.fire();
  EXPECT_TRUE(runs(db(), QStringLiteral("SELECT 1")));
}

VM_INSTANTIATE_ENGINE_TEST(StatementStopTest);

}  // namespace
