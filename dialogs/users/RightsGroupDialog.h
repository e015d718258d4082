#pragma once
// "设置权限组": the name and remark of a rights group. The opener fills the
// boxes, and reads them after QDialog::Accepted.

#include "dialogs/common/BaseForm.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vm {

class RightsGroupDialog : public BaseForm {
  Q_OBJECT
 public:
  explicit RightsGroupDialog(QWidget* parent = nullptr);

  // Writes the group when "确认" is pressed; a failure is said and the
  // dialog stays open. Unset: the dialog only closes.
  std::function<bool(const QString& name, const QString& remark, QString* error)> FSave;

  QLabel* Label1;
  QLineEdit* edtName;
  QLabel* Label2;
  QPlainTextEdit* mmoRemark;
  QPushButton* btnOk;
  QPushButton* btnCancel;

  void btnOkClick();
  void btnCancelClick();
};

}  // namespace vm
