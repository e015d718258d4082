#pragma once
// Grid columns built from the field settings in VIEWCFG, and the user's
// column widths and order written back there.
//
// The *Specs functions read VIEWCFG into a plain list of column specs;
// platform/ui/GridColumns lays such a list onto a view and
// dialogs/common/GridBuilders does both, as the grids call them.

#include "platform/database/GridColumnSpec.h"

#include <QList>
#include <QString>

namespace vm {

class Database;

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
// index of the keyField column, added hidden when no row named it. Flag
// columns (IsFlagField) show as check boxes.
QList<GridColumnSpec> GridColumnSpecsFromViewCfg(Database& conn, const QString& prefix, const QString& sql,
                                                 const QString& suffix, const QString& keyField, int* keyColumn);
// A customer field users edit (VIEWCFG IsModify = 0): the rows of the batch
// change's editor grid and of the details window's field page.
struct EditableField {
  int fieldId = 0;
  QString column;   // VIEWCFG.OldFieldName
  QString caption;  // VIEWCFG.DisplayName
};
// Those fields in ViewSort order.
QList<EditableField> ReadEditableFields(Database& conn);

// A 0/1 column of the schema ("IsForbid", "RightUser.IsForbid").
bool IsFlagField(const QString& field);
// The statement BuildGridForTable reads a table's settings with.
QString GridForTableSql(const QString& tableName);
// The two columns of the column-settings dialog: the field's caption and the
// flag being edited, as a check box.
QList<GridColumnSpec> SettingColumnSpecs(const QString& caption1, const QString& caption2, const QString& field1,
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

QString StripDots(const QString& name);

}  // namespace vm
