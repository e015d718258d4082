// A connection the server ended: the failing statement says so in Chinese
// with the server's words, the connection is marked lost at once, later
// statements fail at once until it logs in again, and the data module logs
// in again by itself as soon as the server answers. An ordinary failing
// statement is none of this, on every engine.
#include "core/database/DataModule.h"
#include "core/import/ImportMapping.h"
#include "core/import/ImportRun.h"
#include "core/import/ImportTable.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/SessionScope.h"
#include "tests/support/TcpRelay.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vm;

namespace {

const QString kLost = QStringLiteral("与数据库服务器的连接中断了");

class LostConnectionTest : public vmtest::InstalledEngineTest {
 protected:
  // A connection of the program's and a second one that ends its session.
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    conn = db().clone();
    ASSERT_TRUE(conn);
  }
  // PostgreSQL only: SQLite has no session a server could end.
  void endSession() {
    ASSERT_EQ(engine(), DbEngine::PostgreSQL);
    ASSERT_GE(vmtest::TerminateOtherSessions(db()), 1) << "the role ends its own sessions";
  }
  int customers() { return QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLIENTINFO")).toInt(); }

  std::unique_ptr<Database> conn;
};

TEST_P(LostConnectionTest, AFailingStatementIsNoLostConnection) {
  QList<bool> states;
  conn->setStateHandler([&](bool lost, const QString&) { states << lost; });
  try {
    conn->execute(QStringLiteral("SELECT nosuchcolumn FROM CLIENTINFO"));
    FAIL() << "no error";
  } catch (const DbError& e) {
    EXPECT_FALSE(e.message().startsWith(kLost)) << e.message().toStdString();
    EXPECT_FALSE(e.message().trimmed().isEmpty());
  }
  if (engine() == DbEngine::PostgreSQL) {
    // A transaction the failure aborted refuses every statement, but the
    // session answers.
    Transaction tx(*conn);
    EXPECT_THROW(conn->execute(QStringLiteral("INSERT INTO NOSUCHTABLE VALUES (1)")), DbError);
    EXPECT_THROW(conn->execute(QStringLiteral("SELECT count(*) FROM CLIENTINFO")), DbError);
  }
  EXPECT_FALSE(conn->isLost());
  EXPECT_TRUE(states.isEmpty());
  EXPECT_NO_THROW(conn->execute(QStringLiteral("SELECT count(*) FROM CLIENTINFO")));
}

// Cases for PostgreSQL alone: a server session to end.
class LostConnectionPostgresTest : public LostConnectionTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(LostConnectionPostgresTest, vm::DbEngine::PostgreSQL);

TEST_P(LostConnectionPostgresTest, AnEndedSessionIsLostAtOnceAndLogsInAgain) {
  QList<bool> states;
  QString words;
  conn->setStateHandler([&](bool lost, const QString& w) {
    states << lost;
    words = w;
  });
  endSession();
  try {
    conn->execute(QStringLiteral("UPDATE CLIENTINFO SET ClientName = 'x' WHERE 1 = 0"));
    FAIL() << "the statement ran on an ended session";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.message().startsWith(kLost)) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(QStringLiteral("服务器的原话："))) << e.message().toStdString();
  }
  EXPECT_TRUE(conn->isLost());
  EXPECT_EQ(states, QList<bool>{true});
  EXPECT_FALSE(words.isEmpty()) << "the server's words";
  // Until it logs in again statements fail at once, in the same words.
  try {
    Query q(*conn);
    q.open(QStringLiteral("SELECT count(*) FROM CLIENTINFO"));
    FAIL() << "a lost connection ran a statement";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.message().startsWith(kLost)) << e.message().toStdString();
  }
  ASSERT_TRUE(conn->reopen());
  EXPECT_FALSE(conn->isLost());
  EXPECT_EQ(states, (QList<bool>{true, false}));
  EXPECT_NO_THROW(conn->execute(QStringLiteral("UPDATE CLIENTINFO SET ClientName = 'x' WHERE 1 = 0")));
  EXPECT_EQ(QueryScalar(*conn, QStringLiteral("SHOW standard_conforming_strings")).toString(), QStringLiteral("on"))
      << "the session is set up as at the first log-in";
}

// A network that goes away: the client library finds the socket closed and
// reports it with no error code. The connection is lost all the same, says
// so in Chinese, and logs in again once the server can be reached.
TEST_P(LostConnectionPostgresTest, ALossWithoutAnErrorCodeIsLostToo) {
  ConnectionSettings settings = temp().settings();
  vmtest::TcpRelay network(settings.server, settings.port > 0 ? settings.port : 5432);
  ASSERT_NE(network.port(), 0);
  settings.port = network.port();
  QString error;
  auto viaNetwork = Database::open(settings, &error);
  ASSERT_NE(viaNetwork, nullptr) << error.toStdString();
  QList<bool> states;
  viaNetwork->setStateHandler([&](bool lost, const QString&) { states << lost; });
  EXPECT_EQ(QueryScalar(*viaNetwork, QStringLiteral("SELECT count(*) FROM CLIENTINFO")).toInt(), customers());
  network.cut();
  try {
    viaNetwork->execute(QStringLiteral("UPDATE CLIENTINFO SET ClientName = 'x' WHERE 1 = 0"));
    FAIL() << "the statement ran over a network that is gone";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.code().isEmpty()) << "the client library gave the code " << e.code().toStdString();
    EXPECT_TRUE(e.message().startsWith(kLost)) << e.message().toStdString();
  }
  EXPECT_TRUE(viaNetwork->isLost());
  EXPECT_EQ(states, QList<bool>{true});
  ASSERT_TRUE(viaNetwork->reopen(&error)) << error.toStdString();
  EXPECT_EQ(states, (QList<bool>{true, false}));
  EXPECT_NO_THROW(viaNetwork->execute(QStringLiteral("UPDATE CLIENTINFO SET ClientName = 'x' WHERE 1 = 0")));
}

TEST_P(LostConnectionPostgresTest, WhatIsLeftOfATransactionDoesNotRunOnTheNewSession) {
  const auto insert = [this](const char* id) {
    conn->execute(QStringLiteral("INSERT INTO CLIENTINFO (ClientID, ClientName, RangeEdit, IsPublic) VALUES (?, ?, 0, 0)"),
                  {QString::fromLatin1(id), QString::fromLatin1(id)});
  };
  {
    Transaction tx(*conn);
    insert("T1");
    endSession();
    EXPECT_THROW(insert("T2"), DbError);
    ASSERT_TRUE(conn->reopen());
    try {
      insert("T3");
      FAIL() << "the rest of the transaction ran as a statement of its own";
    } catch (const DbError& e) {
      EXPECT_TRUE(e.message().startsWith(kLost)) << e.message().toStdString();
    }
    EXPECT_THROW(tx.commit(), DbError);
  }
  EXPECT_EQ(customers(), 0);
  // Rolled back, the connection works as a new one.
  insert("T4");
  EXPECT_EQ(customers(), 1);
}

TEST_P(LostConnectionPostgresTest, TheDataModuleLogsInAgainByItself) {
  DataModule dm;
  dm.attach(std::move(conn));
  QSignalSpy lost(&dm, &DataModule::connectionLost);
  QSignalSpy restored(&dm, &DataModule::connectionRestored);
  endSession();
  EXPECT_THROW(dm.QryViewClient->openSql(QStringLiteral("SELECT * FROM CLIENTINFO")), DbError);
  EXPECT_EQ(lost.count(), 1) << "noticed at the failing statement";
  EXPECT_TRUE(dm.ConnectionLost());
  ASSERT_TRUE(restored.wait(10000)) << "the probe found the server";
  EXPECT_FALSE(dm.ConnectionLost());
  EXPECT_NO_THROW(dm.QryViewClient->openSql(QStringLiteral("SELECT * FROM CLIENTINFO")));
}

TEST_P(LostConnectionPostgresTest, AnImportOnAnEndedSessionFailsInChineseAndTheNextOneWrites) {
  const Session session = vmtest::ViewerSession(5, QStringLiteral(" (1 = 1) "), true);
  const auto plan = [this](int rows) {
    ImportPlan p;
    p.table.kind = ImportFileKind::Spreadsheet;
    p.table.rows.append({QStringLiteral("姓名")});
    for (int i = 1; i <= rows; ++i) p.table.rows.append({QStringLiteral("客户%1").arg(i)});
    p.table.columnCount = 1;
    p.mapping.reset(HeaderFields(p.table), LoadImportFields(db()));
    p.mapping.autoMap();
    for (int i = 1; i <= rows; ++i) p.newRows << i;
    return p;
  };
  const int perTransaction = ImportRun::RowsPerTransaction(engine());
  ImportRun cut(*conn, session, plan(perTransaction + 10));
  EXPECT_TRUE(cut.step());
  endSession();
  EXPECT_FALSE(cut.step());
  EXPECT_TRUE(cut.failed());
  EXPECT_TRUE(cut.errorString().contains(kLost)) << cut.errorString().toStdString();
  EXPECT_EQ(customers(), perTransaction) << "the rows of the first transaction stay";
  ASSERT_TRUE(conn->reopen());
  ImportRun next(*conn, session, plan(3));
  while (next.step()) {
  }
  EXPECT_FALSE(next.failed()) << next.errorString().toStdString();
  EXPECT_EQ(customers(), perTransaction + 3);
}

VM_INSTANTIATE_ENGINE_TEST(LostConnectionTest);

}  // namespace
