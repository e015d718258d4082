#pragma once
// "修改所属信息": picks a department, then one of its employees, as the owner
// of customer records. It only chooses; the opener writes the owner.
//
// In: FUserID and FDeptID, the current owner (preselected when both are
// found), or empty. Out after QDialog::Accepted: FUserID is the chosen
// employee, or still the one given when none was chosen (employeeChosen()
// tells which); FDeptID is the last department chosen.

#include "dialogs/common/BaseForm.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace vm {

class Database;

class OwnerChangeDialog : public BaseForm {
  Q_OBJECT
 public:
  explicit OwnerChangeDialog(Database& conn, QWidget* parent = nullptr);

  QString FClientID;  // the record, for the opener's use only
  QString FUserID;
  QString FDeptID;

  QLabel* lbl2;
  QComboBox* cbbDept;  // each entry carries its DeptID
  QLabel* lbl3;
  QComboBox* cbbUser;  // each entry carries its employee ID
  QPushButton* btnOk;
  QPushButton* btnCancel;

  // True when an entry of cbbUser is chosen.
  bool employeeChosen() const;

  // Departments with a name, in the order the server returns them.
  void FillDepartments();
  // Chooses FDeptID's entry in deptBox and the given owner's in userBox.
  void SelectCurrent(QComboBox* deptBox, QComboBox* userBox);
  void cbbDeptChange();
  void cbbUserChange();
  void btnOkClick();
  void btnCancelClick();

 protected:
  void FormShow() override;

 private:
  // Fills cbbUser with the department's employees, none chosen.
  void fillUsers(const QString& deptId);
  bool reportFailure(const QString& message);

  Database& m_conn;
  QString m_givenOwner;
};

}  // namespace vm
