#include "core/view/ViewIndexes.h"

#include "core/view/ViewQuery.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"

#include <QHash>

namespace vm {

namespace {

TableIndex indexOn(const QString& table, const QString& column) {
  return {QStringLiteral("IX_%1_%2").arg(table, column), table, column, {}};
}

// A sort column with the key after it: the order of the view, ties
// included, walked in either direction.
TableIndex sortIndexOn(const QString& column) {
  return {QStringLiteral("IX_CLIENTINFO_%1_Key").arg(column), QStringLiteral("CLIENTINFO"), column,
          QStringLiteral("ClientID")};
}

}  // namespace

const QList<TableIndex>& ViewIndexes() {
  static const QList<TableIndex> indexes = [] {
    QList<TableIndex> list;
    for (const SortCommand& c : SortCommands()) list << sortIndexOn(QString::fromLatin1(c.column));
    // No index on CLIENTINFO(UserID): with it SQLite drives "所有记录" from
    // the few owners through it and sorts every customer, instead of
    // walking the order's index and stopping after the first screen.
    // Every customer number given is looked up among those in use.
    list << indexOn(QStringLiteral("CLIENTINFO"), QStringLiteral("AutoID"))
         << indexOn(QStringLiteral("CLASS"), QStringLiteral("PID"))
         // Groups are found by caption (automatic groups, the import): a
         // lookup per name must not read every group.
         << indexOn(QStringLiteral("CLASS"), QStringLiteral("Caption"))
         << indexOn(QStringLiteral("CLASSRECORD"), QStringLiteral("CLASSID"))
         << indexOn(QStringLiteral("CLASSRECORD"), QStringLiteral("CID"))
         << indexOn(QStringLiteral("CLIENTMAIN"), QStringLiteral("CMID"))
         << indexOn(QStringLiteral("CONTACT"), QStringLiteral("ClientID"))
         << indexOn(QStringLiteral("ATTACHMENT"), QStringLiteral("ClientID"))
         << indexOn(QStringLiteral("Employee"), QStringLiteral("DeptID"));
    return list;
  }();
  return indexes;
}

const QStringList& SupersededIndexes() {
  static const QStringList names = [] {
    QStringList out;
    for (const SortCommand& c : SortCommands()) out << QStringLiteral("IX_CLIENTINFO_%1").arg(QLatin1String(c.column));
    return out;
  }();
  return names;
}

int CreateMissingIndexes(Database& conn, QStringList* failures) {
  const QStringList present = conn.indexNames();
  const QStringList tables = conn.tableNames();
  QHash<QString, bool> columnKnown;  // "table.column" in lower case
  const auto hasColumn = [&](const QString& table, const QString& column) {
    const QString key = (table + QLatin1Char('.') + column).toLower();
    const auto it = columnKnown.constFind(key);
    if (it != columnKnown.constEnd()) return *it;
    Query q(conn);
    q.open(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table));  // the columns, not the rows
    const bool known = q.columnIndex(column) >= 0;
    columnKnown.insert(key, known);
    return known;
  };
  int made = 0;
  for (const TableIndex& ix : ViewIndexes()) {
    if (present.contains(ix.name, Qt::CaseInsensitive)) continue;
    if (!tables.contains(ix.table, Qt::CaseInsensitive) || !hasColumn(ix.table, ix.column)) continue;
    if (!ix.then.isEmpty() && !hasColumn(ix.table, ix.then)) continue;
    const QString columns = ix.then.isEmpty() ? ix.column : ix.column + QStringLiteral(", ") + ix.then;
    try {
      conn.execute(QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(ix.name, ix.table, columns));
      ++made;
    } catch (const DbError& e) {
      if (!failures) throw;
      *failures << ix.name + QStringLiteral(": ") + e.message();
    }
  }
  // The replaced indexes go once their successors stand: they serve no
  // plan the new ones do not, and every write would keep them up.
  const QStringList now = made > 0 ? conn.indexNames() : present;
  for (const QString& old : SupersededIndexes()) {
    if (!now.contains(old, Qt::CaseInsensitive) || !now.contains(old + QStringLiteral("_Key"), Qt::CaseInsensitive))
      continue;
    try {
      conn.execute(QStringLiteral("DROP INDEX ") + old);
    } catch (const DbError& e) {
      if (!failures) throw;
      *failures << old + QStringLiteral(": ") + e.message();
    }
  }
  return made;
}

}  // namespace vm
