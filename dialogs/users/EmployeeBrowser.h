#pragma once
// "用户管理": the company's departments (tree at the left) and the
// employees of the focused department (grid). Opened modally by the main
// window after its rights check (category 13):
//
//   QPointer<EmployeeBrowser> w = new EmployeeBrowser(this);
//   w->exec();
//   delete w.data();

#include "dialogs/common/BrowseForm.h"

class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace vm {

class AdminTreeFill;
class Database;
class Dataset;

class EmployeeBrowser : public BrowseForm {
  Q_OBJECT
 public:
  // On the data module's connection and its qryEmployee.
  explicit EmployeeBrowser(QWidget* parent = nullptr);
  ~EmployeeBrowser() override;

  QWidget* Panel1 = nullptr;
  QLabel* pnl1 = nullptr;  // " 部门信息"
  QToolBar* bxbarDept = nullptr;
  QTreeWidget* VSTree = nullptr;
  QMenu* pmTree = nullptr;
  QAction* actDeptAdd = nullptr;
  QAction* actDeptEdt = nullptr;
  QAction* actDeptDel = nullptr;

  // The running or finished department-tree fill (null before the show).
  AdminTreeFill* treeFill() const { return m_fill; }

  void actInsertExecute();
  void actEditExecute();
  void actDeleteExecute();
  void actSetGridExecute();
  void actSetSeachExecute();
  void actDeptAddExecute();
  void actDeptEdtExecute();
  void actDeptDelExecute();

 protected:
  void FormShow() override;
  void FormClose(CloseAction& action) override;

 private:
  void VSTreeFocusChanged(QTreeWidgetItem* node);
  void showColumnSettings(int mode);
  // The focused node when it is a department, else null.
  QTreeWidgetItem* focusedDept() const;
  // The current employee's ID; empty when the grid has no current row.
  QString currentEmployeeId() const;
  bool refuseSystemUser();
  void showError(const QString& message);

  Database& m_conn;
  Dataset* m_employees;
  AdminTreeFill* m_fill = nullptr;
  bool m_filled = false;
};

}  // namespace vm
