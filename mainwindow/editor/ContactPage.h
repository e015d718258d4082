#pragma once
// The record editor's page "联系记录": the contact records of the customer
// in the editor, or of every customer the user may see; add, edit and
// delete them through ContactDialog, search them by a key word, and export
// them to a workbook opened in the spreadsheet program.

#include "mainwindow/editor/RecordPageHost.h"
#include "platform/ui/FilterCondition.h"

#include <QWidget>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QToolBar;

namespace vm {

class Database;
class Dataset;
class DatasetModel;

class ContactPage : public QWidget {
  Q_OBJECT
 public:
  // `query` is the contact list (the data module's QryContact when null).
  explicit ContactPage(RecordPageHost host, QWidget* parent = nullptr, Dataset* query = nullptr);
  ~ContactPage() override;

  // Reloads the list for CurrentClientID when this page is the one shown.
  void RefreshContactList();

  void actConInsertExecute();
  void actConEditExecute();
  void actConDeleteExecute();
  void actConRefreshExecute();
  void actConViewAllExecute();
  void actConExportViewExecute();
  void actConExportSelectExecute();
  void actConExportAllExecute();
  // "高级查询": the grid's filter builder over the loaded rows. A filter
  // lasts until the list is reloaded.
  void actConAdvSeachExecute();
  void SetBuiltFilter(const FilterNode& filter);
  void btnSeachClick();
  void BtnEdtConDblClick();
  // Mode 1 the current customer, 2 the selected customers, 3 all.
  void ExportContacts(Database& conn, int mode);

  // The statement of the last full list (one customer or all).
  QString FContactSql;

  // The folder workbooks are written to (TempFolder when empty).
  void setTempFolder(const QString& folder) { m_tempFolder = folder; }

  QToolBar* bxbarAction;
  QTableView* cxGridContactDB;
  QLineEdit* BtnEdtCon;
  QPushButton* btnSeach;
  QAction* actConInsert;
  QAction* actConEdit;
  QAction* actConDelete;
  QAction* actConRefresh;
  QAction* actConViewAll;
  QAction* actConAdvSeach;
  QMenu* BXSItemConExport;
  QAction* actConExportView;
  QAction* actConExportSelect;
  QAction* actConExportAll;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Database& conn() const;
  void openSql(const QString& sql);
  // The commands after the list changed; `always` enables them for a
  // non-empty list whatever the edit mode.
  void enableCommands(bool always);
  void setCommandsEnabled(bool on);
  void showError(const QString& message);
  void noRecordsBox(const QString& text);
  void runContactDialog(int mode);

  RecordPageHost m_host;
  Dataset* m_query;
  DatasetModel* m_model;
  QString m_tempFolder;
  FilterNode m_builtFilter;
};

}  // namespace vm
