#pragma once
// The grid builders the windows call: columns read from the field settings
// and laid onto a view, and the view's widths and order saved back.

#include "platform/database/GridColumnSpec.h"

#include <QString>

class QTableView;

namespace vm {

class Database;
class DatasetModel;

// The view's model must be a
// DatasetModel (BuildGridForTable sets it).
bool BuildClientGridColumns(Database& conn, QTableView* view, int& clientIdColumn, int& classViewColumn,
                            int& textColorColumn);
void BuildGridForTable(Database& conn, const QString& tableName, QTableView* view, DatasetModel* dataSource);
int BuildGridFromViewCfg(Database& conn, const QString& prefix, const QString& sql, const QString& suffix,
                         const QString& keyField, QTableView* view);
void AddSettingColumns(QTableView* view, const QString& caption1, const QString& caption2, const QString& field1,
                       const QString& field2);

// The view's column widths and order, as the user left them.
bool SaveColumnWidths(Database& conn, const QString& tableName, const QTableView* view);
bool SaveColumnOrder(Database& conn, const QString& tableName, const QTableView* view);

}  // namespace vm
