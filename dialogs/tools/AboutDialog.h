#pragma once
// "关于": the product's name as a shadowed heading, the program's version
// and the maker's web and mail links. Borderless; Esc or "关闭" closes it,
// and it frees itself.

#include "dialogs/common/BaseForm.h"

#include <QPointer>

class QFrame;
class QLabel;
class QPushButton;

namespace vm {

class AboutDialog : public BaseForm {
  Q_OBJECT
 public:
  explicit AboutDialog(QWidget* parent = nullptr);

  // The program's version: the application's, else the one it was built as.
  static QString ProgramVersion();

  QFrame* Bevel2;
  QLabel* lbl3;
  QLabel* lbl4;
  QLabel* lbl1;
  QLabel* lbl2;
  QLabel* Label2;
  QLabel* lblVer;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;  // web address, tag 1
  QLabel* Label1;
  QLabel* Label9;  // mail address, tag 2
  QLabel* Image1;
  QPushButton* OKButton;

  // Opens the label's address: tag 1 as it stands, tag 2 as "mailto:".
  void Label7Click(QLabel* label);
  void OKButtonClick();

 protected:
  void FormShow() override;
  void FormDestroy() override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The open about box, if any (cleared when it is freed).
extern QPointer<AboutDialog> AboutBox;

}  // namespace vm
