#pragma once
// The options dialog's field grid ("tsCfield") over the field-settings
// query: the display names of the fields (page 4), or fast input's input
// widths (from page 3's "高级选项"), with a navigator, "恢复默认值" and
// "更新可选项". An edit is stored when the dialog applies the page.

#include <QWidget>

class QPushButton;
class QTableView;
class QToolBar;

namespace vm {

class Database;
class Dataset;
class DatasetModel;

class OptionsFieldGridPage : public QWidget {
  Q_OBJECT
 public:
  // Works on `conn` and the field-settings query `qrySet` (on `conn`).
  OptionsFieldGridPage(Database& conn, Dataset* qrySet, QWidget* parent = nullptr);

  // Opens the query on the display names, or on the input widths (then
  // with "关闭", back to the field lists).
  void showGrid(bool inputWidths);
  // Cancels a pending edit and closes the query.
  void closeQuery();
  // Posts a pending edit; throws DbError.
  void postQuery();

  QTableView* cxGridSet = nullptr;
  QToolBar* cxDBNav = nullptr;
  QPushButton* BBtnRstore = nullptr;
  QPushButton* BBtnCClose = nullptr;
  QPushButton* btnListBox = nullptr;

  void BBtnCCloseClick();
  void BBtnRstoreClick();
  void btnListBoxClick();

 signals:
  // "关闭" closed the input widths: the field lists are shown again.
  void closedToLists();

 private:
  Database& m_conn;
  Dataset* m_set;
  DatasetModel* m_gridModel = nullptr;
  bool m_inputWidths = false;  // what the grid shows
};

}  // namespace vm
