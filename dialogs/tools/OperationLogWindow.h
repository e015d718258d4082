#pragma once
// "日志": the operation log in a grid, searched by its remark; chosen rows
// or the whole log can be deleted. Reads through the data module's qrylog.

#include "dialogs/common/BaseForm.h"

class QAction;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolBar;

namespace vm {

class Database;
class Dataset;
class DatasetModel;

class OperationLogWindow : public BaseForm {
  Q_OBJECT
 public:
  explicit OperationLogWindow(QWidget* parent = nullptr);

  QToolBar* toolbar;
  QAction* actDelete;
  QAction* actDelAll;
  QAction* actRefresh;
  QAction* actExit;
  QLineEdit* BtnEdtSeach;
  QPushButton* btnSeach;
  QTableView* cxGridDB;

  void actDeleteExecute();
  void actDelAllExecute();
  void actRefreshExecute();
  void actExitExecute();
  void btnSeachClick();

  DatasetModel* model() const { return m_model; }

 protected:
  void FormShow() override;

 private:
  // Opens qrylog on the statement; an error is shown and the grid stays.
  void openLog(const QString& searchText);
  void showError(const QString& message);
  Database& conn() const;

  Dataset* m_log;
  DatasetModel* m_model;
};

}  // namespace vm
