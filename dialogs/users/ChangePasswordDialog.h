#pragma once
// "修改密码": the new password typed twice, and the old one when the opener
// asks for it. The dialog never sees a stored password: the opener hands it
// a check of the typed old one. Without a check, or when the empty password
// passes it, no old password is asked. The opener stores newPassword()
// after QDialog::Accepted.

#include "dialogs/common/BaseForm.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vm {

class ChangePasswordDialog : public BaseForm {
  Q_OBJECT
 public:
  using OldPasswordCheck = std::function<bool(const QString& typed)>;
  explicit ChangePasswordDialog(OldPasswordCheck checkOld = {}, QWidget* parent = nullptr);

  QString newPassword() const;
  // The old password as typed, when it was asked.
  std::optional<QString> typedOldPassword() const;
  // Whether the old password is asked (decided when the window is shown).
  bool asksOldPassword() const { return m_asksOld; }

  QLabel* Label1;
  QLineEdit* edtOld;
  QLabel* Label2;
  QLineEdit* edtNew1;
  QLabel* Label3;
  QLineEdit* edtNew2;
  QPushButton* btnOk;
  QPushButton* btnCancel;

  void btnOkClick();
  void btnCancelClick();

 protected:
  void FormShow() override;

 private:
  // The opener's check; an exception it throws is shown and counts as a
  // failed check (*failed set).
  bool checkOld(const QString& typed, bool* failed);

  OldPasswordCheck m_checkOld;
  bool m_asksOld = false;
};

class Database;

// Changes the password of `userId`'s login through the dialog: the old one
// is asked when `askOld` (and the login has one), the new one stored hashed
// for the logged-in user, and core/ checks again what he typed (who is no
// administrator always types the old one). Refusals and failures are said.
// True when a new password was stored.
bool ChangePasswordOf(Database& conn, const QString& userId, bool askOld, QWidget* parent = nullptr);

}  // namespace vm
