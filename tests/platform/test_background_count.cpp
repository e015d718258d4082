// A count nobody waits for any more stops its statement on either engine,
// instead of running on out of sight and holding a worker and a server
// process; the newest count is still delivered.
#include "platform/BackgroundCount.h"
#include "tests/support/TestDatabase.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThreadPool>

using namespace vm;

namespace {

class BackgroundCountTest : public vmtest::EngineTest {
 protected:
  // About half a minute of work for the engine if nobody stops it.
  QString endless() const {
    return engine() == DbEngine::PostgreSQL
               ? QStringLiteral("SELECT 1 AS n FROM (SELECT pg_sleep(30)) s")
               : QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r "
                                "WHERE n < 3000000000) SELECT n FROM r");
  }
};

TEST_P(BackgroundCountTest, ADroppedCountStopsItsStatement) {
  for (const bool byNewStart : {false, true}) {
    SCOPED_TRACE(byNewStart ? "dropped by a newer count" : "cancelled");
    BackgroundCount count;
    QSignalSpy counted(&count, &BackgroundCount::counted);
    QSignalSpy failed(&count, &BackgroundCount::failed);
    count.start(db(), endless());
    QThread::msleep(400);  // well inside the statement
    QElapsedTimer clock;
    clock.start();
    quint64 newest = 0;
    if (byNewStart)
      newest = count.start(db(), QStringLiteral("SELECT 1 AS n UNION ALL SELECT 2"));
    else
      count.cancel();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(15000));
    EXPECT_LT(clock.elapsed(), 10000) << "the dropped count ran on";
    if (byNewStart) {
      ASSERT_TRUE(counted.wait(5000) || !counted.isEmpty());
      ASSERT_EQ(counted.size(), 1);
      EXPECT_EQ(counted[0][0].toULongLong(), newest);
      EXPECT_EQ(counted[0][1].toInt(), 2);
    } else {
      QCoreApplication::processEvents();
      EXPECT_TRUE(counted.isEmpty());
    }
    EXPECT_TRUE(failed.isEmpty());
  }
}

VM_INSTANTIATE_ENGINE_TEST(BackgroundCountTest);

}  // namespace
