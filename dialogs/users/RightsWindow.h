#pragma once
// "权限操作": the logins (page "操作员管理"), the operation rights of each
// rights group ("操作权限管理") and its query rights ("查询权限管理").
// The group tree with its commands sits on whichever of the two rights
// pages is shown, and is filled the first time one of them is.

#include "dialogs/common/BaseForm.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace vm {

class Database;
class Dataset;
class DatasetModel;

class RightsWindow : public BaseForm {
  Q_OBJECT
 public:
  explicit RightsWindow(QWidget* parent = nullptr);

  QTabWidget* pgcmain;
  QWidget* cxTabSheet1;
  QWidget* cxTabSheet2;
  QWidget* cxTabSheet3;

  // Page 1
  QAction* actInsert;
  QAction* actEdit;
  QAction* actDelete;
  QAction* actRefresh;
  QAction* actModifyPword;
  QAction* actExit;
  QTableView* cxGridUserDB;

  // The group tree panel of pages 2 and 3
  QWidget* pnlView;
  QAction* actTreeAdd;
  QAction* actTreeEdt;
  QAction* actTreeDel;
  QAction* actTreeRefreshSystem;
  QTreeWidget* VSTreeView;
  QMenu* pmview;

  // Page 2
  QWidget* pnl1;
  QWidget* pnl2;
  QCheckBox* RightBoxes[18];  // in the order "应用" writes them
  QPushButton* btnApply;
  QPushButton* btnunSelectAll;
  QPushButton* btnSelectAll;

  // Page 3
  QAction* actViewSet;
  QTableView* cxGridViewDB;

  QString FModuleID;
  bool FIsSystemGroup = false;
  bool treeFilled() const { return m_treeFilled; }

  void actInsertExecute();
  void actEditExecute();
  void actDeleteExecute();
  void actRefreshExecute();
  void actModifyPwordExecute();
  void actExitExecute();
  void pgcmainChange(int index);
  void VSTreeViewFocusChanged(QTreeWidgetItem* node);
  void btnApplyClick();
  void btnunSelectAllClick();
  void btnSelectAllClick();
  void actTreeAddExecute();
  void actTreeEdtExecute();
  void actTreeDelExecute();
  void actTreeRefreshSystemExecute();
  void actViewSetExecute();

 signals:
  void groupTreeFilled();

 protected:
  void FormShow() override;

 private:
  Database& conn() const;
  void showError(const QString& message);
  void showRefusal(const QString& message);
  void refreshLogins();
  void reopenMembers();
  // The focused group node, or null (none, or the root).
  QTreeWidgetItem* focusedGroup() const;

  void showApplyFailure(const QString& error);
  Dataset* m_users;
  Dataset* m_members;
  DatasetModel* m_usersModel;
  DatasetModel* m_membersModel;
  bool m_treeFilled = false;
  bool m_treeStarted = false;
};

}  // namespace vm
