// The embedded database on a disk that refuses a write of its log (full) at
// the commit: the commit fails as a whole with the engine's words, nothing
// of the transaction is kept, and the connection writes again once the disk
// takes writes. (A server's disk is the server's: PostgreSQL has nothing
// of this on the workstation.)
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "tests/support/FailingSystemCalls.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace vm;

namespace {

TEST(DatabaseDiskFailures, ACommitWhoseLogCannotBeWrittenKeepsNothing) {
  vmtest::TempDatabase temp(DbEngine::SQLite);
  ASSERT_TRUE(temp.ok()) << temp.error().toStdString();
  Database& db = temp.db();
  db.execute(QStringLiteral("CREATE TABLE Kept ([ID] [int] NOT NULL PRIMARY KEY, [Body] [nvarchar] (200) NULL)"));
  db.beginTransaction();
  for (int i = 1; i <= 50; ++i)
    db.execute(QStringLiteral("INSERT INTO Kept (ID, Body) VALUES (?, ?)"), {i, QString(150, QLatin1Char('x'))});
  {
    vmtest::FailingSystemCall full(vmtest::SystemCall::Write, ENOSPC, temp.settings().database + "-wal");
    try {
      db.commit();
      ADD_FAILURE() << "the commit went through a disk that took nothing";
    } catch (const DbError& e) {
      EXPECT_FALSE(e.message().trimmed().isEmpty());
      EXPECT_FALSE(e.isConflict(DbEngine::SQLite)) << "a full disk is no other workstation: " << e.code().toStdString();
    }
    EXPECT_GT(full.failures(), 0);
  }
  db.rollback();
  auto other = db.clone();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(QueryScalar(*other, QStringLiteral("SELECT count(*) FROM Kept")).toInt(), 0);
  db.beginTransaction();
  db.execute(QStringLiteral("INSERT INTO Kept (ID, Body) VALUES (1, 'again')"));
  db.commit();
  EXPECT_EQ(QueryScalar(*other, QStringLiteral("SELECT count(*) FROM Kept")).toInt(), 1);
}

}  // namespace
