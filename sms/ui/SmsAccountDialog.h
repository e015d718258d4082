#pragma once
// The gateway account dialog "用户名及密码". The opener presets edtName and,
// after OK, reads edtName, edtPword and chk1; the dialog stores nothing.

#include "dialogs/common/BaseForm.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vm {

class SmsAccountDialog : public BaseForm {
  Q_OBJECT
 public:
  explicit SmsAccountDialog(QWidget* parent = nullptr);

  QLineEdit* edtName;
  QLineEdit* edtPword;
  QCheckBox* chk1;
  QPushButton* btn1;
  QPushButton* btn2;
};

}  // namespace vm
