#pragma once
// "新增数据项": asks for one dictionary item's text. FText carries the text
// in and out: "确定" leaves it trimmed, "取消" empties it, the close box
// leaves what it was given.

#include "dialogs/common/BaseForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vm {

class AddDictionaryItemDialog : public BaseForm {
  Q_OBJECT
 public:
  explicit AddDictionaryItemDialog(QWidget* parent = nullptr);

  QString FText;

  QLabel* Label1 = nullptr;
  QLineEdit* edtInput = nullptr;
  QPushButton* btnYes = nullptr;
  QPushButton* btnCancel = nullptr;

  void btnYesClick();
  void btnCancelClick();

 protected:
  void FormShow() override;
  // Kept until the opener has read FText.
  void FormClose(CloseAction& action) override { action = CloseAction::Hide; }
};

// Shows the dialog modally with `text` and returns its text afterwards.
QString AskDictItem(const QString& text, QWidget* parent);

}  // namespace vm
