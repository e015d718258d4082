/*
 * Asks for a new password twice and, when needed, the old one. The check the opener supplies
 * decides both whether the old password is asked, in FormShow, and whether the typed one is right,
 * on OK. ChangePasswordOf ties the check to the stored login, runs the dialog modally, reads its
 * answers and passes them to ChangeLoginPassword.
 */
#include "dialogs/users/ChangePasswordDialog.h"

#include "core/users/LoginStore.h"
#include "core/users/Session.h"
#include "dialogs/common/ButtonRow.h"
#include "platform/database/Database.h"
#include "platform/ui/MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vm {

ChangePasswordDialog::ChangePasswordDialog(OldPasswordCheck checkOld, QWidget* parent)
    : BaseForm(parent), m_checkOld(std::move(checkOld)) {
  setWindowTitle(QStringLiteral("修改密码"));
  Label1 = new QLabel(QStringLiteral("旧密码："), this);
  Label2 = new QLabel(QStringLiteral("新密码："), this);
  Label3 = new QLabel(QStringLiteral("确认新密码："), this);
  edtOld = new QLineEdit(this);
  edtNew1 = new QLineEdit(this);
  edtNew2 = new QLineEdit(this);
  edtOld->setObjectName(QStringLiteral("edtOld"));
  edtNew1->setObjectName(QStringLiteral("edtNew1"));
  edtNew2->setObjectName(QStringLiteral("edtNew2"));
  for (QLineEdit* e : {edtOld, edtNew1, edtNew2}) e->setEchoMode(QLineEdit::Password);
  btnOk = new QPushButton(QStringLiteral("确认"), this);
  btnCancel = new QPushButton(QStringLiteral("取消"), this);
  btnOk->setDefault(true);
  connect(btnOk, &QPushButton::clicked, this, &ChangePasswordDialog::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &ChangePasswordDialog::btnCancelClick);

  auto* grid = new QGridLayout;
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(edtOld, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(edtNew1, 1, 1);
  grid->addWidget(Label3, 2, 0);
  grid->addWidget(edtNew2, 2, 1);
  LayOverButtons(this, grid, {btnOk, btnCancel});
}

// failed must point to a bool. It is set only on an exception, while a plain false means the
// password did not match.
bool ChangePasswordDialog::checkOld(const QString& typed, bool* failed) {
  try {
    return m_checkOld(typed);
  } catch (const std::exception& e) {
    // The check could not be made: said, and the password stays unchanged.
    *failed = true;
    ShowMessageBox(QString::fromUtf8(e.what()), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    return false;
  }
}

QString ChangePasswordDialog::newPassword() const { return edtNew1->text(); }

std::optional<QString> ChangePasswordDialog::typedOldPassword() const {
  // Returning no value, rather than an empty string, keeps "not asked" apart from an empty typed
  // password.
  if (!m_asksOld) return std::nullopt;
  return edtOld->text();
}

void ChangePasswordDialog::FormShow() {
  BaseForm::FormShow();
  // A login whose password is empty has nothing to ask for.
  bool failed = false;
  // When a check exists and the empty password passes it, nothing is asked. If the check throws,
  // its message is shown and the old password is still asked.
  m_asksOld = m_checkOld && !checkOld(QString(), &failed);
  edtOld->setEnabled(m_asksOld);
  QPalette pal = edtOld->palette();
  // A field that is not asked is painted grey.
  pal.setColor(QPalette::Base, m_asksOld ? palette().color(QPalette::Base) : QColor(128, 128, 128));
  edtOld->setPalette(pal);
  (m_asksOld ? edtOld : edtNew1)->setFocus();
}

void ChangePasswordDialog::btnOkClick() {
  // The two new passwords are compared before the old one is checked, so a mismatch costs no call
  // to the check.
  if (edtNew1->text() != edtNew2->text()) {
    ShowMessageBox(QStringLiteral("两次输入的密码不一致，请重新输入。"), QString(), QMessageBox::Information,
                   QMessageBox::Ok, this);
    edtNew1->setFocus();
    return;
  }
  bool failed = false;
  if (m_asksOld && !checkOld(edtOld->text(), &failed)) {
    // The check's own error has already been shown, and the dialog stays open.
    if (failed) return;
    ShowMessageBox(kOldPasswordWrongMessage, QString(), QMessageBox::Information, QMessageBox::Ok, this);
    edtOld->setFocus();
    return;
  }
  accept();
}

void ChangePasswordDialog::btnCancelClick() { reject(); }

bool ChangePasswordOf(Database& conn, const QString& userId, bool askOld, QWidget* parent) {
  ChangePasswordDialog::OldPasswordCheck check;
  // The check captures conn by reference; it is used only while exec runs, inside this function.
  if (askOld) check = [&conn, userId](const QString& typed) { return LoginPasswordMatches(conn, userId, typed); };
  // The dialog is held in a QPointer, so the reads after exec see null if the dialog was freed
  // while open.
  QPointer<ChangePasswordDialog> dialog = new ChangePasswordDialog(check, parent);
  const int result = dialog->exec();
  const QString password = dialog ? dialog->newPassword() : QString();
  const std::optional<QString> typedOld = dialog ? dialog->typedOldPassword() : std::nullopt;
  delete dialog;
  // When the dialog is cancelled or closed, nothing is stored.
  if (result != QDialog::Accepted) return false;
  QString error;
  if (!ChangeLoginPassword(conn, userId, typedOld, password, CurrentUserID, &error)) {
    // The two refusal messages are shown as information, and any other error as critical.
    if (error == kAdminOnlyMessage || error == kOldPasswordWrongMessage)
      ShowMessageBox(error, QString(), QMessageBox::Information, QMessageBox::Ok, parent);
    else
      ShowMessageBox(error, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, parent);
    return false;
  }
  return true;
}

}  // namespace vm
