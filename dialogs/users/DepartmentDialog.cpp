/*
 * Asks for a department's name, phone and address in a modal form that the opener fills beforehand
 * (edit) or leaves to be cleared (FMode 1), and reads back after acceptance. On OK it refuses a
 * blank name, refuses any box longer than its declared Dept column length, and refuses a name
 * already used by another department, then accepts. The kDeptTexts table ties each box to its
 * column and caption, so FormShow and btnOkClick check the same three boxes in the same order.
 */
#include "dialogs/users/DepartmentDialog.h"

#include "core/database/ColumnLengths.h"
#include "core/users/EmployeeStore.h"
#include "platform/database/Database.h"
#include "platform/ui/MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace vm {

namespace {

// Pairs an editor member of the dialog with its Dept column and its caption, for length limits and
// messages.
struct DeptText {
  QLineEdit* DepartmentDialog::*edit;
  const char* column;
  const char* caption;
};

constexpr DeptText kDeptTexts[] = {
    {&DepartmentDialog::edtName, "DeptName", "部门名称"},
    {&DepartmentDialog::edtPhone, "Phone", "部门电话"},
    {&DepartmentDialog::edtAddress, "Address", "部门地址"},
};

// Returns the declared length of the column; the callers apply a limit only when it is above zero.
int DeptTextLimit(const DeptText& t) {
  return DeclaredTextLength(QStringLiteral("Dept"), QString::fromLatin1(t.column));
}

}  // namespace

DepartmentDialog::DepartmentDialog(Database& conn, QWidget* parent) : BaseForm(parent), m_conn(conn) {
  setWindowTitle(QStringLiteral("部门信息"));
  const auto row = [this](const char* caption, const char* labelName, const char* editName, QLabel*& label,
                          QLineEdit*& edit) {
    label = new QLabel(QString::fromUtf8(caption), this);
    label->setObjectName(QString::fromLatin1(labelName));
    edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(editName));
  };
  row("部门名称：", "Label1", "edtName", Label1, edtName);
  row("部门电话：", "Label2", "edtPhone", Label2, edtPhone);
  row("部门地址：", "Label3", "edtAddress", Label3, edtAddress);
  btnOk = new QPushButton(QStringLiteral("确认"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("取消"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  connect(btnOk, &QPushButton::clicked, this, &DepartmentDialog::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &DepartmentDialog::btnCancelClick);

  auto* grid = new QGridLayout(this);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(edtName, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(edtPhone, 1, 1);
  grid->addWidget(Label3, 2, 0);
  grid->addWidget(edtAddress, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  grid->addLayout(buttons, 3, 0, 1, 2);
  resize(340, 160);
}

void DepartmentDialog::FormShow() {
  BaseForm::FormShow();
  if (FMode == 1) {
    edtName->clear();
    edtPhone->clear();
    edtAddress->clear();
  }
  // Set once the opener has filled the boxes: a line editor cuts its text to
  // its length, and a value stored longer before must show whole to be shortened.
  for (const DeptText& t : kDeptTexts) {
    QLineEdit* edit = this->*t.edit;
    const int limit = DeptTextLimit(t);
    // Example: with a limit of 20 and a stored phone of 25 characters, the max length becomes 25
    // so the text shows whole, and OK then refuses it until it is shortened to 20.
    if (limit > 0) edit->setMaxLength(std::max(limit, static_cast<int>(edit->text().size())));
  }
}

void DepartmentDialog::btnOkClick() {
  const auto refuse = [this](const QString& text) {
    ShowMessageBox(text, QString(), QMessageBox::Information, QMessageBox::Ok, this);
    edtName->setFocus();
  };
  // A name that is empty or made only of spaces is refused.
  if (edtName->text().trimmed().isEmpty()) {
    refuse(QStringLiteral("部门名称不能为空。"));
    return;
  }
  // Checks the boxes in table order; the first overlong one gets the message and the focus.
  for (const DeptText& t : kDeptTexts) {
    QLineEdit* edit = this->*t.edit;
    const int limit = DeptTextLimit(t);
    const int length = static_cast<int>(edit->text().size());
    if (limit > 0 && length > limit) {
      ShowMessageBox(OverlongTextMessage(QString::fromUtf8(t.caption), {QString::fromLatin1(t.column), limit, length}),
                     QString(), QMessageBox::Information, QMessageBox::Ok, this);
      edit->setFocus();
      return;
    }
  }
  try {
    // In add mode no ID is excluded, so any match refuses; in edit mode the department's own row
    // is excluded.
    if (DeptNameExists(m_conn, edtName->text(), FMode == 2 ? FDeptID : QString())) {
      refuse(QStringLiteral("当前部门名称已经存在!"));
      return;
    }
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    return;
  }
  accept();
}

}  // namespace vm
