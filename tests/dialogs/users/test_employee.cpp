// The employee browser, the department dialog and the employee dialog on
// each engine, driven through their widgets: the department tree and its
// commands with their rules, the employee grid of the focused department,
// the delete rules for employees, and adding and editing employees.
#include "core/database/DatabaseHelpers.h"
#include "core/users/EmployeeStore.h"
#include "dialogs/users/AdminTreeFill.h"
#include "dialogs/users/ColumnSettingsDialog.h"
#include "dialogs/users/DepartmentDialog.h"
#include "dialogs/users/EmployeeBrowser.h"
#include "dialogs/users/EmployeeDialog.h"
#include "platform/database/Dataset.h"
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
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>

using namespace vm;

namespace {

// Converts a UTF-8 literal to a QString for the Chinese names, captions and messages.
QString S(const char* text) { return QString::fromUtf8(text); }

// Saves through the shared helper, under the given name.
void saveGrab(QWidget* w, const char* name) { vmtest::SaveGrab(w, name); }

// Runs `act` on the modal window of class T once it is up; false when
// none came. It looks until the state bound has passed or the caller lets
// go of the flag it was given.
template <typename T>
std::shared_ptr<bool> whenModal(std::function<void(T*)> act) {
  // Returned to the caller, while the poll keeps only a weak reference, so the search stops once
  // the caller lets the flag go.
  auto seen = std::make_shared<bool>(false);
  // Bounds the search to vmtest::kStateBoundMs from this call.
  auto looking = std::make_shared<QElapsedTimer>();
  looking->start();
  // The poll lives behind a shared pointer so it can schedule itself again; the timer receives
  // copies of it, and clearing *poll in each ending branch drops the stored copy and its reference
  // to itself.
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [act, flag = std::weak_ptr<bool>(seen), looking, poll] {
    const std::shared_ptr<bool> seen = flag.lock();
    // The caller let the flag go: stop without acting.
    if (!seen) {
      *poll = nullptr;
    } else if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
      *seen = true;
      // Runs inside the modal's own event loop; `act` usually closes the dialog, which lets the
      // caller's blocked trigger() return.
      act(w);
      *poll = nullptr;
    } else if (looking->elapsed() < vmtest::kStateBoundMs) {
      QTimer::singleShot(10, *poll);
    } else {
      *poll = nullptr;
    }
  };
  // The first look runs once the event loop spins, which happens inside the modal's exec() after
  // the caller triggers the action that opens it.
  QTimer::singleShot(0, *poll);
  return seen;
}

// Runs once per engine, with a data module and a viewer session set up before each test and torn
// down after it in the reverse order.
class EmployeeTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    InstalledEngineTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    dm = std::make_unique<vmtest::DataModuleScope>(db());
    ASSERT_TRUE(dm->ok());
    session = std::make_unique<vmtest::SessionScope>(vmtest::ViewerSession(100, {}, true));
    // Read before 销售部 is added, so it is the department the install created.
    sysDept = QueryScalar(db(), QStringLiteral("SELECT DeptID FROM Dept")).toString();
    sales = dept(S("销售部"));
  }
  void TearDown() override {
    // Null when the browser already freed itself; the tree-fill workers are then waited for, and
    // deferred deletes flushed, before the session and the data module go.
    delete window.data();
    AdminTreeFill::WaitForAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    session.reset();
    dm.reset();
    InstalledEngineTest::TearDown();
  }
  QString dept(const QString& name) {
    const QString id = NewGuidText();
    // Every department gets a phone and an address, so the edit dialog has values to load.
    db().execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName, Phone, Address) VALUES(?, ?, '1', '2')"),
                 {id, name});
    return id;
  }
  QString employee(const QString& name, const QString& deptId) {
    const QString id = NewGuidText();
    // IsSystem 0, so these are plain employees.
    db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID, IsSystem) VALUES(?, ?, ?, 0)"),
                 {id, name, deptId});
    return id;
  }
  int count(const QString& sql, const QVariantList& params = {}) { return QueryScalar(db(), sql, params).toInt(); }

  // Waits for the tree fill only while it is running; if it finished during show, its signal has
  // already gone and a wait would time out.
  void openBrowser() {
    window = new EmployeeBrowser;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(window->treeFill());
    if (window->treeFill()->running()) {
      QSignalSpy filled(window->treeFill(), &AdminTreeFill::filled);
      ASSERT_TRUE(filled.wait(10000));
    }
  }
  QTreeWidgetItem* node(const QString& caption) {
    // An exact match at any depth; the first of several equal captions, or null when there is
    // none.
    const auto found = window->VSTree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
  }
  void focus(const QString& caption) {
    QTreeWidgetItem* n = node(caption);
    ASSERT_TRUE(n) << caption.toStdString();
    // Making a node current is what drives the browser's grid.
    window->VSTree->setCurrentItem(n);
  }
  // Focuses the employee row of that name in the grid.
  void focusEmployee(const QString& name) {
    // Moves the current row of the employee query, the row that the edit and delete actions work
    // on.
    ASSERT_TRUE(DM->qryEmployee->locate(QStringLiteral("Name"), name)) << name.toStdString();
  }
  QStringList lastBoxes() {
    QStringList texts;
    // The texts of every box since the last boxes.clear(), in the order they came.
    for (const MessageBoxRecord& r : boxes.records()) texts << r.text;
    return texts;
  }

  std::unique_ptr<vmtest::DataModuleScope> dm;
  std::unique_ptr<vmtest::SessionScope> session;
  QPointer<EmployeeBrowser> window;
  MessageBoxHook boxes;
  QString sysDept, sales;
};

// ---- the browser and its tree -------------------------------------------------

TEST_P(EmployeeTest, TreeShowsTheDepartmentsAndFocusShowsTheirEmployees) {
  employee(S("张三"), sales);
  employee(S("李四"), sales);
  openBrowser();
  EXPECT_EQ(window->windowTitle(), S("用户管理"));
  ASSERT_EQ(window->VSTree->topLevelItemCount(), 1);
  EXPECT_EQ(window->VSTree->topLevelItem(0)->text(0), S("所有部门"));
  // The department from the install and 销售部.
  EXPECT_EQ(window->VSTree->topLevelItem(0)->childCount(), 2);
  EXPECT_FALSE(window->bxToolWinSeach->isVisibleTo(window));
  EXPECT_FALSE(window->actRefresh->isVisible());
  // Nothing until a department is focused.
  EXPECT_FALSE(DM->qryEmployee->isOpen());
  focus(S("销售部"));
  EXPECT_EQ(window->cxGridDB->model()->rowCount(), 2);
  // The root changes nothing.
  focus(S("所有部门"));
  EXPECT_EQ(window->cxGridDB->model()->rowCount(), 2);
  focus(S("系统管理部"));
  // The administrator, the only employee of that department.
  EXPECT_EQ(window->cxGridDB->model()->rowCount(), 1);
  saveGrab(window, "employee_browser");
}

TEST_P(EmployeeTest, ClosingTheBrowserDuringItsFillIsSafe) {
  // Forty departments make the fill take longer, so the close lands during it.
  for (int i = 0; i < 40; ++i) dept(QStringLiteral("部%1").arg(i));
  window = new EmployeeBrowser;
  window->show();
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  // The workers end by themselves; processing events afterwards delivers their queued results to a
  // browser that no longer exists.
  AdminTreeFill::WaitForAll();
  QCoreApplication::processEvents();
}

TEST_P(EmployeeTest, AddEditAndDeleteDepartments) {
  openBrowser();
  focus(S("所有部门"));
  // Set up before trigger(), because trigger() blocks in the dialog's exec() until `act` closes
  // it.
  auto seen = whenModal<DepartmentDialog>([](DepartmentDialog* d) {
    EXPECT_TRUE(d->edtName->text().isEmpty());
    d->edtName->setText(S(" 市场部"));
    d->edtPhone->setText(QStringLiteral("123"));
    d->btnOk->click();
  });
  window->actDeptAdd->trigger();
  // True only if the dialog came up and `act` ran.
  EXPECT_TRUE(*seen);
  // Stored as typed, blanks and all, and shown as the root's last child.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Dept WHERE DeptName = ? AND Phone = '123'"), {S(" 市场部")}), 1);
  QTreeWidgetItem* root = window->VSTree->topLevelItem(0);
  QTreeWidgetItem* added = root->child(root->childCount() - 1);
  EXPECT_EQ(added->text(0), S(" 市场部"));
  // The node carries the new row's DeptID.
  const QString id = AdminNodeId(added);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Dept WHERE DeptID = ?"), {id}), 1);

  // Edit: the boxes come from the row.
  window->VSTree->setCurrentItem(added);
  // Replacing the flag ends any poll still waiting from the first watch.
  seen = whenModal<DepartmentDialog>([](DepartmentDialog* d) {
    // Mode 2 is the edit mode, with the fields loaded from the row.
    EXPECT_EQ(d->FMode, 2);
    EXPECT_EQ(d->edtPhone->text(), QStringLiteral("123"));
    d->edtName->setText(S("市场二部"));
    d->btnOk->click();
  });
  window->actDeptEdt->trigger();
  EXPECT_TRUE(*seen);
  EXPECT_EQ(added->text(0), S("市场二部"));
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT DeptName FROM Dept WHERE DeptID = ?"), {id}).toString(),
            S("市场二部"));

  // Delete without employees: no question.
  window->actDeptDel->trigger();
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Dept WHERE DeptID = ?"), {id}), 0);
  EXPECT_EQ(node(S("市场二部")), nullptr);
  EXPECT_TRUE(boxes.records().isEmpty());
}

TEST_P(EmployeeTest, SystemDepartmentIsNotEditedAndDepartmentsWithPeopleStay) {
  openBrowser();
  focus(S("系统管理部"));
  auto seen = whenModal<DepartmentDialog>([](DepartmentDialog* d) { d->btnCancel->click(); });
  window->actDeptEdt->trigger();
  vmtest::LetLateEventsArrive();  // a dialog opened late would be up by now
  EXPECT_FALSE(*seen);
  // It has the administrator: kept, with the message.
  window->actDeptDel->trigger();
  // A single box, with an empty title.
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, S("此部门下面还有人员，不能进行删除操作。"));
  EXPECT_EQ(boxes.records()[0].title, QString());
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Dept WHERE DeptID = ?"), {sysDept}), 1);
}

TEST_P(EmployeeTest, DepartmentDialogRules) {
  struct Case {
    int mode;
    const char* name;
    bool self;            // edits 销售部 itself
    const char* message;  // empty: accepted
  };
  // Blank and empty names are refused, a name already used is refused, a name that differs only by
  // a trailing blank passes, and an edit may keep its own name but not take another department's.
  const Case cases[] = {
      {1, "", false, "部门名称不能为空。"},
      {1, "   ", false, "部门名称不能为空。"},
      {1, "销售部", false, "当前部门名称已经存在!"},
      {1, "销售部 ", false, ""},  // differs by a blank: passes
      {1, "新部", false, ""},
      {2, "销售部", true, ""},  // its own name
      {2, "系统管理部", true, "当前部门名称已经存在!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no boxes and with a new dialog.
    boxes.clear();
    QPointer<DepartmentDialog> d = new DepartmentDialog(db());
    d->FMode = c.mode;
    if (c.self) d->FDeptID = sales;
    d->show();
    d->edtName->setText(S(c.name));
    d->btnOk->click();
    // A non-empty message means the save must be refused.
    if (*c.message) {
      ASSERT_EQ(boxes.records().size(), 1);
      EXPECT_EQ(boxes.records()[0].text, S(c.message));
      EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Information);
      // Not accepted, and the dialog stays open for a correction.
      EXPECT_EQ(d->result(), 0);
      EXPECT_TRUE(d->isVisible());
    } else {
      EXPECT_TRUE(boxes.records().isEmpty());
      EXPECT_EQ(d->result(), QDialog::Accepted);
    }
    delete d.data();
  }
}

TEST_P(EmployeeTest, DepartmentTextsStopAtTheirColumnsLength) {
  // Typed or pasted: each box stops at its column's 50 characters.
  QPointer<DepartmentDialog> d = new DepartmentDialog(db());
  d->FMode = 1;
  d->show();
  for (QLineEdit* line : {d->edtName, d->edtPhone, d->edtAddress}) {
    SCOPED_TRACE(line->objectName().toStdString());
    // 57 characters, cut to 50 by the box's length limit.
    line->setText(QString(57, QChar(0x5b57)));
    EXPECT_EQ(line->text().size(), 50);
  }
  // 50 characters in each of the three fields pass the save check.
  d->btnOk->click();
  EXPECT_TRUE(boxes.records().isEmpty());
  EXPECT_EQ(d->result(), QDialog::Accepted);
  delete d.data();

  // A value stored longer before (SQLite keeps it) shows whole and is refused
  // until it fits: a server database would refuse the write.
  const struct {
    // A pointer to member, so the one loop can try each field of a new dialog.
    QLineEdit* DepartmentDialog::*line;
    const char* message;
  } cases[] = {
      {&DepartmentDialog::edtName, "「部门名称」最多 50 个字符，现在有 51 个字符。请缩短后再保存。"},
      {&DepartmentDialog::edtPhone, "「部门电话」最多 50 个字符，现在有 51 个字符。请缩短后再保存。"},
      {&DepartmentDialog::edtAddress, "「部门地址」最多 50 个字符，现在有 51 个字符。请缩短后再保存。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    boxes.clear();
    d = new DepartmentDialog(db());
    d->FMode = 2;
    d->FDeptID = sales;
    // A valid name, so only the long field can fail.
    d->edtName->setText(S("销售部"));
    (d->*c.line)->setText(QString(51, QLatin1Char('a')));
    d->show();
    // Set before show, all 51 characters are still there after show.
    EXPECT_EQ((d->*c.line)->text().size(), 51);
    d->btnOk->click();
    EXPECT_EQ(lastBoxes(), QStringList{S(c.message)});
    EXPECT_NE(d->result(), QDialog::Accepted);
    // The focus moves to the field that is too long, unless the application has no focus window.
    EXPECT_TRUE((d->*c.line)->hasFocus() || !QApplication::focusWindow());
    (d->*c.line)->setText(QString(50, QLatin1Char('a')));
    boxes.clear();
    d->btnOk->click();
    EXPECT_TRUE(boxes.records().isEmpty());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    delete d.data();
  }
}

// ---- employees -------------------------------------------------------------

TEST_P(EmployeeTest, DeleteRules) {
  // This employee owns a customer, so it cannot be deleted.
  const QString owner = employee(S("有客户"), sales);
  vmtest::CustomerBuilder(db()).name(S("客户甲")).owner(owner).insert();
  const QString module = NewGuidText();
  db().execute(QStringLiteral("INSERT INTO RightModule(ModuleID, ModuleName, IsSystem) VALUES(?, ?, 0)"),
               {module, S("销售组")});
  // Three logins in 销售部; only the clerk's login gets the rights group.
  const QString admin = vmtest::UserBuilder(db()).name(S("管理登录")).department(S("销售部")).insert();
  const QString clerk =
      vmtest::UserBuilder(db()).name(S("普通登录")).department(S("销售部")).rightsGroup(module).insert();
  const QString lastAdmin = vmtest::UserBuilder(db()).name(S("末位管理")).department(S("销售部")).insert();
  // A login that can delete contacts (104).
  const QString rich = vmtest::UserBuilder(db())
                           .name(S("富登录"))
                           .department(S("销售部"))
                           .rightsGroup(vmtest::AddRightsGroup(db(), S("主管组"), {104}))
                           .insert();
  employee(S("普通"), sales);
  employee(S("留下"), sales);
  // Who deletes: the system's administrator, or a user of the browser (13)
  // who is no administrator and sees the plain login's records, not the
  // richer one's.
  const QString administrator =
      QueryScalar(db(), QStringLiteral("SELECT ID FROM Employee WHERE IsSystem = 1")).toString();
  // The group that the deleting non-administrator, 人事员, belongs to.
  const QString staff = vmtest::AddRightsGroup(db(), S("人事组"), {13});
  const QString personnel =
      vmtest::UserBuilder(db()).name(S("人事员")).department(S("系统管理部")).rightsGroup(staff).insert();
  db().execute(QStringLiteral("INSERT INTO RightQuery(QueryID, ModuleID, UserID) VALUES(?, ?, ?)"),
               {NewGuidText(), staff, clerk});
  openBrowser();
  focus(S("销售部"));

  const QString loginQuestion = S("在登陆用户中有此用户名,是否要直接进行删除操作.");
  const QString question = S("真的要执行删除操作吗?此操作不可恢复!");
  struct Case {
    const char* name;
    bool administrator;  // the user at the keyboard
    MsgButton answer;
    QString message;
    bool deleted;
  };
  // Order matters: 管理登录 is refused twice before an administrator deletes it, and 普通 and 普通登录 go in
  // between.
  const Case cases[] = {
      {"有客户", true, QMessageBox::NoButton, S("当前用户名下有记录,请先删除此用户名的记录才能进行删除操作."), false},
      {"管理登录", false, QMessageBox::NoButton, S("只有管理员可以进行此操作。"), false},
      {"富登录", false, QMessageBox::NoButton, S("只有管理员可以进行此操作。"), false},
      {"管理登录", true, QMessageBox::No, loginQuestion, false},
      {"留下", true, QMessageBox::Cancel, question, false},
      {"普通", true, QMessageBox::Ok, question, true},
      {"普通登录", false, QMessageBox::Yes, loginQuestion, true},
      {"管理登录", true, QMessageBox::Yes, loginQuestion, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The session is switched per case to the administrator or to 人事员.
    CurrentSession.IsSystem = c.administrator;
    CurrentSession.UserID = c.administrator ? administrator : personnel;
    boxes.clear();
    // An answer is queued only where a question comes; NoButton marks a plain message.
    if (c.answer != QMessageBox::NoButton) boxes.queueAnswer(c.answer);
    focusEmployee(S(c.name));
    window->actDelete->trigger();
    // Each case shows exactly one box, question or message.
    ASSERT_EQ(boxes.records().size(), 1);
    EXPECT_EQ(boxes.records()[0].text, c.message);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Employee WHERE Name = ?"), {S(c.name)}), c.deleted ? 0 : 1);
  }
  // Each login went with its employee; the grid lost their rows.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM RightUser WHERE UserID = ? OR UserID = ?"), {admin, clerk}), 0);
  EXPECT_TRUE(EmployeeHasLogin(db(), rich));
  // 4 = the seven employees of 销售部 less 普通, 普通登录 and 管理登录.
  EXPECT_EQ(window->cxGridDB->model()->rowCount(), 4);

  // The last administrator login that can log in is kept, even for an
  // administrator.
  db().execute(QStringLiteral("DELETE FROM RightUser WHERE UserID <> ? AND UserID <> ?"), {lastAdmin, administrator});
  db().execute(QStringLiteral("UPDATE RightUser SET IsForbid = 1 WHERE UserID = ?"), {administrator});
  boxes.clear();
  focusEmployee(S("末位管理"));
  window->actDelete->trigger();
  EXPECT_EQ(lastBoxes(), QStringList{S("请至少要保留一个管理员用户。")});
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM RightUser WHERE UserID = ?"), {lastAdmin}), 1);

  // The system default user is neither edited nor deleted.
  focus(S("系统管理部"));
  boxes.clear();
  // The administrator belongs to 系统管理部, which is why that department is focused first.
  focusEmployee(S("管理员"));
  window->actEdit->trigger();
  window->actDelete->trigger();
  EXPECT_EQ(lastBoxes(), (QStringList{S("系统默认用户不能修改及删除。"), S("系统默认用户不能修改及删除。")}));
}

TEST_P(EmployeeTest, EmployeeDialogAddsWithNullDatesAndRefusesDuplicates) {
  employee(S("张三"), sysDept);
  openBrowser();
  focus(S("销售部"));
  // The dialog works on the browser's employee query, which is why the grid refreshes after a
  // save.
  QPointer<EmployeeDialog> info = new EmployeeDialog(db(), DM->qryEmployee);
  info->FMode = 1;
  info->show();
  info->EdtName->setText(S("李四"));
  // No department is chosen yet, so the save is refused.
  info->btnSaveClose->click();
  EXPECT_EQ(lastBoxes(), QStringList{S("请选择一个部门。")});
  // Choosing in the combo also sets FDeptID.
  info->cboxDept->setCurrentIndex(info->cboxDept->findText(S("销售部")));
  EXPECT_EQ(info->FDeptID, sales);
  boxes.clear();
  // Names are checked across all departments, not just the chosen one.
  info->EdtName->setText(S("张三"));  // taken in another department
  info->btnSaveClose->click();
  EXPECT_EQ(lastBoxes(), QStringList{S("当前用户名已经存在!")});
  boxes.clear();
  info->EdtName->setText(S("李四"));
  info->EdtMobile->setText(QStringLiteral("13800000000"));
  info->DEdtBirthday->setDate(QDate(1990, 5, 6));
  // The quote checks that the remark is stored exactly as typed.
  info->cxmRemark->setPlainText(S("备注'引号"));
  saveGrab(info, "employee_info");
  info->btnSaveAdd->click();
  EXPECT_TRUE(boxes.records().isEmpty());
  // Kept open, empty, in add mode.
  EXPECT_TRUE(info->isVisible());
  EXPECT_EQ(info->FMode, 1);
  EXPECT_TRUE(info->EdtName->text().isEmpty());
  // The date editors go back to the empty date.
  EXPECT_EQ(info->DEdtBirthday->date(), EmployeeDialog::NoDate());

  EmployeeRecord e;
  const QString id =
      QueryScalar(db(), QStringLiteral("SELECT ID FROM Employee WHERE Name = ?"), {S("李四")}).toString();
  ASSERT_TRUE(ReadEmployee(db(), id, &e));
  EXPECT_EQ(e.DeptID, sales);
  EXPECT_EQ(e.Mobile, QStringLiteral("13800000000"));
  EXPECT_EQ(e.Remark, S("备注'引号"));
  EXPECT_EQ(e.Birthday, QDate(1990, 5, 6));
  // An empty date editor is stored as NULL, as the count below also shows.
  EXPECT_FALSE(e.InDate.isValid());
  EXPECT_EQ(
      count(QStringLiteral("SELECT count(*) FROM Employee WHERE ID = ? AND InDate IS NULL AND OutDate IS NULL"), {id}),
      1);
  // The grid shows the new row at once.
  EXPECT_EQ(window->cxGridDB->model()->rowCount(), 1);
  delete info.data();
}

TEST_P(EmployeeTest, EditingLoadsTheEmployeeAndSaveAndAddSwitchesToAdding) {
  const QString id = employee(S("王五"), sales);
  // Loaded by the dialog in edit mode.
  db().execute(QStringLiteral("UPDATE Employee SET Duty = ?, InDate = ? WHERE ID = ?"),
               {S("经理"), QDate(2020, 1, 2), id});
  openBrowser();
  focus(S("销售部"));
  focusEmployee(S("王五"));
  auto seen = whenModal<EmployeeDialog>([](EmployeeDialog* info) {
    EXPECT_EQ(info->FMode, 2);
    EXPECT_EQ(info->EdtName->text(), S("王五"));
    EXPECT_EQ(info->CBoxDuty->currentText(), S("经理"));
    EXPECT_EQ(info->cboxDept->currentText(), S("销售部"));
    EXPECT_EQ(info->DEdtInDate->date(), QDate(2020, 1, 2));
    EXPECT_EQ(info->DEdtBirthday->date(), EmployeeDialog::NoDate());
    info->DEdtInDate->setDate(EmployeeDialog::NoDate());  // emptied: stored as null
    info->EdtName->setText(S("王五一"));
    // The edit is saved, and the dialog switches to adding.
    info->btnSaveAdd->click();
    EXPECT_EQ(info->FMode, 1);
    info->EdtName->setText(S("赵六"));
    // Saves 赵六 as a new employee and closes the dialog.
    info->btnSaveClose->click();
  });
  window->actEdit->trigger();
  EXPECT_TRUE(*seen);
  EXPECT_TRUE(boxes.records().isEmpty()) << lastBoxes().join('|').toStdString();
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Employee WHERE ID = ? AND Name = ? AND InDate IS NULL"),
                  {id, S("王五一")}),
            1);
  // The second save added a new employee in the chosen department.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Employee WHERE Name = ? AND DeptID = ?"), {S("赵六"), sales}),
            1);
  // 王五一 and 赵六.
  EXPECT_EQ(window->cxGridDB->model()->rowCount(), 2);
}

// Each text stops at its column's declared length, on every engine: a
// server database refuses a longer one, SQLite would keep it. A longer value
// that got past the editors, or was stored so before, is refused at the save.
TEST_P(EmployeeTest, EmployeeTextsStopAtTheirColumnsLength) {
  openBrowser();
  focus(S("销售部"));
  QPointer<EmployeeDialog> info = new EmployeeDialog(db(), DM->qryEmployee);
  info->FMode = 1;
  info->show();
  const struct {
    QLineEdit* line;
    int limit;
  } editors[] = {
      {info->EdtName, 50},      {info->CBoxDuty->lineEdit(), 50}, {info->cboxSex->lineEdit(), 50},
      {info->EdtMobile, 50},    {info->EdtHomePhone, 50},         {info->EdtEmail, 150},
      {info->EdtIDNumber, 100}, {info->EdtAddress, 255},
  };
  for (const auto& c : editors) {
    SCOPED_TRACE(c.line->parentWidget()->objectName().toStdString() + "/" + c.line->objectName().toStdString());
    EXPECT_EQ(c.line->maxLength(), c.limit);
    // Seven characters over each limit, cut to the limit.
    c.line->setText(QString(c.limit + 7, QChar(0x5b57)));  // as pasted: cut to the column
    EXPECT_EQ(c.line->text().size(), c.limit);
  }
  info->cboxDept->setCurrentIndex(info->cboxDept->findText(S("销售部")));
  info->btnSaveAdd->click();
  EXPECT_TRUE(boxes.records().isEmpty()) << lastBoxes().join('|').toStdString();
  // The name as saved: 50 of the same character.
  const QString fullName(50, QChar(0x5b57));
  const QString id = QueryScalar(db(), QStringLiteral("SELECT ID FROM Employee WHERE Name = ?"), {fullName}).toString();
  EmployeeRecord stored;
  ASSERT_TRUE(ReadEmployee(db(), id, &stored));
  EXPECT_EQ(stored.Address.size(), 255);
  EXPECT_EQ(stored.Email.size(), 150);
  EXPECT_EQ(stored.IDNumber.size(), 100);
  EXPECT_EQ(info->EdtEmail->maxLength(), 150) << "still limited after 保存并新增";

  // A text the editor did not stop: said, and nothing written.
  const int employees = count(QStringLiteral("SELECT count(*) FROM Employee"));
  info->EdtName->setText(S("李四"));
  // The limit is lifted so 151 characters get into the field and only the save can refuse them.
  info->EdtEmail->setMaxLength(32767);
  info->EdtEmail->setText(QString(151, QLatin1Char('m')));
  info->btnSaveClose->click();
  EXPECT_EQ(lastBoxes(), QStringList{S("「电子邮箱」最多 150 个字符，现在有 151 个字符。请缩短后再保存。")});
  EXPECT_TRUE(info->isVisible());
  // The refused save wrote no row.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Employee")), employees);
  delete info.data();
  boxes.clear();

  // SQLite kept a longer address before: it shows whole, may be shortened,
  // and is saved once it fits.
  if (engine() != DbEngine::SQLite) return;
  const QString wang = employee(S("王五"), sales);
  // 300 characters, over the address's 255.
  db().execute(QStringLiteral("UPDATE Employee SET Address = ? WHERE ID = ?"), {QString(300, QLatin1Char('a')), wang});
  info = new EmployeeDialog(db(), DM->qryEmployee);
  info->FMode = 2;
  info->FEmployeeID = wang;
  info->show();
  EXPECT_EQ(info->EdtAddress->text().size(), 300);
  // The limit is raised to the loaded length, so the stored text shows whole.
  EXPECT_EQ(info->EdtAddress->maxLength(), 300);
  info->btnSaveClose->click();
  EXPECT_EQ(lastBoxes(), QStringList{S("「地址」最多 255 个字符，现在有 300 个字符。请缩短后再保存。")});
  info->EdtAddress->setText(QString(255, QLatin1Char('b')));
  info->btnSaveClose->click();
  // Still just the first refusal: the second save showed no box.
  EXPECT_EQ(lastBoxes().size(), 1);
  ASSERT_TRUE(ReadEmployee(db(), wang, &stored));
  EXPECT_EQ(stored.Address, QString(255, QLatin1Char('b')));
  delete info.data();
}

TEST_P(EmployeeTest, ColumnSettingsShowNextTimeTheBrowserOpens) {
  openBrowser();
  const int before = window->cxGridDB->model()->columnCount();
  // Clears every column and closes the dialog.
  auto seen = whenModal<ColumnSettingsDialog>([](ColumnSettingsDialog* set) {
    EXPECT_EQ(set->FTableName, QStringLiteral("Employee"));
    EXPECT_EQ(set->windowTitle(), S("表格设置"));
    set->actClearAll->trigger();
    set->actClose->trigger();
  });
  window->actSetGrid->trigger();
  EXPECT_TRUE(*seen);
  // The open browser keeps its columns; the change shows the next time it opens.
  EXPECT_EQ(window->cxGridDB->model()->columnCount(), before);
  // The browser is freed and its fill finished before it reopens.
  delete window.data();
  AdminTreeFill::WaitForAll();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  openBrowser();
  // No shown column is left from the field settings (only the hidden key).
  int shown = 0;
  for (int c = 0; c < window->cxGridDB->model()->columnCount(); ++c)
    if (!window->cxGridDB->isColumnHidden(c)) ++shown;
  EXPECT_EQ(shown, 0);
}

// Instantiates every test above once per engine.
VM_INSTANTIATE_ENGINE_TEST(EmployeeTest);

}  // namespace
