#pragma once
// "输入号码": one mobile number typed into a masked edit "1xx_xxxx_xxxx".
// The opener reads the edit's text (with its "_" separators) after OK.

#include <QDialog>
#include <QLineEdit>

class QPushButton;

namespace vm {

// The masked edit: an incomplete number beeps, says "请正确输入手机号码!"
// and keeps the focus.
class MobileNumberEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit MobileNumberEdit(QWidget* parent = nullptr);
  // True when the number is complete; otherwise tells the user and takes
  // the focus back.
  bool ValidateEdit();
};

class AddNumberDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AddNumberDialog(QWidget* parent = nullptr);

  MobileNumberEdit* edtNumber;
  QPushButton* btn1;
  QPushButton* btn2;
};

}  // namespace vm
