#pragma once
// A yes/no/cancel question with "不再问我". In mode 1 the check box stands for
// the option "ask for a group when saving a record without one", passed in
// by the caller; in any other mode it changes nothing.

#include "dialogs/common/DontAskAgainDialog.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace vm {

class SelfClosingQuestion : public DontAskAgainDialog {
  Q_OBJECT
 public:
  enum Result { mrCancel = 2, mrYes = 6, mrNo = 7 };

  SelfClosingQuestion(QWidget* owner, const QString& caption, const QString& text, int mode, bool* isShowMsgSort = nullptr);

  int mode() const { return m_mode; }

  void btnYesClick();
  void btnNoClick();
  void btnCancelClick();
  void chkNotAskClick();

  QLabel* imgIcon;
  QLabel* lblView;
  QPushButton* btnYes;
  QPushButton* btnNo;
  QPushButton* btnCancel;
  QCheckBox* chkNotAsk;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool bindsOption() const { return m_mode == 1 && m_isShowMsgSort; }

  int m_mode;
  bool* m_isShowMsgSort;
};

}  // namespace vm
