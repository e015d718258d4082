#pragma once
// "归属信息": picks the employee who owns a customer record from a tree of
// departments and their employees; one employee is ticked at most, the
// current owner (FOwnerID) at first. After QDialog::Accepted the opener
// reads FChosenID and FChosenName; with nothing ticked both are empty and
// the opener changes nothing.

#include "dialogs/common/BaseForm.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vm {

class OwnerPickerDialog : public BaseForm {
  Q_OBJECT
 public:
  explicit OwnerPickerDialog(QWidget* parent = nullptr);

  QString FOwnerID;
  QString FChosenID;
  QString FChosenName;

  QTreeWidget* VSTreeQuery;
  QPushButton* btnApply;
  QPushButton* btnClose;

  // The user ticked or unticked an employee.
  void VSTreeQueryChecked(QTreeWidgetItem* node);
  void btnApplyClick();
  void btnCloseClick();

 signals:
  void treeFilled();

 protected:
  void FormShow() override;

 private:
  bool m_started = false;
  bool m_setting = false;
};

}  // namespace vm
