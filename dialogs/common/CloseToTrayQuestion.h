#pragma once
// Asked when the user closes the main window: hide to the tray, exit, or
// cancel, with "不再问我". The options it changes belong to the caller's
// options record and are passed in by reference. Where the desktop has no
// tray the window is minimised instead of hidden, and the question says so.

#include "dialogs/common/DontAskAgainDialog.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace vm {

class CloseToTrayQuestion : public DontAskAgainDialog {
  Q_OBJECT
 public:
  // Results of exec().
  enum Result { mrOk = 1, mrCancel = 2, mrYes = 6 };
  // The values MinIconType takes.
  static constexpr int MinIconTray = 6;
  static constexpr int MinIconExit = 1;

  CloseToTrayQuestion(bool& isShowMinIcon, int& minIconType, QWidget* parent = nullptr, bool trayAvailable = true);

  void btnIconClick();
  void btnExitClick();
  void btnCancelClick();
  void chkNotAskClick();

  QLabel* lblPrompt;
  QLabel* imgIcon;
  QPushButton* btnIcon;
  QPushButton* btnExit;
  QPushButton* btnCancel;
  QCheckBox* chkNotAsk;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool& m_isShowMinIcon;
  int& m_minIconType;
};

}  // namespace vm
