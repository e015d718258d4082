// Reads kept prepared on their connection (KeptQuery): each run reads
// afresh what other connections committed, the statement is prepared once,
// no read stays open between runs (SQLite), and a session logged in again, a
// session ended by the server or a table changed in shape leave the reads
// working, also inside a transaction.
#include "platform/database/KeptQuery.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <QSqlDriver>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace vm;

namespace {

const QString kRead = QStringLiteral("SELECT Name, Score FROM Kept WHERE ID = ?");

class KeptQueryTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    db().execute(QStringLiteral("CREATE TABLE Kept (ID integer PRIMARY KEY, Name nvarchar(20), Score integer)"));
    for (int id = 1; id <= 3; ++id)
      db().execute(QStringLiteral("INSERT INTO Kept(ID, Name, Score) VALUES(?, ?, ?)"),
                   {id, QStringLiteral("名%1").arg(id), id * 10});
    other = db().clone();
    ASSERT_NE(other, nullptr);
  }
  void TearDown() override {
    other.reset();
    EngineTest::TearDown();
  }
  // Name and score of the row, read through a kept statement of `conn`.
  static QString read(Database& conn, int id) {
    KeptQuery q(conn);
    q.open(kRead, {id});
    if (!q.next()) return QStringLiteral("(none)");
    return q.text(0) + u'/' + (q.value(1).isNull() ? QStringLiteral("NULL") : q.text(1));
  }
  // The statements prepared on the server for this session (PostgreSQL).
  int preparedOnServer(Database& conn, const QString& like) {
    return QueryScalar(conn, QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE statement LIKE ?"),
                       {like})
        .toInt();
  }
  std::unique_ptr<Database> other;
};

TEST_P(KeptQueryTest, EachRunReadsWhatOthersCommittedMeanwhile) {
  const struct {
    const char* change;
    int id;
    const char* expected;
  } cases[] = {
      {nullptr, 2, "名2/20"},
      {"UPDATE Kept SET Name = '改名', Score = 21 WHERE ID = 2", 2, "改名/21"},
      {"UPDATE Kept SET Score = NULL WHERE ID = 2", 2, "改名/NULL"},
      {"DELETE FROM Kept WHERE ID = 2", 2, "(none)"},
      {"INSERT INTO Kept(ID, Name, Score) VALUES(2, '回来', 5)", 2, "回来/5"},
      {nullptr, 3, "名3/30"},
      {nullptr, 9, "(none)"},
  };
  for (const auto& c : cases) {
    if (c.change) other->execute(QString::fromUtf8(c.change));
    EXPECT_EQ(read(db(), c.id), QString::fromUtf8(c.expected)) << (c.change ? c.change : "no change");
  }
}

TEST_P(KeptQueryTest, TheStatementIsPreparedOnceAndKeptBetweenRuns) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(read(db(), 1), QStringLiteral("名1/10"));
  if (engine() == DbEngine::PostgreSQL) {
    // One statement on the server, kept: not prepared and freed per run.
    EXPECT_EQ(preparedOnServer(db(), QStringLiteral("%FROM Kept WHERE ID%")), 1);
  }
  // Many other statements: the least recently used are let go, the results
  // stay right.
  for (int n = 0; n < 3 * Database::kKeptStatements; ++n) {
    KeptQuery q(db());
    q.open(QStringLiteral("SELECT Score + %1 FROM Kept WHERE ID = ?").arg(n), {3});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 30 + n);
  }
  if (engine() == DbEngine::PostgreSQL)
    EXPECT_LE(preparedOnServer(db(), QStringLiteral("%FROM Kept WHERE ID%")), Database::kKeptStatements);
}

// Cases for SQLite alone: SQLite keeps a stepped statement's read open.
class KeptQuerySqliteTest : public KeptQueryTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(KeptQuerySqliteTest, vm::DbEngine::SQLite);

TEST_P(KeptQuerySqliteTest, NoReadStaysOpenBetweenRuns) {
  {
    KeptQuery q(db());
    q.open(QStringLiteral("SELECT Name FROM Kept WHERE ID >= ?"), {1});
    ASSERT_TRUE(q.next());  // two more rows left unread
  }
  EXPECT_EQ(read(db(), 1), QStringLiteral("名1/10"));
  sqlite3* h = *static_cast<sqlite3* const*>(db().handle().driver()->handle().constData());
  for (sqlite3_stmt* st = sqlite3_next_stmt(h, nullptr); st; st = sqlite3_next_stmt(h, st))
    EXPECT_FALSE(sqlite3_stmt_busy(st)) << sqlite3_sql(st);
  // A reader left open would keep its snapshot: the change is seen.
  other->execute(QStringLiteral("UPDATE Kept SET Score = 11 WHERE ID = 1"));
  EXPECT_EQ(read(db(), 1), QStringLiteral("名1/11"));
}

TEST_P(KeptQueryTest, ReadsGoOnInATransactionAfterLoggingInAgain) {
  EXPECT_EQ(read(db(), 1), QStringLiteral("名1/10"));
  ASSERT_TRUE(db().reopen());
  // A statement kept from the old session would be unknown to the new one
  // and abort the transaction.
  Transaction tx(db());
  EXPECT_EQ(read(db(), 1), QStringLiteral("名1/10"));
  db().execute(QStringLiteral("UPDATE Kept SET Score = 12 WHERE ID = 1"));
  EXPECT_EQ(read(db(), 1), QStringLiteral("名1/12"));
  tx.commit();
  EXPECT_EQ(read(*other, 1), QStringLiteral("名1/12"));
}

// Cases for PostgreSQL alone: a server's session.
class KeptQueryPostgresTest : public KeptQueryTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(KeptQueryPostgresTest, vm::DbEngine::PostgreSQL);

TEST_P(KeptQueryPostgresTest, ASessionEndedByTheServerIsReplacedAtTheNextRead) {
  EXPECT_EQ(read(*other, 2), QStringLiteral("名2/20"));
  ASSERT_GE(vmtest::TerminateOtherSessions(db()), 1);
  EXPECT_THROW(read(*other, 2), DbError);  // reported as lost
  ASSERT_TRUE(other->isLost());
  ASSERT_TRUE(other->reopen());
  Transaction tx(*other);
  EXPECT_EQ(read(*other, 2), QStringLiteral("名2/20"));
  tx.commit();
}

TEST_P(KeptQueryTest, ATableChangedInShapeIsReadAfresh) {
  EXPECT_EQ(read(db(), 3), QStringLiteral("名3/30"));
  other->execute(QStringLiteral("ALTER TABLE Kept ADD Extra integer"));
  other->execute(QStringLiteral("DROP TABLE Kept"));
  other->execute(QStringLiteral("CREATE TABLE Kept (ID integer PRIMARY KEY, Name nvarchar(20), Score nvarchar(10))"));
  other->execute(QStringLiteral("INSERT INTO Kept(ID, Name, Score) VALUES(3, '新表', 'x')"));
  EXPECT_EQ(read(db(), 3), QStringLiteral("新表/x"));
}

VM_INSTANTIATE_ENGINE_TEST(KeptQueryTest);

}  // namespace
