// The window never waits on a database server without a bound: every call
// into a server engine goes through the one waiter, which runs it beside
// the window's loop; the window keeps painting, its timers wait, it says
// it waits once the call has run a while, and Esc sends the cancel
// request. A server that does not answer (its processes stopped: the
// relay of FreezableLink frozen) is given up at the answer limit, or two
// seconds after a stop it ignored, and the lost-connection rule takes
// over. SQLite has no server: nothing changes there.
#include "core/database/DataModule.h"
#include "platform/database/Database.h"
#include "platform/database/Dataset.h"
#include "platform/database/KeptQuery.h"
#include "platform/database/Query.h"
#include "platform/database/ServerLink.h"
#include "platform/database/ServerWait.h"
#include "platform/database/StatementStop.h"
#include "platform/database/Transaction.h"
#include "platform/ui/ServerWaits.h"
#include "platform/ui/WorkBeside.h"
#include "tests/support/FreezableLink.h"
#include "tests/support/StateWaits.h"
#include "tests/support/TestDatabase.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <libpq-fe.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace vm;

namespace {

const QString kLost = QStringLiteral("与数据库服务器的连接中断了");

// Fixture instantiated once per engine by VM_INSTANTIATE_ENGINE_TEST, so a test body that runs on
// every engine branches on server() wherever SQLite and the server engine must differ.
class ServerWaitsTest : public vmtest::EngineTest {
 protected:
  void TearDown() override {
    // Clears the waiter a test set with SetServerWaiter, so a counting waiter or installed waits
    // do not carry into the next test.
    SetServerWaiter({});
    // Puts the answer limit back to 15000 ms after tests that lower it to 1500 or 2000 ms.
    SetServerAnswerLimitMs(15000);
    vmtest::EngineTest::TearDown();
  }
  // Server tests only: SQLite has no server to wait for.
  bool server() const { return engine() == DbEngine::PostgreSQL; }
};

// Runs `step` every 20 ms on the window's thread, also while the window
// waits for a server, until it returns true.
void duringWaits(QObject* owner, std::function<bool()> step) {
  // Parented to owner, so the timer goes with the test's window or object.
  auto* timer = new QTimer(owner);
  // The kRunsDuringWaits property marks this timer as one that fires while the window waits; the
  // painting test checks that an unmarked timer does not.
  timer->setProperty(kRunsDuringWaits, true);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, owner, [timer, step] {
    // Stopping after the first true makes each step act once, for example a single Esc press.
    if (step()) timer->stop();
  });
  timer->start();
}

// Presses Esc once the window shows it waits; the text it showed then.
void escOnceShown(QObject* owner, QString* shown) {
  duringWaits(owner, [shown] {
    // Null until the waiter shows its panel; returning false retries on the next tick, 20 ms
    // later.
    ServerWaitPanel* panel = VisibleServerWaitPanel();
    if (!panel) return false;
    *shown = panel->text();
    // The Esc goes to the panel itself, which sends the cancel request.
    QTest::keyClick(panel, Qt::Key_Escape);
    return true;
  });
}

// Returns the message of a DbError thrown by work, or an empty string when work finished; other
// exception types pass through.
QString messageOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const DbError& e) {
    return e.message();
  }
  return {};
}

TEST_P(ServerWaitsTest, EveryCallIntoAServerGoesThroughTheOneWaiter) {
  db().execute(QStringLiteral("CREATE TABLE T (ID integer PRIMARY KEY, NAME varchar(20))"));
  db().execute(QStringLiteral("INSERT INTO T VALUES (1, 'a')"));
  int calls = 0;
  // Runs each call at once and only counts it, so the cases finish without a window or event loop.
  SetServerWaiter([&calls](const ServerCall& call) {
    ++calls;
    call.run();
    return false;
  });
  Dataset ds;
  ds.setDatabase(&db());
  ds.setSql(QStringLiteral("SELECT * FROM T"));
  const struct {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"execute", [&] { db().execute(QStringLiteral("UPDATE T SET NAME = 'b' WHERE ID = 1")); }},
      {"a query and its rows",
       [&] {
         Query q(db());
         q.open(QStringLiteral("SELECT ID FROM T"));
         while (q.next()) {
         }
       }},
      {"a kept statement",
       [&] {
         KeptQuery q(db());
         q.open(QStringLiteral("SELECT NAME FROM T WHERE ID = ?"), {1});
         q.next();
       }},
      {"a transaction",
       [&] {
         Transaction tx(db());
         tx.commit();
       }},
      {"a dataset's opening", [&] { ds.open(); }},
      {"a dataset's save",
       [&] {
         // Relies on the previous case having opened ds; the cases run in array order.
         ds.edit();
         ds.setValue(QStringLiteral("NAME"), QStringLiteral("c"));
         ds.post();
       }},
      {"the table list", [&] { db().tableNames(); }},
      {"a log-in", [&] { db().clone(); }},
  };
  // calls is reset per case, so each count belongs to that case alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    calls = 0;
    ASSERT_NO_THROW(c.run());
    if (server())
      EXPECT_GT(calls, 0) << "waited in place, outside the one way";
    else
      EXPECT_EQ(calls, 0) << "SQLite has no server to wait for";
  }
}

// What follows needs a server to stop, cancel on or watch.
class ServerWaitsOnServerTest : public ServerWaitsTest {};

TEST_P(ServerWaitsOnServerTest, EscCancelsAStatementTheServerIsBusyWith) {
  InstallServerWaits();
  QWidget window;
  window.show();
  QString shown;
  escOnceShown(&window, &shown);
  // pg_sleep(600) keeps the server busy far past any test, so only the cancel sent on Esc can end
  // this statement.
  const QString message = messageOf([&] { db().execute(QStringLiteral("SELECT pg_sleep(600)")); });
  EXPECT_EQ(shown, DefaultServerWaitText());
  EXPECT_EQ(message, QString::fromUtf8(kStoppedMessage)) << message.toStdString();
  // A cancel the server answered leaves the connection usable, which the SELECT 7 below checks.
  EXPECT_FALSE(db().isLost()) << "the server answered the cancel";
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT 7")).toInt(), 7);
}

TEST_P(ServerWaitsOnServerTest, AStatementOnAStoppedServerEndsOnEscAndItsConnectionIsLost) {
  // The connection goes through the link, so freezing it silences this server for conn while db()
  // still reaches it directly.
  vmtest::FreezableLink link(temp().settings());
  ASSERT_TRUE(link.ok());
  std::unique_ptr<Database> conn = Database::open(link.through(temp().settings()));
  ASSERT_TRUE(conn);
  InstallServerWaits();
  QWidget window;
  window.show();
  QString shown, stopping;
  escOnceShown(&window, &shown);
  // A second step that waits until the first one has pressed Esc (shown no longer empty), then
  // records what the panel says on a later tick.
  duringWaits(&window, [&] {
    ServerWaitPanel* panel = VisibleServerWaitPanel();
    if (!panel || shown.isEmpty()) return false;
    stopping = panel->text();
    return true;
  });
  // Frozen before the call, so even SELECT 1 gets no answer; thawed only once the call has ended.
  link.freeze();
  const QString message = messageOf([&] { conn->execute(QStringLiteral("SELECT 1")); });
  link.thaw();
  EXPECT_EQ(shown, DefaultServerWaitText());
  EXPECT_EQ(stopping, QStringLiteral("正在停止…")) << "the window answers the Esc at once";
  EXPECT_TRUE(message.startsWith(kLost)) << message.toStdString();
  EXPECT_TRUE(conn->isLost());
}

TEST_P(ServerWaitsOnServerTest, AServerSilentPastTheLimitIsGivenUpAndTheDataModuleLogsInAgain) {
  // No window and no Esc here, so only the 1500 ms limit can end the frozen call.
  SetServerAnswerLimitMs(1500);
  vmtest::FreezableLink link(temp().settings());
  std::unique_ptr<Database> conn = Database::open(link.through(temp().settings()));
  ASSERT_TRUE(conn);
  InstallServerWaits();
  DataModule dm;
  dm.attach(std::move(conn));
  QSignalSpy lost(&dm, &DataModule::connectionLost);
  QSignalSpy restored(&dm, &DataModule::connectionRestored);
  link.freeze();
  const QString message = messageOf([&] { dm.ADOCM->execute(QStringLiteral("SELECT 1")); });
  EXPECT_TRUE(message.startsWith(kLost)) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("没有回答"))) << message.toStdString();
  // The lost signal fires once for the given-up call.
  EXPECT_EQ(lost.count(), 1);
  EXPECT_TRUE(dm.ConnectionLost());
  link.thaw();
  // After the thaw the module has up to 20 s to log in again, seen through the restored signal.
  ASSERT_TRUE(restored.wait(20000)) << "logged in again once the server answered";
  EXPECT_EQ(QueryScalar(*dm.ADOCM, QStringLiteral("SELECT 7")).toInt(), 7);
}

TEST_P(ServerWaitsOnServerTest, WhileTheWindowWaitsItPaintsItsTimersWaitAndItsConnectionRunsNothingElse) {
  // A 2000 ms limit ends the frozen call by itself, as no Esc is pressed.
  SetServerAnswerLimitMs(2000);
  vmtest::FreezableLink link(temp().settings());
  std::unique_ptr<Database> conn = Database::open(link.through(temp().settings()));
  ASSERT_TRUE(conn);
  InstallServerWaits();
  // Counts its paint events, so the wait can be checked for repaints.
  struct Painted : QWidget {
    int paints = 0;
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      ++paints;
    }
  } window;
  window.show();
  int ticks = 0;
  QTimer ordinary;
  ordinary.setInterval(10);
  QObject::connect(&ordinary, &QTimer::timeout, [&] { ++ticks; });
  ordinary.start();
  // Shown and painted, and the ordinary timer running, before the wait.
  ASSERT_TRUE(vmtest::WaitForState([&] { return window.paints > 0 && ticks > 0; }));
  // -1 marks "not yet recorded", so the step can tell its first tick inside the wait from later
  // ones.
  int paintsInWait = -1, ticksInWait = -1, firstTicks = -1;
  QString busy, other;
  // First tick inside the wait: take baselines, ask for a repaint, try a statement on the busy
  // connection and one on db(); the next tick turns the baselines into counts.
  duringWaits(&window, [&] {
    if (!VisibleServerWaitPanel()) return false;
    if (firstTicks < 0) {
      firstTicks = ticks;
      paintsInWait = window.paints;
      window.update();
      busy = messageOf([&] { conn->execute(QStringLiteral("SELECT 2")); });
      other = QueryScalar(db(), QStringLiteral("SELECT 'other'")).toString();
      return false;
    }
    // For example 5 paints at the first tick and 7 at the second give 2.
    paintsInWait = window.paints - paintsInWait;
    ticksInWait = ticks - firstTicks;
    return true;
  });
  link.freeze();
  const QString message = messageOf([&] { conn->execute(QStringLiteral("SELECT 1")); });
  link.thaw();
  EXPECT_TRUE(message.startsWith(kLost)) << message.toStdString();
  EXPECT_GT(paintsInWait, 0) << "the window painted while it waited";
  // The ordinary timer carries no kRunsDuringWaits mark, so its tick count must not move between
  // the two steps.
  EXPECT_EQ(ticksInWait, 0) << "an ordinary timer ran during the wait";
  EXPECT_EQ(busy, ServerBusy().message()) << "a statement ran on the busy connection";
  EXPECT_EQ(other, QStringLiteral("other")) << "another connection works meanwhile";
  // Tick count after the wait; the timer must tick past it.
  const int after = ticks;
  EXPECT_TRUE(vmtest::WaitForState([&] { return ticks > after; })) << "the timer goes on after the wait";
}

// No window and no waits are installed: a statement on a plain thread is still given up at the
// limit.
TEST_P(ServerWaitsOnServerTest, AStatementOfAnyThreadIsGivenUpAtTheLimit) {
  SetServerAnswerLimitMs(1500);
  vmtest::FreezableLink link(temp().settings());
  const ConnectionSettings through = link.through(temp().settings());
  QString message;
  bool lost = false;
  std::atomic<bool> opened{false}, ended{false};
  std::thread worker([&] {
    std::unique_ptr<Database> conn = Database::open(through);
    if (conn) {
      // Atomic, as the main thread polls it to know when to freeze.
      opened = true;
      while (!link.frozen()) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the poll's pace
      message = messageOf([&] { conn->execute(QStringLiteral("SELECT 1")); });
      lost = conn->isLost();
    }
    ended = true;
  });
  // Frozen once the worker's connection is open (one that failed to open
  // fails the checks below instead of hanging the test).
  while (!opened && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  link.freeze();
  // The join returns only once the limit has ended the worker's statement.
  worker.join();
  link.thaw();
  EXPECT_TRUE(message.startsWith(kLost)) << message.toStdString();
  EXPECT_TRUE(lost);
}

TEST_P(ServerWaitsOnServerTest, WorkBesideTheWindowSaysItWaitsAndItsStopEndsASilentStatement) {
  vmtest::FreezableLink link(temp().settings());
  InstallServerWaits();
  QWidget window;
  window.show();
  QString shown;
  bool panelHadButton = true;
  duringWaits(&window, [&] {
    ServerWaitPanel* panel = VisibleServerWaitPanel();
    if (!panel) return false;
    shown = panel->text();
    // Stays true unless the panel shows without a stop button; the work brings its own
    // StatementStop.
    panelHadButton = panel->stopButton() != nullptr;
    QTest::keyClick(panel, Qt::Key_Escape);
    return true;
  });
  StatementStop stop;
  QString message;
  // The work gets a Database opened from the link's settings; the link is frozen only inside it,
  // so that connection opened first.
  EXPECT_TRUE(RunBeside(link.through(temp().settings()), &db(), stop, [&](Database& worker) {
    link.freeze();
    message = messageOf([&] { worker.execute(QStringLiteral("SELECT 1")); });
  }));
  link.thaw();
  EXPECT_EQ(shown, DefaultServerWaitText());
  EXPECT_FALSE(panelHadButton) << "the work has a stop of its own";
  // The Esc on the panel reached the work's own stop.
  EXPECT_TRUE(stop.requested());
  EXPECT_TRUE(message.startsWith(kLost)) << message.toStdString();
}

TEST_P(ServerWaitsOnServerTest, ServerConnectionsCheckTheirLinkWithKeepalives) {
  // Qt's PostgreSQL driver hands out its handle as a QVariant holding a PGconn pointer; constData
  // points at that pointer.
  const QVariant h = db().handle().driver()->handle();
  auto* conn = *static_cast<PGconn* const*>(h.constData());
  ASSERT_NE(conn, nullptr);
  QHash<QString, QString> options;
  // PQconninfo returns the connection's options as an array ended by a null keyword, freed below
  // with PQconninfoFree.
  PQconninfoOption* info = PQconninfo(conn);
  for (PQconninfoOption* o = info; o && o->keyword; ++o)
    options.insert(QString::fromLatin1(o->keyword), QString::fromLatin1(o->val ? o->val : ""));
  PQconninfoFree(info);
  const LinkCheck check = ServerLinkCheck();
  // Each keepalive and user-timeout setting must equal what ServerLinkCheck gives, compared as
  // text.
  EXPECT_EQ(options.value(QStringLiteral("keepalives")), QStringLiteral("1"));
  EXPECT_EQ(options.value(QStringLiteral("keepalives_idle")), QString::number(check.idleSeconds));
  EXPECT_EQ(options.value(QStringLiteral("keepalives_interval")), QString::number(check.intervalSeconds));
  EXPECT_EQ(options.value(QStringLiteral("keepalives_count")), QString::number(check.count));
  EXPECT_EQ(options.value(QStringLiteral("tcp_user_timeout")), QString::number(check.userTimeoutMs));
}

VM_INSTANTIATE_ENGINE_TEST(ServerWaitsTest);
// Registered only for PostgreSQL, as these tests need a server to stop, cancel or watch.
VM_INSTANTIATE_ENGINE_TEST_ON(ServerWaitsOnServerTest, vm::DbEngine::PostgreSQL);

}  // namespace
