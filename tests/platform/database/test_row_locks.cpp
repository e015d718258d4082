// Row locks taken lowest key first (Database::lockRowsInKeyOrder), seen
// from another workstation while the one that took them is held inside its
// transaction: the chosen rows are held and no others, the lower keys are
// held before the higher ones, and two workstations going over the same rows
// in opposite orders wait for each other instead of deadlocking.
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "tests/support/LockWaits.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace vm;

namespace {

constexpr int kRows = 12;
constexpr int kMiddle = 6;  // the row a third workstation holds

QString key(int n) { return QStringLiteral("K%1").arg(n, 2, 10, QLatin1Char('0')); }

const QString kTable = QStringLiteral("Locked");
const QString kKey = QStringLiteral("ID");

class RowLocksTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    db().execute(QStringLiteral("CREATE TABLE Locked ([ID] [nvarchar] (20) NOT NULL PRIMARY KEY, [V] [int] NULL)"));
    // Highest key first: the table's own order is the keys' reversed, so a
    // lock that follows the table instead of the keys shows.
    for (int n = kRows; n >= 1; --n) db().execute(QStringLiteral("INSERT INTO Locked (ID, V) VALUES (?, 0)"), {key(n)});
    m_probe = db().clone();
    ASSERT_NE(m_probe, nullptr);
  }
  void TearDown() override {
    m_probe.reset();
    EngineTest::TearDown();
  }

  bool free(int n) { return vmtest::RowIsFree(*m_probe, kTable, kKey, key(n)); }

  // A workstation that holds one row (SQLite: the database) until released.
  void holdRow(vmtest::Workstation& ws, vmtest::Hold& hold, int n) {
    ws.holdsAt(hold);
    ws.start([&hold, n](Database& conn) {
      conn.beginTransaction();
      if (conn.engine() != DbEngine::SQLite) {
        Query q(conn);
        q.open(QStringLiteral("SELECT ID FROM Locked WHERE ID = ? FOR UPDATE"), {key(n)});
      }
      hold.arriveAndWait();
      conn.rollback();
    });
    ASSERT_TRUE(hold.waitArrived());
  }

  std::unique_ptr<Database> m_probe;
};

// While the workstation that locked rows 3 to 5 is held inside its
// transaction, another can take none of them, and (on a server, which
// locks rows) every other row.
TEST_P(RowLocksTest, TheChosenRowsAreHeldAndNoOthers) {
  vmtest::Hold afterLocks;
  vmtest::Workstation a(temp().settings());
  a.holdsAt(afterLocks);
  a.start([&](Database& conn) {
    conn.setRowsLockedHook([&](const QString& table) {
      EXPECT_EQ(table, kTable);
      afterLocks.arriveAndWait();
    });
    conn.beginTransaction();
    conn.lockRowsInKeyOrder(kTable, kKey, QStringLiteral("ID IN (?, ?, ?)"), {key(3), key(4), key(5)});
    conn.rollback();
  });
  ASSERT_TRUE(afterLocks.waitArrived()) << a.error().toStdString();
  for (int n = 1; n <= kRows; ++n) {
    const bool chosen = n >= 3 && n <= 5;
    // SQLite's writer holds the whole database.
    const bool expectFree = engine() == DbEngine::SQLite ? false : !chosen;
    EXPECT_EQ(free(n), expectFree) << key(n).toStdString();
  }
  afterLocks.release();
  a.join();
  EXPECT_FALSE(a.threw()) << a.error().toStdString();
  EXPECT_TRUE(free(4)) << "the locks went with the transaction";
}

class RowLocksPostgresTest : public RowLocksTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(RowLocksPostgresTest, vm::DbEngine::PostgreSQL);

// A third workstation holds the middle row: the one locking every row waits
// there holding every lower row and no higher one.
TEST_P(RowLocksPostgresTest, LowerKeysAreLockedFirst) {
  vmtest::Hold middleHeld;
  vmtest::Workstation c(temp().settings());
  ASSERT_NO_FATAL_FAILURE(holdRow(c, middleHeld, kMiddle));
  vmtest::Workstation a(temp().settings());
  a.holdsAt(middleHeld);
  a.start([](Database& conn) {
    conn.beginTransaction();
    conn.lockRowsInKeyOrder(kTable, kKey, QStringLiteral("1 = 1"));
    conn.rollback();
  });
  ASSERT_TRUE(a.waitsForALock(db())) << "the locks were taken without waiting for the held row";
  for (int n = 1; n <= kRows; ++n) {
    if (n == kMiddle) continue;
    EXPECT_EQ(free(n), n > kMiddle) << key(n).toStdString() << (n < kMiddle ? " not yet locked" : " locked already");
  }
  middleHeld.release();
  a.join();
  c.join();
  EXPECT_FALSE(a.threw()) << a.error().toStdString();
}

// Two workstations write the same rows one by one in opposite orders, as
// commands writing in steps in the order their users gave. Each takes the
// rows' locks first; with a third holding the middle row, both are seen
// waiting before it lets go. Neither meets a deadlock, and the one that
// waited for the other's whole command writes last.
TEST_P(RowLocksPostgresTest, OppositeOrdersWaitInsteadOfDeadlocking) {
  vmtest::Hold middleHeld;
  vmtest::Workstation c(temp().settings());
  ASSERT_NO_FATAL_FAILURE(holdRow(c, middleHeld, kMiddle));
  const auto writeAll = [](int value, bool ascending) {
    return [value, ascending](Database& conn) {
      conn.beginTransaction();
      conn.lockRowsInKeyOrder(kTable, kKey, QStringLiteral("1 = 1"));
      for (int i = 1; i <= kRows; ++i)
        conn.execute(QStringLiteral("UPDATE Locked SET V = ? WHERE ID = ?"),
                     {value, key(ascending ? i : kRows + 1 - i)});
      conn.commit();
    };
  };
  vmtest::Workstation a(temp().settings());
  a.holdsAt(middleHeld);
  a.start(writeAll(1, true));
  ASSERT_TRUE(a.waitsForALock(db())) << a.error().toStdString();
  vmtest::Workstation b(temp().settings());
  b.holdsAt(middleHeld);
  b.start(writeAll(2, false));
  ASSERT_TRUE(b.waitsForALock(db())) << b.error().toStdString();
  middleHeld.release();
  a.join();
  b.join();
  c.join();
  EXPECT_FALSE(a.threw()) << a.error().toStdString();
  EXPECT_FALSE(b.threw()) << b.error().toStdString();
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM Locked WHERE V = 2")).toInt(), kRows);
}

VM_INSTANTIATE_ENGINE_TEST(RowLocksTest);

}  // namespace
