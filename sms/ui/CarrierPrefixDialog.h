#pragma once
// "配置窗口": edits the prefix list of one carrier (1 to 4) and stores it
// itself on "保存".

#include "dialogs/common/BaseForm.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vm {

// The built-in list of a carrier ("添加默认"); empty for carrier 4.
QString DefaultCarrierPrefixes(int carrier);
// The caption of a carrier's box.
QString CarrierCaption(int carrier);

class CarrierPrefixDialog : public BaseForm {
  Q_OBJECT
 public:
  // `carrier` 1 to 4; set before the dialog is shown.
  explicit CarrierPrefixDialog(int carrier = 1, QWidget* parent = nullptr);
  void SetCarrier(int carrier) { FCarrier = carrier; }
  int Carrier() const { return FCarrier; }

  QLineEdit* edtNum;
  QPushButton* btnAdd;
  QPushButton* btnDel;
  QPushButton* btnClear;
  QPushButton* btnDefault;
  QPushButton* btnOK;
  QPushButton* btnClose;
  QListWidget* lstNumber;
  QLabel* lblCount;

 protected:
  void FormShow() override;

 private:
  void btnAddClick();
  void btnOKClick();

  int FCarrier;
};

}  // namespace vm
