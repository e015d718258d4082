/*
 * Edits a rights group's name and remark. "确认" refuses an empty name. It then calls the opener's
 * FSave when one is set, and accepts only when FSave succeeds or is unset. FSave's error text is
 * shown, and the dialog stays open so the user can change the input and try again.
 */
#include "dialogs/users/RightsGroupDialog.h"

#include "core/rights/RightsGroups.h"
#include "dialogs/common/ButtonRow.h"
#include "platform/ui/MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vm {

RightsGroupDialog::RightsGroupDialog(QWidget* parent) : BaseForm(parent) {
  setWindowTitle(QStringLiteral("设置权限组"));
  Label1 = new QLabel(QStringLiteral("权限组名称："), this);
  Label2 = new QLabel(QStringLiteral("备注内容："), this);
  edtName = new QLineEdit(this);
  mmoRemark = new QPlainTextEdit(this);
  mmoRemark->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  btnOk = new QPushButton(QStringLiteral("确认"), this);
  btnCancel = new QPushButton(QStringLiteral("取消"), this);
  connect(btnOk, &QPushButton::clicked, this, &RightsGroupDialog::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &RightsGroupDialog::btnCancelClick);

  auto* grid = new QGridLayout;
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(edtName, 0, 1);
  grid->addWidget(Label2, 1, 0, Qt::AlignTop);
  grid->addWidget(mmoRemark, 1, 1);
  LayOverButtons(this, grid, {btnOk, btnCancel});
  resize(360, 220);
}

void RightsGroupDialog::btnOkClick() {
  // Only a zero-length name is refused. The check comes before FSave, so FSave never receives an
  // empty name.
  if (edtName->text().isEmpty()) {
    ShowMessageBox(kGroupNameEmptyMessage, QString(), QMessageBox::Information, QMessageBox::Ok, this);
    edtName->setFocus();
    return;
  }
  QString error;
  // Without FSave, nothing is written and the dialog just accepts.
  if (FSave && !FSave(edtName->text(), mmoRemark->toPlainText(), &error)) {
    ShowMessageBox(error, QString(), QMessageBox::Information, QMessageBox::Ok, this);
    return;
  }
  accept();
}

void RightsGroupDialog::btnCancelClick() { reject(); }

}  // namespace vm
