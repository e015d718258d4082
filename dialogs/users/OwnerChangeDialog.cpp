/*
 * Builds a department list and an employee list, both filled from the database, whose entries
 * carry their IDs as item data. Departments are loaded in the constructor, and choosing one
 * refills the employee list with nothing chosen. FormShow remembers the FUserID given by the
 * opener and, when it is not empty, preselects FDeptID's department and that owner without running
 * the change handlers. A choice by the user copies the entry's ID into FDeptID or FUserID; OK and
 * Cancel only accept or reject. Database failures while filling are shown in an error box.
 */
#include "dialogs/users/OwnerChangeDialog.h"

#include "core/users/LoginStore.h"
#include "platform/database/Database.h"
#include "platform/ui/MessageBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace vm {

OwnerChangeDialog::OwnerChangeDialog(Database& conn, QWidget* parent) : BaseForm(parent), m_conn(conn) {
  setObjectName(QStringLiteral("FChangeUserID"));
  setWindowTitle(QStringLiteral("修改所属信息"));
  lbl2 = new QLabel(QStringLiteral("部门名称："), this);
  cbbDept = new QComboBox(this);
  lbl3 = new QLabel(QStringLiteral("用户名："), this);
  cbbUser = new QComboBox(this);
  btnOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("确认"), this);
  btnCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("取消"), this);
  for (QPushButton* b : {btnOk, btnCancel}) {
    b->setFlat(true);
    b->setAutoDefault(false);
  }
  for (QComboBox* box : {cbbDept, cbbUser}) box->setMinimumWidth(180);

  auto* fields = new QGridLayout;
  fields->addWidget(lbl2, 0, 0);
  fields->addWidget(cbbDept, 0, 1);
  fields->addWidget(lbl3, 1, 0);
  fields->addWidget(cbbUser, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* main = new QVBoxLayout(this);
  main->addLayout(fields);
  main->addStretch();
  main->addLayout(buttons);
  resize(300, 140);

  // currentIndexChanged also fires for changes made by code, so the fill and select methods block
  // these signals while they work.
  connect(cbbDept, &QComboBox::currentIndexChanged, this, [this] { cbbDeptChange(); });
  connect(cbbUser, &QComboBox::currentIndexChanged, this, [this] { cbbUserChange(); });
  connect(btnOk, &QPushButton::clicked, this, &OwnerChangeDialog::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &OwnerChangeDialog::btnCancelClick);

  // Filled here, before FormShow, so that SelectCurrent can find FDeptID among the entries.
  FillDepartments();
}

bool OwnerChangeDialog::employeeChosen() const { return cbbUser->currentIndex() >= 0; }

bool OwnerChangeDialog::reportFailure(const QString& message) {
  ShowMessageBox(message, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
  return false;
}

void OwnerChangeDialog::FillDepartments() {
  // Adding to an empty combo box makes its first entry current, which would run cbbDeptChange, set
  // FDeptID to the first department and fill its employees; the blocker stops that.
  const QSignalBlocker block(cbbDept);
  cbbDept->clear();
  try {
    for (const NamedKey& dept : DepartmentChoices(m_conn)) cbbDept->addItem(dept.name, dept.id);
  } catch (const DbError& e) {
    reportFailure(e.message());
  }
  // Undoes the automatic choice of the first entry, so the box opens with no department chosen.
  cbbDept->setCurrentIndex(-1);
}

void OwnerChangeDialog::fillUsers(const QString& deptId) {
  const QSignalBlocker block(cbbUser);
  cbbUser->clear();
  try {
    for (const NamedKey& user : EmployeesOfDepartment(m_conn, deptId)) cbbUser->addItem(user.name, user.id);
  } catch (const DbError& e) {
    reportFailure(e.message());
  }
  // A new department starts without a chosen employee.
  cbbUser->setCurrentIndex(-1);
}

void OwnerChangeDialog::FormShow() {
  BaseForm::FormShow();
  // Kept apart from FUserID, which a user's choice overwrites, so SelectCurrent looks up the owner
  // the opener gave.
  m_givenOwner = FUserID;
  if (!m_givenOwner.isEmpty()) SelectCurrent(cbbDept, cbbUser);
}

void OwnerChangeDialog::SelectCurrent(QComboBox* deptBox, QComboBox* userBox) {
  const int dept = deptBox->findData(FDeptID);
  // An unknown department preselects nothing, and FUserID and FDeptID stay as given.
  if (dept < 0) return;
  {
    const QSignalBlocker block(deptBox);
    // Blocked so that cbbDeptChange does not run; the employee list is filled once, by the next
    // line.
    deptBox->setCurrentIndex(dept);
  }
  fillUsers(FDeptID);
  const QSignalBlocker block(userBox);
  // findData gives -1 when the owner is not among this department's employees, which leaves no
  // employee chosen.
  userBox->setCurrentIndex(userBox->findData(m_givenOwner));
}

void OwnerChangeDialog::cbbDeptChange() {
  // A cleared box reports -1; ignoring it keeps FDeptID at the last department chosen.
  if (cbbDept->currentIndex() < 0) return;
  FDeptID = cbbDept->currentData().toString();
  fillUsers(FDeptID);
}

void OwnerChangeDialog::cbbUserChange() {
  if (cbbUser->currentIndex() < 0) return;
  // FUserID changes only on a real choice. With none, it keeps the opener's value, and
  // employeeChosen() tells the two cases apart.
  FUserID = cbbUser->currentData().toString();
}

void OwnerChangeDialog::btnOkClick() { accept(); }

void OwnerChangeDialog::btnCancelClick() { reject(); }

}  // namespace vm
