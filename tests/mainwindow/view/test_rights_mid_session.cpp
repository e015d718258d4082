// Rights another user changes while this one works: no command silently
// does nothing. A command refused by a right says so; a granted right works
// at once; the commands' enabled state follows on 刷新 and on 注销.
#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "dialogs/start/Startup.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/MainWindow.h"
#include "mainwindow/frame/MainWindowRun.h"
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QAction>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace vm;

namespace {

const QString kNoRight = QStringLiteral("您无权进行此操作。");

class RightsMidSessionTest : public vmtest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    m_savedLogin = ShowLoginWindow;
    m_module = NewGuidText();
    db().execute(QStringLiteral("INSERT INTO RightModule(ModuleID,ModuleName,IsSystem) VALUES(?,?,0)"),
                 {m_module, QStringLiteral("业务组")});
    const QString dept = QueryScalar(db(), QStringLiteral("SELECT DeptID FROM Dept")).toString();
    m_clerk = NewGuidText();
    db().execute(QStringLiteral("INSERT INTO Employee(ID,Name,DeptID,IsSystem) VALUES(?,?,?,0)"),
                 {m_clerk, QStringLiteral("职员"), dept});
    db().execute(QStringLiteral("INSERT INTO RightUser(UserID,RightModuleID,UserPassWord,IsForbid,RangeRefer) "
                                "VALUES(?,?,'',0,30)"),
                 {m_clerk, m_module});
    for (const QString& name : {QStringLiteral("甲"), QStringLiteral("乙")}) {
      db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,ClientSName,UserID,IsPublic,RangeEdit) "
                                  "VALUES(?,?,?,?,1,0)"),
                   {NewGuidText(), name, name, adminId});
    }
  }

  void TearDown() override {
    if (window) waitForFill();
    window.reset();
    ShowLoginWindow = m_savedLogin;
    MainWindowFixture::TearDown();
  }

  // What another workstation's administrator does in the rights window.
  void grant(int category) {
    db().execute(QStringLiteral("INSERT INTO RightGroup(GroupID,ModuleID,CategoryID) VALUES(?,?,?)"),
                 {NewGuidText(), m_module, QString::number(category)});
  }
  void revoke(int category) {
    db().execute(QStringLiteral("DELETE FROM RightGroup WHERE ModuleID = ? AND CategoryID = ?"),
                 {m_module, QString::number(category)});
  }
  int clients() { return QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLIENTINFO")).toInt(); }

  // The clerk's window with the public records shown and the first selected.
  MainWindow* clerkWindowOnFirstRecord() {
    loginAs(m_clerk, QStringLiteral("职员"));
    MainWindow* w = showWindow();
    GroupNode* root = w->FGroupTree->tree().root();
    for (int i = 0; i < root->childCount(); ++i)
      if (root->child(i)->data.Caption == QStringLiteral("公共信息")) w->FGroupTree->focusNode(root->child(i));
    EXPECT_TRUE(DM->QryViewClient->isOpen());
    QTableView* grid = w->FClientView->cxGDB;
    grid->setFocus();
    grid->selectRow(0);
    return w;
  }

  QString m_module, m_clerk;
  MessageBoxHook boxes;
  std::function<bool()> m_savedLogin;
};

// Every way to delete a record, after the right was granted and after it was
// taken away again: the confirmation or the refusal, never nothing.
TEST_P(RightsMidSessionTest, DeleteCommandsAnswerWhateverTheRightsAtLogin) {
  MainWindow* w = clerkWindowOnFirstRecord();
  QTableView* grid = w->FClientView->cxGDB;
  const struct {
    const char* what;
    std::function<void()> run;
  } ways[] = {
      {"tool bar 删除", [&] { w->FEditor->BXItemTDelete->trigger(); }},
      {"menu 删除记录", [&] { w->FEditor->BXItemRecordDelete->trigger(); }},
      {"Delete key in the grid", [&] { QTest::keyClick(grid, Qt::Key_Delete); }},
  };
  const int before = clients();

  grant(104);
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    ASSERT_EQ(w->FClientView->selectedIds().size(), 1);
    boxes.clear();
    boxes.queueAnswer(QMessageBox::Cancel);
    way.run();
    ASSERT_EQ(boxes.records().size(), 1);
    EXPECT_EQ(boxes.records()[0].title, QStringLiteral("确认"));
    EXPECT_EQ(clients(), before);
  }
  // Confirmed, the record goes.
  boxes.clear();
  boxes.queueAnswer(QMessageBox::Ok);
  w->FEditor->BXItemTDelete->trigger();
  EXPECT_EQ(clients(), before - 1);

  revoke(104);
  grid->selectRow(0);
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    boxes.clear();
    way.run();
    ASSERT_EQ(boxes.records().size(), 1);
    EXPECT_EQ(boxes.records()[0].text, kNoRight);
  }
  EXPECT_EQ(clients(), before - 1);
}

// The enabled state of the commands bound to rights follows a change made by
// another user at the next 刷新, and at 注销 and logging in again.
TEST_P(RightsMidSessionTest, EnabledStateFollowsOnRefreshAndLogOff) {
  MainWindow* w = clerkWindowOnFirstRecord();
  const auto deleteCommands = [w] {
    return QList<QAction*>{w->actGDelete, w->actGDeleteNullRecord, w->actGClearTextColor};
  };
  for (QAction* a : deleteCommands()) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  EXPECT_FALSE(w->FGridRowDeleteAllowed);
  EXPECT_FALSE(w->FContactRowDeleteAllowed);

  grant(104);
  grant(114);
  w->Nrefesh->trigger();
  for (QAction* a : deleteCommands()) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
  EXPECT_TRUE(w->FGridRowDeleteAllowed);
  EXPECT_TRUE(w->FContactRowDeleteAllowed);

  revoke(104);
  revoke(114);
  ShowLoginWindow = [&] {
    loginAs(m_clerk, QStringLiteral("职员"));
    return true;
  };
  w->TBtnLogin->trigger();
  waitForFill();
  for (QAction* a : deleteCommands()) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  EXPECT_FALSE(w->FGridRowDeleteAllowed);
  EXPECT_FALSE(w->FContactRowDeleteAllowed);
  EXPECT_TRUE(boxes.records().isEmpty());
}

}  // namespace

VM_INSTANTIATE_ENGINE_TEST(RightsMidSessionTest);
