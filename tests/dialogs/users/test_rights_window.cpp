// The rights window through its widgets on every engine: logins and their
// dialog, passwords, rights groups with their operation and query rights,
// and the owner picker.
#include "controls/CheckTreeView.h"
#include "core/app/AppState.h"
#include "core/database/DatabaseHelpers.h"
#include "core/rights/RightsGroups.h"
#include "core/users/LoginPassword.h"
#include "core/users/LoginStore.h"
#include "core/users/PasswordScramble.h"
#include "dialogs/users/AddLoginDialog.h"
#include "dialogs/users/AdminTreeFill.h"
#include "dialogs/users/ChangePasswordDialog.h"
#include "dialogs/users/OwnerPickerDialog.h"
#include "dialogs/users/QueryRightsDialog.h"
#include "dialogs/users/RightsGroupDialog.h"
#include "dialogs/users/RightsWindow.h"
#include "platform/database/Dataset.h"
#include "platform/database/DatasetModel.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/Builders.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/SessionScope.h"
#include "tests/support/StateWaits.h"
#include "tests/support/WindowLook.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vm;
using vmtest::UserBuilder;

namespace {

// Builds a QString from the UTF-8 bytes of the Chinese literals used throughout the tests.
QString S(const char* text) { return QString::fromUtf8(text); }

// Pollers of an earlier wait stop when this changes (StopWaitingForModals).
int g_modalGeneration = 0;
// Bumping the generation makes every OnModal poller armed before the bump return without acting.
// Tests call this after checking that no dialog opened, so a leftover poller cannot pick up a
// dialog from a later step. TearDown calls it as well.
void StopWaitingForModals() { ++g_modalGeneration; }

// Runs `act` on the next modal window of class T once it is up (inside its
// exec()); `seen` counts the windows handled. It looks until the state
// bound has passed, or until StopWaitingForModals (every test's end).
template <class T>
void OnModal(std::function<void(T*)> act, int* seen = nullptr, int generation = -1,
             std::shared_ptr<QElapsedTimer> looking = {}) {
  // A generation of -1 marks the first call, which captures the current generation and starts the
  // timer. Each retry passes both along, so the state bound is measured from the first call rather
  // than from each retry.
  if (generation < 0) generation = g_modalGeneration;
  if (!looking) {
    looking = std::make_shared<QElapsedTimer>();
    looking->start();
  }
  // The single-shot timer fires from whichever event loop is running, including the one inside the
  // dialog's exec(). That is why the callback can find the dialog as the active modal widget while
  // the triggering call is still blocked. It polls every 10 ms and gives up silently after
  // kStateBoundMs, leaving `seen` unchanged.
  QTimer::singleShot(10, [act, seen, generation, looking] {
    if (generation != g_modalGeneration) return;
    // A modal window of another class casts to null and is treated as "not up yet".
    // OnModal<QDialog> matches any QDialog subclass.
    auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!w) {
      if (looking->elapsed() < vmtest::kStateBoundMs) OnModal<T>(act, seen, generation, looking);
      return;
    }
    // The count is raised before `act` runs, so it holds even if `act` closes the dialog or one of
    // its checks fails.
    if (seen) ++*seen;
    act(w);
  });
}

// ASSERT_GE in a void helper returns only from this helper, and the test goes on. setCurrentIndex
// emits the box's change signals, so the dialog reacts as it would to a user's choice.
void SelectIndex(QComboBox* combo, const QString& text) {
  const int i = combo->findText(text);
  ASSERT_GE(i, 0) << text.toStdString();
  combo->setCurrentIndex(i);
}

// Walks every item of the tree in iterator order and returns the first whose column-0 text
// matches, or nullptr if none does. With duplicate captions, the first one wins.
QTreeWidgetItem* FindNode(QTreeWidget* tree, const QString& caption) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if ((*it)->text(0) == caption) return *it;
  return nullptr;
}

class RightsWindowTest : public vmtest::InstalledEngineTest {
 protected:
  // The password key is pinned to the default for each test and cleared in TearDown. m_admin and
  // m_adminGroup are the installer's system rows. 销售组 holds rights 102 and 14. 张三 has the password
  // "pw" and view level 30, 李四 has no password, and 王五 is an employee of 销售部 without a login. The
  // data-module scope exists before the administrator's session is set.
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    SetPasswordKeyOverride(DefaultPasswordKey());
    m_admin = QueryScalar(db(), QStringLiteral("SELECT ID FROM Employee WHERE IsSystem = 1")).toString();
    m_adminGroup = QueryScalar(db(), QStringLiteral("SELECT ModuleID FROM RightModule WHERE IsSystem = 1")).toString();
    m_sales = vmtest::AddRightsGroup(db(), S("销售组"), {102, 14});
    m_clerk = UserBuilder(db()).name(S("张三")).rightsGroup(m_sales).password(S("pw")).range(30).insert();
    m_clerk2 = UserBuilder(db()).name(S("李四")).rightsGroup(m_sales).insert();
    // The sales department is looked up by its name, not taken from the clerk's row.
    m_salesDept =
        QueryScalar(db(), QStringLiteral("SELECT DeptID FROM Dept WHERE DeptName = ?"), {S("销售部")}).toString();
    m_noLogin = NewGuidText();
    db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES(?, ?, ?)"),
                 {m_noLogin, S("王五"), m_salesDept});
    m_dm = std::make_unique<vmtest::DataModuleScope>(db());
    loginAs(m_admin, true, m_adminGroup);
  }
  // Pending pollers are stopped first, so none acts on a dialog while the window is being
  // destroyed. Next, the tree-fill workers are awaited and deferred deletes are flushed, so
  // nothing from the test outlives the session and data-module scopes reset after that. Deleting a
  // null QPointer is harmless when no window was opened.
  void TearDown() override {
    StopWaitingForModals();
    delete m_window;
    AdminTreeFill::WaitForAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_session.reset();
    m_dm.reset();
    SetPasswordKeyOverride({});
    vmtest::InstalledEngineTest::TearDown();
  }
  // The previous session scope is released before the new one is built, so two scopes never exist
  // at once.
  void loginAs(const QString& user, bool isSystem, const QString& group) {
    m_session.reset();
    Session s;
    s.UserID = user;
    s.UserName = S("测试");
    s.IsSystem = isSystem;
    s.RightModule = group;
    m_session = std::make_unique<vmtest::SessionScope>(s);
  }
  // The window is kept in a QPointer member, so TearDown deletes it, and the pointer becomes null
  // if the window is freed earlier.
  RightsWindow* open() {
    m_window = new RightsWindow;
    m_window->show();
    return m_window;
  }
  // The login list shown on the first page reads from this data-module dataset. Its record count
  // and current row are what the tests check.
  Dataset* users() { return DM->qryRightUser; }
  // Makes the login of `userId` the current row of the list.
  void pick(const QString& userId) { ASSERT_TRUE(users()->locate(QStringLiteral("UserID"), userId)); }
  // The column name is spliced into the SQL and is only ever given as a literal here. A missing
  // login gives an invalid QVariant, which is what hasLogin tests for.
  QVariant loginField(const QString& id, const QString& field) {
    return QueryScalar(db(), QStringLiteral("SELECT %1 FROM RightUser WHERE UserID = ?").arg(field), {id});
  }
  bool hasLogin(const QString& id) { return loginField(id, QStringLiteral("UserID")).isValid(); }
  // Shows the page and waits for the group tree.
  void showRightsPage(int index) {
    QSignalSpy filled(m_window, &RightsWindow::groupTreeFilled);
    m_window->pgcmain->setCurrentIndex(index);
    if (!m_window->treeFilled()) {
      ASSERT_TRUE(filled.wait(10000));
    }
  }
  // Making the node current drives the window's focus-change handling, as a click would, and loads
  // that group's ticks and button states.
  void focusGroup(const QString& caption) {
    QTreeWidgetItem* node = FindNode(m_window->VSTreeView, caption);
    ASSERT_NE(node, nullptr) << caption.toStdString();
    m_window->VSTreeView->setCurrentItem(node);
  }
  // The clerk's group sees his colleague's records: the colleague's login
  // is within the clerk's rights.
  void seeColleague() {
    QString error;
    ASSERT_TRUE(ApplyQueryRights(db(), m_admin, m_sales, {m_clerk2}, &error)) << error.toStdString();
  }
  // An item counts as enabled only if it exists and the model's flags for it include
  // ItemIsEnabled. A missing text records a failure and returns false.
  static bool itemEnabled(QComboBox* combo, const QString& text) {
    const int i = combo->findText(text);
    EXPECT_GE(i, 0) << text.toStdString();
    return i >= 0 && (combo->model()->flags(combo->model()->index(i, 0)) & Qt::ItemIsEnabled);
  }
  // Maps each ticked box to its category through kRightBoxes, so the result is a set of right
  // numbers independent of box order. For example, {102, 14} for 销售组.
  QSet<int> ticked() {
    QSet<int> out;
    for (int i = 0; i < 18; ++i)
      if (m_window->RightBoxes[i]->isChecked()) out.insert(kRightBoxes[i].category);
    return out;
  }

  std::unique_ptr<vmtest::DataModuleScope> m_dm;
  std::unique_ptr<vmtest::SessionScope> m_session;
  QPointer<RightsWindow> m_window;
  QString m_admin, m_adminGroup, m_sales, m_clerk, m_clerk2, m_salesDept, m_noLogin;
};

// ---- logins ---------------------------------------------------------------------

TEST_P(RightsWindowTest, ListsLoginsAndAddsOneThroughTheDialog) {
  // The list starts with three logins: the administrator, 张三 and 李四. 王五 has no login.
  MessageBoxHook hook;
  RightsWindow* w = open();
  EXPECT_EQ(w->windowTitle(), S("权限操作"));
  EXPECT_EQ(w->pgcmain->currentIndex(), 0);
  EXPECT_EQ(w->pgcmain->tabText(0), S("操作员管理"));
  EXPECT_EQ(users()->recordCount(), 3);

  int seen = 0;
  // The handler is armed before the action because actInsert runs the dialog's exec() and returns
  // only after the dialog closes. The handler walks the refusals in order. OK with nothing chosen
  // gives the first message. 张三 already has a login, so the second refusal keeps the dialog open.
  // 王五 then succeeds with the group still set to 销售组.
  OnModal<AddLoginDialog>(
      [&](AddLoginDialog* d) {
        EXPECT_EQ(d->windowTitle(), S("添加操作员"));
        EXPECT_EQ(d->seRanger->value(), 100);
        EXPECT_EQ(d->seRanger->minimum(), 1);
        EXPECT_EQ(d->seRanger->maximum(), 100);
        // Nothing chosen yet.
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        SelectIndex(d->cbbDept, S("销售部"));
        EXPECT_EQ(d->FDeptID, m_salesDept);
        // The employee list offers employees with a login too.
        EXPECT_GE(d->cbbUser->findText(S("张三")), 0);
        SelectIndex(d->cbbUser, S("张三"));
        SelectIndex(d->cbbRight, S("销售组"));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible()) << "refused: stays open";
        SelectIndex(d->cbbUser, S("王五"));
        d->seRanger->setValue(20);
        d->chkIsForbid->setChecked(true);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
      },
      &seen);
  w->actInsert->trigger();
  EXPECT_EQ(seen, 1);
  ASSERT_EQ(hook.records().size(), 2);
  EXPECT_EQ(hook.records()[0].text, S("所有选择项不能为空"));
  EXPECT_EQ(hook.records()[0].icon, QMessageBox::Information);
  EXPECT_EQ(hook.records()[1].text, kLoginExistsMessage);

  // The new login has a NULL password, the chosen group, view level 20 and the stop flag stored as
  // 1.
  ASSERT_TRUE(hasLogin(m_noLogin));
  EXPECT_TRUE(loginField(m_noLogin, QStringLiteral("UserPassWord")).isNull());
  EXPECT_EQ(loginField(m_noLogin, QStringLiteral("RightModuleID")).toString(), m_sales);
  EXPECT_EQ(loginField(m_noLogin, QStringLiteral("RangeRefer")).toInt(), 20);
  EXPECT_EQ(loginField(m_noLogin, QStringLiteral("IsForbid")).toInt(), 1);
  EXPECT_EQ(users()->recordCount(), 4) << "the list was refreshed";
}

TEST_P(RightsWindowTest, EditsOnlyGroupLevelAndStopFlag) {
  MessageBoxHook hook;
  RightsWindow* w = open();
  pick(m_clerk);
  int seen = 0;
  // In edit mode the department and employee are fixed. Only the group, view level and stop flag
  // can change, and after OK the list is reopened on the edited row.
  OnModal<AddLoginDialog>(
      [&](AddLoginDialog* d) {
        EXPECT_FALSE(d->cbbDept->isEnabled());
        EXPECT_FALSE(d->cbbUser->isEnabled());
        EXPECT_EQ(d->cbbDept->currentText(), S("销售部"));
        EXPECT_EQ(d->cbbUser->currentText(), S("张三"));
        EXPECT_EQ(d->cbbRight->currentText(), S("销售组"));
        EXPECT_EQ(d->seRanger->value(), 30);
        EXPECT_FALSE(d->chkIsForbid->isChecked());
        d->seRanger->setValue(60);
        d->chkIsForbid->setChecked(true);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
      },
      &seen);
  w->actEdit->trigger();
  EXPECT_EQ(seen, 1);
  EXPECT_TRUE(hook.records().isEmpty());
  EXPECT_EQ(loginField(m_clerk, QStringLiteral("RangeRefer")).toInt(), 60);
  EXPECT_EQ(loginField(m_clerk, QStringLiteral("IsForbid")).toInt(), 1);
  EXPECT_EQ(users()->text(QStringLiteral("UserID")), m_clerk) << "back on the edited row";
  EXPECT_EQ(users()->value(QStringLiteral("RangeRefer")).toInt(), 60);
}

TEST_P(RightsWindowTest, SystemUserIsNeitherEditedNorDeleted) {
  MessageBoxHook hook;
  RightsWindow* w = open();
  pick(m_admin);
  int seen = 0;
  // The handler matches any dialog, so a count of 0 proves that neither action opened one. The
  // late-event wait comes before StopWaitingForModals, so a dialog that opened late would still be
  // counted.
  OnModal<QDialog>([&](QDialog* d) { d->reject(); }, &seen);
  w->actEdit->trigger();
  w->actDelete->trigger();
  vmtest::LetLateEventsArrive();  // a dialog opened late would be up by now
  StopWaitingForModals();
  EXPECT_EQ(seen, 0) << "no dialog opened";
  ASSERT_EQ(hook.records().size(), 2);
  for (const auto& r : hook.records()) {
    EXPECT_EQ(r.text, kSystemUserMessage);
    EXPECT_EQ(r.title, QString());
    EXPECT_EQ(r.icon, QMessageBox::Information);
  }
  EXPECT_TRUE(hasLogin(m_admin));
}

// The first deletion is cancelled and the second confirmed, so two question boxes are recorded and
// the employee row survives the login's removal. For an administrator's login,
// kDeleteAdminQuestion comes first. Answering No ends the attempt (1 record). Yes then Ok adds the
// admin question and the confirmation, giving 3 records in all.
TEST_P(RightsWindowTest, DeleteAsksAndKeepsTheLastLogins) {
  MessageBoxHook hook;
  const QString admin2 = UserBuilder(db()).name(S("副管理员")).rightsGroup(m_adminGroup).insert();
  RightsWindow* w = open();

  pick(m_clerk);
  hook.queueAnswer(QMessageBox::Cancel);
  w->actDelete->trigger();
  EXPECT_TRUE(hasLogin(m_clerk));
  hook.queueAnswer(QMessageBox::Ok);
  w->actDelete->trigger();
  EXPECT_FALSE(hasLogin(m_clerk));
  ASSERT_EQ(hook.records().size(), 2);
  EXPECT_EQ(hook.records()[1].text, S("真的要执行删除操作吗?此操作不可恢复!"));
  EXPECT_EQ(hook.records()[1].title, S("提示"));
  EXPECT_EQ(hook.records()[1].icon, QMessageBox::Question);
  EXPECT_TRUE(QueryScalar(db(), QStringLiteral("SELECT ID FROM Employee WHERE ID = ?"), {m_clerk}).isValid())
      << "the employee stays";

  // An administrator's login: the extra question first.
  hook.clear();
  pick(admin2);
  hook.queueAnswer(QMessageBox::No);
  w->actDelete->trigger();
  EXPECT_TRUE(hasLogin(admin2));
  hook.queueAnswer(QMessageBox::Yes);
  hook.queueAnswer(QMessageBox::Ok);
  w->actDelete->trigger();
  EXPECT_FALSE(hasLogin(admin2));
  ASSERT_EQ(hook.records().size(), 3);
  EXPECT_EQ(hook.records()[0].text, kDeleteAdminQuestion);
  EXPECT_EQ(hook.records()[0].buttons, QMessageBox::Yes | QMessageBox::No);

  // Down to one login in the list.
  db().execute(QStringLiteral("UPDATE Employee SET IsSystem = 0"));
  db().execute(QStringLiteral("DELETE FROM RightUser WHERE UserID <> ?"), {m_clerk2});
  w->actRefresh->trigger();
  ASSERT_EQ(users()->recordCount(), 1);
  hook.clear();
  w->actDelete->trigger();
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text, kOnlyLoginMessage);
  EXPECT_EQ(hook.records()[0].title, S("提示"));
  EXPECT_EQ(hook.records()[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(hasLogin(m_clerk2));
}

TEST_P(RightsWindowTest, ClerkCannotTouchAdministratorLogins) {
  MessageBoxHook hook;
  const QString admin2 = UserBuilder(db()).name(S("副管理员")).rightsGroup(m_adminGroup).insert();
  // Under a clerk's session, deleting or changing the password of an administrator's login is
  // refused before any question. That is why only the two kAdminOnlyMessage records appear.
  loginAs(m_clerk, false, m_sales);
  RightsWindow* w = open();
  pick(admin2);
  hook.queueAnswer(QMessageBox::Ok);
  w->actDelete->trigger();
  w->actModifyPword->trigger();
  EXPECT_TRUE(hasLogin(admin2));
  ASSERT_EQ(hook.records().size(), 2);
  EXPECT_EQ(hook.records()[0].text, kAdminOnlyMessage);
  EXPECT_EQ(hook.records()[1].text, kAdminOnlyMessage);

  // Nor move himself into the administrators' group.
  hook.clear();
  pick(m_clerk);
  // Choosing the administrators' group for his own login is refused and keeps the dialog open. The
  // handler then rejects it, and the stored group stays 销售组.
  OnModal<AddLoginDialog>([&](AddLoginDialog* d) {
    SelectIndex(d->cbbRight, S("系统管理部"));
    QTest::mouseClick(d->btnOk, Qt::LeftButton);
    EXPECT_TRUE(d->isVisible());
    d->reject();
  });
  w->actEdit->trigger();
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text, kAdminOnlyMessage);
  EXPECT_EQ(loginField(m_clerk, QStringLiteral("RightModuleID")).toString(), m_sales);
}

// A clerk with the rights window raises no rights of his own: his own view
// level and group are locked in the login dialog, his own group's rights
// and the administrators' cannot be applied, and a right he lacks cannot be
// ticked for another group; what gets past the window core/ refuses.
TEST_P(RightsWindowTest, ClerkRaisesNoRightsOfHisOwn) {
  MessageBoxHook hook;
  const QString service = vmtest::AddRightsGroup(db(), S("客服组"), {121});
  loginAs(m_clerk, false, m_sales);
  RightsWindow* w = open();
  pick(m_clerk);
  int seen = 0;
  // His own view level and group are locked, but the stop flag is not. Forcing the level to 100
  // behind the lock still reaches core/, which refuses it, so RangeRefer stays at 30.
  OnModal<AddLoginDialog>(
      [&](AddLoginDialog* d) {
        EXPECT_FALSE(d->seRanger->isEnabled());
        EXPECT_FALSE(d->cbbRight->isEnabled());
        EXPECT_TRUE(d->chkIsForbid->isEnabled());
        d->seRanger->setMaximum(100);  // as if the box were not locked
        d->seRanger->setValue(100);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        d->reject();
      },
      &seen);
  w->actEdit->trigger();
  EXPECT_EQ(seen, 1);
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text, kAdminOnlyMessage);
  EXPECT_EQ(loginField(m_clerk, QStringLiteral("RangeRefer")).toInt(), 30);

  // Another clerk's login, whose records he sees, is his to edit.
  QString error;
  // Once 李四 is within the clerk's query rights, the clerk gets an editable dialog for that login.
  ASSERT_TRUE(ApplyQueryRights(db(), m_admin, m_sales, {m_clerk2}, &error)) << error.toStdString();
  pick(m_clerk2);
  OnModal<AddLoginDialog>([&](AddLoginDialog* d) {
    EXPECT_TRUE(d->seRanger->isEnabled());
    EXPECT_TRUE(d->cbbRight->isEnabled());
    d->reject();
  });
  w->actEdit->trigger();

  // On the operation-rights page, the clerk's own group 销售组 has Apply, the view setting and every
  // right box disabled.
  showRightsPage(1);
  focusGroup(S("销售组"));
  EXPECT_FALSE(w->btnApply->isEnabled());
  EXPECT_FALSE(w->actViewSet->isEnabled());
  for (QCheckBox* box : w->RightBoxes) EXPECT_FALSE(box->isEnabled()) << box->text().toStdString();

  // For 客服组, a box is enabled where the clerk holds the right (102) or the group already has it
  // (121), and disabled otherwise (104). 全选 ticks only the enabled boxes, so applying gives his
  // 102 and 14 plus the existing 121.
  focusGroup(S("客服组"));
  EXPECT_TRUE(w->btnApply->isEnabled());
  EXPECT_TRUE(w->actViewSet->isEnabled());
  EXPECT_TRUE(w->RightBoxes[0]->isEnabled()) << "新增联系人 102: he holds it";
  EXPECT_FALSE(w->RightBoxes[2]->isEnabled()) << "删除联系人 104: he does not";
  EXPECT_TRUE(w->RightBoxes[10]->isEnabled()) << "读取附件 121: the group has it already";
  QTest::mouseClick(w->btnSelectAll, Qt::LeftButton);
  QTest::mouseClick(w->btnApply, Qt::LeftButton);
  EXPECT_EQ(LoadGroupRights(db(), service), (QSet<int>{102, 14, 121}));

  // A tick the window should not have allowed is refused by core/.
  hook.clear();
  // Ticking the disabled 104 box in code gets past the window. core/ refuses it with an
  // information box, and the stored rights stay unchanged.
  w->RightBoxes[2]->setChecked(true);
  QTest::mouseClick(w->btnApply, Qt::LeftButton);
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text, kAdminOnlyMessage);
  EXPECT_EQ(hook.records()[0].icon, QMessageBox::Information);
  EXPECT_EQ(LoadGroupRights(db(), service), (QSet<int>{102, 14, 121}));

  // The administrators' group: 全选 applies at once, which a clerk may not.
  hook.clear();
  // Removing right 13 leaves the administrators' group with 17 rights. 全选 there saves at once, and
  // the clerk is refused, so the count stays at 17.
  db().execute(QStringLiteral("DELETE FROM RightGroup WHERE ModuleID = ? AND CategoryID = '13'"), {m_adminGroup});
  focusGroup(S("系统管理部"));
  QTest::mouseClick(w->btnSelectAll, Qt::LeftButton);
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text, kAdminOnlyMessage);
  EXPECT_EQ(LoadGroupRights(db(), m_adminGroup).size(), 17);
}

// Nor does he make a login beyond his own rights: the login dialog greys out
// the groups, employees and view levels beyond them, he sets no password of
// a login beyond them, and what gets past the window core/ refuses.
TEST_P(RightsWindowTest, ClerkMakesNoLoginBeyondHisRights) {
  // 客服组 holds 121, which the clerk lacks. 助理组 holds only 102, which he has. 赵六 is an employee
  // without a login, and 主管 is a login with level 90. 销售组's query rights are made {赵六, 主管}, so the
  // clerk sees those two but not 王五.
  MessageBoxHook hook;
  vmtest::AddRightsGroup(db(), S("客服组"), {121});
  const QString lesser = vmtest::AddRightsGroup(db(), S("助理组"), {102});
  const QString seen = NewGuidText();
  db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES(?, ?, ?)"),
               {seen, S("赵六"), m_salesDept});
  const QString rich = UserBuilder(db()).name(S("主管")).rightsGroup(m_sales).range(90).password(S("pw")).insert();
  QString error;
  ASSERT_TRUE(ApplyQueryRights(db(), m_admin, m_sales, {seen, rich}, &error)) << error.toStdString();
  loginAs(m_clerk, false, m_sales);
  RightsWindow* w = open();

  int seen1 = 0;
  OnModal<AddLoginDialog>(
      [&](AddLoginDialog* d) {
        // The view level is capped at his own 30 and defaults to it. Groups are enabled only when
        // their rights lie within his {102, 14}. Employees are enabled only when he sees their
        // records.
        EXPECT_EQ(d->seRanger->maximum(), 30) << "his own view level";
        EXPECT_EQ(d->seRanger->value(), 30);
        EXPECT_TRUE(itemEnabled(d->cbbRight, S("销售组")));
        EXPECT_TRUE(itemEnabled(d->cbbRight, S("助理组")));
        EXPECT_FALSE(itemEnabled(d->cbbRight, S("客服组"))) << "121 he lacks";
        EXPECT_FALSE(itemEnabled(d->cbbRight, S("系统管理部")));
        SelectIndex(d->cbbDept, S("销售部"));
        EXPECT_TRUE(itemEnabled(d->cbbUser, S("赵六")));
        EXPECT_FALSE(itemEnabled(d->cbbUser, S("王五"))) << "whose records he does not see";
        // Chosen all the same: refused, and the dialog stays open.
        SelectIndex(d->cbbUser, S("赵六"));
        SelectIndex(d->cbbRight, S("客服组"));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        SelectIndex(d->cbbRight, S("助理组"));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
      },
      &seen1);
  w->actInsert->trigger();
  EXPECT_EQ(seen1, 1);
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text, kAdminOnlyMessage);
  EXPECT_EQ(loginField(seen, QStringLiteral("RightModuleID")).toString(), lesser);
  EXPECT_EQ(loginField(seen, QStringLiteral("RangeRefer")).toInt(), 30);

  // A login above his view level is not his to change, stop or lower: the
  // dialog shows it with its fields and "确认" disabled.
  hook.clear();
  pick(rich);
  // 主管's level of 90 is above the clerk's 30, so every field and OK are disabled. Calling
  // btnOkClick directly bypasses the disabled button, and core/ still refuses, so the level stays
  // 90.
  OnModal<AddLoginDialog>([&](AddLoginDialog* d) {
    EXPECT_EQ(d->seRanger->value(), 90);
    for (QWidget* field : {static_cast<QWidget*>(d->cbbRight), static_cast<QWidget*>(d->seRanger),
                           static_cast<QWidget*>(d->chkIsForbid), static_cast<QWidget*>(d->btnOk)})
      EXPECT_FALSE(field->isEnabled());
    EXPECT_EQ(d->chkIsForbid->toolTip(), kAdminOnlyMessage);
    vmtest::SaveLook(d, QStringLiteral("clerk-edits-a-richer-login"));
    d->seRanger->setValue(80);
    d->btnOkClick();  // what gets past the window: refused by core/
    EXPECT_TRUE(d->isVisible());
    d->reject();
  });
  w->actEdit->trigger();
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text, kAdminOnlyMessage);
  EXPECT_EQ(loginField(rich, QStringLiteral("RangeRefer")).toInt(), 90);
  hook.clear();

  // Nor its password: no dialog opens, nothing changes.
  const QString before = loginField(rich, QStringLiteral("UserPassWord")).toString();
  int seen2 = 0;
  OnModal<ChangePasswordDialog>([&](ChangePasswordDialog* d) { d->reject(); }, &seen2);
  w->actModifyPword->trigger();
  vmtest::LetLateEventsArrive();  // a dialog opened late would be up by now
  StopWaitingForModals();
  EXPECT_EQ(seen2, 0);
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text, kAdminOnlyMessage);
  EXPECT_EQ(loginField(rich, QStringLiteral("UserPassWord")).toString(), before);
}

// Nor does he take a login away from somebody richer, set a password
// without the old one where the window did not ask for it, or rename or
// delete the administrators' group: core/ refuses, the window says so.
TEST_P(RightsWindowTest, ClerkIsRefusedWhatTheWindowLeavesToCore) {
  MessageBoxHook hook;
  const QString service = vmtest::AddRightsGroup(db(), S("客服组"), {121});
  // 主管 belongs to 客服组, whose right 121 the clerk lacks. 李四's stored password is a hash of "旧的",
  // and both logins are within the clerk's query rights.
  const QString rich = UserBuilder(db()).name(S("主管")).rightsGroup(service).password(S("pw")).insert();
  db().execute(QStringLiteral("UPDATE RightUser SET UserPassWord = ? WHERE UserID = ?"),
               {HashLoginPassword(S("旧的")), m_clerk2});
  QString error;
  ASSERT_TRUE(ApplyQueryRights(db(), m_admin, m_sales, {m_clerk2, rich}, &error)) << error.toStdString();
  loginAs(m_clerk, false, m_sales);
  RightsWindow* w = open();

  // A colleague's password with a dialog that does not ask for the old one.
  const QString before = loginField(m_clerk2, QStringLiteral("UserPassWord")).toString();
  // ChangePasswordOf is called directly with false, which brings up the dialog with the
  // old-password box disabled. Because 李四 has a stored password, core/ answers with
  // kOldPasswordWrongMessage, the call returns false and the stored hash stays as it was.
  OnModal<ChangePasswordDialog>([&](ChangePasswordDialog* d) {
    EXPECT_FALSE(d->edtOld->isEnabled());
    d->edtNew1->setText(S("新的"));
    d->edtNew2->setText(S("新的"));
    QTest::mouseClick(d->btnOk, Qt::LeftButton);
  });
  EXPECT_FALSE(ChangePasswordOf(*DM->ADOCM, m_clerk2, false, w));
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text, kOldPasswordWrongMessage);
  EXPECT_EQ(hook.records()[0].icon, QMessageBox::Information);
  EXPECT_EQ(loginField(m_clerk2, QStringLiteral("UserPassWord")).toString(), before);

  // The login of a richer group: refused before anything is asked.
  hook.clear();
  // A login of a richer group is refused before the confirmation, so only one record appears and
  // the queued answer is never asked for.
  pick(rich);
  hook.queueAnswer(QMessageBox::Ok);
  w->actDelete->trigger();
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text, kAdminOnlyMessage);
  EXPECT_EQ(hook.records()[0].icon, QMessageBox::Information);
  EXPECT_TRUE(hasLogin(rich));
  // A colleague's within his rights goes as before.
  hook.clear();
  // For a colleague within his rights, only the usual confirmation is shown, and the login goes.
  pick(m_clerk2);
  hook.queueAnswer(QMessageBox::Ok);
  w->actDelete->trigger();
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text, S("真的要执行删除操作吗?此操作不可恢复!"));
  EXPECT_FALSE(hasLogin(m_clerk2));

  // The administrators' group keeps its name and stays.
  showRightsPage(1);
  focusGroup(S("系统管理部"));
  hook.clear();
  int seen = 0;
  // The rename is refused and keeps the dialog open. The group's logins are then moved to 销售组, so
  // the deletion is not stopped as "in use" and reaches the rights check. Both attempts give
  // kAdminOnlyMessage, and the name and node remain.
  OnModal<RightsGroupDialog>(
      [&](RightsGroupDialog* d) {
        d->edtName->setText(S("改名"));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        d->reject();
      },
      &seen);
  w->actTreeEdt->trigger();
  EXPECT_EQ(seen, 1);
  db().execute(QStringLiteral("UPDATE RightUser SET RightModuleID = ? WHERE RightModuleID = ?"),
               {m_sales, m_adminGroup});
  w->actTreeDel->trigger();
  ASSERT_EQ(hook.records().size(), 2);
  for (const auto& r : hook.records()) EXPECT_EQ(r.text, kAdminOnlyMessage);
  QString name;
  ASSERT_TRUE(ReadRightsGroup(db(), m_adminGroup, &name, nullptr));
  EXPECT_EQ(name, S("系统管理部"));
  EXPECT_NE(FindNode(w->VSTreeView, S("系统管理部")), nullptr);
}

// ---- passwords --------------------------------------------------------------------

TEST_P(RightsWindowTest, AdministratorSetsAPasswordWithoutTheOldOne) {
  MessageBoxHook hook;
  RightsWindow* w = open();
  pick(m_clerk);
  // For the administrator, the old password is not asked. The new one is stored in hashed form and
  // verifies against "新的".
  OnModal<ChangePasswordDialog>([&](ChangePasswordDialog* d) {
    EXPECT_FALSE(d->edtOld->isEnabled());
    d->edtNew1->setText(S("新的"));
    d->edtNew2->setText(S("新的"));
    QTest::mouseClick(d->btnOk, Qt::LeftButton);
  });
  w->actModifyPword->trigger();
  EXPECT_TRUE(hook.records().isEmpty());
  const QString stored = loginField(m_clerk, QStringLiteral("UserPassWord")).toString();
  EXPECT_TRUE(IsHashedLoginPassword(stored));
  EXPECT_TRUE(VerifyLoginPassword(S("新的"), stored));
}

TEST_P(RightsWindowTest, ClerkTypesTheCurrentPasswordAndALegacyOneIsReplaced) {
  MessageBoxHook hook;
  // 李四's password is stored in the older scrambled form of "abc". The wrong old password "abd" is
  // refused and keeps the dialog open. The right one is accepted, and the stored value becomes a
  // hash of "xyz".
  db().execute(QStringLiteral("UPDATE RightUser SET UserPassWord = ? WHERE UserID = ?"),
               {EncodePassword(S("abc")), m_clerk2});
  seeColleague();
  loginAs(m_clerk, false, m_sales);
  RightsWindow* w = open();
  pick(m_clerk2);
  OnModal<ChangePasswordDialog>([&](ChangePasswordDialog* d) {
    EXPECT_TRUE(d->edtOld->isEnabled());
    QTest::keyClicks(d->edtOld, S("abd"));
    QTest::keyClicks(d->edtNew1, S("xyz"));
    QTest::keyClicks(d->edtNew2, S("xyz"));
    QTest::mouseClick(d->btnOk, Qt::LeftButton);
    EXPECT_TRUE(d->isVisible());
    d->edtOld->clear();
    QTest::keyClicks(d->edtOld, S("abc"));
    QTest::mouseClick(d->btnOk, Qt::LeftButton);
  });
  w->actModifyPword->trigger();
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text, S("原来的密码不正确。"));
  const QString stored = loginField(m_clerk2, QStringLiteral("UserPassWord")).toString();
  EXPECT_TRUE(IsHashedLoginPassword(stored)) << stored.toStdString();
  EXPECT_TRUE(VerifyLoginPassword(S("xyz"), stored));

  // The system default user's password: not for a clerk.
  hook.clear();
  // A clerk may not change the system user's password, and the refusal is kSystemUserMessage.
  pick(m_admin);
  w->actModifyPword->trigger();
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text, kSystemUserMessage);
}

TEST_P(RightsWindowTest, EmptyStoredPasswordIsNotAskedFor) {
  seeColleague();
  loginAs(m_clerk, false, m_sales);
  RightsWindow* w = open();
  // 李四 was inserted without a password, so the old-password box is disabled. After Cancel, the
  // stored value still verifies against an empty string.
  pick(m_clerk2);  // made with an empty password
  int seen = 0;
  OnModal<ChangePasswordDialog>(
      [&](ChangePasswordDialog* d) {
        EXPECT_FALSE(d->edtOld->isEnabled());
        d->reject();
      },
      &seen);
  w->actModifyPword->trigger();
  EXPECT_EQ(seen, 1);
  EXPECT_TRUE(VerifyLoginPassword(QString(), loginField(m_clerk2, QStringLiteral("UserPassWord")).toString()))
      << "cancelled: unchanged";
}

// ---- operation rights ---------------------------------------------------------------

TEST_P(RightsWindowTest, GroupRightsAreShownAppliedAndCleared) {
  MessageBoxHook hook;
  const QString other = vmtest::AddRightsGroup(db(), S("客服组"), {121});
  RightsWindow* w = open();
  // The shared panel is moved into the second tab's sheet. The tree has a single root, 权限组, and
  // with no group focused Apply is disabled.
  showRightsPage(1);
  EXPECT_EQ(w->pnlView->parentWidget(), w->cxTabSheet2);
  ASSERT_EQ(w->VSTreeView->topLevelItemCount(), 1);
  QTreeWidgetItem* root = w->VSTreeView->topLevelItem(0);
  EXPECT_EQ(root->text(0), S("权限组"));
  EXPECT_FALSE(w->btnApply->isEnabled()) << "no group yet";

  focusGroup(S("销售组"));
  EXPECT_EQ(ticked(), (QSet<int>{102, 14}));
  EXPECT_TRUE(w->btnApply->isEnabled());
  // Box 0 is right 102 and box 12 is right 10. Applying turns {102, 14} into {10, 14}.
  w->RightBoxes[0]->setChecked(false);  // 新增联系人 102
  w->RightBoxes[12]->setChecked(true);  // 导入资料 10
  QTest::mouseClick(w->btnApply, Qt::LeftButton);
  EXPECT_EQ(LoadGroupRights(db(), m_sales), (QSet<int>{10, 14}));

  // Unapplied ticks are dropped when another group is focused.
  QTest::mouseClick(w->btnSelectAll, Qt::LeftButton);
  EXPECT_EQ(ticked().size(), 18);
  EXPECT_EQ(LoadGroupRights(db(), m_sales), (QSet<int>{10, 14})) << "全选 on an ordinary group only ticks";
  focusGroup(S("客服组"));
  EXPECT_EQ(ticked(), QSet<int>{121});
  QTest::mouseClick(w->btnunSelectAll, Qt::LeftButton);
  EXPECT_TRUE(ticked().isEmpty());
  EXPECT_EQ(LoadGroupRights(db(), other), QSet<int>{121});
  QTest::mouseClick(w->btnApply, Qt::LeftButton);
  EXPECT_TRUE(LoadGroupRights(db(), other).isEmpty());

  // With the root focused, Apply and the view setting are disabled. No message box appeared during
  // the whole test.
  w->VSTreeView->setCurrentItem(root);
  EXPECT_FALSE(w->btnApply->isEnabled());
  EXPECT_FALSE(w->actViewSet->isEnabled());
  EXPECT_TRUE(hook.records().isEmpty());
}

// The administrators' group, with or without query-right members, can only
// be given every right.
TEST_P(RightsWindowTest, AdministratorGroupOnlyGetsEveryRight) {
  // The round runs without and then with a query-right row for the administrators' group. Removing
  // rights 13 and 14 leaves 16. 清空 changes only the boxes, and 全选 saves all 18 at once. The window
  // is deleted and the fills are awaited before open() replaces m_window in the next round.
  for (bool withMembers : {false, true}) {
    SCOPED_TRACE(withMembers ? "with members" : "without members");
    db().execute(QStringLiteral("DELETE FROM RightQuery"));
    if (withMembers)
      db().execute(QStringLiteral("INSERT INTO RightQuery(QueryID, ModuleID, UserID) VALUES(?, ?, ?)"),
                   {NewGuidText(), m_adminGroup, m_admin});
    db().execute(QStringLiteral("DELETE FROM RightGroup WHERE ModuleID = ? AND CategoryID IN ('13', '14')"),
                 {m_adminGroup});
    RightsWindow* w = open();
    showRightsPage(1);
    focusGroup(S("系统管理部"));
    EXPECT_TRUE(w->FIsSystemGroup);
    EXPECT_FALSE(w->btnApply->isEnabled());
    EXPECT_FALSE(w->actViewSet->isEnabled());
    EXPECT_EQ(ticked().size(), 16);
    QTest::mouseClick(w->btnunSelectAll, Qt::LeftButton);
    EXPECT_EQ(LoadGroupRights(db(), m_adminGroup).size(), 16) << "清空 changes only the boxes";
    QTest::mouseClick(w->btnSelectAll, Qt::LeftButton);
    EXPECT_EQ(LoadGroupRights(db(), m_adminGroup).size(), 18) << "全选 applies at once";
    delete m_window;
    AdminTreeFill::WaitForAll();
  }
}

TEST_P(RightsWindowTest, GroupsAreAddedEditedAndDeletedFromTheTree) {
  MessageBoxHook hook;
  RightsWindow* w = open();
  showRightsPage(1);
  QTreeWidgetItem* root = w->VSTreeView->topLevelItem(0);
  const int before = root->childCount();

  // An empty name is refused with kGroupNameEmptyMessage and keeps the dialog open. The new
  // group's node is appended as the root's last child, and its remark is stored under the ID held
  // on that node.
  OnModal<RightsGroupDialog>([&](RightsGroupDialog* d) {
    EXPECT_EQ(d->windowTitle(), S("设置权限组"));
    QTest::mouseClick(d->btnOk, Qt::LeftButton);  // no name
    EXPECT_TRUE(d->isVisible());
    d->edtName->setText(S("总经理"));
    d->mmoRemark->setPlainText(S("高层"));
    QTest::mouseClick(d->btnOk, Qt::LeftButton);
  });
  w->actTreeAdd->trigger();
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text, kGroupNameEmptyMessage);
  ASSERT_EQ(root->childCount(), before + 1);
  QTreeWidgetItem* added = root->child(before);
  EXPECT_EQ(added->text(0), S("总经理"));
  const QString addedId = AdminNodeId(added);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT ModuleRemark FROM RightModule WHERE ModuleID = ?"), {addedId})
                .toString(),
            S("高层"));

  // "总经理" is neither edited nor deleted here.
  int seen = 0;
  // The handler matches any dialog. A count of 0 shows that neither edit nor delete opened one for
  // the new group, and the node is still the same item.
  OnModal<QDialog>([&](QDialog* d) { d->reject(); }, &seen);
  w->VSTreeView->setCurrentItem(added);
  w->actTreeEdt->trigger();
  w->actTreeDel->trigger();
  vmtest::LetLateEventsArrive();  // a dialog opened late would be up by now
  StopWaitingForModals();
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(FindNode(w->VSTreeView, S("总经理")), added);

  // Editing another group renames its node.
  focusGroup(S("销售组"));
  OnModal<RightsGroupDialog>([&](RightsGroupDialog* d) {
    EXPECT_EQ(d->edtName->text(), S("销售组"));
    d->edtName->setText(S("销售一组"));
    QTest::mouseClick(d->btnOk, Qt::LeftButton);
  });
  w->actTreeEdt->trigger();
  EXPECT_NE(FindNode(w->VSTreeView, S("销售一组")), nullptr);
  QString name;
  ASSERT_TRUE(ReadRightsGroup(db(), m_sales, &name, nullptr));
  EXPECT_EQ(name, S("销售一组"));

  // In use: refused. Unused: gone with its rows, without a question.
  hook.clear();
  // 销售一组 still has logins, so deleting it is refused with kGroupInUseMessage and an empty title.
  w->actTreeDel->trigger();
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text, kGroupInUseMessage);
  EXPECT_EQ(hook.records()[0].title, QString());
  EXPECT_NE(FindNode(w->VSTreeView, S("销售一组")), nullptr);

  // The unused group gets rights rows and a query row, and its node is added by hand because the
  // tree is not reloaded. Deleting it asks nothing and removes its rows from all three tables.
  const QString unused = vmtest::AddRightsGroup(db(), S("临时组"), {102, 103});
  db().execute(QStringLiteral("INSERT INTO RightQuery(QueryID, ModuleID, UserID) VALUES(?, ?, ?)"),
               {NewGuidText(), unused, m_clerk});
  auto* node = new QTreeWidgetItem(root);
  SetAdminNodeData(node, unused, S("临时组"), 1, AdminKindGroup);
  w->VSTreeView->setCurrentItem(node);
  hook.clear();
  w->actTreeDel->trigger();
  EXPECT_TRUE(hook.records().isEmpty());
  EXPECT_EQ(FindNode(w->VSTreeView, S("临时组")), nullptr);
  for (const char* table : {"RightModule", "RightGroup", "RightQuery"})
    EXPECT_EQ(
        QueryScalar(db(), QStringLiteral("SELECT count(*) FROM %1 WHERE ModuleID = ?").arg(S(table)), {unused}).toInt(),
        0)
        << table;
}

// ---- query rights -------------------------------------------------------------------

TEST_P(RightsWindowTest, QueryRightsEditorTicksADepartmentAndApplies) {
  MessageBoxHook hook;
  // 后勤部's employee 厨师 is made a member of 销售组's query rights, so the editor shows a member outside
  // 销售部.
  const QString otherDept = NewGuidText();
  db().execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES(?, ?)"), {otherDept, S("后勤部")});
  const QString cook = NewGuidText();
  db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES(?, ?, ?)"), {cook, S("厨师"), otherDept});
  db().execute(QStringLiteral("INSERT INTO RightQuery(QueryID, ModuleID, UserID) VALUES(?, ?, ?)"),
               {NewGuidText(), m_sales, cook});

  RightsWindow* w = open();
  // On page 2, the shared panel moves into the third tab's sheet, and the members list shows the
  // one member.
  showRightsPage(2);
  EXPECT_EQ(w->pnlView->parentWidget(), w->cxTabSheet3);
  focusGroup(S("销售组"));
  EXPECT_TRUE(w->actViewSet->isEnabled());
  EXPECT_EQ(DM->qryRightQuery->recordCount(), 1);

  int seen = 0;
  OnModal<QueryRightsDialog>(
      [&](QueryRightsDialog* d) {
        EXPECT_EQ(d->windowTitle(), S("查看权限信息"));
        // The editor's tree fills asynchronously, so the handler waits for it unless it is already
        // filled. A member is drawn in red and a department in green. A department's tick state
        // follows its children: all ticked is checked, some ticked is grayed, and ticking the
        // department ticks every child.
        if (!d->filled()) {
          QSignalSpy filled(d, &QueryRightsDialog::treeFilled);
          ASSERT_TRUE(filled.wait(10000));
        }
        CheckTreeView* tree = d->VSTreeQuery;
        QTreeWidgetItem* cookNode = FindNode(tree, S("厨师"));
        QTreeWidgetItem* sales = FindNode(tree, S("销售部"));
        ASSERT_NE(cookNode, nullptr);
        ASSERT_NE(sales, nullptr);
        EXPECT_TRUE(tree->GetChecked(cookNode)) << "a member starts ticked";
        EXPECT_EQ(cookNode->foreground(0).color(), QColor(Qt::red));
        EXPECT_EQ(sales->foreground(0).color(), QColor(0, 128, 0));
        EXPECT_EQ(tree->GetNodeState(sales), cbUnchecked);
        tree->SetChecked(sales, true);  // every employee of the department
        for (int i = 0; i < sales->childCount(); ++i) EXPECT_TRUE(tree->GetChecked(sales->child(i)));
        ASSERT_GE(sales->childCount(), 2);
        tree->SetChecked(sales->child(0), false);
        EXPECT_EQ(tree->GetNodeState(sales), cbGrayed) << "some ticked: mixed";
        tree->SetChecked(sales->child(0), true);
        EXPECT_EQ(tree->GetNodeState(sales), cbChecked);
        tree->SetChecked(cookNode, false);
        QTest::mouseClick(d->btnApply, Qt::LeftButton);
      },
      &seen);
  w->actViewSet->trigger();
  EXPECT_EQ(seen, 1);
  // After Apply, the members must be exactly the employees of 销售部, since 厨师 was unticked. The
  // Query is scoped, so it is released before the next statements.
  QStringList members, expected;
  {
    Query q(db());
    q.open(QStringLiteral("SELECT UserID FROM RightQuery WHERE ModuleID = ?"), {m_sales});
    while (q.next()) members << q.text(QStringLiteral("UserID"));
    q.open(QStringLiteral("SELECT ID FROM Employee WHERE DeptID = ?"), {m_salesDept});
    while (q.next()) expected << q.text(QStringLiteral("ID"));
  }
  members.sort();
  expected.sort();
  EXPECT_EQ(members, expected);
  EXPECT_EQ(DM->qryRightQuery->recordCount(), expected.size()) << "members list reopened";
  EXPECT_TRUE(hook.records().isEmpty());

  // "更新系统管理部": the administrators see every employee.
  w->actTreeRefreshSystem->trigger();
  EXPECT_EQ(
      QueryScalar(db(), QStringLiteral("SELECT count(*) FROM RightQuery WHERE ModuleID = ?"), {m_adminGroup}).toInt(),
      CountRows(db(), QStringLiteral("Employee")));
}

// ---- owner picker -------------------------------------------------------------------

TEST_P(RightsWindowTest, OwnerPickerTicksOneEmployeeAcrossDepartments) {
  const QString otherDept = NewGuidText();
  db().execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES(?, ?)"), {otherDept, S("后勤部")});
  const QString cook = NewGuidText();
  db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES(?, ?, ?)"), {cook, S("厨师"), otherDept});

  // The owner picker is preset from FOwnerID. An empty or unknown owner ticks nobody, and the
  // chosen name stays empty.
  const struct {
    const char* what;
    QString owner;
    QString presetName;  // empty: nothing ticked
  } cases[] = {
      {"current owner preset", m_clerk, S("张三")},
      {"no owner", QString(), QString()},
      {"owner unknown", QStringLiteral("NO-SUCH"), QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QPointer<OwnerPickerDialog> d = new OwnerPickerDialog;
    d->FOwnerID = c.owner;
    QSignalSpy filled(d.data(), &OwnerPickerDialog::treeFilled);
    d->show();
    ASSERT_TRUE(filled.wait(10000));
    EXPECT_EQ(d->windowTitle(), S("归属信息"));
    QTreeWidget* tree = d->VSTreeQuery;
    int checkedCount = 0;
    // Top-level items are departments and carry no check state. Among employees, at most one may
    // be ticked.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
      if (!(*it)->parent()) {
        EXPECT_FALSE((*it)->data(0, Qt::CheckStateRole).isValid()) << "departments have no box";
        continue;
      }
      if ((*it)->checkState(0) == Qt::Checked) ++checkedCount;
    }
    EXPECT_EQ(checkedCount, c.presetName.isEmpty() ? 0 : 1);
    EXPECT_EQ(d->FChosenName, c.presetName);

    if (!c.presetName.isEmpty()) {
      // Ticking an employee of another department unticks the first.
      FindNode(tree, S("厨师"))->setCheckState(0, Qt::Checked);
      EXPECT_EQ(FindNode(tree, S("张三"))->checkState(0), Qt::Unchecked);
      EXPECT_EQ(d->FChosenID, cook);
      EXPECT_EQ(d->FChosenName, S("厨师"));
      // A click on another employee's button moves the choice.
      QTreeWidgetItem* li = FindNode(tree, S("李四"));
      const QRect r = tree->visualItemRect(li);
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
      EXPECT_EQ(li->checkState(0), Qt::Checked);
      EXPECT_EQ(FindNode(tree, S("厨师"))->checkState(0), Qt::Unchecked);
      EXPECT_EQ(d->FChosenName, S("李四"));
    }
    // OK accepts even with nothing ticked, and in that case the chosen ID stays empty. Fills are
    // awaited before the next case.
    QTest::mouseClick(d->btnApply, Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    if (c.presetName.isEmpty()) {
      EXPECT_TRUE(d->FChosenID.isEmpty());
    }
    delete d;
    AdminTreeFill::WaitForAll();
  }
}

// Windows closed while their trees are being read: the results are dropped
// with the windows and nothing waits on the workers.
TEST_P(RightsWindowTest, WindowsClosedDuringTheirFills) {
  // Each round opens the three windows and closes them at once, while their trees are still being
  // read. Flushing deferred deletes frees them, so every QPointer must be null.
  for (int round = 0; round < 3; ++round) {
    QPointer<RightsWindow> right = new RightsWindow;
    right->show();
    right->pgcmain->setCurrentIndex(1);
    QPointer<QueryRightsDialog> query = new QueryRightsDialog;
    query->FModuleID = m_sales;
    query->show();
    QPointer<OwnerPickerDialog> belong = new OwnerPickerDialog;
    belong->FOwnerID = m_clerk;
    belong->show();
    right->close();
    query->close();
    belong->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(right.isNull() && query.isNull() && belong.isNull()) << "freed on close";
  }
  // Once the workers are done, processing events delivers their queued results, which find no
  // window. A picker opened afterwards must still fill and preset 张三.
  AdminTreeFill::WaitForAll();
  QCoreApplication::processEvents();  // the queued results find no window
  // A window opened afterwards still fills.
  QPointer<OwnerPickerDialog> belong = new OwnerPickerDialog;
  belong->FOwnerID = m_clerk;
  QSignalSpy filled(belong.data(), &OwnerPickerDialog::treeFilled);
  belong->show();
  ASSERT_TRUE(filled.wait(10000));
  EXPECT_EQ(belong->FChosenName, S("张三"));
  delete belong;
}

}  // namespace

// Runs every test of this fixture once for each database engine.
VM_INSTANTIATE_ENGINE_TEST(RightsWindowTest);
