/*
 * Reads and edits DICT for the dictionary editor, binding every value as a parameter. LoadDictTree
 * groups the rows by SortName and then by SortSmName. Each DictList it yields carries its group,
 * caption and field, and InsertDictItem writes these back, so a new item lands in the same list
 * that LoadDictItems reads.
 */
#include "core/fields/DictionaryStore.h"

#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"

namespace vm {

QList<DictGroup> LoadDictTree(Database& conn) {
  Query q(conn);
  q.open(QStringLiteral("SELECT ID,SortName,SortSmName,SortSmOldName FROM DICT ORDER BY ID"));
  QList<DictGroup> groups;
  while (q.next()) {
    const QString group = q.text(QStringLiteral("SortName"));
    const QString caption = q.text(QStringLiteral("SortSmName"));
    // Linear searches keep the order rows are first met: rows by ID (1,A,x) (2,B,y) (3,A,x)
    // (4,A,z) give group A with lists x and z, then group B with y. A repeated caption keeps the
    // field of its first row.
    auto g = std::find_if(groups.begin(), groups.end(), [&](const DictGroup& x) { return x.name == group; });
    if (g == groups.end()) {
      groups.append({group, {}});
      g = groups.end() - 1;
    }
    const bool known =
        std::any_of(g->lists.cbegin(), g->lists.cend(), [&](const DictList& l) { return l.caption == caption; });
    if (!known) g->lists.append({caption, q.text(QStringLiteral("SortSmOldName")), group});
  }
  return groups;
}

QList<DictItem> LoadDictItems(Database& conn, const QString& group, const QString& caption) {
  Query q(conn);
  // When two items share a Taxis, the lower ID comes first.
  q.open(QStringLiteral("SELECT ID,Content FROM DICT WHERE ((SortName = ?) and (SortSmName = ?)) ORDER BY Taxis, ID"),
         {group, caption});
  QList<DictItem> items;
  while (q.next()) items.append({q.integer(QStringLiteral("ID")), q.text(QStringLiteral("Content"))});
  return items;
}

int InsertDictItem(Database& conn, const DictList& list, const QString& content, int taxis) {
  return conn
      .insertReturningKey(
          QStringLiteral("INSERT INTO DICT(SortName,SortSmName,SortSmOldName,Content,Taxis) VALUES(?,?,?,?,?)"),
          {list.group, list.caption, list.field, content, taxis}, QStringLiteral("ID"))
      .toInt();
}

void UpdateDictItem(Database& conn, int id, const QString& content) {
  conn.execute(QStringLiteral("UPDATE DICT SET Content = ? WHERE (ID = ?)"), {content, id});
}

void DeleteDictItems(Database& conn, const QList<int>& ids) {
  // commit runs only after every delete has run; an exception from execute means it is never
  // reached.
  Transaction tx(conn);
  for (int id : ids) conn.execute(QStringLiteral("DELETE FROM DICT WHERE (ID = ?)"), {id});
  tx.commit();
}

}  // namespace vm
