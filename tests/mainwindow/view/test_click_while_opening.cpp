// A click on another group while a list is being read is not lost: it
// stops the reading and the group clicked opens. Keys typed meanwhile reach
// the control they were typed into once the reading ends. The slow reading:
// on PostgreSQL a group's records held up by another workstation's lock on
// the customer table; on SQLite, whose readers never wait for a lock (its
// write-ahead log), a key-word search whose plans are held up by the
// dataset's test pauses (platform/database/FirstRowsRace.h).
#include "mainwindow/grouptree/GroupTreeModel.h"
#include "mainwindow/view/CustomerGrid.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Dataset.h"
#include "platform/database/FirstRowsRace.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/Builders.h"
#include "tests/support/LockWaits.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace vm;

namespace {

class ClickWhileOpeningTest : public vmtest::MainWindowFixture {
 protected:
  QPoint centreOf(int group) {
    QTreeView* tree = window->FGroupTree->VSTreeSort;
    return tree->visualRect(window->FGroupTree->model()->indexOf(groupNode(group))).center();
  }
  // Starts a reading that does not end until letGo(): PostgreSQL the
  // group's records behind another workstation's lock, SQLite a search.
  void startSlowReading(int group) {
    if (engine() == DbEngine::PostgreSQL) {
      locker = db().clone();
      ASSERT_TRUE(locker);
      locker->execute(QStringLiteral("BEGIN"));
      locker->execute(QStringLiteral("LOCK TABLE CLIENTINFO IN ACCESS EXCLUSIVE MODE"));
      QTest::mouseClick(window->FGroupTree->VSTreeSort->viewport(), Qt::LeftButton, {}, centreOf(group));
    } else {
      vm::SetRaceDelaysForTests(3000, 3000);
      QLineEdit* box = window->FClientView->Edtkey;
      box->setText(QStringLiteral("甲"));
      QTest::keyClick(box, Qt::Key_Return);
    }
  }
  // Does `act` once the reading started next is held up (the view busy
  // with it and, on PostgreSQL, its statement waiting for the lock), and
  // lets the reading go on the loop's next turn; a reading never seen held
  // up is let go at the bound and the test fails.
  void whileReading(std::function<void()> act) {
    held = std::make_unique<vmtest::LockWaitWatch>(db().settings());
    heldFor.start();
    QObject::connect(&poll, &QTimer::timeout, [this, act = std::move(act)] {
      const bool reading = window->FClientView->busy() && (engine() != DbEngine::PostgreSQL || held->seen());
      if (!reading && heldFor.elapsed() < vmtest::kStateBoundMs) return;
      poll.stop();
      EXPECT_TRUE(reading) << "the reading was never held up";
      if (reading) act();
      QTimer::singleShot(0, window.get(), [this] { letGo(); });
    });
    poll.start(1);
  }
  void letGo() {
    vm::SetRaceDelaysForTests(0, 0);
    if (!locker) return;
    locker->execute(QStringLiteral("ROLLBACK"));
    locker.reset();
  }
  void TearDown() override {
    poll.stop();
    letGo();
    MainWindowFixture::TearDown();
  }

  std::unique_ptr<Database> locker;
  std::unique_ptr<vmtest::LockWaitWatch> held;
  QElapsedTimer heldFor;
  QTimer poll;
  MessageBoxHook boxes;
};

TEST_P(ClickWhileOpeningTest, AClickOnAnotherGroupDuringAnOpeningOpensThatGroup) {
  const int first = vmtest::GroupBuilder(db()).id(1).caption(QStringLiteral("甲组")).insert();
  const int second = vmtest::GroupBuilder(db()).id(2).caption(QStringLiteral("乙组")).insert();
  QStringList secondMembers;
  for (int i = 0; i < 5; ++i)
    vmtest::CustomerBuilder(db()).name(QStringLiteral("甲%1").arg(i)).owner(adminId).inGroup(first).insert();
  for (int i = 0; i < 3; ++i)
    secondMembers
        << vmtest::CustomerBuilder(db()).name(QStringLiteral("乙%1").arg(i)).owner(adminId).inGroup(second).insert();
  showWindow();
  ProgramOptions.PromptSeconds = 0;
  QTreeView* tree = window->FGroupTree->VSTreeSort;
  const QPoint secondAt = centreOf(second);

  // While the reading is held up: a click on the second group; the hold
  // ends on the loop's next turn (the stop ends the reading at once where
  // it can).
  bool clickedWhileReading = false;
  whileReading([&] {
    clickedWhileReading = window->FClientView->busy();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, secondAt);
  });
  startSlowReading(first);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(clickedWhileReading) << "the click came after the reading";
  QElapsedTimer t;
  t.start();
  while (window->FClientView->focusedGroupId() != second && t.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  while (window->FClientView->busy() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QCoreApplication::processEvents();
  EXPECT_EQ(window->FClientView->focusedGroupId(), second);
  EXPECT_EQ(tree->currentIndex(), window->FGroupTree->model()->indexOf(groupNode(second)));
  QStringList shown;
  CustomerGridModel* model = window->FClientView->model();
  while (model->canFetchMore({})) model->fetchMore({});
  for (int r = 0; r < model->rowCount(); ++r) shown << model->clientIdAt(r);
  shown.sort();
  secondMembers.sort();
  EXPECT_EQ(shown.join(u' '), secondMembers.join(u' ')) << "the grid lists the group clicked";
}

TEST_P(ClickWhileOpeningTest, KeysTypedDuringAnOpeningReachTheirControlAfterIt) {
  const int first = vmtest::GroupBuilder(db()).id(1).caption(QStringLiteral("甲组")).insert();
  vmtest::CustomerBuilder(db()).name(QStringLiteral("甲")).owner(adminId).inGroup(first).insert();
  showWindow();
  ProgramOptions.PromptSeconds = 0;
  QLineEdit* box = window->FClientView->Edtkey;
  const QString before = engine() == DbEngine::PostgreSQL ? QString() : QStringLiteral("甲");
  QString typedWhileReading = QStringLiteral("not yet");
  whileReading([&] {
    QTest::keyClicks(box, QStringLiteral("wang"));
    typedWhileReading = box->text();
  });
  startSlowReading(first);
  if (HasFatalFailure()) return;
  QElapsedTimer t;
  t.start();
  while (box->text() != before + QStringLiteral("wang") && t.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(typedWhileReading, before) << "held while the reading ran";
  EXPECT_EQ(box->text(), before + QStringLiteral("wang")) << "delivered after it";
}

VM_INSTANTIATE_ENGINE_TEST(ClickWhileOpeningTest);

}  // namespace
