// The main window's life: first showing, rights, the close question, logging
// off and on, Config.ini at the close, hiding to the tray (with and without
// one) and the hot key, driven through the window on every engine.
#include "core/app/AppState.h"
#include "core/app/ConfigFile.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/database/Schema.h"
#include "core/users/LoginAuth.h"
#include "core/view/CustomerQuery.h"
#include "dialogs/common/CloseToTrayQuestion.h"
#include "dialogs/start/Startup.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/HotKey.h"
#include "mainwindow/frame/MainWindow.h"
#include "mainwindow/frame/MainWindowRun.h"
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "mainwindow/view/CustomerGrid.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Query.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "platform/system/SingleInstance.h"
#include "platform/system/SystemHelpers.h"
#include "platform/ui/MessageBox.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/StateWaits.h"

#include <sys/stat.h>

#include <QtTest/qtestspontaneevent.h>
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

using namespace vm;

namespace {

class MainWindowTest : public vmtest::MainWindowFixture {
 protected:
  // Runs after the base fixture's set-up, because the queries below use its database and adminId.
  void SetUp() override {
    MainWindowFixture::SetUp();
    // Saved before any test replaces them; TearDown restores both after the window is gone.
    m_savedLogin = ShowLoginWindow;
    m_savedAsk = MainWindow::AskCloseChoice;
    // The administrator's rights module; the first test turns it into the group name that the
    // status line must show.
    adminModule =
        scalar(QStringLiteral("SELECT RightModuleID FROM RightUser WHERE UserID = '%1'").arg(adminId)).toString();
    // A DeptID from the fixture's database; every employee that addUser makes is placed in it.
    deptId = scalar(QStringLiteral("SELECT DeptID FROM Dept")).toString();
  }

  // A window still filling its tree is waited for before it is destroyed. The window goes before
  // the hooks and the base fixture's state that it may still call.
  void TearDown() override {
    if (window) waitForFill();
    window.reset();
    ShowLoginWindow = m_savedLogin;
    MainWindow::AskCloseChoice = m_savedAsk;
    MainWindowFixture::TearDown();
  }

  // Shorthand for QueryScalar on the fixture's connection.
  QVariant scalar(const QString& sql) { return QueryScalar(db(), sql); }
  // Counts the login lines in XLOG for one operator name. Those lines are written beside the
  // window, so the count first waits until no operation-log writes are in flight; without the wait
  // a count taken right after a showing could miss the row.
  int logLines(const QString& who) {
    // The login's line is written beside the window.
    EXPECT_TRUE(vmtest::WaitForState([] { return OperationLogLinesInFlight() == 0; }));
    // Matches on the operator's name, not the user ID, so callers pass the display name (for
    // example the administrator's), not the value addUser returns.
    return scalar(QStringLiteral("SELECT count(*) FROM XLOG WHERE Remark = '登陆系统' AND Operator = '%1'").arg(who))
        .toInt();
  }

  // A rights group with only these categories, and a user in it.
  QString addUser(const QString& name, const QList<int>& categories) {
    // A fresh GUID per call gives each user a rights group of its own. IsSystem 0 keeps it from
    // counting as an administrator group.
    const QString module = NewGuidText();
    db().execute(QStringLiteral("INSERT INTO RightModule(ModuleID,ModuleName,IsSystem) VALUES(?,?,0)"),
                 {module, QStringLiteral("业务组")});
    // One RightGroup row per category. An empty list gives a group with no rights at all, as the
    // "nothing" and plain-clerk cases use.
    for (int c : categories)
      db().execute(QStringLiteral("INSERT INTO RightGroup(GroupID,ModuleID,CategoryID) VALUES(?,?,?)"),
                   {NewGuidText(), module, QString::number(c)});
    // The employee's ID is also the RightUser key and the value handed to loginAs.
    const QString id = NewGuidText();
    db().execute(QStringLiteral("INSERT INTO Employee(ID,Name,DeptID,IsSystem) VALUES(?,?,?,0)"), {id, name, deptId});
    // An empty password and IsForbid 0, so loginAs can take the user at once.
    db().execute(QStringLiteral("INSERT INTO RightUser(UserID,RightModuleID,UserPassWord,IsForbid,RangeRefer) "
                                "VALUES(?,?,'',0,30)"),
                 {id, module});
    // Returned for loginAs, which takes the user's ID and name.
    return id;
  }
  // Adds a public record (IsPublic 1) owned by the administrator, so both the administrator's node
  // and a plain user's public node show it.
  QString addClient(const QString& name) {
    // The ClientID is returned so tests can update or read this one row later.
    const QString id = NewGuidText();
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,ClientSName,UserID,IsPublic,RangeEdit) "
                                "VALUES(?,?,?,?,1,0)"),
                 {id, name, name, adminId});
    return id;
  }

  // Config.ini in the program folder. Tests use its existence to learn whether a close went
  // through, since the settings are written only then.
  QString configPath() const { return ConfigFilePath(ProgramFolder()); }

  // Linear search of the root's direct children by caption. It returns nullptr when no child
  // matches, so callers assert before use.
  GroupNode* topNode(const QString& caption) {
    GroupNode* root = window->FGroupTree->tree().root();
    for (int i = 0; i < root->childCount(); ++i)
      if (root->child(i)->data.Caption == caption) return root->child(i);
    return nullptr;
  }
  // Opens every record through the tree and starts editing the first one.
  void editFirstRecord(const QString& newName) {
    // Only administrators see every record; the public ones all may see.
    GroupNode* all = topNode(CurrentUserIsSystem ? QStringLiteral("所有记录") : QStringLiteral("公共信息"));
    // A missing top node would leave nothing to focus, so the test stops here.
    ASSERT_NE(all, nullptr);
    // Focusing the node is what opens QryViewClient; the dataset is closed until a node is chosen.
    window->FGroupTree->focusNode(all);
    Dataset* q = DM->QryViewClient;
    ASSERT_TRUE(q->isOpen());
    // first(), edit(), setValue() leave the dataset in Edit state with an unsaved change. The
    // close question and the log-off then have to settle that change.
    q->first();
    q->edit();
    q->setValue(QStringLiteral("ClientName"), newName);
  }
  // True once the window's close went through (it is hidden and stays so).
  bool closed() const { return !window->isVisible() && !window->isHiddenAway(); }

  // Filled in SetUp; addUser puts new employees in deptId.
  QString adminModule, deptId;
  // Records every message box shown and answers each with the next queued answer; tests check the
  // titles, texts and buttons it kept.
  MessageBoxHook boxes;

 private:
  // The originals, put back in TearDown.
  std::function<bool()> m_savedLogin;
  std::function<int(bool&, int&)> m_savedAsk;
};

// Three records, so the grid's row count and the count pane can be checked against a known number
// after a node is focused.
TEST_P(MainWindowTest, FirstShowingWritesStatusLogAndBuildsTheView) {
  for (int i = 0; i < 3; ++i) addClient(QStringLiteral("客户%1").arg(i));
  MainWindow* w = showWindow();
  ASSERT_TRUE(w->firstShowDone());
  // The group name the status line must carry, read with the same helper the window uses.
  const QString groupName = GetRightModuleName(db(), adminModule);
  ASSERT_FALSE(groupName.isEmpty());
  // The status line joins the user's name, the group name and CurrentRange.
  EXPECT_EQ(w->RzSPLogin->text(), QStringLiteral("用户:管理员 权限组:%1 权限:%2").arg(groupName).arg(CurrentRange));
  // Exactly one login line after the first showing.
  EXPECT_EQ(logLines(QStringLiteral("管理员")), 1);
  EXPECT_EQ(w->windowTitle(), QStringLiteral(" 蓝栎客户管理 V5.3 "));
  EXPECT_TRUE(MainWindowShown);
  // A normal start shows no message box.
  EXPECT_TRUE(boxes.records().isEmpty());
  // No record is shown until a node is chosen.
  EXPECT_FALSE(w->PageControlM->isEnabled());

  // The tree is filled; the grid has its columns from VIEWCFG.
  ASSERT_NE(topNode(QStringLiteral("所有记录")), nullptr);
  // Made before focusNode, so the fill that follows is checked too.
  QAbstractItemModel* model = w->FClientView->cxGDB->model();
  // With Fatal failure reporting, any breach of the model's invariants during the fill aborts the
  // test instead of passing silently.
  QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);

  // Focusing a node fills the grid and the count pane.
  w->FGroupTree->focusNode(topNode(QStringLiteral("所有记录")));
  // The number of fields VIEWCFG marks for display. The grid may carry more columns, hence the
  // greater-or-equal check below.
  const int shownFields =
      scalar(QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE TableName = 'CLIENTINFO' AND IsDisplay = 1")).toInt();
  ASSERT_GT(shownFields, 0);
  EXPECT_GE(model->columnCount(), shownFields);
  // The first displayed caption by DisplaySort. It is trimmed and searched in the joined headers
  // because stored captions may carry padding.
  const QString firstCaption =
      scalar(
          QStringLiteral(
              "SELECT DisplayName FROM VIEWCFG WHERE TableName = 'CLIENTINFO' AND IsDisplay = 1 ORDER BY DisplaySort"))
          .toString();
  // Headers are joined with '|' so one substring test covers every column.
  QStringList headers;
  for (int c = 0; c < model->columnCount(); ++c) headers << model->headerData(c, Qt::Horizontal).toString();
  EXPECT_TRUE(headers.join(QLatin1Char('|')).contains(firstCaption.trimmed()))
      << headers.join(QLatin1Char('|')).toStdString();
  // Three rows, the three records added above.
  EXPECT_EQ(model->rowCount(), 3);
  // The count pane only has to mention the number 3; its wording is not fixed here.
  EXPECT_TRUE(w->RzSP1->text().contains(QLatin1Char('3'))) << w->RzSP1->text().toStdString();
  // Enabled only now that a node is focused.
  EXPECT_TRUE(w->PageControlM->isEnabled());

  // A second showing (after hiding without a tray question) logs again but
  // initialises nothing twice.
  w->hide();
  w->show();
  EXPECT_EQ(logLines(QStringLiteral("管理员")), 2);
}

// A result too large to count at once shows its rows first; the node's
// count in the tree and the count pane follow when the engine has it.
TEST_P(MainWindowTest, LateCountReachesTheTreeNode) {
  // The 700 inserts run in one transaction and commit together before the window opens.
  db().beginTransaction();
  for (int i = 0; i < 700; ++i) addClient(QStringLiteral("客户%1").arg(i));
  db().commit();
  MainWindow* w = showWindow();
  // The window's tree must have its "all records" node for the count to land on.
  GroupNode* all = topNode(QStringLiteral("所有记录"));
  ASSERT_NE(all, nullptr);
  // The spy is made before focusNode, so a countDone emitted during the focus itself is still
  // caught.
  QSignalSpy counted(w->FClientView, &CustomerView::countDone);
  w->FGroupTree->focusNode(all);
  // If the engine counted at once, the node already holds 700. Otherwise the signal either came
  // during the focus or is waited for, up to 20 s.
  if (all->data.RCount != 700) {
    ASSERT_TRUE(counted.count() > 0 || counted.wait(20000));
  }
  EXPECT_EQ(all->data.RCount, 700);
  EXPECT_TRUE(w->RzSP1->text().contains(QStringLiteral("700"))) << w->RzSP1->text().toStdString();
}

// The Others/MainCaption value is appended after " -> ".
TEST_P(MainWindowTest, CaptionTakesTheUsersAddition) {
  IniFile ini(configPath());
  // Written before showWindow, so the first showing reads it.
  ini.writeString(QStringLiteral("Others"), QStringLiteral("MainCaption"), QStringLiteral("销售部"));
  MainWindow* w = showWindow();
  EXPECT_EQ(w->windowTitle(), QStringLiteral(" 蓝栎客户管理 V5.3  -> 销售部"));
  // With an empty addition there is no arrow, only the bare caption.
  EXPECT_EQ(MainWindowCaptionWith(QString()), QStringLiteral(" 蓝栎客户管理 V5.3 "));
}

// Each case is a fresh user whose rights group holds only the listed categories. Per the field
// notes, 104 gates record deletes and the grid's row delete, 114 contact deletes and 133 moving
// groups. The 103/113 case shows that edit rights enable none of them.
TEST_P(MainWindowTest, CommandsFollowTheUsersRights) {
  const struct {
    const char* what;
    QList<int> categories;
    bool deleteRecords;  // 104
    bool gridRowDelete;  // 104: the grid deletes through the record editor
    bool contactDelete;  // 114
    bool moveGroups;     // 133
  } cases[] = {
      {"nothing", {}, false, false, false, false},
      {"delete only", {104}, true, true, false, false},
      {"edit records and contacts", {103, 113}, false, false, false, false},
      {"delete contacts", {114}, false, false, true, false},
      {"move groups", {133}, false, false, false, true},
      {"all four", {103, 104, 114, 133}, true, true, true, true},
  };
  // Numbers the users so each case logs in a distinct name (用户1, 用户2, …) and gets its own
  // login-line count.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = QStringLiteral("用户%1").arg(++n);
    // A new user per case; loginAs takes the user's ID and name.
    loginAs(addUser(name, c.categories), name);
    MainWindow* w = showWindow();
    // Deleting records, deleting empty records and clearing text colours all follow category 104.
    EXPECT_EQ(w->actGDelete->isEnabled(), c.deleteRecords);
    EXPECT_EQ(w->actGDeleteNullRecord->isEnabled(), c.deleteRecords);
    EXPECT_EQ(w->actGClearTextColor->isEnabled(), c.deleteRecords);
    EXPECT_EQ(w->FGridRowDeleteAllowed, c.gridRowDelete);
    EXPECT_EQ(w->FContactRowDeleteAllowed, c.contactDelete);
    EXPECT_EQ(w->FGroupTree->actStUp->isEnabled(), c.moveGroups);
    EXPECT_EQ(w->FGroupTree->actStDown->isEnabled(), c.moveGroups);
    // Each new name has exactly one login line, written at its showing.
    EXPECT_EQ(logLines(name), 1);
    // Waits for the tree's fill, then destroys the window so the next showWindow builds one for
    // the next user.
    waitForFill();
    window.reset();
  }
}

// Each case edits the first record, answers the close question and checks whether the window
// stayed open and which name was stored.
TEST_P(MainWindowTest, CloseQuestionOutcomes) {
  const QString id = addClient(QStringLiteral("原名"));
  const struct {
    const char* what;
    MsgButton answer;
    bool editRight;
    bool saveFails;
    bool staysOpen;
    QString storedName;
  } cases[] = {
      {"cancel keeps the window", QMessageBox::Cancel, true, false, true, QStringLiteral("原名")},
      {"yes saves and closes", QMessageBox::Yes, true, false, false, QStringLiteral("新名")},
      {"yes with a failing save keeps the window", QMessageBox::Yes, true, true, true, QStringLiteral("原名")},
      {"yes without the edit right discards", QMessageBox::Yes, false, false, false, QStringLiteral("原名")},
      {"no discards and closes", QMessageBox::No, true, false, false, QStringLiteral("原名")},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets the name every case, because the "yes saves" case stores 新名.
    db().execute(QStringLiteral("UPDATE CLIENTINFO SET ClientName = '原名' WHERE ClientID = '%1'").arg(id));
    // The administrator has the edit right. A user with no categories lacks it, and answering Yes
    // gets a refusal box instead of a save.
    if (c.editRight)
      loginAs(adminId, QStringLiteral("管理员"));
    else {
      const QString name = QStringLiteral("职员%1").arg(++n);
      loginAs(addUser(name, {}), name);
    }
    MainWindow* w = showWindow();
    editFirstRecord(QStringLiteral("新名"));
    // A BeforePost hook returning false makes the post fail, so Yes keeps the window open and the
    // old name.
    if (c.saveFails) DM->QryViewClient->setBeforePost([] { return false; });
    boxes.clear();
    // One answer, for the close question.
    boxes.queueAnswer(c.answer);
    w->close();

    // The question is always the first box.
    ASSERT_GE(boxes.records().size(), 1);
    const MessageBoxRecord& question = boxes.records().first();
    EXPECT_EQ(question.title, QStringLiteral("系统提示"));
    EXPECT_TRUE(question.text.startsWith(QStringLiteral("新名  已经被编辑过! 您要确认修改吗？")));
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (!c.editRight) {
      // Without the right there are exactly two boxes, the second being the refusal.
      ASSERT_EQ(boxes.records().size(), 2);
      EXPECT_EQ(boxes.records()[1].text, QStringLiteral("您无权进行此操作。"));
    }
    EXPECT_EQ(w->isVisible(), c.staysOpen);
    // Config.ini exists exactly when the window closed, since the settings are written only at a
    // close that goes through.
    EXPECT_EQ(QFileInfo::exists(configPath()), !c.staysOpen);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ClientName FROM CLIENTINFO WHERE ClientID = '%1'").arg(id)).toString(),
              c.storedName);

    // Clean-up per case: drop the hook, cancel any edit left pending, and remove Config.ini so the
    // next case's existence check starts from nothing.
    DM->QryViewClient->setBeforePost({});
    if (DM->QryViewClient->isOpen()) DM->QryViewClient->cancel();
    waitForFill();
    window.reset();
    QFile::remove(configPath());
  }
}

// IsShowMinIcon decides whether the close command asks. When it does not ask, the stored
// MinIconType decides. In these cases 6 hides to the tray and 1 exits.
TEST_P(MainWindowTest, WindowCloseButtonAsksTrayOrExit) {
  const struct {
    const char* what;
    bool ask;
    int minIconType;
    int answer;  // of the question, when asked
    bool hidden;
    bool closedAfter;
  } cases[] = {
      {"asked, exit", true, 6, CloseToTrayQuestion::mrOk, false, true},
      {"asked, tray", true, 6, CloseToTrayQuestion::mrYes, true, false},
      {"asked, cancel", true, 6, CloseToTrayQuestion::mrCancel, false, false},
      {"remembered tray", false, 6, -1, true, false},
      {"remembered exit", false, 1, -1, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int asked = 0;
    // Counts how often the question is asked and gives the case's answer; TearDown restores the
    // real one.
    MainWindow::AskCloseChoice = [&](bool&, int&) {
      ++asked;
      return c.answer;
    };
    // A tray is reported as available, so hiding takes the tray path.
    MainWindow* w = showWindow(/*trayAvailable=*/true);
    // Set after the showing; the close command reads them.
    ProgramOptions.IsShowMinIcon = c.ask;
    ProgramOptions.MinIconType = c.minIconType;
    // The same path as the title bar's close command.
    w->SysCommandClose();
    EXPECT_EQ(asked, c.ask ? 1 : 0);
    EXPECT_EQ(w->isHiddenAway(), c.hidden);
    EXPECT_EQ(w->hiddenToTray(), c.hidden);
    EXPECT_EQ(closed(), c.closedAfter);
    // Visible only when neither hidden nor closed, as in the cancel case.
    EXPECT_EQ(w->isVisible(), !c.hidden && !c.closedAfter);
    waitForFill();
    window.reset();
  }
}

// A desktop without a tray: the close button's question offers to minimise
// (the tray it would name is not there), and closing that way, asked or
// remembered, leaves the window where the user finds it, on the task bar.
TEST_P(MainWindowTest, WithoutATrayClosingMinimisesAndTheQuestionSaysSo) {
  // Both the asked and the remembered way must minimise instead of hiding, since there is no tray
  // to bring the window back from.
  const struct {
    const char* what;
    bool ask;
  } cases[] = {{"asked", true}, {"remembered", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MainWindow* w = showWindow(/*trayAvailable=*/false);
    ProgramOptions.IsShowMinIcon = c.ask;
    // The remembered choice is the tray, which cannot be honoured here.
    ProgramOptions.MinIconType = CloseToTrayQuestion::MinIconTray;
    QString question, button;
    // Fires inside the modal question's own loop: it reads the prompt and button texts and clicks
    // the minimise button. In the remembered case no modal widget exists and it returns doing
    // nothing.
    QTimer::singleShot(0, qApp, [&] {
      auto* box = qobject_cast<CloseToTrayQuestion*>(QApplication::activeModalWidget());
      if (!box) return;
      question = box->lblPrompt->text();
      button = box->btnIcon->text();
      box->btnIcon->click();
    });
    // Returns only after the question (if any) is answered.
    w->SysCommandClose();
    if (c.ask) {
      EXPECT_EQ(question, QStringLiteral("缩小到任务栏,还是直接退出？"));
      EXPECT_EQ(button, QStringLiteral("最小化(&M)"));
    }
    // Neither closed nor hidden: it stays visible and minimised, yet counts as hidden away.
    EXPECT_FALSE(closed());
    EXPECT_TRUE(w->isVisible()) << "without a tray a hidden window could not be found again";
    EXPECT_TRUE(w->isMinimized());
    EXPECT_TRUE(w->isHiddenAway());
    waitForFill();
    window.reset();
  }
}

// The administrator leaves state behind; the relogin as a user with only category 103 must clear
// it and apply the new rights.
TEST_P(MainWindowTest, LogOffAndOnAsAnotherUser) {
  addClient(QStringLiteral("甲"));
  // Category 103 only: no delete right, so actGDelete must turn off after the relogin.
  const QString zhang = addUser(QStringLiteral("张三"), {103});
  MainWindow* w = showWindow();
  w->FGroupTree->focusNode(topNode(QStringLiteral("所有记录")));
  ASSERT_TRUE(DM->QryViewClient->isOpen());
  ASSERT_TRUE(w->actGDelete->isEnabled());

  // What the administrator left open: two tool windows and another page.
  QDialog rights, options;
  // Marked tool windows are closed at log-off. The unmarked plain widget below is not.
  MainWindow::MarkToolWindow(&rights);
  MainWindow::MarkToolWindow(&options);
  rights.show();
  options.show();
  QWidget plain;  // not a tool window: stays
  plain.show();
  // Owned by pgcmenu once added. Making it current leaves the page stack off its first page, which
  // the relogin must undo.
  auto* smsPage = new QWidget;
  w->pgcmenu->addWidget(smsPage);
  w->pgcmenu->setCurrentWidget(smsPage);

  int logins = 0;
  bool hiddenDuringLogin = false;
  // Records whether the window was out of sight (hidden or minimised) while the login was asked,
  // then logs in as 张三.
  ShowLoginWindow = [&] {
    ++logins;
    hiddenDuringLogin = !w->isVisible() || w->isMinimized();
    loginAs(zhang, QStringLiteral("张三"));
    return true;
  };
  // Logs off and on through the tool-bar command.
  w->TBtnLoginClick();
  waitForFill();

  EXPECT_EQ(logins, 1);
  EXPECT_TRUE(hiddenDuringLogin);
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->isMinimized());
  // The status line now names the new user and the group addUser made.
  EXPECT_TRUE(w->RzSPLogin->text().startsWith(QStringLiteral("用户:张三 权限组:业务组")));
  EXPECT_EQ(logLines(QStringLiteral("张三")), 1);
  EXPECT_FALSE(w->actGDelete->isEnabled());
  EXPECT_FALSE(w->FGridRowDeleteAllowed);
  EXPECT_FALSE(rights.isVisible());
  EXPECT_FALSE(options.isVisible());
  EXPECT_TRUE(plain.isVisible());
  EXPECT_EQ(w->pgcmenu->currentIndex(), 0);
  // After the relogin no node is chosen, so the record dataset is closed.
  EXPECT_FALSE(DM->QryViewClient->isOpen());
  // Every main menu is enabled again once the window is back.
  for (QMenu* menu : w->mainMenus()) EXPECT_TRUE(menu->menuAction()->isEnabled());
  EXPECT_TRUE(boxes.records().isEmpty());
}

// An unsaved edit is settled by the same question as at the close before any login is asked.
TEST_P(MainWindowTest, LogOffSettlesAPendingEditFirst) {
  addClient(QStringLiteral("甲"));
  MainWindow* w = showWindow();
  editFirstRecord(QStringLiteral("乙"));
  int logins = 0;
  ShowLoginWindow = [&] {
    ++logins;
    return true;
  };
  // Cancel stops the log-off before the login window: no login, window kept, dataset still
  // editing.
  boxes.queueAnswer(QMessageBox::Cancel);
  w->TBtnLoginClick();
  EXPECT_EQ(logins, 0);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(DM->QryViewClient->state(), Dataset::State::Edit);
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].title, QStringLiteral("系统提示"));

  // Yes saves the edit and then goes on to the login.
  boxes.queueAnswer(QMessageBox::Yes);
  w->TBtnLoginClick();
  waitForFill();
  EXPECT_EQ(logins, 1);
  // The edit was stored as 乙.
  EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClientName = '乙'")).toInt(), 1);
}

// A cancelled login after a log-off ends the program the way a close does, writing Config.ini.
TEST_P(MainWindowTest, CancelledLoginAfterLogOffEndsTheProgram) {
  MainWindow* w = showWindow();
  ShowLoginWindow = [] { return false; };
  w->TBtnLoginClick();
  EXPECT_TRUE(closed());
  EXPECT_TRUE(QFileInfo::exists(configPath()));
}

// The first start in a program folder (no place in Config.ini): the window
// takes most of the screen, centred, and never less than the stored
// default's 792 by 554 nor more than the screen.
TEST_P(MainWindowTest, TheFirstWindowTakesMostOfTheScreen) {
  // The rule the cases bear out is 85% of each side of the free area, centred in it, at least 792
  // by 554 and at most the free area. For 1600×1000 that gives 1360×850 at ((1600−1360)/2,
  // (1000−850)/2) = (120, 75). For 1920×1050 at y 30 it gives 1632×892 at (144, 30+79). For
  // 1024×600 the height 510 is raised to 554, giving y 23. For 800×500 the width 680 is raised to
  // 792 and the height is capped at 500.
  const struct {
    QRect free;
    QRect expected;
  } cases[] = {
      {QRect(0, 0, 1600, 1000), QRect(120, 75, 1360, 850)},
      {QRect(0, 30, 1920, 1050), QRect(144, 109, 1632, 892)},  // a panel above
      {QRect(0, 0, 1024, 600), QRect(77, 23, 870, 554)},
      {QRect(0, 0, 800, 500), QRect(4, 0, 792, 500)},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstMainWindowRect(c.free), c.expected) << c.free.width();

  // The window itself, told of a free area whose share differs from the
  // stored default (the offscreen screen's own share is that default); the
  // real screen still bounds it.
  ASSERT_FALSE(QFileInfo::exists(configPath()));
  // Replaced only for the first showing, which computes the window's rect, and restored at once.
  const auto realArea = MainWindow::FreeScreenArea;
  MainWindow::FreeScreenArea = [] { return QRect(0, 0, 1000, 700); };
  MainWindow* w = showWindow();
  MainWindow::FreeScreenArea = realArea;
  // 85% of 1000×700 is 850×595, still bounded by the real screen.
  const QSize expected = QSize(850, 595).boundedTo(QGuiApplication::primaryScreen()->availableGeometry().size());
  // Had the bound brought it back to the default size, the check could not tell the computed rect
  // from the stored default.
  ASSERT_NE(expected, QSize(792, 554));
  EXPECT_EQ(w->size(), expected);
}

// Settings are read at the first showing and written back at the close, keeping keys of other
// windows' sections.
TEST_P(MainWindowTest, SettingsSavedAtCloseAndAppliedAtStart) {
  {
    IniFile ini(configPath());
    // Within the test screen (800 by 600): a larger one is fitted to it.
    ini.writeInteger(QStringLiteral("Path"), QStringLiteral("Width"), 760);
    ini.writeInteger(QStringLiteral("Path"), QStringLiteral("Height"), 560);
    ini.writeBool(QStringLiteral("TreeBar"), QStringLiteral("TreeEnable"), false);
    ini.writeBool(QStringLiteral("StateBar"), QStringLiteral("StateEnable"), true);
    ini.writeString(QStringLiteral("Line"), QStringLiteral("Rank"), QStringLiteral("ClientName DESC"));
    // Not the main window's; it must survive the close unchanged.
    ini.writeString(QStringLiteral("FPath"), QStringLiteral("Top"), QStringLiteral("77"));  // another window's key
  }
  MainWindow* w = showWindow();
  EXPECT_EQ(w->size(), QSize(760, 560));
  EXPECT_FALSE(w->PLeft->isVisible());
  EXPECT_FALSE(w->BXItemViewTree->isChecked());
  EXPECT_TRUE(w->RzSBar->isVisible());
  EXPECT_EQ(w->FSortTerms, QStringLiteral("ClientName DESC"));
  // The stored sort terms also set the global ORDER BY used for the record queries.
  EXPECT_EQ(CurrentOrderBy, BuildOrderBy(QStringLiteral("ClientName DESC")));

  // The user changes the layout; the close writes it.
  w->BXItemViewTree->setChecked(true);
  w->NStatusBar->setChecked(false);
  w->BXItemViewToolbar->setChecked(false);
  w->resize(820, 580);
  // Written at the close into Others/IsShowLogin.
  ProgramOptions.IsShowLogin = true;
  w->close();
  ASSERT_TRUE(closed());

  IniFile ini(configPath());
  EXPECT_EQ(ini.readInteger(QStringLiteral("Path"), QStringLiteral("Width"), 0), 820);
  EXPECT_EQ(ini.readInteger(QStringLiteral("Path"), QStringLiteral("Height"), 0), 580);
  // An unmaximised window is stored as wsNormal.
  EXPECT_EQ(ini.readString(QStringLiteral("Path"), QStringLiteral("WindowState"), {}), QStringLiteral("wsNormal"));
  EXPECT_TRUE(ini.readBool(QStringLiteral("TreeBar"), QStringLiteral("TreeEnable"), false));
  EXPECT_FALSE(ini.readBool(QStringLiteral("StateBar"), QStringLiteral("StateEnable"), true));
  EXPECT_FALSE(ini.readBool(QStringLiteral("ToolBar"), QStringLiteral("ToolEnable"), true));
  EXPECT_TRUE(ini.readBool(QStringLiteral("Others"), QStringLiteral("IsShowLogin"), false));
  EXPECT_EQ(ini.readString(QStringLiteral("Line"), QStringLiteral("Rank"), {}), QStringLiteral("ClientName DESC"));
  // The other window's key is left as it was.
  EXPECT_EQ(ini.readString(QStringLiteral("FPath"), QStringLiteral("Top"), {}), QStringLiteral("77"));
}

// Config.ini carries the SMS gateway's scrambled password: made at the
// first close of a fresh program folder, it is for its owner alone.
TEST_P(MainWindowTest, ConfigIniMadeAtTheFirstCloseIsOwnerOnly) {
  // Removed so the close creates the file afresh.
  QFile::remove(configPath());
  // With umask 022 a plainly created file would be 0644. Expecting 0600 shows that the close
  // narrows the permissions itself. The old mask is restored after the close.
  const mode_t oldMask = ::umask(022);
  MainWindow* w = showWindow();
  w->close();
  ASSERT_TRUE(closed());
  ::umask(oldMask);
  struct stat info {};
  // The path is encoded with QFile::encodeName for the system call.
  ASSERT_EQ(::stat(QFile::encodeName(configPath()).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The editor pages' tabs and the edit state come back as they were left.
TEST_P(MainWindowTest, EditorTabsAndEditStateSavedAndApplied) {
  using Page = MainWindowServices::EditorPage;
  // stored is the value written before the showing; changedTo is the value set afterwards and
  // expected in the file.
  struct Tab {
    Page page;
    const char* key;
    bool stored, changedTo;
  };
  const Tab tabs[] = {{Page::Normal, "TabNormal", true, true},        {Page::Person, "TabPerson", false, false},
                      {Page::Company, "TabCo", true, false},          {Page::FastInput, "TabInput", false, true},
                      {Page::Card, "TabCard", true, true},            {Page::Detail, "TabDetail", false, false},
                      {Page::Contact, "TabContact", false, false},    {Page::Attachment, "TabAttachment", true, false}};
  {
    IniFile ini(configPath());
    // One View key per editor page.
    for (const Tab& t : tabs) ini.writeBool(QStringLiteral("View"), QString::fromLatin1(t.key), t.stored);
    ini.writeBool(QStringLiteral("EditState"), QStringLiteral("Enable"), true);
  }
  MainWindow* w = showWindow();
  for (const Tab& t : tabs) EXPECT_EQ(w->editorPageShown(t.page), t.stored) << t.key;
  // With EditState enabled, both edit toggles come up checked.
  EXPECT_TRUE(w->FEditor->BXItemTEdit->isChecked());
  EXPECT_TRUE(w->FEditor->BXItemRecordEdit->isChecked());

  for (const Tab& t : tabs) w->setEditorPageShown(t.page, t.changedTo);  // as the options dialog does
  // Browsing again must store EditState Enable as false.
  w->FEditor->BXItemTEdit->trigger();                                    // back to browsing
  w->close();
  ASSERT_TRUE(closed());
  IniFile ini(configPath());
  // The default passed is the opposite of the expected value, so a missing key fails.
  for (const Tab& t : tabs)
    EXPECT_EQ(ini.readBool(QStringLiteral("View"), QString::fromLatin1(t.key), !t.changedTo), t.changedTo) << t.key;
  EXPECT_FALSE(ini.readBool(QStringLiteral("EditState"), QStringLiteral("Enable"), true));
}

// wsMaximized is applied at the showing and written again at the close.
TEST_P(MainWindowTest, MaximisedWindowComesBackMaximised) {
  {
    IniFile ini(configPath());
    ini.writeString(QStringLiteral("Path"), QStringLiteral("WindowState"), QStringLiteral("wsMaximized"));
  }
  MainWindow* w = showWindow();
  EXPECT_TRUE(w->isMaximized());
  w->close();
  IniFile ini(configPath());
  EXPECT_EQ(ini.readString(QStringLiteral("Path"), QStringLiteral("WindowState"), {}), QStringLiteral("wsMaximized"));
}

// A data module with no connection, and DbConnected false: the first showing reports error 100,
// closes without its set-up, and never writes Config.ini.
TEST_P(MainWindowTest, NoDatabaseClosesWithoutSavingSettings) {
  // A local object, so the window is destroyed before it goes out of scope and DM is cleared
  // after.
  DataModule unconnected;
  DM = &unconnected;
  DbConnected = false;
  window = std::make_unique<MainWindow>();
  window->show();
  // The close is waited for because it does not happen within show() itself.
  EXPECT_TRUE(vmtest::WaitForState([&] { return !window->isVisible(); }));
  // Restored as soon as the window has closed.
  DbConnected = true;
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("数据库没有连接程序将自动退出,错误代码为 100,"));
  EXPECT_TRUE(window->closeAtFirstShow());
  EXPECT_FALSE(window->firstShowDone());
  EXPECT_FALSE(QFileInfo::exists(configPath()));
  window.reset();
  DM = nullptr;
}

// Without a tray, hiding minimises: the window stays on the task bar, and MainWindowShown and the
// main menus are turned off.
TEST_P(MainWindowTest, HidingWithoutATrayMinimisesAndComesBack) {
  MainWindow* w = showWindow(/*trayAvailable=*/false);
  w->HideWindow();
  EXPECT_TRUE(w->isVisible()) << "hidden without a tray the window could not be found again";
  EXPECT_TRUE(w->isMinimized());
  EXPECT_FALSE(MainWindowShown);
  for (QMenu* menu : w->mainMenus()) EXPECT_FALSE(menu->menuAction()->isEnabled());

  // The user brings it back from the task bar.
  w->setWindowState(Qt::WindowNoState);
  EXPECT_TRUE(vmtest::WaitForState([&] { return !w->isHiddenAway(); }));
  EXPECT_TRUE(MainWindowShown);
  for (QMenu* menu : w->mainMenus()) EXPECT_TRUE(menu->menuAction()->isEnabled());
  // Without IsShowLogin the restore writes no login line.
  EXPECT_EQ(logLines(QStringLiteral("管理员")), 1) << "a restore without the login option logs nothing";

  // The minimise button with IsMinIcon hides it the same way; the hot key
  // brings it back.
  ProgramOptions.IsMinIcon = true;
  w->SysCommandMinimize();
  EXPECT_TRUE(w->isMinimized());
  EXPECT_TRUE(w->isHiddenAway());
  w->HotKeyPressed();
  EXPECT_FALSE(w->isMinimized());
  EXPECT_FALSE(w->isHiddenAway());
  EXPECT_EQ(logLines(QStringLiteral("管理员")), 1);
}

// With IsShowLogin, bringing a hidden window back asks for a login. A cancelled login leaves it
// hidden; an accepted one shows it and writes a line.
TEST_P(MainWindowTest, RestoreWithTheLoginOption) {
  const struct {
    const char* what;
    bool tray;
    bool loginOk;
  } cases[] = {
      {"tray, login ok", true, true},
      {"tray, login cancelled", true, false},
      {"no tray, login ok", false, true},
      {"no tray, login cancelled", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset per case because the case before set IsShowLogin.
    ProgramOptions = ProgramOptionsRecord{};
    MainWindow* w = showWindow(c.tray);
    // Set after the showing, so only the restore asks.
    ProgramOptions.IsShowLogin = true;
    // The count before this case's restore, since each showing writes a line of its own.
    const int before = logLines(QStringLiteral("管理员"));
    int logins = 0;
    ShowLoginWindow = [&] {
      ++logins;
      return c.loginOk;
    };
    w->HotKeyPressed();  // shown: hides
    EXPECT_TRUE(w->isHiddenAway());
    // With a tray the window is hidden; without one it stays visible, minimised.
    EXPECT_EQ(w->isVisible(), !c.tray);
    w->HotKeyPressed();  // hidden: asks for the login
    EXPECT_EQ(logins, 1);
    // A cancelled login leaves the window hidden away.
    EXPECT_EQ(w->isHiddenAway(), !c.loginOk);
    EXPECT_EQ(MainWindowShown, c.loginOk);
    EXPECT_EQ(logLines(QStringLiteral("管理员")), before + (c.loginOk ? 1 : 0));
    if (c.loginOk) {
      EXPECT_TRUE(w->isVisible() && !w->isMinimized());
    }
    waitForFill();
    window.reset();
  }
}

// Hiding to the tray and restoring returns the window and its menus as they were, with no login
// line added.
TEST_P(MainWindowTest, TrayHideAndRestoreKeepTheWindowAsItWas) {
  MainWindow* w = showWindow(/*trayAvailable=*/true);
  w->HideWindow();
  EXPECT_FALSE(w->isVisible());
  // The icon may stay unseen on a platform that reports no system tray.
  EXPECT_TRUE(w->TrayIcon->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable());
  for (QMenu* menu : w->mainMenus()) EXPECT_FALSE(menu->menuAction()->isEnabled());
  w->RestoreWindow();
  // RestoreWindow leaves the tray state, so hiddenToTray turns false.
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->hiddenToTray());
  for (QMenu* menu : w->mainMenus()) EXPECT_TRUE(menu->menuAction()->isEnabled());
  EXPECT_EQ(logLines(QStringLiteral("管理员")), 1);
  // A second restore of a shown window does nothing.
  w->RestoreWindow();
  // Still one line: the restore wrote none.
  EXPECT_EQ(logLines(QStringLiteral("管理员")), 1);
}

// The exit command closes as the close button would, and Config.ini is written.
TEST_P(MainWindowTest, ExitClosesTheWindow) {
  MainWindow* w = showWindow();
  w->TBtnExit->trigger();
  EXPECT_TRUE(closed());
  EXPECT_TRUE(QFileInfo::exists(configPath()));
}

// The program's loop ends, and with it the single-instance lock, whichever
// way the user exits; the window's close button goes through the window
// system's close event as on a desktop.
TEST_P(MainWindowTest, ExitEndsTheProgramOnEveryPath) {
  // A close event marked spontaneous and sent to the QWindow, as the window system delivers a
  // title-bar close, not QWidget::close().
  const auto titleBarClose = [] {
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QApplication::sendEvent(Fmain->windowHandle(), &close);
  };
  const struct {
    const char* what;
    bool ask;
    int minIconType;
    std::function<void()> exit;
  } cases[] = {
      {"title bar, asked, exit", true, 6, titleBarClose},
      {"title bar, remembered exit", false, 1, titleBarClose},
      {"tray menu exit", false, 6, [] { Fmain->bxtmExitTray->trigger(); }},
      {"exit command", false, 6, [] { Fmain->TBtnExit->trigger(); }},
  };
  // A GUID makes the lock's name unique to this run.
  const QString lockName = QStringLiteral("vomarkcrm exit test ") + NewGuidText();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramOptions.IsShowMinIcon = c.ask;
    ProgramOptions.MinIconType = c.minIconType;
    // Answers "exit" wherever the question is asked.
    MainWindow::AskCloseChoice = [](bool&, int&) { return int(CloseToTrayQuestion::mrOk); };
    bool timedOut = false;
    // Made per case, so each case must see aboutToQuit exactly once.
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    {
      // Scoped to this block, so it is destroyed once RunMainWindow returns. The check after the
      // block then finds the lock free.
      const SingleInstanceGuard guard(QDir::tempPath(), lockName);
      ASSERT_FALSE(guard.alreadyRunning());
      // Once the window is up and its tree filled, the user exits.
      QTimer::singleShot(0, qApp, [&] {
        // The loop shows the window it has made.
        ASSERT_TRUE(vmtest::WaitForState([] { return Fmain->firstShowDone(); }));
        // A tray is reported so that the tray menu's exit case can run.
        Fmain->setTrayAvailableOverride(true);
        // Waits for the tree's fill so the exit does not come in the middle of it.
        if (Fmain->FGroupTree->isFilling()) QSignalSpy(Fmain->FGroupTree, &GroupTreePanel::treeFilled).wait(20000);
        c.exit();
      });
      QTimer watchdog;
      watchdog.setSingleShot(true);
      // After 15 s the loop is ended from outside, and the flag says so.
      QObject::connect(&watchdog, &QTimer::timeout, qApp, [&] {
        timedOut = true;
        QCoreApplication::quit();
      });
      watchdog.start(15000);
      // Makes the window and runs the loop until an exit ends it.
      RunMainWindow();
    }
    EXPECT_FALSE(timedOut) << "the loop went on after the exit";
    EXPECT_EQ(quitting.count(), 1);
    // The window is gone once the loop ends.
    EXPECT_EQ(Fmain, nullptr);
    // A second guard on the same name now finds no holder.
    EXPECT_FALSE(SingleInstanceGuard(QDir::tempPath(), lockName).alreadyRunning());
  }
}

// "刷新" in the Edit menu and on the tool bar reads the rows again, so
// another workstation's changes show; F5 is its key.
TEST_P(MainWindowTest, RefreshReadsAnotherWorkstationsChanges) {
  // One record before the showing; another is added and this one renamed behind the window's back.
  addClient(QStringLiteral("甲"));
  MainWindow* w = showWindow();
  // The refresh command is in both the Edit menu and the tool bar, with F5 as its shortcut.
  ASSERT_TRUE(w->mnuEdit->actions().contains(w->Nrefesh));
  ASSERT_TRUE(w->bxbarTool->actions().contains(w->Nrefesh));
  EXPECT_EQ(w->Nrefesh->shortcut(), QKeySequence(Qt::Key_F5));
  w->FGroupTree->focusNode(topNode(QStringLiteral("所有记录")));
  QAbstractItemModel* rows = w->FClientView->cxGDB->model();
  ASSERT_EQ(rows->rowCount(), 1);

  // Written straight to the database, not through the window's dataset.
  addClient(QStringLiteral("乙"));  // written elsewhere
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET ClientName = '甲二' WHERE ClientName = '甲'"));
  w->Nrefesh->trigger();
  ASSERT_EQ(rows->rowCount(), 2);
  // Every cell is searched, since the name column's position depends on VIEWCFG.
  QStringList names;
  for (int r = 0; r < rows->rowCount(); ++r)
    for (int c = 0; c < rows->columnCount(); ++c) names << rows->index(r, c).data().toString();
  EXPECT_TRUE(names.contains(QStringLiteral("甲二")));
  EXPECT_TRUE(names.contains(QStringLiteral("乙")));
  // A refresh shows no message box.
  EXPECT_TRUE(boxes.records().isEmpty());
}

// After a key-word search the grid holds the hits while the tree still
// highlights the node it came from: a click on that node brings the node's
// whole list back, and a click on it while it shows its list changes
// nothing.
TEST_P(MainWindowTest, AClickOnTheHighlightedNodeAfterASearchBringsItsListBack) {
  // Three records, so the full list (3 rows) and a single hit (1 row) can be told apart.
  addClient(QStringLiteral("王伟"));
  addClient(QStringLiteral("李娜"));
  addClient(QStringLiteral("张强"));
  MainWindow* w = showWindow();
  GroupNode* all = topNode(QStringLiteral("所有记录"));
  ASSERT_NE(all, nullptr);
  w->FGroupTree->focusNode(all);
  QAbstractItemModel* rows = w->FClientView->cxGDB->model();
  ASSERT_EQ(rows->rowCount(), 3);

  QLineEdit* key = w->FClientView->Edtkey;
  key->setFocus();
  key->setText(QStringLiteral("王伟"));
  // Return runs the key-word search, which is waited for until the grid holds the one hit.
  QTest::keyClick(key, Qt::Key_Return);
  ASSERT_TRUE(vmtest::WaitForState([&] { return rows->rowCount() == 1; }));

  QTreeView* tree = w->FGroupTree->VSTreeSort;
  // The tree's index of the node, which stays current after the search.
  const QModelIndex index = tree->model()->index(all->row(), 0);
  ASSERT_EQ(tree->currentIndex(), index);
  const QPoint at = tree->visualRect(index).center();
  // A click at the centre of the node's row.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(vmtest::WaitForState([&] { return rows->rowCount() == 3; })) << rows->rowCount();
  // The node's count is the full list's again.
  EXPECT_EQ(all->data.RCount, 3);

  // Shown already: the click reads nothing again.
  QSignalSpy opened(w->FClientView, &CustomerView::nodeOpened);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
  // Lets any queued open run before counting.
  QCoreApplication::processEvents();
  EXPECT_EQ(opened.count(), 0);
  EXPECT_EQ(rows->rowCount(), 3);
}

// User text holding "%1" shows as typed in the status line.
TEST_P(MainWindowTest, StatusLineShowsPercentSignsAsTyped) {
  // A name containing "%1", which the status line must show unchanged.
  const QString name = QStringLiteral("职员%1");
  loginAs(addUser(name, {}), name);
  MainWindow* w = showWindow();
  EXPECT_TRUE(w->RzSPLogin->text().startsWith(QStringLiteral("用户:职员%1 权限组:业务组 权限:")))
      << w->RzSPLogin->text().toStdString();
}

// After "注销" the next user finds nothing of the last one's view: no key
// word, no group-by column or filter hiding rows.
TEST_P(MainWindowTest, LogOffLeavesNothingOfTheLastUsersView) {
  // Two records; a key word and a group-by filter on ClientName hide one of them.
  addClient(QStringLiteral("甲"));
  addClient(QStringLiteral("乙"));
  MainWindow* w = showWindow();
  CustomerView* view = w->FClientView;
  w->FGroupTree->focusNode(topNode(QStringLiteral("所有记录")));
  view->Edtkey->setText(QStringLiteral("秘密客户"));
  view->ShowGroupByBox(true);
  auto* columnBox = view->groupByBox->findChild<QComboBox*>(QStringLiteral("groupColumn"));
  auto* valueBox = view->groupByBox->findChild<QComboBox*>(QStringLiteral("groupValue"));
  ASSERT_TRUE(columnBox && valueBox);
  // The name column's index in the view's model.
  const int nameColumn = view->model()->columnOfField(QStringLiteral("ClientName"));
  ASSERT_GE(nameColumn, 0);
  // activated is emitted by hand because setCurrentIndex alone does not emit it, and the group box
  // acts on activated.
  columnBox->setCurrentIndex(columnBox->findData(nameColumn));
  emit columnBox->activated(columnBox->currentIndex());
  const int jia = valueBox->findData(QStringLiteral("甲"));
  ASSERT_GE(jia, 0);
  valueBox->setCurrentIndex(jia);
  emit valueBox->activated(jia);
  // Counts the rows the grid does not hide; the filter hides rows rather than removing them, so
  // rowCount alone would not show it.
  const auto shownRows = [view] {
    int shown = 0;
    for (int r = 0; r < view->model()->rowCount(); ++r) shown += view->cxGDB->isRowHidden(r) ? 0 : 1;
    return shown;
  };
  // Only 甲 passes the filter.
  ASSERT_EQ(shownRows(), 1);

  ShowLoginWindow = [&] {
    loginAs(adminId, QStringLiteral("管理员"));
    return true;
  };
  w->TBtnLoginClick();
  waitForFill();
  EXPECT_TRUE(view->Edtkey->text().isEmpty());
  // A column choice of -1 here means no group-by column is chosen.
  EXPECT_EQ(columnBox->currentData().toInt(), -1);
  EXPECT_FALSE(valueBox->currentText().contains(QStringLiteral("甲")));
  w->FGroupTree->focusNode(topNode(QStringLiteral("所有记录")));
  // After the relogin both records are in the model and neither is hidden.
  EXPECT_EQ(view->model()->rowCount(), 2);
  EXPECT_EQ(shownRows(), 2);
}

// Runs every MainWindowTest case on each engine the instantiation covers.
VM_INSTANTIATE_ENGINE_TEST(MainWindowTest);

// x11Modifiers maps Qt modifiers to X11 masks: Ctrl 4, Shift 1, Alt 8.
TEST(GlobalHotKeyTest, MatchesTheKeyWhateverTheLockKeys) {
  const std::vector<quint8> codes = {74};
  const quint16 ctrl = GlobalHotKey::x11Modifiers(Qt::ControlModifier);
  EXPECT_EQ(ctrl, 4);
  EXPECT_EQ(GlobalHotKey::x11Modifiers(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier), 4 | 1 | 8);
  // The keysym for F8. A key outside the function keys yields 0.
  EXPECT_EQ(GlobalHotKey::functionKeySym(Qt::Key_F8), 0xffc5u);
  EXPECT_EQ(GlobalHotKey::functionKeySym(Qt::Key_A), 0u);
  const struct {
    quint16 state;
    quint8 code;
    bool match;
  } cases[] = {
      {4, 74, true},           // Ctrl
      {4 | 2, 74, true},       // Ctrl with Caps Lock
      {4 | 16, 74, true},      // Ctrl with Num Lock
      {4 | 2 | 16, 74, true},  // both locks
      {0, 74, false},          // no Ctrl
      {4 | 1, 74, false},      // Ctrl+Shift
      {4 | 8, 74, false},      // Ctrl+Alt
      {4, 75, false},          // another key
  };
  // matches ignores the lock bits 2 and 16 but needs the rest of the state to equal Ctrl exactly,
  // and the code to be among the given codes. For example 4|2|16 = 22 drops to 4 and matches,
  // while 4|1 = 5 stays 5 and does not.
  for (const auto& c : cases)
    EXPECT_EQ(GlobalHotKey::matches(c.state, c.code, ctrl, codes), c.match) << c.state << " " << int(c.code);
}

// Off X11 no global key can be grabbed, so registering fails for both keys.
TEST(GlobalHotKeyTest, NoGlobalKeysWithoutX11) {
  // Skipped on xcb, where registering can succeed; test_hot_key_x11.cpp covers that case.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) GTEST_SKIP() << "runs on X11";
  GlobalHotKey key;
  EXPECT_FALSE(key.registerHotKey(Qt::ControlModifier, Qt::Key_F8));
  EXPECT_FALSE(key.isRegistered());
  EXPECT_FALSE(key.registerHotKey(Qt::ControlModifier, Qt::Key_A));
}

}  // namespace
