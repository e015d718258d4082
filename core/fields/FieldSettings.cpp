/*
 * Builds grid column specs from VIEWCFG rows and saves grid widths and order back. Each builder
 * reads OldFieldName, DisplayName and DisplayWidth through specFromRow and names the column from a
 * prefix plus the field. It then appends hidden columns for any key the grid needs but the
 * settings left out, and reports their indexes to the caller. Field names compare
 * case-insensitively in ClientGridColumnSpecs but exactly in GridColumnSpecsFromViewCfg. The
 * savers run one UPDATE per column and open no transaction of their own.
 */
#include "core/fields/FieldSettings.h"

#include "platform/database/Database.h"
#include "platform/database/Query.h"

#include <algorithm>

namespace vm {

namespace {

bool sameField(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Both callers here pass an empty name and then overwrite it. The query must return the three
// columns read here.
GridColumnSpec specFromRow(const Query& q, const QString& name) {
  GridColumnSpec c;
  c.name = name;
  c.field = q.text(QStringLiteral("OldFieldName"));
  c.caption = q.text(QStringLiteral("DisplayName"));
  c.width = q.integer(QStringLiteral("DisplayWidth"));
  return c;
}

GridColumnSpec hiddenColumn(const QString& name, const QString& field, const QString& caption) {
  GridColumnSpec c;
  c.name = name;
  c.field = field;
  c.caption = caption;
  c.hidden = true;
  return c;
}

// Fills %1 first with the width or the list position, then %2 and %3 with the quoted field and
// table. A DbError stops the loop and returns false, and the updates already run stay applied.
bool saveEach(Database& conn, const QString& tableName, const QList<GridColumnSpec>& columns, const QString& pattern,
              bool widths) {
  try {
    for (int i = 0; i < columns.size(); ++i) {
      const GridColumnSpec& c = columns[i];
      conn.execute(pattern.arg(widths ? c.width : i).arg(SqlQuote(c.field), SqlQuote(tableName)));
    }
  } catch (const DbError&) {
    return false;
  }
  return true;
}

}  // namespace

QString StripDots(const QString& name) {
  QString out = name;
  // Column names take the field without its dots: RightUser.IsForbid becomes RightUserIsForbid.
  out.remove(QLatin1Char('.'));
  return out;
}

ClientGridColumns ClientGridColumnSpecs(Database& conn) {
  ClientGridColumns grid;
  Query q(conn);
  q.open(
      QStringLiteral(" SELECT CN.OldFieldName,CN.DisplayName,CN.DisplayWidth  FROM VIEWCFG AS CN WHERE "
                     "((CN.IsDisplay = 1) and (CN.TableName = 'CLIENTINFO'))  ORDER BY CN.DisplaySort ASC "));
  while (q.next()) {
    GridColumnSpec c = specFromRow(q, QString());
    c.name = QStringLiteral("cxGDB") + c.field;
    c.memo = sameField(c.field, QStringLiteral("Remark")) || sameField(c.field, QStringLiteral("CORemark"));
    const int index = static_cast<int>(grid.columns.size());
    // If a field is listed twice, the index ends at its last occurrence.
    if (sameField(c.field, QStringLiteral("ClientID"))) grid.clientIdColumn = index;
    if (sameField(c.field, QStringLiteral("ClassView"))) grid.classViewColumn = index;
    if (sameField(c.field, QStringLiteral("TextColor"))) grid.textColorColumn = index;
    grid.columns << c;
  }
  auto addHidden = [&grid](int& index, const QString& name, const QString& field, const QString& caption) {
    // Appends a column only when the query left the index negative. Hidden columns follow the
    // shown ones in the order ClassView, TextColor, ClientID: after five shown columns with none
    // of these, they take indexes 5, 6 and 7.
    if (index >= 0) return;
    index = static_cast<int>(grid.columns.size());
    grid.columns << hiddenColumn(name, field, caption);
  };
  addHidden(grid.classViewColumn, QStringLiteral("cxGDBClassView1"), QStringLiteral("ClassView"),
            QStringLiteral("分组编号"));
  addHidden(grid.textColorColumn, QStringLiteral("cxGDBTextColor"), QStringLiteral("TextColor"),
            QStringLiteral("颜色标志"));
  addHidden(grid.clientIdColumn, QStringLiteral("cxGDBClientID"), QStringLiteral("ClientID"),
            QStringLiteral("内部编号"));
  return grid;
}

QList<GridColumnSpec> GridColumnSpecsFromViewCfg(Database& conn, const QString& prefix, const QString& sql,
                                                 const QString& suffix, const QString& keyField, int* keyColumn) {
  QList<GridColumnSpec> columns;
  int key = -1;
  Query q(conn);
  q.open(sql);
  while (q.next()) {
    GridColumnSpec c = specFromRow(q, QString());
    c.name = prefix + StripDots(c.field) + suffix;
    // The sql passed in must also return IsModify; a nonzero value makes the column editable.
    c.editable = q.value(QStringLiteral("IsModify")).toInt() != 0;
    c.checkBox = IsFlagField(c.field);
    if (c.field == keyField) key = static_cast<int>(columns.size());
    columns << c;
  }
  if (key < 0) {
    key = static_cast<int>(columns.size());
    // The hidden key column's name uses keyField as given, without StripDots.
    columns << hiddenColumn(prefix + keyField + suffix, keyField, QStringLiteral("编号"));
  }
  if (keyColumn) *keyColumn = key;
  return columns;
}

QList<EditableField> ReadEditableFields(Database& conn) {
  QList<EditableField> fields;
  Query q(conn);
  q.open(QStringLiteral("SELECT FieldID,OldFieldName,DisplayName FROM VIEWCFG WHERE ((IsModify = 0) and "
                        "(TableName = 'CLIENTINFO')) ORDER BY ViewSort"));
  while (q.next())
    fields.append({q.integer(QStringLiteral("FieldID")), q.text(QStringLiteral("OldFieldName")),
                   q.text(QStringLiteral("DisplayName"))});
  return fields;
}

bool IsFlagField(const QString& field) {
  // "IsForbid", "RightUser.IsForbid": the schema's 0/1 columns are named so.
  const QString name = field.section(QLatin1Char('.'), -1);
  // IsForbid gives true; Issue (lower-case s after Is) and a bare Is give false.
  return name.size() > 2 && name.startsWith(QLatin1String("Is")) && name.at(2).isUpper();
}

QString GridForTableSql(const QString& tableName) {
  // Keeps only rows with IsDisplay nonzero, the same filter as the search-mode query of
  // ColumnSettingsSql.
  return QStringLiteral("SELECT * FROM VIEWCFG WHERE ((TableName = '") + SqlQuote(tableName) +
         QStringLiteral("') and (IsDisplay <> 0)) ORDER BY ViewSort ASC");
}

QList<GridColumnSpec> SettingColumnSpecs(const QString& caption1, const QString& caption2, const QString& field1,
                                         const QString& field2) {
  // Two 100-pixel columns: the first shows field1, the second is an editable check box for field2.
  GridColumnSpec name;
  name.name = QStringLiteral("FN") + field1;
  name.field = field1;
  name.caption = caption1;
  name.width = 100;
  GridColumnSpec flag;
  flag.name = QStringLiteral("FN") + field2;
  flag.field = field2;
  flag.caption = caption2;
  flag.width = 100;
  flag.editable = true;
  flag.checkBox = true;
  return {name, flag};
}

void SetViewCfgFlagForTable(Database& conn, const QString& tableName, const QString& field, bool value) {
  // The column name goes into the statement as given. The only filter is TableName, so every row
  // of that table gets 1 or 0.
  conn.execute(QStringLiteral("UPDATE VIEWCFG SET %1 = %2 WHERE ((TableName = '%3'))")
                   .arg(field, value ? QStringLiteral("1") : QStringLiteral("0"), SqlQuote(tableName)));
}

bool SaveColumnWidths(Database& conn, const QString& tableName, const QList<GridColumnSpec>& columns) {
  return saveEach(
      conn, tableName, columns,
      QStringLiteral("UPDATE VIEWCFG SET DisplayWidth= %1 WHERE (OldFieldName = '%2') and (TableName = '%3')"), true);
}

bool SaveColumnOrder(Database& conn, const QString& tableName, const QList<GridColumnSpec>& columns) {
  // DisplaySort becomes the column's position in the list: columns [Name, Phone] store 0 and 1.
  return saveEach(
      conn, tableName, columns,
      QStringLiteral("UPDATE VIEWCFG SET DisplaySort = %1 WHERE (OldFieldName = '%2') and (TableName = '%3')"), false);
}

}  // namespace vm
