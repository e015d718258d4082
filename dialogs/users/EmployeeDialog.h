#pragma once
// "员工信息": adds or edits one employee through the browser's employee
// query, so the grid shows the written row at once. No text longer than its
// column takes is written.

#include "core/users/EmployeeStore.h"
#include "dialogs/common/BaseForm.h"

#include <QList>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vm {

class Database;
class Dataset;

class EmployeeDialog : public BaseForm {
  Q_OBJECT
 public:
  // Writes through `employees` (the data module's qryEmployee) on `conn`.
  EmployeeDialog(Database& conn, Dataset* employees, QWidget* parent = nullptr);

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
  struct TextEditor {
    QLineEdit* line;  // the editor, or the line of an editable list
    QWidget* widget;  // focused when its text is refused
    const char* field;
    const char* caption;
    QString EmployeeRecord::*text;
  };
  QList<TextEditor> textEditors() const;
  // Typing stops at each column's declared length; a longer value shown
  // (`shown`) shows whole and may be shortened, and the save refuses it.
  void limitLengths(const EmployeeRecord* shown);
  void clearEditors();
  void loadEmployee();
  EmployeeRecord typed() const;
  bool write(const EmployeeRecord& e);

  Database& m_conn;
  Dataset* m_employees;
};

}  // namespace vm
