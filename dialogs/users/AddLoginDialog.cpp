/*
 * Adds or edits a login through one form. The constructor fills the department and rights-group
 * lists, loads the logged-in user's rights into m_actor and greys out what lies beyond them;
 * setEditedLogin switches to edit mode and locks department and employee. m_loading is raised
 * around programmatic list changes, so the change handlers do not overwrite FDeptID, FUserID or
 * FModuleID. Choosing a department refills the employee list. OK packs the IDs, stopped flag and
 * view level into a LoginChange and passes it to AddLogin or UpdateLogin by FMode.
 */
#include "dialogs/users/AddLoginDialog.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/users/LoginStore.h"
#include "core/users/Session.h"
#include "dialogs/common/ButtonRow.h"
#include "platform/ui/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace vm {

namespace {

// Each item keeps its ID as item data, which the change handlers read back with itemData.
void FillCombo(QComboBox* combo, const QList<NamedKey>& items) {
  combo->clear();
  for (const NamedKey& item : items) combo->addItem(item.name, item.id);
}

// Greys out an item the user may not choose, saying why.
void SetItemAllowed(QComboBox* combo, int index, bool allowed) {
  // Greying relies on the list's model being a QStandardItemModel; with any other model the item
  // is left as it is.
  auto* model = qobject_cast<QStandardItemModel*>(combo->model());
  if (!model || !model->item(index)) return;
  model->item(index)->setEnabled(allowed);
  model->item(index)->setToolTip(allowed ? QString() : kAdminOnlyMessage);
}

// Shows `text` in the list: its item when there is one, else as typed text.
void ShowText(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text);
  if (index >= 0) {
    combo->setCurrentIndex(index);
    return;
  }
  // The list is made editable for this, and setCurrentIndex(-1) first drops any earlier selection.
  combo->setEditable(true);
  combo->setCurrentIndex(-1);
  combo->setEditText(text);
}

}  // namespace

AddLoginDialog::AddLoginDialog(QWidget* parent) : BaseForm(parent) {
  setWindowTitle(QStringLiteral("添加操作员"));
  Label1 = new QLabel(QStringLiteral("部门名称："), this);
  Label2 = new QLabel(QStringLiteral("用户名："), this);
  Label3 = new QLabel(QStringLiteral("权限组："), this);
  lbl1 = new QLabel(QStringLiteral("查看权限："), this);
  cbbDept = new QComboBox(this);
  cbbUser = new QComboBox(this);
  cbbRight = new QComboBox(this);
  seRanger = new QSpinBox(this);
  // The view level runs from 1 to 100. limitRange may lower the top, and a lower maximum pulls a
  // value of 100 down with it.
  seRanger->setRange(1, 100);
  seRanger->setValue(100);
  chkIsForbid = new QCheckBox(QStringLiteral("是否停用"), this);
  btnOk = new QPushButton(QStringLiteral("确认"), this);
  btnCancel = new QPushButton(QStringLiteral("取消"), this);
  connect(btnOk, &QPushButton::clicked, this, &AddLoginDialog::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &AddLoginDialog::btnCancelClick);

  auto* grid = new QGridLayout;
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(cbbDept, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(cbbUser, 1, 1);
  grid->addWidget(Label3, 2, 0);
  grid->addWidget(cbbRight, 2, 1);
  grid->addWidget(lbl1, 3, 0);
  grid->addWidget(seRanger, 3, 1);
  grid->addWidget(chkIsForbid, 4, 1);
  grid->setColumnMinimumWidth(1, 200);
  LayOverButtons(this, grid, {btnOk, btnCancel});

  m_loading = true;
  try {
    FillCombo(cbbDept, DepartmentChoices(*DM->ADOCM));
    FillCombo(cbbRight, RightsGroupChoices(*DM->ADOCM));
    m_actor = LoadActorRights(*DM->ADOCM, CurrentUserID);
    limitGroups();
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
  }
  // This call sits outside the try, so the top is set even when reading failed. For example, an
  // actor's range of 40 with shownRange 0 makes the maximum 40, and the value 100 drops to 40.
  limitRange(0);
  m_loading = false;

  // The handlers are connected only after the lists are filled, so filling them set no IDs.
  connect(cbbDept, &QComboBox::currentIndexChanged, this, [this] {
    if (!m_loading) cbbDeptChange();
  });
  connect(cbbUser, &QComboBox::currentIndexChanged, this, [this](int i) {
    // i is -1 when the list is cleared or set to no item, and the ID is then kept.
    if (!m_loading && i >= 0) FUserID = cbbUser->itemData(i).toString();
  });
  connect(cbbRight, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!m_loading && i >= 0) FModuleID = cbbRight->itemData(i).toString();
  });
}

void AddLoginDialog::setEditedLogin(const QString& userId, const QString& deptId, const QString& moduleId,
                               const QString& deptName, const QString& userName, const QString& moduleName, bool forbid,
                               int range) {
  // Without the guard, ShowText on the department would run cbbDeptChange, which empties the
  // employee list and FUserID.
  m_loading = true;
  FMode = 2;
  FUserID = userId;
  FDeptID = deptId;
  FModuleID = moduleId;
  ShowText(cbbDept, deptName);
  ShowText(cbbUser, userName);
  ShowText(cbbRight, moduleName);
  chkIsForbid->setChecked(forbid);
  // The top is raised before the value is set, so a level above the actor's is not cut down: with
  // an actor at 40 and a login at 60, the maximum becomes 60 and 60 is shown.
  limitRange(range);
  seRanger->setValue(range);
  try {
    limitGroups();
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
  }
  cbbDept->setEnabled(false);
  cbbUser->setEnabled(false);
  // His own view level and rights group are an administrator's to change,
  // and a login that sees or does more than he does is not his to touch at
  // all (core/ refuses both too).
  bool beyond = false;
  try {
    beyond = !MayManageLogin(*DM->ADOCM, m_actor, userId);
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    // If the check cannot be made, only an administrator is let through.
    beyond = !m_actor.administrator;
  }
  const bool ownLogin = userId == CurrentUserID && !CurrentUserIsSystem;
  // Group and level are shut for one's own login or for one beyond the actor. The stopped flag and
  // OK are shut only for one beyond, so a user may still stop his own login.
  for (QWidget* w : {static_cast<QWidget*>(cbbRight), static_cast<QWidget*>(seRanger)}) {
    w->setEnabled(!ownLogin && !beyond);
    w->setToolTip(ownLogin || beyond ? kAdminOnlyMessage : QString());
  }
  chkIsForbid->setEnabled(!beyond);
  chkIsForbid->setToolTip(beyond ? kAdminOnlyMessage : QString());
  btnOk->setEnabled(!beyond);
  m_loading = false;
}

void AddLoginDialog::FormShow() {
  BaseForm::FormShow();
  if (FMode == 1) {
    m_loading = true;
    // Add mode starts with nothing chosen, and the guard keeps this reset from setting the IDs.
    for (QComboBox* c : {cbbDept, cbbUser, cbbRight}) c->setCurrentIndex(-1);
    m_loading = false;
    seRanger->setValue(100);
  } else {
    // Edit mode remembers the login's user ID as it was when shown; btnOkClick sends it as
    // origUserId.
    FOrigUserID = FUserID;
  }
}

void AddLoginDialog::cbbDeptChange() {
  const int i = cbbDept->currentIndex();
  // An index of -1 comes from clearing or resetting the list and needs no refill.
  if (i < 0) return;
  FDeptID = cbbDept->itemData(i).toString();
  m_loading = true;
  cbbUser->clear();
  // The employee from the previous department is dropped, so it cannot be saved with the new one.
  FUserID.clear();
  try {
    FillCombo(cbbUser, EmployeesOfDepartment(*DM->ADOCM, FDeptID));
    limitEmployees();
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
  }
  cbbUser->setCurrentIndex(-1);
  m_loading = false;
}

void AddLoginDialog::limitGroups() {
  if (m_actor.administrator) return;
  // An edited login keeps the group it has (core/ allows what raises nothing).
  for (int i = 0; i < cbbRight->count(); ++i) {
    const QString moduleId = cbbRight->itemData(i).toString();
    // Each item is checked on the connection in turn; an exception here goes to the caller's
    // catch.
    SetItemAllowed(cbbRight, i,
                   (FMode == 2 && moduleId == FModuleID) || GroupWithinActor(*DM->ADOCM, m_actor, moduleId));
  }
}

void AddLoginDialog::limitEmployees() {
  if (m_actor.administrator) return;
  for (int i = 0; i < cbbUser->count(); ++i)
    SetItemAllowed(cbbUser, i, m_actor.visibleEmployees.contains(cbbUser->itemData(i).toString()));
}

void AddLoginDialog::limitRange(int shownRange) {
  // An edited login's higher level is shown as it is (the login is then
  // beyond him and its fields are disabled).
  seRanger->setMaximum(m_actor.administrator ? 100 : std::clamp(std::max(m_actor.range, shownRange), 1, 100));
}

void AddLoginDialog::btnOkClick() {
  // The test is on shown text, so a name put in by ShowText in edit mode passes even with no item
  // selected.
  if (cbbDept->currentText().isEmpty() || cbbUser->currentText().isEmpty() || cbbRight->currentText().isEmpty()) {
    ShowMessageBox(QStringLiteral("所有选择项不能为空"), QString(), QMessageBox::Information, QMessageBox::Ok, this);
    cbbDept->setFocus();
    return;
  }
  LoginChange login;
  login.userId = FUserID;
  login.origUserId = FMode == 2 ? FOrigUserID : QString();
  login.moduleId = FModuleID;
  login.forbid = chkIsForbid->isChecked();
  login.range = seRanger->value();
  QString error;
  const bool ok = FMode == 1 ? AddLogin(*DM->ADOCM, login, CurrentUserID, &error)
                             : UpdateLogin(*DM->ADOCM, login, CurrentUserID, &error);
  if (!ok) {
    ShowMessageBox(error, QString(), QMessageBox::Information, QMessageBox::Ok, this);
    return;
  }
  accept();
}

void AddLoginDialog::btnCancelClick() { reject(); }

}  // namespace vm
