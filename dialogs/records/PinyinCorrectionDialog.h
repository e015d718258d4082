#pragma once
// "手动更正拼音": the pinyin initials of the client query's current record
// typed by hand (upper-case letters only). A browsed record is written at
// once (right 103); a record being edited or added gets them in its pending
// row, for the editor's save.
#include "dialogs/common/BaseForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vm {

class PinyinCorrectionDialog : public BaseForm {
  Q_OBJECT
 public:
  explicit PinyinCorrectionDialog(QWidget* parent = nullptr);

  QLabel* LName;
  QLabel* LOld;
  QLabel* Label4;
  QLineEdit* Edit1;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;

  void Edit1Change();
  void BitBtn1Click();
  void BitBtn2Click();

 protected:
  void FormShow() override;
};

}  // namespace vm
