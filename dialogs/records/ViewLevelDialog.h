#pragma once
// "查看权限修改": shows a view level and lets the user pick a new one
// (0 to 99 in steps of 5). A plain dialog: the opener reads seRange after
// QDialog::Accepted.

#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;

namespace vm {

class ViewLevelDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ViewLevelDialog(QWidget* parent = nullptr);

  int FCurrentLevel = 0;

  QLabel* lbl1;
  QLabel* lblRange;
  QLabel* lbl2;
  QSpinBox* seRange;
  QPushButton* btn1;
  QPushButton* btn2;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace vm
