#pragma once
// "添加操作员": adds a login for an employee (FMode 1) or changes a login's
// rights group, view level and stopped flag (FMode 2). Writes through
// core/users/LoginStore on the data module's connection; a refusal or failure is
// said and the dialog stays open. A user who is no administrator finds the
// choices beyond his own rights disabled: groups that can do or see more,
// employees whose records he does not see, view levels above his.

#include "core/rights/RightsGuard.h"
#include "dialogs/common/BaseForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace vm {

class AddLoginDialog : public BaseForm {
  Q_OBJECT
 public:
  explicit AddLoginDialog(QWidget* parent = nullptr);

  int FMode = 1;  // 1 add, 2 edit
  QString FUserID;
  QString FDeptID;
  QString FModuleID;
  QString FOrigUserID;

  // Editing: the login's keys and the names shown for them; the department
  // and employee cannot be changed.
  void setEditedLogin(const QString& userId, const QString& deptId, const QString& moduleId, const QString& deptName,
                      const QString& userName, const QString& moduleName, bool forbid, int range);

  QLabel* Label1;
  QComboBox* cbbDept;
  QLabel* Label2;
  QComboBox* cbbUser;
  QLabel* Label3;
  QComboBox* cbbRight;
  QLabel* lbl1;
  QSpinBox* seRanger;
  QCheckBox* chkIsForbid;
  QPushButton* btnOk;
  QPushButton* btnCancel;

  void btnOkClick();
  void btnCancelClick();

 protected:
  void FormShow() override;

 private:
  void cbbDeptChange();
  // Disables the choices beyond the logged-in user's rights.
  void limitGroups();
  void limitEmployees();
  void limitRange(int shownRange);
  bool m_loading = false;
  ActorRights m_actor;
};

}  // namespace vm
