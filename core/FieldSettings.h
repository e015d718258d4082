#pragma once
// Grid columns built from the field settings in VIEWCFG, and the user's
// column widths and order written back there.
//
// Building is split in two: the *Specs functions read VIEWCFG into a plain
// list of column specs (testable without a grid), and ApplyGridColumns lays
// such a list onto a QTableView over a DatasetModel. The Build* functions do
// both, as the grids call them.

#include <QList>
#include <QString>

class QTableView;

namespace vm {

class Database;
class DatasetModel;

struct GridColumnSpec {
  QString name;     // "cxGDBClientName", "EmployeeName", "FNDisplayName", …
  QString field;    // the dataset field the column shows
  QString caption;  // header text (shown centred)
  int width = 0;
  bool editable = false;
  bool memo = false;      // edited in a multi-line editor
  bool checkBox = false;  // a 0/1 flag shown and toggled as a check box
  bool hidden = false;
};

// The customer grid's columns: the displayed CLIENTINFO fields in
// DisplaySort order, then a hidden column for each of ClassView, TextColor
// and ClientID that was not among them. The three indexes point into the
// list. Throws DbError.
struct ClientGridColumns {
  QList<GridColumnSpec> columns;
  int clientIdColumn = -1;
  int classViewColumn = -1;
  int textColorColumn = -1;
};
ClientGridColumns ClientGridColumnSpecs(Database& conn);

// The columns of an administration grid from the VIEWCFG rows that `sql`
// selects; named prefix + field (dots removed) + suffix. *keyColumn is the
// index of the keyField column, added hidden when no row named it.
QList<GridColumnSpec> GridColumnSpecsFromViewCfg(Database& conn, const QString& prefix, const QString& sql,
                                                 const QString& suffix, const QString& keyField, int* keyColumn);
// The statement BuildGridForTable reads a table's settings with.
QString GridForTableSql(const QString& tableName);
// The two columns of the column-settings dialog: the field's caption and the
// flag being edited, as a check box.
QList<GridColumnSpec> SettingColumnSpecs(const QString& caption1, const QString& caption2, const QString& field1,
                                         const QString& field2);

// Makes the model show exactly these columns, in this order, with their
// captions, widths, editors and hidden states, and sets it on the view. The
// layout is kept across reopening the dataset: widths and order the user
// changes last until the columns are built again.
void ApplyGridColumns(QTableView* view, DatasetModel* model, const QList<GridColumnSpec>& columns);
// The view's columns in their shown order, with their current widths
// (a hidden column keeps the width it was given). Empty for a view that
// ApplyGridColumns did not set up.
QList<GridColumnSpec> GridColumnsInViewOrder(const QTableView* view);

// The grid builders the windows call. The view's model must be a
// DatasetModel (BuildGridForTable sets it).
bool BuildClientGridColumns(Database& conn, QTableView* view, int& clientIdColumn, int& classViewColumn,
                            int& textColorColumn);
void BuildGridForTable(Database& conn, const QString& tableName, QTableView* view, DatasetModel* dataSource);
int BuildGridFromViewCfg(Database& conn, const QString& prefix, const QString& sql, const QString& suffix,
                         const QString& keyField, QTableView* view);
void AddSettingColumns(QTableView* view, const QString& caption1, const QString& caption2, const QString& field1,
                       const QString& field2);

// Sets one flag column (IsDisplay, IsSeach, IsAgain, …) of all the table's
// VIEWCFG rows to 1 or 0. Throws DbError.
void SetViewCfgFlagForTable(Database& conn, const QString& tableName, const QString& field, bool value);

// Widths and order are written to the rows of `tableName` only, so one
// grid's layout never lands on another table's fields. The list position is
// the order. False when a statement failed (the columns after it are not
// saved).
bool SaveColumnWidths(Database& conn, const QString& tableName, const QList<GridColumnSpec>& columns);
bool SaveColumnOrder(Database& conn, const QString& tableName, const QList<GridColumnSpec>& columns);
bool SaveColumnWidths(Database& conn, const QString& tableName, const QTableView* view);
bool SaveColumnOrder(Database& conn, const QString& tableName, const QTableView* view);

QString StripDots(const QString& name);

}  // namespace vm
