/*
 * Reads CLASS rows as group choices in ClassSort order, either every row or only those passing the
 * session's visibility condition. The visible list is then pruned by ReachableGroups, so a group
 * whose parent was filtered out drops with it.
 */
#include "core/import/ImportGroups.h"

#include "core/rights/Visibility.h"
#include "platform/database/Query.h"

#include <QHash>
#include <QSet>

namespace vm {

namespace {

QList<GroupChoice> readGroups(Database& conn, const QString& where) {
  QList<GroupChoice> groups;
  Query q(conn);
  // The where text is pasted in as given: empty reads every row, otherwise it must start with "
  // WHERE ".
  q.open(QStringLiteral("SELECT ID,PID,Caption FROM CLASS") + where + QStringLiteral(" ORDER BY ClassSort ASC"));
  while (q.next())
    groups.append(
        {q.integer(QStringLiteral("ID")), q.integer(QStringLiteral("PID")), q.text(QStringLiteral("Caption"))});
  return groups;
}

}  // namespace

QList<GroupChoice> ReadImportGroups(Database& conn) { return readGroups(conn, {}); }

QList<GroupChoice> ReadVisibleGroups(Database& conn, const Session& session) {
  return ReachableGroups(readGroups(conn, QStringLiteral(" WHERE ") + VisibleGroupCondition(session)));
}

QList<GroupChoice> ReachableGroups(const QList<GroupChoice>& groups) {
  QHash<int, QList<int>> children;  // parent id -> indexes, in list order
  for (int i = 0; i < groups.size(); ++i) children[groups[i].parentId] << i;
  QSet<int> reached;
  // A stack of parents to expand, starting at the top level id 0.
  QList<int> pending{0};
  while (!pending.isEmpty()) {
    const int parent = pending.takeLast();
    for (int i : children.value(parent)) {
      const int id = groups[i].id;
      // Id 0 would restart the walk from the top. Example: ids 1 and 2 with parents 2 and 1 are
      // never reached from 0, so both are left out.
      if (id == 0 || reached.contains(id)) continue;  // a loop in the parent links
      reached.insert(id);
      pending << id;
    }
  }
  // The output keeps the input order, not the order of the walk.
  QList<GroupChoice> out;
  for (const GroupChoice& g : groups)
    if (reached.contains(g.id)) out << g;
  return out;
}

}  // namespace vm
