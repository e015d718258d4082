/*
 * Shows a name field, a masked password field and a "记住密码" tick, with OK and Cancel buttons. OK
 * accepts, Cancel rejects, and the dialog reads and writes no settings. btn1 is the default
 * button, so pressing Enter in a field accepts.
 */
#include "sms/ui/SmsAccountDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vm {

SmsAccountDialog::SmsAccountDialog(QWidget* parent) : BaseForm(parent) {
  setWindowTitle(QStringLiteral("用户名及密码"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  edtName = new QLineEdit(this);
  edtPword = new QLineEdit(this);
  edtPword->setEchoMode(QLineEdit::Password);
  chk1 = new QCheckBox(QStringLiteral("记住密码"), this);
  btn1 = new QPushButton(QStringLiteral("确定"), this);
  btn2 = new QPushButton(QStringLiteral("取消"), this);
  btn1->setDefault(true);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("登陆用户名"), this), 0, 0);
  grid->addWidget(edtName, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("登陆密码"), this), 1, 0);
  grid->addWidget(edtPword, 1, 1);
  grid->addWidget(chk1, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btn1);
  buttons->addWidget(btn2);
  grid->addLayout(buttons, 3, 0, 1, 2);
  // This minimum width sizes the grid's second column, which the password edit shares.
  edtName->setMinimumWidth(180);

  connect(btn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(btn2, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace vm
