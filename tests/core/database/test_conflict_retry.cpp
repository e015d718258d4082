// A command that meets another workstation (a deadlock, a busy or locked
// database, a lock it may not wait for) runs again, kConflictAttempts times
// in all, and then says so in Chinese with the engine's words; a failure of
// another kind is not run again. Shown with a real command (a batch change
// of selected records) against a workstation holding one of its records.
#include "core/database/ConflictRetry.h"
#include "core/records/BatchModify.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/LockWaits.h"

#include <QSqlDriver>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>

using namespace vm;

namespace {

constexpr int kRecords = 5;

QString recordKey(int n) { return QStringLiteral("R%1").arg(n); }

class ConflictRetryTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    InstalledEngineTest::SetUp();
    if (HasFatalFailure()) return;
    for (int n = 1; n <= kRecords; ++n) {
      vmtest::CustomerBuilder(db()).id(recordKey(n)).name(recordKey(n)).insert();
      m_keys << recordKey(n);
    }
  }

  // Another workstation holding record n (SQLite: the whole database) until
  // `hold` lets it go; `then` runs after that, still in its transaction.
  void holdRecord(vmtest::Workstation& ws, vmtest::Hold& hold, int n, std::function<void(Database&)> then = {}) {
    ws.holdsAt(hold);
    ws.start([&hold, n, then](Database& conn) {
      Transaction tx(conn);
      if (conn.engine() != DbEngine::SQLite) {
        Query q(conn);
        q.open(QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE ClientID = ? FOR UPDATE"), {recordKey(n)});
      }
      hold.arriveAndWait();
      if (then) then(conn);
    });
    ASSERT_TRUE(hold.waitArrived()) << ws.error().toStdString();
  }

  // The batch change of every record, as the batch window runs it.
  int change(Database& conn, const QString& address) {
    return ApplySetClause(conn, BatchMarkRequest::selected(m_keys), QStringLiteral("COAddress = '%1'").arg(address));
  }

  int recordsWith(const QString& address) {
    return QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE COAddress = ?"), {address}).toInt();
  }

  QStringList m_keys;
};

// A workstation holds a record all along; the command may not wait for it
// (a short lock time-out on the server, no busy time-out on SQLite), so
// every run meets the conflict.
TEST_P(ConflictRetryTest, ACommandHeldUpEveryTimeRunsTheStatedNumberOfTimesThenSaysSo) {
  vmtest::Hold held;
  vmtest::Workstation other(temp().settings());
  ASSERT_NO_FATAL_FAILURE(holdRecord(other, held, 3));
  const int before = ConflictsMet();
  vmtest::Workstation command(temp().settings());
  command.holdsAt(held);
  command.start([&](Database& conn) {
    // The server gives up a wait after 50 ms: the other holds on regardless.
    conn.execute(conn.engine() == DbEngine::SQLite ? QStringLiteral("PRAGMA busy_timeout = 0")
                                                   : QStringLiteral("SET lock_timeout = '50ms'"));
    change(conn, QStringLiteral("命令"));
  });
  command.join();
  held.release();
  other.join();
  EXPECT_EQ(ConflictsMet() - before, kConflictAttempts) << "each run met the other workstation once";
  ASSERT_TRUE(command.threw());
  const QString message = command.error();
  EXPECT_TRUE(message.startsWith(QStringLiteral("其他工作站正在修改相同的记录，已重试 %1 次").arg(kConflictAttempts)))
      << message.toStdString();
  EXPECT_GT(message.section(QLatin1Char('\n'), 1).trimmed().size(), 0) << "the engine's words follow";
  EXPECT_EQ(recordsWith(QStringLiteral("命令")), 0) << "nothing of the command was kept";
}

// A failure that is no conflict (a statement the engine refuses) ends the
// command at once, with the engine's message as it is.
TEST_P(ConflictRetryTest, AFailureOfAnotherKindIsNotRunAgain) {
  const int before = ConflictsMet();
  int runs = 0;
  try {
    RetryOnConflict(db(), [&] {
      ++runs;
      Transaction tx(db());
      db().execute(QStringLiteral("UPDATE NoSuchTable SET X = 1"));
      tx.commit();
    });
    ADD_FAILURE() << "the statement did not fail";
  } catch (const DbError& e) {
    EXPECT_FALSE(e.message().contains(QStringLiteral("已重试"))) << e.message().toStdString();
  }
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ConflictsMet() - before, 0);
}

VM_INSTANTIATE_ENGINE_TEST(ConflictRetryTest);

class ConflictRetryPostgresTest : public ConflictRetryTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(ConflictRetryPostgresTest, vm::DbEngine::PostgreSQL);

// A real deadlock: the command holds the lower records and waits for the
// highest, which the other workstation holds; that one then asks for the
// lowest. The engine ends one of the two. When it is the command, the
// command runs again (waiting for the other to finish) and completes. The
// engine picks the one whose wait is checked first, nearly always the
// command, which waited first: a meeting where it picked the other is
// played again.
TEST_P(ConflictRetryPostgresTest, ADeadlockIsRunAgainAndTheCommandCompletes) {
  bool commandWasEnded = false;
  for (int meeting = 1; meeting <= 5 && !commandWasEnded; ++meeting) {
    SCOPED_TRACE(meeting);
    db().execute(QStringLiteral("UPDATE CLIENTINFO SET COAddress = NULL"));
    vmtest::Hold holdingTheHighest;
    vmtest::Hold askedForTheLowest;
    std::atomic<bool> otherEnded{false};
    vmtest::Workstation other(temp().settings());
    other.holdsAt(askedForTheLowest);
    ASSERT_NO_FATAL_FAILURE(holdRecord(other, holdingTheHighest, kRecords, [&](Database& conn) {
      try {
        Query q(conn);
        q.open(QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE ClientID = ? FOR UPDATE"), {recordKey(1)});
      } catch (const DbError& e) {
        otherEnded = e.code() == QLatin1String("40P01");
      }
      askedForTheLowest.arriveAndWait();
    }));
    const int before = ConflictsMet();
    vmtest::Workstation command(temp().settings());
    command.holdsAt(holdingTheHighest);
    command.holdsAt(askedForTheLowest);
    command.start([&](Database& conn) { change(conn, QStringLiteral("命令")); });
    ASSERT_TRUE(command.waitsForALock(db())) << command.error().toStdString();
    holdingTheHighest.release();
    ASSERT_TRUE(askedForTheLowest.waitArrived());
    commandWasEnded = !otherEnded;
    if (commandWasEnded) {
      // Ended and run again: the command waits for the other's end.
      ASSERT_TRUE(vmtest::WaitForState([&] { return ConflictsMet() - before >= 1 || command.finished(); }));
      EXPECT_FALSE(command.finished());
    }
    askedForTheLowest.release();
    other.join();
    command.join();
    EXPECT_FALSE(command.threw()) << command.error().toStdString();
    EXPECT_EQ(recordsWith(QStringLiteral("命令")), kRecords);
    EXPECT_EQ(ConflictsMet() - before, commandWasEnded ? 1 : 0);
  }
  EXPECT_TRUE(commandWasEnded) << "the engine never ended the command";
}

class ConflictRetrySqliteTest : public ConflictRetryTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(ConflictRetrySqliteTest, vm::DbEngine::SQLite);

// A busy database: the command's first wait runs out at once (a busy
// handler that gives up the first time and waits afterwards, as a busy
// time-out running out once would); once that conflict is met the other
// workstation finishes, and the command's second run completes.
TEST_P(ConflictRetrySqliteTest, ABusyDatabaseIsRunAgainAndTheCommandCompletes) {
  vmtest::Hold held;
  vmtest::Workstation other(temp().settings());
  ASSERT_NO_FATAL_FAILURE(holdRecord(other, held, 3));
  const int before = ConflictsMet();
  static std::atomic<int> busyCalls;
  busyCalls = 0;
  vmtest::Workstation command(temp().settings());
  command.holdsAt(held);
  command.start([&](Database& conn) {
    const QVariant h = conn.handle().driver()->handle();
    ASSERT_STREQ(h.typeName(), "sqlite3*");
    sqlite3_busy_handler(
        *static_cast<sqlite3* const*>(h.constData()),
        [](void*, int) {
          if (busyCalls++ == 0) return 0;  // the first wait runs out
          sqlite3_sleep(1);
          return busyCalls < vmtest::kStateBoundMs ? 1 : 0;  // about the bound, a millisecond a call
        },
        nullptr);
    change(conn, QStringLiteral("命令"));
  });
  ASSERT_TRUE(vmtest::WaitForState([&] { return ConflictsMet() - before >= 1 || command.finished(); }));
  EXPECT_FALSE(command.finished()) << command.error().toStdString();
  held.release();
  other.join();
  command.join();
  EXPECT_FALSE(command.threw()) << command.error().toStdString();
  EXPECT_EQ(ConflictsMet() - before, 1);
  EXPECT_EQ(recordsWith(QStringLiteral("命令")), kRecords);
}

}  // namespace
