// Rows written through the engine's own prepared insert on every engine:
// each kind of value stored as the driver would store it, values kept until
// bound again, a refused row reported with the engine's words and code
// without ending the transaction's other rows.
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/RowInserter.h"
#include "platform/database/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace vm;

namespace {

class RowInserterTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    vmtest::EngineTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    db().execute(QStringLiteral("CREATE TABLE RI_T ([K] [nvarchar] (50) NOT NULL PRIMARY KEY, [N] [int] NULL, "
                                "[R] [float] NULL, [T] [nvarchar] (200) NULL, [D] [datetime] NULL)"));
  }
};

TEST_P(RowInserterTest, ValuesOfEveryKindStoredAsBound) {
  {
    Transaction tx(db());
    RowInserter insert(db(), QStringLiteral("RI_T"),
                       {QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("R"), QStringLiteral("T"),
                        QStringLiteral("D")});
    insert.bind(0, QStringLiteral("A"));
    insert.bind(1, 42);
    insert.bind(2, 2.5);
    insert.bind(3, QStringLiteral("张三 'quoted' \"x\" ?"));
    insert.bind(4, QStringLiteral("1980-01-02"));
    insert.insert();
    // Only the key changes: the other values stay bound.
    insert.bind(0, QStringLiteral("B"));
    insert.insert();
    insert.bind(0, QStringLiteral("C"));
    insert.bind(1, QVariant(QMetaType::fromType<int>()));
    insert.bind(2, QVariant(QMetaType::fromType<double>()));
    insert.bind(3, QVariant(QMetaType::fromType<QString>()));
    insert.bind(4, QVariant(QMetaType::fromType<QString>()));
    insert.insert();
    tx.commit();
  }
  Query q(db());
  q.open(QStringLiteral("SELECT K, N, R, T, D FROM RI_T ORDER BY K"));
  for (const char* key : {"A", "B"}) {
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QLatin1String(key));
    EXPECT_EQ(q.value(1).toInt(), 42);
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 2.5);
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("张三 'quoted' \"x\" ?"));
    EXPECT_TRUE(q.value(4).toString().startsWith(QStringLiteral("1980-01-02"))) << q.value(4).toString().toStdString();
  }
  ASSERT_TRUE(q.next());
  for (int c = 1; c <= 4; ++c) EXPECT_TRUE(q.value(c).isNull()) << c;
  EXPECT_FALSE(q.next());
}

// Any one-row write runs the same way: an UPDATE by key, its values kept
// between rows, a date given as text into a date column.
TEST_P(RowInserterTest, AnUpdateByKeyRunsRowAfterRow) {
  for (const char* key : {"A", "B", "C"})
    db().execute(QStringLiteral("INSERT INTO RI_T (K, N, T) VALUES (?, 1, 'old')"), {QLatin1String(key)});
  {
    Transaction tx(db());
    RowInserter update(db(), QStringLiteral("UPDATE RI_T SET N = ?, T = ?, D = ? WHERE K = ?"), 4);
    update.bind(0, 7);
    update.bind(1, QStringLiteral("新"));
    update.bind(2, QStringLiteral("1990-05-06"));
    update.bind(3, QStringLiteral("A"));
    update.insert();
    update.bind(3, QStringLiteral("C"));
    update.bind(1, QVariant(QMetaType::fromType<QString>()));
    update.insert();
    tx.commit();
  }
  Query q(db());
  q.open(QStringLiteral("SELECT K, N, T, D FROM RI_T ORDER BY K"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(1).toInt(), 7);
  EXPECT_EQ(q.value(2).toString(), QStringLiteral("新"));
  EXPECT_TRUE(q.value(3).toString().startsWith(QStringLiteral("1990-05-06"))) << q.value(3).toString().toStdString();
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(1).toInt(), 1) << "B is not written";
  EXPECT_EQ(q.value(2).toString(), QStringLiteral("old"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(1).toInt(), 7);
  EXPECT_TRUE(q.value(2).isNull());
  EXPECT_TRUE(q.value(3).toString().startsWith(QStringLiteral("1990-05-06")));
}

TEST_P(RowInserterTest, ARefusedRowThrowsTheEnginesWordsAndCode) {
  db().execute(QStringLiteral("INSERT INTO RI_T (K) VALUES ('TAKEN')"));
  RowInserter insert(db(), QStringLiteral("RI_T"), {QStringLiteral("K")});
  insert.bind(0, QStringLiteral("FREE"));
  insert.insert();
  insert.bind(0, QStringLiteral("TAKEN"));
  try {
    insert.insert();
    FAIL() << "a second key TAKEN was stored";
  } catch (const DbError& e) {
    EXPECT_FALSE(e.message().isEmpty());
    EXPECT_FALSE(e.code().isEmpty());
    EXPECT_FALSE(e.isConflict(db().engine())) << "a refused row is not a conflict to try again";
    EXPECT_TRUE(e.sql().contains(QStringLiteral("RI_T")));
  }
  // Outside a transaction the statement is ready for the next row.
  insert.bind(0, QStringLiteral("NEXT"));
  insert.insert();
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM RI_T")).toInt(), 3);
}

// Cases for PostgreSQL alone: a file has no session to log in again.
class RowInserterPostgresTest : public RowInserterTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(RowInserterPostgresTest, vm::DbEngine::PostgreSQL);

TEST_P(RowInserterPostgresTest, AConnectionLoggedInAgainEndsTheStatementWithoutTouchingTheOldSession) {
  auto insert = std::make_unique<RowInserter>(db(), QStringLiteral("RI_T"), QStringList{QStringLiteral("K")});
  insert->bind(0, QStringLiteral("BEFORE"));
  insert->insert();
  QString error;
  ASSERT_TRUE(db().reopen(&error)) << error.toStdString();
  insert->bind(0, QStringLiteral("AFTER"));
  EXPECT_THROW(insert->insert(), DbError);
  insert.reset();  // must not use the ended session's handle
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM RI_T")).toInt(), 1);
}

VM_INSTANTIATE_ENGINE_TEST(RowInserterTest);

}  // namespace
