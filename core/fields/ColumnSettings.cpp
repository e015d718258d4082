/*
 * Turns a column-settings mode into its VIEWCFG flag name and its row query; any mode other than 2
 * falls back to the grid's IsDisplay flag and the every-field query, and the flag write goes
 * through SetViewCfgFlagForTable.
 */
#include "core/fields/ColumnSettings.h"

#include "core/fields/FieldSettings.h"
#include "platform/database/Database.h"

namespace vm {

QString ColumnSettingsFlag(int mode) {
  return mode == ColumnSettingsSearch ? QStringLiteral("IsSeach") : QStringLiteral("IsDisplay");
}

QString ColumnSettingsSql(int mode, const QString& tableName) {
  if (mode == ColumnSettingsSearch)
    return QStringLiteral("SELECT * FROM VIEWCFG WHERE ((TableName = '%1') and (IsDisplay <> 0))  order by ViewSort")
        .arg(SqlQuote(tableName));
  return QStringLiteral("SELECT * FROM VIEWCFG WHERE (TableName = '%1') order by ViewSort").arg(SqlQuote(tableName));
}

void SetColumnSettingsFlag(Database& conn, int mode, const QString& tableName, bool value) {
  SetViewCfgFlagForTable(conn, tableName, ColumnSettingsFlag(mode), value);
}

}  // namespace vm
