#pragma once
// The attachment properties dialog "附件": shows the chosen file's path,
// proposes its title, shows its type and size, and takes a remark. The
// opener sets edtPath, shows it modally and on OK reads edtTitle,
// edtExName, mmoRemark and edtFileSize.

#include "dialogs/common/BaseForm.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vm {

class AttachmentDialog : public BaseForm {
  Q_OBJECT
 public:
  explicit AttachmentDialog(QWidget* parent = nullptr);

  // Fills title, type and size from edtPath (nothing when it is empty).
  void FillFromPath();

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLineEdit* edtPath;
  QLineEdit* edtTitle;
  QPlainTextEdit* mmoRemark;
  QLineEdit* edtExName;
  QLineEdit* edtFileSize;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 protected:
  void FormShow() override;
};

}  // namespace vm
