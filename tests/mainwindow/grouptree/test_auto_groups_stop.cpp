// 自动添加分组 stops on Escape like the other long commands: the run, held
// up by another workstation's write on the groups, ends when Escape is
// pressed, says so, and leaves no group and no link behind.
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/Builders.h"
#include "tests/support/LockWaits.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vm;

namespace {

class AutoGroupsStopTest : public vmtest::MainWindowFixture {
 protected:
  void TearDown() override {
    if (locker) locker->execute(QStringLiteral("ROLLBACK"));
    locker.reset();
    MainWindowFixture::TearDown();
  }
  std::unique_ptr<Database> locker;
  MessageBoxHook boxes;
};

TEST_P(AutoGroupsStopTest, EscapeStopsTheRunAndLeavesNothingBehind) {
  for (int i = 0; i < 20; ++i)
    vmtest::CustomerBuilder(db())
        .name(QStringLiteral("客户%1").arg(i))
        .owner(adminId)
        .field(QStringLiteral("ClassView"), QStringLiteral("组%1").arg(i % 4))
        .insert();
  showWindow();
  // Another workstation writing the groups: the run waits for it.
  locker = db().clone();
  ASSERT_TRUE(locker);
  if (engine() == DbEngine::PostgreSQL) {
    locker->execute(QStringLiteral("BEGIN"));
    locker->execute(QStringLiteral("LOCK TABLE CLASS IN EXCLUSIVE MODE"));
  } else {
    locker->execute(QStringLiteral("BEGIN IMMEDIATE"));
    locker->execute(QStringLiteral("UPDATE CLASS SET Caption = Caption"));
  }
  // Escape once the run waits for the groups; the other workstation lets
  // go on the loop's next turn, the stop already taken.
  const auto letGo = [&] {
    locker->execute(QStringLiteral("ROLLBACK"));
    locker.reset();
  };
  vmtest::OnLockWait pressEscape(
      db().settings(),
      [&] {
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTimer::singleShot(0, window.get(), letGo);
      },
      letGo);
  window->FGroupTree->NAutoAddsortClick(false);
  EXPECT_TRUE(pressEscape.acted()) << "the run never waited for the other workstation";
  EXPECT_EQ(window->RzSP2->text(), QStringLiteral("当前操作已经被中止."));
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLASS")).toInt(), 0);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLASSRECORD")).toInt(), 0);
  EXPECT_TRUE(boxes.records().isEmpty()) << "a stop is no failure";
}

VM_INSTANTIATE_ENGINE_TEST(AutoGroupsStopTest);

}  // namespace
