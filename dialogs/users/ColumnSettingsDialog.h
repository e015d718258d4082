#pragma once
// The column-settings window: for one table's VIEWCFG rows, tick which
// fields the browser grid shows (mode 1, "表格设置") or searches (mode 2,
// "查找设置"). A tick is written when the focus leaves its row or on
// "保存"; "全选" and "清空" set every row of the table at once.

#include "dialogs/common/BaseForm.h"

#include <functional>

class QAction;
class QTableView;
class QToolBar;

namespace vm {

class Database;
class Dataset;
class DatasetModel;

class ColumnSettingsDialog : public BaseForm {
  Q_OBJECT
 public:
  // Edits through `set` (the data module's QrySet) on `conn`.
  ColumnSettingsDialog(Database& conn, Dataset* set, QWidget* parent = nullptr);
  // On the data module's connection and QrySet.
  explicit ColumnSettingsDialog(QWidget* parent = nullptr);
  ~ColumnSettingsDialog() override;

  int FMode = 1;
  QString FTableName;

  QToolBar* toolbar = nullptr;
  QAction* actSave = nullptr;
  QAction* actSelectAll = nullptr;
  QAction* actClearAll = nullptr;
  QAction* actClose = nullptr;
  QTableView* GridSetDB = nullptr;

  void actSaveExecute();
  void actSelectAllExecute();
  void actClearAllExecute();
  void actCloseExecute();

 protected:
  void FormShow() override;
  void FormClose(CloseAction& action) override;

 private:
  void setAll(bool value);
  void reopen();
  // Runs a step that may fail on the database; false after showing why.
  bool guarded(const std::function<void()>& step);

  Database& m_conn;
  Dataset* m_set;
  DatasetModel* m_model;
};

}  // namespace vm
