/*
 * Thin builders that get column specs from the field-settings readers and lay them onto a table
 * view with ApplyGridColumns, and save the view's widths or order back. Most take the model from
 * the view itself and expect it to be a DatasetModel; BuildGridForTable uses the model it is
 * handed.
 */
#include "dialogs/common/GridBuilders.h"

#include "core/fields/FieldSettings.h"
#include "platform/database/DatasetModel.h"
#include "platform/ui/GridColumns.h"

#include <QTableView>

namespace vm {

namespace {

DatasetModel* datasetModelOf(QTableView* view) {
  auto* model = qobject_cast<DatasetModel*>(view->model());
  // The check runs only in debug builds.
  Q_ASSERT_X(model, "grid builder", "the view's model must be a DatasetModel");
  return model;
}

}  // namespace

bool BuildClientGridColumns(Database& conn, QTableView* view, int& clientIdColumn, int& classViewColumn,
                            int& textColorColumn) {
  // The column indexes reported back come from the same spec that is applied, so they match the
  // view's columns.
  const ClientGridColumns grid = ClientGridColumnSpecs(conn);
  ApplyGridColumns(view, datasetModelOf(view), grid.columns);
  clientIdColumn = grid.clientIdColumn;
  classViewColumn = grid.classViewColumn;
  textColorColumn = grid.textColorColumn;
  // Every path that reaches here returns true.
  return true;
}

void BuildGridForTable(Database& conn, const QString& tableName, QTableView* view, DatasetModel* dataSource) {
  // The key column index is asked for but not used here.
  int key = -1;
  const QList<GridColumnSpec> columns =
      GridColumnSpecsFromViewCfg(conn, tableName, GridForTableSql(tableName), QString(), QStringLiteral("ID"), &key);
  ApplyGridColumns(view, dataSource, columns);
}

int BuildGridFromViewCfg(Database& conn, const QString& prefix, const QString& sql, const QString& suffix,
                         const QString& keyField, QTableView* view) {
  int key = -1;
  const QList<GridColumnSpec> columns = GridColumnSpecsFromViewCfg(conn, prefix, sql, suffix, keyField, &key);
  ApplyGridColumns(view, datasetModelOf(view), columns);
  // Stays -1 unless the spec reader sets it.
  return key;
}

void AddSettingColumns(QTableView* view, const QString& caption1, const QString& caption2, const QString& field1,
                       const QString& field2) {
  ApplyGridColumns(view, datasetModelOf(view), SettingColumnSpecs(caption1, caption2, field1, field2));
}

bool SaveColumnWidths(Database& conn, const QString& tableName, const QTableView* view) {
  // Columns are taken in the view's visual order, so a column the user dragged is saved where it
  // now stands.
  return SaveColumnWidths(conn, tableName, GridColumnsInViewOrder(view));
}

bool SaveColumnOrder(Database& conn, const QString& tableName, const QTableView* view) {
  return SaveColumnOrder(conn, tableName, GridColumnsInViewOrder(view));
}

}  // namespace vm
