#pragma once
// The login window: pick a department, a user of it and type the password.
// It is the only way into the main window; on success it sets the
// current-user values and is accepted, otherwise rejected.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vm {

class Database;

class LoginWindow : public QDialog {
  Q_OBJECT
 public:
  explicit LoginWindow(Database& conn, QWidget* parent = nullptr);

  bool IsSystemUser(const QString& employeeId);
  int errorCount() const { return FErrorCount; }

  QLabel* Image1;
  QLabel* lbl1;
  QComboBox* CboxDept;
  QLabel* Label2;
  QComboBox* cboxName;
  QLabel* Label1;
  QLineEdit* cxEditPassword;
  QPushButton* cxBtnYes;
  QPushButton* cxBtnNo;
  QToolButton* btndbset;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void CboxDeptPropertiesChange();
  void cboxNamePropertiesChange();
  void cxBtnYesClick();
  void cxBtnNoClick();
  void btndbsetClick();
  void showError(const QString& message);

  Database& m_conn;
  bool m_shown = false;
  QString FDeptID;
  QString FUserID;
  int FErrorCount = 0;
};

// Makes start-up show this window (ShowLoginWindow) on the data module's
// connection.
void RegisterLoginWindow();

}  // namespace vm
