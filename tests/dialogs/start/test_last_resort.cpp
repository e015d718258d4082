// The last resort: an error that a handler lets through is shown and the
// program goes on, whichever thread's event loop it came from. Events go
// through the real dispatch, so this executable makes the program's own
// application object instead of the shared test main's.
#include "dialogs/start/GuardedApplication.h"
#include "platform/database/Database.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/CaseSummary.h"
#include "tests/support/StateWaits.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace vm;

namespace {

// Looks up the running application as a GuardedApplication; this is null when main made some other
// application type, which the first test checks before anything else relies on it.
GuardedApplication* guardedApp() { return qobject_cast<GuardedApplication*>(QCoreApplication::instance()); }

// Throws what it is told to at each event of the user type.
class Thrower : public QObject {
 public:
  // Chosen per event rather than per object, so one Thrower can throw and then, after kind is
  // changed, handle events normally.
  enum Kind { Nothing, Database, Other };
  // Atomic because the worker-thread test writes it from the GUI thread while the worker's loop
  // reads it; the default Database makes a fresh Thrower throw a DbError.
  std::atomic<Kind> kind{Database};
  // Counts user events that got through without throwing; the worker-thread test waits on it from
  // the GUI thread.
  std::atomic<int> handled{0};

 protected:
  bool event(QEvent* e) override {
    // Only QEvent::User is intercepted; every other event goes to the base class so thread moves
    // and deferred deletion still work.
    if (e->type() != QEvent::User) return QObject::event(e);
    if (kind == Database)
      throw DbError(QStringLiteral("terminating connection due to administrator command"), QStringLiteral("SELECT 1"));
    if (kind == Other) throw std::runtime_error("vector::_M_range_check");
    ++handled;
    return true;
  }
};

TEST(LastResort, ClickWhoseHandlerThrowsShowsTheEnginesMessageAndTheProgramGoesOn) {
  ASSERT_NE(guardedApp(), nullptr);
  MessageBoxHook boxes;
  QSignalSpy databaseErrors(guardedApp(), &GuardedApplication::databaseErrorCaught);
  QPushButton button(QStringLiteral("新建分组"));
  bool fail = true;
  int done = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] {
    if (fail) throw DbError(QStringLiteral("server closed the connection unexpectedly"), QStringLiteral("select 1"));
    ++done;
  });
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));

  QTest::mouseClick(&button, Qt::LeftButton);
  (void)vmtest::WaitForState([&] { return boxes.records().size() == 1; });
  EXPECT_EQ(boxes.records().size(), 1);
  const MessageBoxRecord& box = boxes.records()[0];
  EXPECT_EQ(box.title, QStringLiteral("错误"));
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_TRUE(box.text.contains(QStringLiteral("server closed the connection unexpectedly"))) << box.text.toStdString();
  EXPECT_TRUE(box.text.startsWith(QStringLiteral("数据库操作失败")));
  ASSERT_EQ(databaseErrors.size(), 1);
  EXPECT_EQ(databaseErrors[0][0].toString(), QStringLiteral("server closed the connection unexpectedly"));

  // The button, and the program, still work.
  fail = false;
  // The connection is direct, so the slot has already run when mouseClick returns and done can be
  // checked at once.
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(done, 1);
  // Gives any queued box a chance to appear, so the count below proves the good click showed none.
  QCoreApplication::processEvents();
  EXPECT_EQ(boxes.records().size(), 1);
}

TEST(LastResort, OtherErrorsAreShownToo) {
  MessageBoxHook boxes;
  QSignalSpy databaseErrors(guardedApp(), &GuardedApplication::databaseErrorCaught);
  Thrower thrower;
  thrower.kind = Thrower::Other;
  QEvent event(QEvent::User);
  // The test expects the guarded dispatch to report the event as unhandled when its handler threw.
  EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &event));
  (void)vmtest::WaitForState([&] { return boxes.records().size() == 1; });
  EXPECT_EQ(boxes.records().size(), 1);
  EXPECT_TRUE(boxes.records()[0].text.contains(QStringLiteral("vector::_M_range_check")));
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Critical);
  // The signal is emitted only for DbError, so a std::runtime_error must leave it empty.
  EXPECT_TRUE(databaseErrors.isEmpty());  // not a database error
}

TEST(LastResort, AnErrorRepeatedBeforeItsBoxIsAnsweredGivesOneBox) {
  MessageBoxHook boxes;
  Thrower thrower;
  // Compares against a starting value because the count keeps growing across tests in this one
  // application.
  const int before = guardedApp()->caughtErrors();
  for (int i = 0; i < 5; ++i) {
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &event);
  }
  // Each of the five throws is counted even though they share one message.
  EXPECT_EQ(guardedApp()->caughtErrors(), before + 5);
  // Two passes give any queued box time to be shown before the count is checked.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(boxes.records().size(), 1);
  // Once answered, the same error gets its box again.
  QEvent event(QEvent::User);
  QCoreApplication::sendEvent(&thrower, &event);
  (void)vmtest::WaitForState([&] { return boxes.records().size() == 2; });
  EXPECT_EQ(boxes.records().size(), 2);
}

TEST(LastResort, ErrorInAWorkerThreadIsShownByTheGuiThread) {
  MessageBoxHook boxes;
  QThread worker;
  auto* thrower = new Thrower;
  // The object must be created here and then moved, because its events must run on the worker's
  // loop.
  thrower->moveToThread(&worker);
  // Deletes the Thrower in its own thread once the worker's loop ends, instead of the test
  // deleting an object that lives in another thread.
  QObject::connect(&worker, &QThread::finished, thrower, &QObject::deleteLater);
  worker.start();
  // postEvent rather than sendEvent, since sendEvent may not deliver to an object in another
  // thread.
  QCoreApplication::postEvent(thrower, new QEvent(QEvent::User));
  (void)vmtest::WaitForState([&] { return boxes.records().size() == 1; });
  EXPECT_EQ(boxes.records().size(), 1);
  EXPECT_TRUE(boxes.records()[0].text.contains(QStringLiteral("administrator command")));
  // The worker's loop goes on.
  thrower->kind = Thrower::Nothing;
  QCoreApplication::postEvent(thrower, new QEvent(QEvent::User));
  (void)vmtest::WaitForState([&] { return thrower->handled.load() == 1; });
  EXPECT_EQ(thrower->handled.load(), 1);
  // quit then wait, so the loop has ended before the QThread is destroyed at the end of scope.
  worker.quit();
  worker.wait();
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults to the offscreen platform so the tests run without a display, but leaves a platform
  // chosen by the environment alone.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Made before any test runs, so guardedApp() finds it and every event goes through its dispatch.
  GuardedApplication app(argc, argv);
  InstallMessageBoxPrompts();
  ::testing::InitGoogleTest(&argc, argv);
  return vmtest::RunAllTestsWithSummary(argv[0]);
}
