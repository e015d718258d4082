// The program's work beside the window never takes Qt's shared thread pool,
// whose threads the window's painting borrows and waits for: with that pool
// at one thread (one core) and held, each kind of worker still does its
// work. A worker of ours queued there would wait behind the holder, and one
// running there would hold a paint for as long as it waits.
#include "core/records/ClientMainRepairs.h"
#include "platform/database/BackgroundCount.h"
#include "platform/database/ConnectionAhead.h"
#include "platform/database/Query.h"
#include "platform/system/WorkerThreads.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/StateWaits.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <semaphore>

using namespace vm;

namespace {

// Qt's shared pool cut to one thread, that thread busy until this goes.
class QtPoolHeld {
 public:
  QtPoolHeld() : m_most(QThreadPool::globalInstance()->maxThreadCount()) {
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QThreadPool::globalInstance()->start([this] {
      m_running.release();
      m_letGo.acquire();
    });
    m_running.acquire();
  }
  ~QtPoolHeld() {
    m_letGo.release();
    QThreadPool::globalInstance()->waitForDone();
    QThreadPool::globalInstance()->setMaxThreadCount(m_most);
  }

 private:
  const int m_most;
  std::binary_semaphore m_running{0}, m_letGo{0};
};

struct Worker {
  const char* what;
  // Starts the work; true once it has been done.
  std::function<std::function<bool()>(vmtest::TempDatabase&, Database&)> start;
};

class WorkerThreadsTest : public vmtest::InstalledEngineTest {};

TEST_P(WorkerThreadsTest, EveryWorkerRunsWhileQtsPoolIsHeld) {
  db().execute(QStringLiteral("CREATE TABLE T (n INTEGER)"));
  db().execute(QStringLiteral("INSERT INTO T VALUES (1), (2), (3)"));
  QObject context;

  const Worker workers[] = {
      {"a count of a result",
       [](vmtest::TempDatabase&, Database& db) -> std::function<bool()> {
         auto count = std::make_shared<BackgroundCount>();
         auto spy = std::make_shared<QSignalSpy>(count.get(), &BackgroundCount::counted);
         count->start(db, QStringLiteral("SELECT n FROM T"));
         return [count, spy] { return !spy->isEmpty() && spy->front().at(1).toInt() == 3; };
       }},
      {"a connection opened ahead of its work",
       [](vmtest::TempDatabase& temp, Database&) -> std::function<bool()> {
         auto ahead = std::make_shared<ConnectionAhead>(temp.settings());
         auto rows = std::make_shared<std::atomic<int>>(-1);
         ahead->run([rows](Database* conn, const QString&) {
           if (conn) rows->store(QueryScalar(*conn, QStringLiteral("SELECT count(*) FROM T")).toInt());
         });
         return [ahead, rows] { return rows->load() == 3; };
       }},
      {"the repair of a record's bookkeeping row",
       [&context](vmtest::TempDatabase& temp, Database& db) -> std::function<bool()> {
         const QString id = vmtest::CustomerBuilder(db).name(QStringLiteral("赵六")).insert();
         db.execute(QStringLiteral("DELETE FROM CLIENTMAIN WHERE CMID = ?"), {id});
         auto shown = std::make_shared<bool>(false);
         auto repairs = std::make_shared<ClientMainRepairs>(temp.settings(), &context,
                                                            [shown](const QString&, const QDateTime&) { *shown = true; });
         repairs->request(id, QDateTime::currentDateTime());
         return [repairs, shown] { return *shown; };
       }},
  };

  const QtPoolHeld held;
  for (const Worker& worker : workers) {
    SCOPED_TRACE(worker.what);
    const std::function<bool()> done = worker.start(temp(), db());
    EXPECT_TRUE(vmtest::WaitForState(done)) << "the work waited for Qt's pool";
  }
}

VM_INSTANTIATE_ENGINE_TEST(WorkerThreadsTest);

}  // namespace
