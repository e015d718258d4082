#pragma once
// "员工信息": adds or edits one employee through the browser's employee
// query, so the grid shows the written row at once.

#include "dialogs/Ubase.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vm {

class Database;
class Dataset;
struct EmployeeRecord;

class TFEmployeeInfo : public TFbase {
  Q_OBJECT
 public:
  // Writes through `employees` (the data module's qryEmployee) on `conn`.
  TFEmployeeInfo(Database& conn, Dataset* employees, QWidget* parent = nullptr);

  int FMode = 1;  // 1 add, 2 edit
  QString FEmployeeID;
  QString FDeptID;  // the department chosen in the list

  QLineEdit* EdtName = nullptr;
  QComboBox* cboxDept = nullptr;
  QComboBox* CBoxDuty = nullptr;
  QComboBox* cboxSex = nullptr;
  QLineEdit* EdtMobile = nullptr;
  QLineEdit* EdtHomePhone = nullptr;
  QLineEdit* EdtEmail = nullptr;
  QLineEdit* EdtIDNumber = nullptr;
  QLineEdit* EdtAddress = nullptr;
  QDateEdit* DEdtBirthday = nullptr;
  QDateEdit* DEdtInDate = nullptr;
  QDateEdit* DEdtOutDate = nullptr;
  QPlainTextEdit* cxmRemark = nullptr;
  QPushButton* btnSaveClose = nullptr;  // tag 1
  QPushButton* btnSaveAdd = nullptr;    // tag 2
  QPushButton* btnClose = nullptr;

  // The date an empty date editor holds (shown blank).
  static QDate NoDate();

  void btnSaveCloseClick(int tag);
  void btn2Click() { reject(); }

 protected:
  void FormShow() override;

 private:
  void clearEditors();
  void loadEmployee();
  EmployeeRecord typed() const;
  bool write(const EmployeeRecord& e);

  Database& m_conn;
  Dataset* m_employees;
};

}  // namespace vm
