// A count nobody waits for any more stops its statement on either engine,
// instead of running on out of sight and holding a worker and a server
// process; the newest count is still delivered.
#include "platform/database/BackgroundCount.h"
#include "platform/system/WorkerThreads.h"
#include "tests/support/LockWaits.h"
#include "tests/support/LongStatement.h"
#include "tests/support/TestDatabase.h"

#include <QSignalSpy>
#include <QThreadPool>

using namespace vm;

namespace {

class BackgroundCountTest : public vmtest::EngineTest {};

TEST_P(BackgroundCountTest, ADroppedCountStopsItsStatement) {
  for (const bool byNewStart : {false, true}) {
    SCOPED_TRACE(byNewStart ? "dropped by a newer count" : "cancelled");
    const vmtest::LongStatement statement(engine());
    BackgroundCount count;
    QSignalSpy counted(&count, &BackgroundCount::counted);
    QSignalSpy failed(&count, &BackgroundCount::failed);
    count.start(db(), statement.sql());
    EXPECT_TRUE(vmtest::WaitForState([&] { return statement.running(&db()); })) << "the count never began";
    quint64 newest = 0;
    if (byNewStart)
      newest = count.start(db(), QStringLiteral("SELECT 1 AS n UNION ALL SELECT 2"));
    else
      count.cancel();
    // The dropped statement runs on far beyond the bound unless the stop
    // ends it.
    ASSERT_TRUE(WorkerThreads().waitForDone(vmtest::kStateBoundMs)) << "the dropped count ran on";
    if (byNewStart) {
      ASSERT_TRUE(counted.wait(vmtest::kStateBoundMs) || !counted.isEmpty());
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
