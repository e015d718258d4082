#pragma once
// "部门信息": a department's name, phone and address. The opener fills and
// reads the three boxes; the dialog checks the name.

#include "dialogs/common/BaseForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vm {

class Database;

class DepartmentDialog : public BaseForm {
  Q_OBJECT
 public:
  // Checks names on `conn`.
  explicit DepartmentDialog(Database& conn, QWidget* parent = nullptr);

  int FMode = 1;  // 1 add, 2 edit
  QString FDeptID;

  QLabel* Label1 = nullptr;
  QLineEdit* edtName = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* edtPhone = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* edtAddress = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

  void btnOkClick();
  void btnCancelClick() { reject(); }

 protected:
  void FormShow() override;

 private:
  Database& m_conn;
};

}  // namespace vm
