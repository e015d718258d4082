#pragma once
// What the column-settings window edits: for one table's VIEWCFG rows,
// which fields its browser grid shows (mode 1) or searches (mode 2).

#include <QString>

namespace vm {

class Database;

enum ColumnSettingsMode { ColumnSettingsGrid = 1, ColumnSettingsSearch = 2 };

// The flag column a mode edits: IsDisplay or IsSeach.
QString ColumnSettingsFlag(int mode);
// The rows the window shows: every field of the table (mode 1), or the
// fields the grid shows (mode 2: only those can be searched), in ViewSort
// order. The table name is quoted.
QString ColumnSettingsSql(int mode, const QString& tableName);
// Sets the mode's flag of every row of the table, shown or not. Throws
// DbError.
void SetColumnSettingsFlag(Database& conn, int mode, const QString& tableName, bool value);

}  // namespace vm
