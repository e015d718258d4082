// Customer numbers are given once, on every engine: by workstations taking
// numbers at the same moment on connections of their own, by a program
// killed right after it gave one (its Config.ini never written) and started
// again, and past numbers records already hold.
#include "core/database/Schema.h"
#include "core/numbering/CustomerNumberCounter.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Query.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <barrier>
#include <iostream>
#include <set>
#include <thread>
#include <vector>

using namespace vm;

namespace {

const QString kPattern = QStringLiteral("A%.4d");

// The counter Config.ini holds at the start: never written by a program
// that was killed.
constexpr qint64 kConfigCounter = 0;

class NumberCounterTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    vmtest::EngineTest::SetUp();
    if (HasFatalFailure()) return;
    InstallTables(db());
    UpgradeDatabase(db(), CreateMissingTables(db()));
  }
};

TEST_P(NumberCounterTest, WorkstationsTakingNumbersAtOnceGetDistinctOnes) {
  constexpr int kWorkstations = 4;
  constexpr int kEach = 25;
  std::vector<std::vector<QString>> given(kWorkstations);
  std::vector<QString> errors(kWorkstations);
  std::barrier start(kWorkstations);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWorkstations; ++w)
    threads.emplace_back([&, w] {
      QString error;
      auto conn = Database::open(temp().settings(), &error);
      start.arrive_and_wait();
      if (!conn) {
        errors[w] = error;
        return;
      }
      try {
        for (int i = 0; i < kEach; ++i)
          given[w].push_back(TakeCustomerNumber(*conn, kPattern, kConfigCounter).number);
      } catch (const DbError& e) {
        errors[w] = e.message();
      }
    });
  for (auto& t : threads) t.join();
  std::set<QString> distinct;
  for (int w = 0; w < kWorkstations; ++w) {
    EXPECT_TRUE(errors[w].isEmpty()) << errors[w].toStdString();
    EXPECT_EQ(given[w].size(), static_cast<size_t>(kEach));
    distinct.insert(given[w].begin(), given[w].end());
  }
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kWorkstations * kEach)) << "a number was given twice";
  EXPECT_EQ(*distinct.rbegin(), QStringLiteral("A%1").arg(kWorkstations * kEach, 4, 10, QLatin1Char('0')));
}

// The child: gives one number, says which, and waits to be killed. Run
// only by KilledAfterGivingANumber (a disabled case, not one of the suite).
TEST(NumberCounterChild, DISABLED_GivesANumberAndWaitsToBeKilled) {
  const QByteArray engine = qgetenv("VM_NUMBER_CHILD_ENGINE");
  ASSERT_FALSE(engine.isEmpty()) << "run by KilledAfterGivingANumber";
  ConnectionSettings settings;
  if (engine == "sqlite") {
    settings.engine = DbEngine::SQLite;
    settings.database = QString::fromUtf8(qgetenv("VM_NUMBER_CHILD_DATABASE"));
  } else {
    ASSERT_TRUE(vmtest::PostgresSettings(QString::fromUtf8(qgetenv("VM_NUMBER_CHILD_DATABASE")), &settings));
  }
  QString error;
  auto conn = Database::open(settings, &error);
  ASSERT_NE(conn, nullptr) << error.toStdString();
  std::cout << "NUMBER=" << TakeCustomerNumber(*conn, kPattern, kConfigCounter).number.toStdString() << std::endl;
  for (;;) QThread::sleep(1);
}

TEST_P(NumberCounterTest, KilledAfterGivingANumberTheRestartedProgramGivesANewOne) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VM_NUMBER_CHILD_ENGINE"),
             engine() == DbEngine::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgresql"));
  env.insert(QStringLiteral("VM_NUMBER_CHILD_DATABASE"), temp().settings().database);
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_also_run_disabled_tests"),
               QStringLiteral("--gtest_filter=NumberCounterChild.DISABLED_GivesANumberAndWaitsToBeKilled")});
  ASSERT_TRUE(child.waitForStarted());
  QString given;
  while (given.isEmpty() && child.waitForReadyRead(30000)) {
    while (child.canReadLine()) {
      const QString line = QString::fromUtf8(child.readLine()).trimmed();
      if (line.startsWith(QStringLiteral("NUMBER="))) given = line.mid(7);
    }
  }
  child.kill();
  child.waitForFinished();
  ASSERT_EQ(given, QStringLiteral("A0001")) << child.readAllStandardError().toStdString();

  // Started again with the same Config.ini.
  EXPECT_EQ(TakeCustomerNumber(db(), kPattern, kConfigCounter).number, QStringLiteral("A0002"));
}

TEST_P(NumberCounterTest, NumbersInUseAreSkippedAndATypedCounterRaisesTheShared) {
  // Numbers 1..40 and 45 held by records numbered before the counter was
  // shared: the next numbers are 41 to 44, then 46.
  for (int n : [] {
         std::vector<int> v;
         for (int i = 1; i <= 40; ++i) v.push_back(i);
         v.push_back(45);
         return v;
       }())
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO (ClientID, ClientName, AutoID) VALUES (?, ?, ?)"),
                 {QStringLiteral("C%1").arg(n), QStringLiteral("客户"), QStringLiteral("A%1").arg(n, 4, 10, QLatin1Char('0'))});
  for (int n : {41, 42, 43, 44, 46})
    EXPECT_EQ(TakeCustomerNumber(db(), kPattern, 0).number, QStringLiteral("A%1").arg(n, 4, 10, QLatin1Char('0')));
  // A counter typed higher raises it; one typed lower does not lower it.
  const TakenNumber raised = TakeCustomerNumber(db(), kPattern, 100);
  EXPECT_EQ(raised.number, QStringLiteral("A0101"));
  EXPECT_EQ(raised.counter, 101);
  EXPECT_EQ(TakeCustomerNumber(db(), kPattern, 5).number, QStringLiteral("A0102"));
  RaiseNumberCounter(db(), 500);
  EXPECT_EQ(TakeCustomerNumber(db(), kPattern, 0).number, QStringLiteral("A0501"));
  EXPECT_THROW(TakeCustomerNumber(db(), QStringLiteral("A%s"), 0), DbError);
}

VM_INSTANTIATE_ENGINE_TEST(NumberCounterTest);

}  // namespace
