// A worker connection opened ahead of its work: the work runs on the
// worker's thread over an open connection to the same data; a connection
// that cannot be opened is reported to the work; one never given work is
// closed and its thread ends. On PostgreSQL the server shows the log-in before any work.
#include "platform/database/ConnectionAhead.h"
#include "platform/database/Query.h"
#include "platform/system/WorkerThreads.h"
#include "tests/support/LockWaits.h"
#include "tests/support/TestDatabase.h"

#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <future>

using namespace vm;

namespace {

class ConnectionAheadTest : public vmtest::EngineTest {
 protected:
  // Client sessions of this test's database, this one's included (the
  // server's autovacuum may visit it too).
  int serverSessions() {
    return QueryScalar(db(), QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                            "AND backend_type = 'client backend'"))
        .toInt();
  }
  static bool eventually(const std::function<bool()>& holds) { return vmtest::WaitForState(holds); }
};

TEST_P(ConnectionAheadTest, WorkRunsOnTheWorkerOverAnOpenConnection) {
  db().execute(QStringLiteral("CREATE TABLE T (n int)"));
  db().execute(QStringLiteral("INSERT INTO T VALUES (1), (2), (3)"));
  const int before = engine() == DbEngine::PostgreSQL ? serverSessions() : 0;
  ConnectionAhead ahead(temp().settings());
  EXPECT_TRUE(eventually([] { return ConnectionAhead::connectionsOpen() == 1; })) << "opened before the work came";
  if (engine() == DbEngine::PostgreSQL) {
    EXPECT_TRUE(eventually([&] { return serverSessions() == before + 1; })) << "logged in before the work came";
  }
  std::promise<int> result;
  QString openError;
  ahead.run([&](Database* conn, const QString& error) {
    openError = error;
    result.set_value(conn ? QueryScalar(*conn, QStringLiteral("SELECT count(*) FROM T")).toInt() : -1);
  });
  auto future = result.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::milliseconds(vmtest::kStateBoundMs)), std::future_status::ready);
  EXPECT_EQ(future.get(), 3) << openError.toStdString();
}

TEST_P(ConnectionAheadTest, TheWorkRunsOnAThreadOfItsOwnOnce) {
  ConnectionAhead ahead(temp().settings());
  std::promise<QThread*> ranOn;
  std::atomic<int> runs{0};
  ahead.run([&](Database*, const QString&) {
    ++runs;
    ranOn.set_value(QThread::currentThread());
  });
  ahead.run([&](Database*, const QString&) { ++runs; });
  auto future = ranOn.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::milliseconds(vmtest::kStateBoundMs)), std::future_status::ready);
  EXPECT_NE(future.get(), QThread::currentThread());
  // The worker's task has ended: the second work had its chance to run.
  ASSERT_TRUE(WorkerThreads().waitForDone(vmtest::kStateBoundMs));
  EXPECT_EQ(runs.load(), 1);
}

TEST_P(ConnectionAheadTest, AConnectionThatCannotBeOpenedIsReportedToTheWork) {
  ConnectionSettings bad = temp().settings();
  if (engine() == DbEngine::SQLite)
    bad.database = QStringLiteral("/nonexistent-folder/x/y.db");
  else
    bad.database = QStringLiteral("vm_no_such_database_here");
  ConnectionAhead ahead(bad);
  std::promise<std::pair<bool, QString>> result;
  ahead.run([&](Database* conn, const QString& error) { result.set_value({conn != nullptr, error}); });
  auto future = result.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::milliseconds(vmtest::kStateBoundMs)), std::future_status::ready);
  const auto [opened, error] = future.get();
  EXPECT_FALSE(opened);
  EXPECT_FALSE(error.isEmpty());
}

TEST_P(ConnectionAheadTest, OneNeverGivenWorkIsClosedAndItsThreadEnds) {
  const bool server = engine() == DbEngine::PostgreSQL;
  const int before = server ? serverSessions() : 0;
  {
    ConnectionAhead ahead(temp().settings());
    if (server) {
      ASSERT_TRUE(eventually([&] { return serverSessions() == before + 1; }));
    }
  }
  EXPECT_TRUE(WorkerThreads().waitForDone(vmtest::kStateBoundMs));
  EXPECT_EQ(ConnectionAhead::workersAlive(), 0);
  EXPECT_EQ(ConnectionAhead::connectionsOpen(), 0);
  if (server) {
    EXPECT_TRUE(eventually([&] { return serverSessions() == before; }));
  }
}

VM_INSTANTIATE_ENGINE_TEST(ConnectionAheadTest);

}  // namespace
