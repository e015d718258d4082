// The database layer on every engine: statements in the program's dialect
// run, compare and store the same way everywhere.
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/SqliteLockWaits.h"
#include "platform/database/StatementStop.h"
#include "tests/support/StateWaits.h"
#include "tests/support/TestDatabase.h"

#include <QDateTime>
#include <QThread>

#include <atomic>
#include <thread>

using vm::DbError;
using vm::Query;
using vm::QueryScalar;
using vm::SqlQuote;

namespace {

class DatabaseTest : public vmtest::EngineTest {
 protected:
  void createPeople() {
    db().execute(QStringLiteral(
        "CREATE TABLE [PEOPLE] ([ID] [int] IDENTITY (1, 1) NOT NULL primary key,[Name] [nvarchar] (50) NULL ,"
        "[IsPublic] [bit] NULL ,[Born] [smalldatetime] NULL ,[Photo] [image] NULL ,[Note] [ntext] NULL , )"));
  }
};

TEST_P(DatabaseTest, QuotedValuesAreStoredAndFoundAsWritten) {
  createPeople();
  for (const QString& name : {QStringLiteral("O'Neil"), QStringLiteral("张'三"), QStringLiteral("a''b")}) {
    db().execute(QStringLiteral("INSERT INTO PEOPLE(Name) VALUES('%1')").arg(SqlQuote(name)));
    EXPECT_EQ(QueryScalar(
                  db(), QStringLiteral("SELECT count(*) AS xcount FROM PEOPLE WHERE (Name = '%1')").arg(SqlQuote(name)))
                  .toInt(),
              1)
        << name.toStdString();
  }
}

TEST_P(DatabaseTest, TextComparisonsIgnoreCase) {
  createPeople();
  db().execute(QStringLiteral("INSERT INTO PEOPLE(Name) VALUES('Smith')"));
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM PEOPLE WHERE Name = 'SMITH'")).toInt(), 1);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM PEOPLE WHERE Name LIKE '%mit%'")).toInt(), 1);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM PEOPLE WHERE Name LIKE '%MIT%'")).toInt(), 1);
}

TEST_P(DatabaseTest, IdentityNumbersAreGivenByTheServer) {
  createPeople();
  db().execute(QStringLiteral("INSERT INTO PEOPLE(Name) VALUES('a')"));
  db().execute(QStringLiteral("INSERT INTO PEOPLE(Name) VALUES('b')"));
  Query q(db());
  q.open(QStringLiteral("SELECT ID, Name FROM PEOPLE ORDER BY ID"));
  ASSERT_TRUE(q.next());
  const int first = q.integer(QStringLiteral("id"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.integer(QStringLiteral("ID")), first + 1);
}

TEST_P(DatabaseTest, FlagsDatesBlobsAndServerTimeRoundTrip) {
  createPeople();
  const QDateTime born(QDate(2014, 3, 9), QTime(10, 20, 30));
  const QByteArray photo("\x00\xff\x10jpeg", 7);
  db().execute(QStringLiteral("INSERT INTO PEOPLE(Name,IsPublic,Born,Photo) VALUES(?,?,?,?)"),
               {QStringLiteral("p"), true, born, photo});
  Query q(db());
  q.open(
      QStringLiteral("SELECT IsPublic, Born, Photo, year(Born) AS y, month(Born) AS m, day(Born) AS d, "
                     "GETDATE() AS now FROM PEOPLE WHERE IsPublic = 1"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.integer(QStringLiteral("IsPublic")), 1);
  EXPECT_EQ(q.value(QStringLiteral("Born")).toDateTime(), born);
  EXPECT_EQ(q.value(QStringLiteral("Photo")).toByteArray(), photo);
  EXPECT_EQ(q.integer(QStringLiteral("y")), 2014);
  EXPECT_EQ(q.integer(QStringLiteral("m")), 3);
  EXPECT_EQ(q.integer(QStringLiteral("d")), 9);
  const QDateTime now = q.value(QStringLiteral("now")).toDateTime();
  EXPECT_LT(qAbs(now.secsTo(QDateTime::currentDateTime())), 120);
}

TEST_P(DatabaseTest, SchemaChangesOfTheUpgradeRun) {
  db().execute(QStringLiteral("CREATE TABLE CLIENTMAIN (CMID nvarchar(36) NOT NULL, LastModifyDate datetime NULL)"));
  db().execute(QStringLiteral("ALTER TABLE CLIENTMAIN ADD Frequency int NULL"));
  db().execute(QStringLiteral("ALTER TABLE CLIENTMAIN ALTER COLUMN CMID nvarchar(50) NULL"));
  db().execute(QStringLiteral("ALTER TABLE CLIENTMAIN ALTER COLUMN LastModifyDate smalldatetime NULL"));
  db().execute(QStringLiteral("INSERT INTO CLIENTMAIN(CMID, Frequency) VALUES('x', 2)"));
  db().execute(QStringLiteral("UPDATE CLIENTMAIN SET CLIENTMAIN.Frequency = 3 WHERE CMID = 'x'"));
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT TOP 1 Frequency FROM CLIENTMAIN")).toInt(), 3);
  EXPECT_TRUE(db().hasTable(QStringLiteral("clientmain")));
  EXPECT_FALSE(db().hasTable(QStringLiteral("nothere")));
}

TEST_P(DatabaseTest, FailuresThrowWithTheEngineMessage) {
  EXPECT_THROW(db().execute(QStringLiteral("SELECT * FROM NOSUCHTABLE")), DbError);
  Query q(db());
  EXPECT_THROW(q.open(QStringLiteral("SELECT nonsense FROM NOSUCHTABLE")), DbError);
  createPeople();
  Query ok(db());
  ok.open(QStringLiteral("SELECT Name FROM PEOPLE"));
  EXPECT_THROW(ok.value(QStringLiteral("Missing")), DbError);
}

TEST_P(DatabaseTest, TransactionsRollBack) {
  createPeople();
  db().beginTransaction();
  db().execute(QStringLiteral("INSERT INTO PEOPLE(Name) VALUES('gone')"));
  db().rollback();
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM PEOPLE")).toInt(), 0);
}

TEST_P(DatabaseTest, WorkerThreadUsesItsOwnConnection) {
  createPeople();
  db().execute(QStringLiteral("INSERT INTO PEOPLE(Name) VALUES('a')"));
  std::atomic<int> seen{-1};
  QString error;
  std::thread worker([&] {
    auto copy = db().clone(&error);
    if (!copy) return;
    seen = QueryScalar(*copy, QStringLiteral("SELECT count(*) FROM PEOPLE")).toInt();
  });
  worker.join();
  EXPECT_EQ(seen.load(), 1) << error.toStdString();
}

VM_INSTANTIATE_ENGINE_TEST(DatabaseTest);

// A SQLite writer that meets another's write lock waits for it (every
// call of its busy handler counted, which is how a test sees the wait) and
// goes on once the lock is let go, instead of failing.
class DatabaseSqliteTest : public DatabaseTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(DatabaseSqliteTest, vm::DbEngine::SQLite);

TEST_P(DatabaseSqliteTest, AWriterWaitsForAnothersLockCountedAndGoesOnOnceItIsLetGo) {
  createPeople();
  db().beginTransaction();  // the write lock
  const quint64 before = vm::SqliteLockWaitsSoFar();
  std::atomic<bool> ended{false};
  QString error;
  std::thread writer([&] {
    std::unique_ptr<vm::Database> conn = db().clone(&error);
    try {
      if (conn) {
        conn->beginTransaction();
        conn->execute(QStringLiteral("INSERT INTO PEOPLE(Name) VALUES('second')"));
        conn->commit();
      }
    } catch (const DbError& e) {
      error = e.message();
    }
    ended = true;
  });
  const bool waited = vmtest::WaitForState([&] { return vm::SqliteLockWaitsSoFar() > before || ended; });
  EXPECT_TRUE(waited && !ended) << "the writer did not wait: " << error.toStdString();
  db().execute(QStringLiteral("INSERT INTO PEOPLE(Name) VALUES('first')"));
  db().commit();
  writer.join();
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  Query q(db());
  q.open(QStringLiteral("SELECT Name FROM PEOPLE ORDER BY ID"));
  QStringList names;
  while (q.next()) names << q.text(QStringLiteral("Name"));
  EXPECT_EQ(names, (QStringList{QStringLiteral("first"), QStringLiteral("second")})) << "in the order of the lock";
}

// A stop while a writer waits for another's lock ends the wait at once
// (SQLite's own busy handler would wait out its whole time-out first), and
// a stop that reached the connection while it was idle does not end the
// next statement's wait.
TEST_P(DatabaseSqliteTest, AStopEndsAWaitForAnothersLockAndAnIdleOneIsDropped) {
  createPeople();
  for (const bool stopWhileIdle : {false, true}) {
    SCOPED_TRACE(stopWhileIdle ? "stopped before the statement" : "stopped while it waits");
    db().beginTransaction();  // the write lock
    const quint64 before = vm::SqliteLockWaitsSoFar();
    vm::StatementStop stop;
    std::atomic<bool> attached{false}, ended{false}, letGo{!stopWhileIdle};
    QString error;
    std::thread writer([&] {
      std::unique_ptr<vm::Database> conn = db().clone(&error);
      if (conn) {
        stop.attach(*conn);
        attached = true;
        // Idle: the stop reaches no statement.
        vmtest::WaitForState([&] { return letGo.load(); });
        try {
          conn->execute(QStringLiteral("INSERT INTO PEOPLE(Name) VALUES('waiting')"));
        } catch (const DbError& e) {
          error = e.message();
        }
        stop.detach();
      }
      ended = true;
    });
    ASSERT_TRUE(vmtest::WaitForState([&] { return attached || ended; }));
    if (stopWhileIdle) {
      stop.request();
      letGo = true;
    }
    ASSERT_TRUE(vmtest::WaitForState([&] { return vm::SqliteLockWaitsSoFar() > before || ended; }));
    ASSERT_FALSE(ended) << "the writer did not wait: " << error.toStdString();
    quint64 waitsAtStop = 0;
    if (stopWhileIdle) {
      // Still waiting a good while later: the earlier stop was dropped.
      EXPECT_TRUE(vmtest::WaitForState([&] { return vm::SqliteLockWaitsSoFar() > before + 20 || ended; }));
      EXPECT_FALSE(ended) << "an idle connection's stop ended the next wait: " << error.toStdString();
      db().commit();
    } else {
      waitsAtStop = vm::SqliteLockWaitsSoFar();
      stop.request();
      EXPECT_TRUE(vmtest::WaitForState([&] { return ended.load(); }));
      // The lock is still held: the wait ended on the stop, asking at most
      // once more, not on its time-out.
      EXPECT_LE(vm::SqliteLockWaitsSoFar(), waitsAtStop + 2);
      EXPECT_FALSE(error.isEmpty()) << "the stopped statement reported success";
      db().commit();
    }
    writer.join();
    EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM PEOPLE WHERE Name = 'waiting'")).toInt(),
              stopWhileIdle ? 1 : 0);
    db().execute(QStringLiteral("DELETE FROM PEOPLE"));
  }
}

TEST(DatabaseOpenTest, UnreachableServerReportsAnError) {
  vm::ConnectionSettings s;
  s.engine = vm::DbEngine::PostgreSQL;
  s.server = QStringLiteral("127.0.0.1");
  s.port = 1;  // nothing listens there
  s.database = QStringLiteral("x");
  s.user = QStringLiteral("x");
  s.connectTimeoutSeconds = 2;
  QString error;
  EXPECT_EQ(vm::Database::open(s, &error), nullptr);
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
