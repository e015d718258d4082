// A busy server is not a lost one: at the answer limit a statement's
// connection is given up only when the server answers nothing, not when it
// answers a look of its own and shows the statement being worked on. A
// connection given up for no answer makes the older connections to the
// same server suspect, so their next statement gets the short limit even
// after the given-up one logged in again.
#include "platform/database/Database.h"
#include "platform/database/KeptQuery.h"
#include "platform/database/Query.h"
#include "platform/database/ServerLink.h"
#include "platform/database/ServerWait.h"
#include "tests/support/FreezableLink.h"
#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/StateWaits.h"
#include "tests/support/TestDatabase.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <atomic>
#include <functional>
#include <thread>

using namespace vm;

namespace {

const QString kLost = QStringLiteral("与数据库服务器的连接中断了");

class ServerAnswerLimitTest : public vmtest::EngineTest {
 protected:
  void TearDown() override {
    SetServerAnswerLimitMs(15000);
    SetSilentServerLimitMs(2000);
    vmtest::EngineTest::TearDown();
  }
};

QString messageOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const DbError& e) {
    return e.message();
  }
  return {};
}

// How long the server had not answered when its connection was given up,
// as the words say it; -1 when they do not.
int silentSeconds(const QString& message) {
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+) 秒没有回答")).match(message);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// A statement run on a thread of its own, so that the test can watch its
// connection meanwhile.
class Beside {
 public:
  Beside(Database& conn, QString sql)
      : m_thread([this, &conn, sql] {
          m_message = messageOf([&] { conn.execute(sql); });
          m_ended = true;
        }) {}
  ~Beside() { join(); }
  bool ended() const { return m_ended.load(); }
  void join() {
    if (m_thread.joinable()) m_thread.join();
  }
  QString message() const { return m_message; }

 private:
  std::atomic<bool> m_ended{false};
  QString m_message;
  std::thread m_thread;
};

TEST_P(ServerAnswerLimitTest, AStatementTheServerIsBusyWithWaitsPastTheLimit) {
  const int limit = 1500;
  SetServerAnswerLimitMs(limit);
  db().execute(QStringLiteral("CREATE TABLE T (ID integer PRIMARY KEY, NAME varchar(20))"));
  db().execute(QStringLiteral("INSERT INTO T VALUES (1, 'a')"));
  const struct {
    const char* what;
    QString sql;
    bool cancelled;  // ended by the cancel request, not by its own end
  } cases[] = {
      {"behind a lock another session holds", QStringLiteral("UPDATE T SET NAME = 'b' WHERE ID = 1"), false},
      {"working all the while", QStringLiteral("SELECT pg_sleep(600)"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Database> conn = db().clone();
    ASSERT_TRUE(conn);
    vmtest::LockHeldElsewhere lock(temp().settings(), [](Database& other) {
      other.execute(QStringLiteral("SELECT * FROM T WHERE ID = 1 FOR UPDATE"));
    });
    ASSERT_TRUE(lock.taken());
    Beside statement(*conn, c.sql);
    const std::shared_ptr<ServerLink> link = conn->link();
    // Three limits without an answer, and the server still working on it.
    ASSERT_TRUE(vmtest::PollForState(
        [&] { return link->silentMs() >= 3 * limit || link->givenUp() || statement.ended(); }));
    EXPECT_FALSE(link->givenUp()) << "a busy server was taken for a lost one";
    EXPECT_FALSE(statement.ended()) << statement.message().toStdString();
    if (c.cancelled) link->requestCancel();
    lock.release();
    statement.join();
    EXPECT_FALSE(conn->isLost());
    if (c.cancelled)
      EXPECT_FALSE(statement.message().startsWith(kLost)) << statement.message().toStdString();
    else
      EXPECT_EQ(statement.message(), QString()) << statement.message().toStdString();
    EXPECT_EQ(QueryScalar(*conn, QStringLiteral("SELECT 7")).toInt(), 7);
  }
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT NAME FROM T WHERE ID = 1")).toString(), QStringLiteral("b"));
}

TEST_P(ServerAnswerLimitTest, AnAnswerTheProgramHasNotTakenYetIsNoWait) {
  // Rows of a forward result come one by one: the program reads some and
  // goes on later (a grid's screen). The server has answered; nothing
  // waits for it, however long the program takes.
  const int limit = 300;
  SetServerAnswerLimitMs(limit);
  const struct {
    const char* what;
    int rows;
  } cases[] = {{"all of them with the client library", 40}, {"more waiting in the socket", 400000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Database> conn = db().clone();
    ASSERT_TRUE(conn);
    QSqlQuery rows(conn->handle());
    rows.setForwardOnly(true);
    ASSERT_TRUE(conn->exec(rows, QStringLiteral("SELECT n, repeat('x', 40) FROM generate_series(1, %1) n").arg(c.rows)));
    ASSERT_TRUE(conn->next(rows));
    // Several limits: no state to wait for, only nothing to happen.
    vmtest::LetLateEventsArrive();
    EXPECT_FALSE(conn->link()->givenUp()) << "the program's own pause was taken for the server's silence";
    int read = 1;
    while (conn->next(rows)) ++read;
    EXPECT_EQ(read, c.rows);
    EXPECT_FALSE(conn->isLost());
  }
}

TEST_P(ServerAnswerLimitTest, AnAnswerTakenToItsEndIsNoWaitWhileItsQueryIsKept) {
  // The rows or the command's answer are all at the program, and the query
  // object lives on (a kept statement, a list's read): the connection has
  // nothing outstanding however long the program takes before its next
  // statement. Every way a read or a command reaches its end is here.
  SetServerAnswerLimitMs(300);
  db().execute(QStringLiteral("CREATE TABLE T (ID integer PRIMARY KEY, NAME varchar(20))"));
  db().execute(QStringLiteral("INSERT INTO T VALUES (1, 'a')"));
  const QString rowsSql = QStringLiteral("SELECT n, repeat('x', 40) FROM generate_series(1, 40) n");
  const struct {
    const char* what;
    std::function<std::shared_ptr<void>(Database&)> takeAnswer;  // returns what it keeps
  } cases[] = {
      {"rows read to their end", [&](Database& conn) {
         auto rows = std::make_shared<QSqlQuery>(conn.handle());
         rows->setForwardOnly(true);
         EXPECT_TRUE(conn.exec(*rows, rowsSql));
         int read = 0;
         while (conn.next(*rows)) ++read;
         EXPECT_EQ(read, 40);
         return std::static_pointer_cast<void>(rows);
       }},
      {"a query read to its end", [&](Database& conn) {
         auto query = std::make_shared<Query>(conn);
         query->open(rowsSql);
         while (query->next()) {
         }
         return std::static_pointer_cast<void>(query);
       }},
      {"a row looked up by a kept statement", [&](Database& conn) {
         {
           KeptQuery lookup(conn);
           lookup.open(QStringLiteral("SELECT NAME FROM T WHERE ID = ?"), {1});
           EXPECT_TRUE(lookup.next());
           EXPECT_FALSE(lookup.next());
         }
         return std::shared_ptr<void>();  // the connection keeps the statement
       }},
      {"a command whose query lives on", [&](Database& conn) {
         auto command = std::make_shared<QSqlQuery>(conn.handle());
         command->setForwardOnly(true);
         EXPECT_TRUE(conn.exec(*command, QStringLiteral("UPDATE T SET NAME = 'b' WHERE ID = 1")));
         return std::static_pointer_cast<void>(command);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Database> conn = db().clone();
    ASSERT_TRUE(conn);
    const std::shared_ptr<void> kept = c.takeAnswer(*conn);
    // Several limits: no state to wait for, only nothing to happen.
    vmtest::LetLateEventsArrive();
    EXPECT_FALSE(conn->link()->givenUp()) << "an answer the program had in full was taken for the server's silence";
    EXPECT_FALSE(conn->isLost());
    EXPECT_EQ(messageOf([&] { QueryScalar(*conn, QStringLiteral("SELECT 7")); }), QString());
  }
}

TEST_P(ServerAnswerLimitTest, ASessionThatTakesNoStatementIsGivenUpThoughTheServerAnswersOthers) {
  // The postmaster answers, the session's own process does not: a look
  // from outside logs in and finds the session idle, its statement never
  // begun. The same when nothing answers at all.
  SetServerAnswerLimitMs(1500);
  const struct {
    const char* what;
    bool wholeServer;
  } cases[] = {{"the session's process stopped", false}, {"the whole server stopped", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vmtest::FreezableLink relay(temp().settings());
    ASSERT_TRUE(relay.ok());
    std::unique_ptr<Database> conn = Database::open(relay.through(temp().settings()));
    ASSERT_TRUE(conn);
    if (c.wholeServer)
      relay.freeze();
    else
      relay.freezeOpenOnes();
    Beside statement(*conn, QStringLiteral("SELECT 1"));
    const bool ended = vmtest::PollForState([&] { return statement.ended(); });
    relay.thaw();
    statement.join();
    ASSERT_TRUE(ended) << "never given up";
    EXPECT_TRUE(statement.message().startsWith(kLost)) << statement.message().toStdString();
    EXPECT_TRUE(statement.message().contains(QStringLiteral("秒没有回答"))) << statement.message().toStdString();
    EXPECT_TRUE(conn->isLost());
  }
}

TEST_P(ServerAnswerLimitTest, AServerThatTakesNoLogInEndsTheOlderSessionsNextStatementWithoutALookOfItsOwn) {
  // The whole server stopped: the look at the limit cannot log in, which
  // holds for every session of that server. An older session's next
  // statement (a failed command's clean-up) is given up on that finding,
  // not after a look of its own; a session of another server is not.
  SetServerAnswerLimitMs(1500);
  vmtest::FreezableLink relay(temp().settings());
  ASSERT_TRUE(relay.ok());
  const ConnectionSettings through = relay.through(temp().settings());
  std::unique_ptr<Database> older = Database::open(through);
  std::unique_ptr<Database> given = Database::open(through);
  std::unique_ptr<Database> elsewhere = db().clone();
  ASSERT_TRUE(older && given && elsewhere);
  relay.freeze();
  const QString first = messageOf([&] { given->execute(QStringLiteral("SELECT 1")); });
  EXPECT_GT(silentSeconds(first), 0) << first.toStdString();
  ASSERT_TRUE(older->link()->suspect());
  const QString second = messageOf([&] { older->execute(QStringLiteral("SELECT 1")); });
  EXPECT_TRUE(second.startsWith(kLost)) << second.toStdString();
  EXPECT_TRUE(second.contains(QStringLiteral("不接受新的登录"))) << "decided by its own look: " << second.toStdString();
  EXPECT_EQ(messageOf([&] { QueryScalar(*elsewhere, QStringLiteral("SELECT 1")); }), QString());
  relay.thaw();
}

TEST_P(ServerAnswerLimitTest, AConnectionGivenUpMakesTheOlderOnesSuspectUntilTheyAnswer) {
  SetServerAnswerLimitMs(8000);
  SetSilentServerLimitMs(1000);
  const struct {
    const char* what;
    bool stop;  // given up after a stop the server ignored, not at the limit
    const char* words;
  } cases[] = {{"at the answer limit", false, "秒没有回答"}, {"after a stop it ignored", true, "没有回应停止请求"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vmtest::FreezableLink relay(temp().settings());
    ASSERT_TRUE(relay.ok());
    const ConnectionSettings through = relay.through(temp().settings());
    std::unique_ptr<Database> older = Database::open(through);
    std::unique_ptr<Database> given = Database::open(through);
    std::unique_ptr<Database> elsewhere = db().clone();  // another server's name (no relay)
    ASSERT_TRUE(older && given && elsewhere);
    // As a grid keeps its cursor: rows fetched, a few of them taken.
    older->beginTransaction();
    older->execute(QStringLiteral("DECLARE vm_rows NO SCROLL CURSOR FOR SELECT generate_series(1, 1000)"));
    QSqlQuery fetched(older->handle());
    fetched.setForwardOnly(true);
    ASSERT_TRUE(older->exec(fetched, QStringLiteral("FETCH 40 FROM vm_rows")));
    ASSERT_TRUE(older->next(fetched));
    relay.freezeOpenOnes();
    QString first;
    if (c.stop) {
      Beside statement(*given, QStringLiteral("SELECT 1"));
      ASSERT_TRUE(vmtest::PollForState([&] { return given->link()->silentMs() > 0; }));
      ServerWatch watch;  // what the window's stop does
      watch.add(given->link());
      watch.requestCancel();
      watch.giveUp(QStringLiteral("数据库服务器没有回应停止请求，程序放弃了这个连接。"));
      statement.join();
      first = statement.message();
    } else {
      first = messageOf([&] { given->execute(QStringLiteral("SELECT 1")); });
    }
    EXPECT_TRUE(first.contains(QString::fromUtf8(c.words))) << first.toStdString();
    EXPECT_TRUE(older->link()->suspect()) << "an older session of the same server";
    EXPECT_FALSE(elsewhere->link()->suspect()) << "another server";
    // Logged in again (the server's postmaster answers): that clears only
    // the link that logged in.
    std::unique_ptr<Database> newer = Database::open(through);
    ASSERT_TRUE(newer);
    ASSERT_TRUE(given->reopen()) << "logged in again";
    EXPECT_FALSE(given->link()->suspect());
    EXPECT_FALSE(newer->link()->suspect());
    EXPECT_TRUE(older->link()->suspect());
    EXPECT_FALSE(older->link()->givenUp()) << "the rows it holds are no wait";
    // The end of its read transaction, as a grid's cursor is closed.
    QSqlQuery end(older->handle());
    EXPECT_FALSE(older->exec(end, QStringLiteral("ROLLBACK")));
    const QString second = older->failureMessage(end.lastError());
    EXPECT_TRUE(second.startsWith(kLost)) << second.toStdString();
    const int seconds = silentSeconds(second);
    EXPECT_TRUE(seconds > 0 && seconds < 8) << "not the short limit: " << second.toStdString();
    relay.thaw();
  }

  // A suspect link that answers is sound again.
  vmtest::FreezableLink relay(temp().settings());
  ASSERT_TRUE(relay.ok());
  const ConnectionSettings through = relay.through(temp().settings());
  std::unique_ptr<Database> answering = Database::open(through);
  std::unique_ptr<Database> stopped = Database::open(through);
  ASSERT_TRUE(answering && stopped);
  relay.freezeOpenOnes();
  messageOf([&] { stopped->execute(QStringLiteral("SELECT 1")); });
  ASSERT_TRUE(stopped->isLost());
  ASSERT_TRUE(answering->link()->suspect());
  relay.thaw();
  EXPECT_EQ(QueryScalar(*answering, QStringLiteral("SELECT 3")).toInt(), 3);
  EXPECT_TRUE(vmtest::PollForState([&] { return !answering->link()->suspect(); }));
}

VM_INSTANTIATE_ENGINE_TEST_ON(ServerAnswerLimitTest, vm::DbEngine::PostgreSQL);

}  // namespace
