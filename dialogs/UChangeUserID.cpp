#include "dialogs/UChangeUserID.h"

#include "core/LoginStore.h"
#include "platform/Database.h"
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

TFChangeUserID::TFChangeUserID(Database& conn, QWidget* parent) : TFbase(parent), m_conn(conn) {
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

  connect(cbbDept, &QComboBox::currentIndexChanged, this, [this] { cbbDeptChange(); });
  connect(cbbUser, &QComboBox::currentIndexChanged, this, [this] { cbbUserChange(); });
  connect(btnOk, &QPushButton::clicked, this, &TFChangeUserID::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &TFChangeUserID::btnCancelClick);

  FillDepartments();
}

bool TFChangeUserID::employeeChosen() const { return cbbUser->currentIndex() >= 0; }

bool TFChangeUserID::reportFailure(const QString& message) {
  ShowMessageBox(message, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
  return false;
}

void TFChangeUserID::FillDepartments() {
  const QSignalBlocker block(cbbDept);
  cbbDept->clear();
  try {
    for (const NamedKey& dept : DepartmentChoices(m_conn)) cbbDept->addItem(dept.name, dept.id);
  } catch (const DbError& e) {
    reportFailure(e.message());
  }
  cbbDept->setCurrentIndex(-1);
}

void TFChangeUserID::fillUsers(const QString& deptId) {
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

void TFChangeUserID::FormShow() {
  TFbase::FormShow();
  m_givenOwner = FUserID;
  if (!m_givenOwner.isEmpty()) SelectCurrent(cbbDept, cbbUser);
}

void TFChangeUserID::SelectCurrent(QComboBox* deptBox, QComboBox* userBox) {
  const int dept = deptBox->findData(FDeptID);
  if (dept < 0) return;
  {
    const QSignalBlocker block(deptBox);
    deptBox->setCurrentIndex(dept);
  }
  fillUsers(FDeptID);
  const QSignalBlocker block(userBox);
  userBox->setCurrentIndex(userBox->findData(m_givenOwner));
}

void TFChangeUserID::cbbDeptChange() {
  if (cbbDept->currentIndex() < 0) return;
  FDeptID = cbbDept->currentData().toString();
  fillUsers(FDeptID);
}

void TFChangeUserID::cbbUserChange() {
  if (cbbUser->currentIndex() < 0) return;
  FUserID = cbbUser->currentData().toString();
}

void TFChangeUserID::btnOkClick() { accept(); }

void TFChangeUserID::btnCancelClick() { reject(); }

}  // namespace vm
