/*
 * Carries out each group command against the CLASS table inside one WriteGroups transaction and,
 * only when that write succeeded, hands the tree one GroupChange that describes the result. The
 * anonymous-namespace helpers read the PID column into a parent map, so subtree collection, cycle
 * checks and ancestor walks run in memory. ClassSort holds the order of siblings. New ids come
 * from NextClassID inside the transaction, and an add is retried when another add committed the
 * same id. SubGroupFilter and GroupRangeRefer query the table directly without a transaction.
 * AddToStoredCounts runs inside a write that the caller already opened.
 */
#include "core/groups/GroupStore.h"

#include "core/groups/GroupRecords.h"
#include "core/rights/Visibility.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"

#include <QHash>
#include <QSet>
#include <QVector>

#include <algorithm>

namespace vm {

namespace {

// Caps how many ids collectSubGroups gathers, so SubGroupFilter yields at most 250 OR terms. The
// cap is checked before each id is appended.
constexpr int kMaxSubGroupTerms = 250;
// An add that lost its id to another workstation's add tries again with
// the next one; more than a few rounds means something else is wrong.
constexpr int kAddAttempts = 5;

// The parent of every group, as the table holds it now.
QHash<int, int> readParents(Database& conn) {
  // Keyed by ID, so a duplicated ID keeps only the last row the query returns. A top group maps to
  // PID 0.
  QHash<int, int> parents;
  Query q(conn);
  q.open(QStringLiteral("SELECT ID, PID FROM CLASS"));
  while (q.next()) parents.insert(q.integer(QStringLiteral("ID")), q.integer(QStringLiteral("PID")));
  return parents;
}

// id and every group below it, each once (also on a damaged table with a cycle).
QStringList subtreeOf(const QHash<int, int>& parents, int id) {
  // Inverts the parent map into parent -> children so the walk can go downward. The multi-hash
  // keeps every child of a parent.
  QMultiHash<int, int> children;
  for (auto it = parents.cbegin(); it != parents.cend(); ++it) children.insert(it.value(), it.key());
  QStringList ids;
  // id starts as seen, so a loop back to it stops instead of repeating. For example, parents
  // {2->1, 3->2, 1->3} walked from 1 yield 1, 2, 3, each once.
  QSet<int> seen{id};
  QVector<int> pending{id};
  while (!pending.isEmpty()) {
    // Stack order: the last child pushed is expanded first, so the list is depth first and not in
    // ClassSort order.
    const int g = pending.takeLast();
    // Kept as strings for KeyChunks in DeleteClassTree, which converts each one back to int for
    // the bound parameters.
    ids << QString::number(g);
    for (int child : children.values(g))
      if (!seen.contains(child)) {
        seen.insert(child);
        pending.append(child);
      }
  }
  return ids;
}

// True when group id lies on the path from start up to the top.
bool isOnPathToTop(const QHash<int, int>& parents, int start, int id) {
  QSet<int> seen;
  // Climbs PID links until 0, until a group missing from the map (value() defaults to 0), or until
  // a group already visited in a looped table. Example: with parents {5->3, 3->0}, start 5 and id
  // 3 visit 5 and then 3, so the result is true. Start 0 returns false at once, so a move to the
  // top is never a cycle.
  for (int g = start; g > 0 && !seen.contains(g); g = parents.value(g, 0)) {
    if (g == id) return true;
    seen.insert(g);
  }
  return false;
}

// A valid QueryScalar result means a row with that ID was found.
bool groupExists(Database& conn, int id) {
  return QueryScalar(conn, QStringLiteral("SELECT ID FROM CLASS WHERE ID = ?"), {id}).isValid();
}

// The data of a group node made by the store; apply() sets its kind.
CatalogRow newGroupData(int id, const QString& caption) {
  // IsGroup 1 is what the tree's showsGroup matches on. RangeRefer stays 0, the same value the
  // INSERT stores.
  CatalogRow d;
  d.ID = id;
  d.Caption = caption;
  d.ImageIndex = 1;
  d.IsGroup = 1;
  return d;
}

// A new group below pid, shown at `place` next to siblingId.
bool insertGroup(Database& conn, GroupTree& tree, const QString& caption, int pid, GroupPlace place, int siblingId,
                 QString* error) {
  // Each round runs one transaction. id stays 0 when the lambda failed before it allocated an id.
  for (int attempt = 1;; ++attempt) {
    int id = 0;
    const bool written = WriteGroups(
        conn,
        [&](GroupWrite& w) {
          // The tree may be older than the table, so the parent is checked in the table. pid 0 (a
          // top group) needs no row.
          if (pid != 0 && !groupExists(w.conn(), pid)) throw GroupRefusal(kParentGoneMessage);
          id = NextClassID(w.conn());
          // ClassSort starts equal to the new id. Because ids only grow, the new row sorts after
          // siblings whose ClassSort is lower.
          w.execute(QStringLiteral("INSERT INTO CLASS (ClassSort, ID, PID, Caption, RangeRefer) VALUES(?, ?, ?, ?, 0)"),
                    {id, id, pid, caption});
        },
        error);
    // The tree changes only after a committed write, so a refused or failed add leaves it as it
    // was.
    if (written) {
      GroupChange change;
      change.kind = GroupChange::Added;
      change.id = id;
      change.parentId = pid;
      change.place = place;
      change.siblingId = siblingId;
      change.data = newGroupData(id, caption);
      tree.apply(change);
      return true;
    }
    // Two adds into an empty table have no row to wait for each other on;
    // the later one finds its id taken by the earlier and takes the next.
    if (id == 0 || attempt == kAddAttempts) return false;
    try {
      // Retries only when the id it tried now exists, meaning another add committed it. Any other
      // failure, including a failed check, ends with the error WriteGroups reported.
      if (!groupExists(conn, id)) return false;
    } catch (const DbError&) {
      return false;
    }
  }
}

// The ClassSort of a group; 0 when the row is not there exactly once.
int classSortOf(Database& conn, int id) {
  Query q(conn);
  q.open(QStringLiteral("SELECT ClassSort FROM CLASS WHERE ID = ?"), {id});
  // Counts the rows so that a missing or duplicated ID gives 0 rather than whichever row came
  // last.
  int rows = 0;
  int sort = 0;
  while (q.next()) {
    ++rows;
    sort = q.integer(QStringLiteral("ClassSort"));
  }
  return rows == 1 ? sort : 0;
}

// The checks and the update that make id a child of newPid.
void writeParent(GroupWrite& w, int newPid, int id) {
  // Checked before any read: a group can't be its own parent.
  if (newPid == id) throw GroupRefusal(kGroupCycleMessage);
  // Read through the write's connection, so the checks below see the table as this transaction
  // does.
  const QHash<int, int> parents = readParents(w.conn());
  if (!parents.contains(id)) throw GroupRefusal(kGroupGoneMessage);
  if (newPid != 0 && !parents.contains(newPid)) throw GroupRefusal(kParentGoneMessage);
  // Refuses when id is newPid or lies above it. Example: moving 3 under 7, where 7->5->3, visits
  // 7, 5, 3 and finds 3.
  if (isOnPathToTop(parents, newPid, id)) throw GroupRefusal(kGroupCycleMessage);
  w.execute(QStringLiteral("UPDATE CLASS SET PID = ? WHERE ID = ?"), {newPid, id});
}

// ClassSort 1, 2, … for the children of pid in their stored order, with id
// placed next to siblingId (or last).
void writeSiblingOrder(GroupWrite& w, int pid, int id, GroupPlace place, int siblingId) {
  QList<int> order;
  {
    Query q(w.conn());
    q.open(QStringLiteral("SELECT ID FROM CLASS WHERE PID = ? ORDER BY ClassSort, ID"), {pid});
    // id itself is left out of the list, so it ends up at exactly one position.
    while (q.next())
      if (const int child = q.integer(QStringLiteral("ID")); child != id) order << child;
  }
  // Example: children A, B, C with place After B give at 1, then 2, so the order is A, B, id, C. A
  // siblingId not among them (at -1), or LastChild, appends id.
  qsizetype at = order.indexOf(siblingId);
  if (place == GroupPlace::LastChild || at < 0)
    at = order.size();
  else if (place == GroupPlace::After)
    ++at;
  order.insert(at, id);
  // Rewrites every sibling's ClassSort, not only id's, so the sequence stays 1..n without ties.
  for (qsizetype i = 0; i < order.size(); ++i)
    w.execute(QStringLiteral("UPDATE CLASS SET ClassSort = ? WHERE ID = ?"), {int(i + 1), order[i]});
}

// Depth first: each id is appended and its own sub-groups are collected before the next id on this
// level. The query's block closes before the loop recurses. seen keeps a looped table from being
// revisited. Once the list is full, every level returns.
void collectSubGroups(Database& conn, int groupId, int range, QVector<int>& ids, QSet<int>& seen) {
  QVector<int> level;
  {
    Query q(conn);
    q.open(QStringLiteral("SELECT ID,Caption FROM CLASS WHERE (PID = ?) AND ") + GroupLevelCondition(range), {groupId});
    while (q.next()) level.append(q.integer(QStringLiteral("ID")));
  }
  for (int id : level) {
    if (ids.size() >= kMaxSubGroupTerms) return;
    if (seen.contains(id)) continue;
    seen.insert(id);
    ids.append(id);
    collectSubGroups(conn, id, range, ids, seen);
  }
}

}  // namespace

SystemNodeError::SystemNodeError() : std::runtime_error("禁止系统节点!") {}
// Returns what() decoded as UTF-8.
QString SystemNodeError::message() const { return QString::fromUtf8(what()); }

int NextClassID(Database& conn) {
  Query q(conn);
  // Takes the highest id in both tables, so an id still named by CLASSRECORD links is never
  // reused. Example: max(ID) 12 and max(CLASSID) 20 give 21.
  q.open(QStringLiteral(
      "SELECT (SELECT max(ID) FROM CLASS) AS LastGroup, (SELECT max(CLASSID) FROM CLASSRECORD) AS LastLinked"));
  // No row at all counts as an empty table.
  if (!q.next()) return 1;
  // The extra 0 keeps the result at least 1.
  return std::max({q.integer(QStringLiteral("LastGroup")), q.integer(QStringLiteral("LastLinked")), 0}) + 1;
}

bool InsertClassNode(Database& conn, GroupTree& tree, const QString& caption, GroupNode* node, QString* error) {
  if (!node) node = tree.focusedNode();
  // A null or root node counts as nothing to do and is reported as true, unlike DeleteClassNode
  // and MoveClassNode, which return false.
  if (!node || tree.isRoot(node)) return true;
  // Beside a top-level node means below it, as a top group.
  if (tree.isTopLevel(node)) return insertGroup(conn, tree, caption, 0, GroupPlace::LastChild, 0, error);
  // Otherwise the new group shares node's parent and goes right after node in the tree.
  return insertGroup(conn, tree, caption, node->parent()->data.ID, GroupPlace::After, node->data.ID, error);
}

bool InsertChildClassNode(Database& conn, GroupTree& tree, const QString& caption, GroupNode* node, QString* error) {
  if (!node) node = tree.focusedNode();
  if (!node || tree.isRoot(node)) return true;
  return insertGroup(conn, tree, caption, node->data.ID, GroupPlace::LastChild, 0, error);
}

bool RenameClassNode(Database& conn, GroupTree& tree, int id, GroupNode* node, const QString& caption, QString* error,
                     const ProgressFn& progress) {
  if (!node) node = tree.focusedNode();
  if (!node || tree.isRoot(node)) return true;
  const bool written = WriteGroups(
      conn,
      [&](GroupWrite& w) {
        // The members' texts hold the stored caption, whatever this tree shows.
        const QVariant stored = QueryScalar(w.conn(), QStringLiteral("SELECT Caption FROM CLASS WHERE ID = ?"), {id});
        // Reading the stored caption first both confirms that the group exists and gives
        // RenameGroupInMemberTexts the text to replace.
        if (!stored.isValid()) throw GroupRefusal(kGroupGoneMessage);
        w.execute(QStringLiteral("UPDATE CLASS SET Caption = ? WHERE ID = ?"), {caption, id});
        RenameGroupInMemberTexts(w, id, stored.toString(), caption, progress);
      },
      error);
  if (!written) return false;
  GroupChange change;
  change.kind = GroupChange::Renamed;
  change.id = id;
  // Only Caption is filled, because apply() reads nothing else from data for Renamed.
  change.data.Caption = caption;
  tree.apply(change);
  return true;
}

bool DeleteClassTree(Database& conn, int id, QString* error) {
  return WriteGroups(
      conn,
      [&](GroupWrite& w) {
        // The whole subtree comes from one read of the table and is deleted with one DELETE per
        // chunk that KeyChunks returns. CLASSRECORD is not touched.
        for (const QStringList& ids : KeyChunks(subtreeOf(readParents(w.conn()), id))) {
          QVariantList params;
          for (const QString& g : ids) params << g.toInt();
          w.execute(QStringLiteral("DELETE FROM CLASS WHERE ID IN (%1)").arg(Placeholders(ids.size())), params);
        }
      },
      error);
}

bool DeleteClassNode(Database& conn, GroupTree& tree, GroupNode* node, QString* error) {
  if (!node) node = tree.focusedNode();
  if (!node || tree.isRoot(node)) return false;
  // System nodes are refused by an exception, not by the return value, before anything is written.
  if (node->data.IsSystem != 0) throw SystemNodeError();
  const int id = node->data.ID;
  if (!DeleteClassTree(conn, id, error)) return false;
  GroupChange change;
  change.kind = GroupChange::Removed;
  change.id = id;
  // Removed needs only the id: every node showing it leaves the tree, together with its
  // descendants.
  tree.apply(change);
  return true;
}

bool MoveClassNode(Database& conn, GroupTree& tree, GroupNode* node, bool locked, int direction, QString* error) {
  if (!node) node = tree.focusedNode();
  if (!node || tree.isRoot(node)) return false;
  GroupNode* other = nullptr;
  if (direction == MoveUp)
    other = tree.previousSibling(node);
  else if (direction == MoveDown)
    other = tree.nextSibling(node);
  else
    return false;
  // Both cases return false without a write and without setting the error.
  if (!other || locked) return false;
  const int id = node->data.ID;
  const int otherId = other->data.ID;
  const bool written = WriteGroups(
      conn,
      [&](GroupWrite& w) {
        // Swaps the two stored values, so 4 and 7 become 7 and 4. A missing or duplicated row
        // reads as 0, and that 0 is written to the other row.
        const int first = classSortOf(w.conn(), id);
        const int second = classSortOf(w.conn(), otherId);
        w.execute(QStringLiteral("UPDATE CLASS SET ClassSort = ? WHERE ID = ?"), {second, id});
        w.execute(QStringLiteral("UPDATE CLASS SET ClassSort = ? WHERE ID = ?"), {first, otherId});
      },
      error);
  if (!written) return false;
  GroupChange change;
  change.kind = GroupChange::Moved;
  change.id = id;
  // A swap keeps the parent. place is relative to the sibling it swapped with.
  change.parentId = node->parent()->data.ID;
  change.place = direction == MoveUp ? GroupPlace::Before : GroupPlace::After;
  change.siblingId = otherId;
  tree.apply(change);
  return true;
}

bool SetClassParent(Database& conn, int newPid, int id, QString* error) {
  return WriteGroups(
      conn, [&](GroupWrite& w) { writeParent(w, newPid, id); }, error);
}

bool ReparentClassNode(Database& conn, GroupTree& tree, GroupNode* node, GroupNode* target, GroupPlace place,
                       QString* error) {
  if (!node || !target || tree.isRoot(node) || tree.isRoot(target)) return false;
  // Beside a top-level node there is no parent group to share, so the move becomes a move into
  // target as its last child. For the all-records node, ID 0 makes it a top group.
  if (place != GroupPlace::LastChild && tree.isTopLevel(target)) place = GroupPlace::LastChild;
  const int id = node->data.ID;
  // Example: After target 9, whose parent is 4, gives newPid 4 and siblingId 9. LastChild of 9
  // gives newPid 9 and siblingId 0.
  const int newPid = place == GroupPlace::LastChild ? target->data.ID : target->parent()->data.ID;
  const int siblingId = place == GroupPlace::LastChild ? 0 : target->data.ID;
  const bool written = WriteGroups(
      conn,
      [&](GroupWrite& w) {
        // The parent checks run first. A refusal throws before any ClassSort is rewritten.
        writeParent(w, newPid, id);
        writeSiblingOrder(w, newPid, id, place, siblingId);
      },
      error);
  if (!written) return false;
  GroupChange change;
  change.kind = GroupChange::Moved;
  change.id = id;
  change.parentId = newPid;
  change.place = place;
  change.siblingId = siblingId;
  tree.apply(change);
  return true;
}

QString SubGroupFilter(Database& conn, int groupId, const QString& prefix, int range) {
  // Group 0 has no sub-groups to filter by.
  if (groupId == 0) return {};
  QVector<int> ids;
  // groupId is marked seen but never added, so the filter names only groups below it.
  QSet<int> seen{groupId};
  collectSubGroups(conn, groupId, range, ids, seen);
  QString filter;
  // Every term ends in " OR ", the last one included. Example: prefix "c." with ids 5 and 8 gives
  // "(c.CLASSID = 5) OR (c.CLASSID = 8) OR ". The result is empty when no group qualifies.
  for (int id : ids) filter += QStringLiteral("(%1CLASSID = %2) OR ").arg(prefix, QString::number(id));
  return filter;
}

int GroupRangeRefer(Database& conn, int groupId) {
  const QVariant level = QueryScalar(conn, QStringLiteral("SELECT RangeRefer FROM CLASS WHERE ID = ?"), {groupId});
  // -1 tells a missing group apart from a stored level of 0.
  return level.isValid() ? level.toInt() : -1;
}

bool SetClassRange(Database& conn, int groupId, int level, bool alsoRecords, QString* error) {
  return WriteGroups(
      conn,
      [&](GroupWrite& w) {
        w.execute(QStringLiteral("UPDATE CLASS SET RangeRefer = ? WHERE ID = ?"), {level, groupId});
        // No row updated means the group is gone. The throw makes the command fail with the table
        // as it was.
        if (w.rowsAffected() == 0) throw GroupRefusal(kGroupGoneMessage);
        // Only records linked directly to groupId through CLASSRECORD get the level.
        if (alsoRecords)
          w.execute(QStringLiteral("UPDATE CLIENTINFO SET RangeEdit = ? "
                                   "WHERE ClientID IN (SELECT CID FROM CLASSRECORD WHERE CLASSID = ?)"),
                    {level, groupId});
      },
      error);
}

bool DeleteAllGroups(Database& conn, QString* error) {
  return WriteGroups(
      conn,
      [](GroupWrite& w) {
        w.execute(QStringLiteral("DELETE FROM CLASS"));
        // The links go too, so the ids they named no longer hold NextClassID above them.
        w.execute(QStringLiteral("DELETE FROM CLASSRECORD"));
      },
      error);
}

void AddToStoredCounts(GroupWrite& w, const QHash<int, int>& added) {
  // Each group's records count in every group above it too: an opening
  // lists a group's sub-groups with it.
  QHash<int, int> parentOf;
  // delta sums per group across all entries, so a shared ancestor gets one UPDATE. Example: added
  // {7: 2, 8: 3} with 7->5, 8->5 and 5->0 gives delta {7: 2, 8: 3, 5: 5}.
  QHash<int, int> delta;
  for (auto it = added.cbegin(); it != added.cend(); ++it) {
    // A zero count changes nothing, so its walk up the parents is skipped.
    if (it.value() == 0) continue;
    QSet<int> seen;  // a damaged table could hold a loop of parents
    for (int id = it.key(); id != 0 && !seen.contains(id);) {
      seen.insert(id);
      auto parent = parentOf.constFind(id);
      if (parent == parentOf.cend()) {
        // Each PID is read once and cached in parentOf for the walks that follow.
        const QVariant pid = QueryScalar(w.conn(), QStringLiteral("SELECT PID FROM CLASS WHERE ID = ?"), {id});
        if (!pid.isValid()) break;  // not a group (the root, or gone)
        parent = parentOf.insert(id, pid.toInt());
      }
      delta[id] += it.value();
      id = parent.value();
    }
  }
  // Lowest id first, as every command takes its rows.
  QList<int> ids = delta.keys();
  std::sort(ids.begin(), ids.end());
  for (const int id : ids)
    w.execute(QStringLiteral("UPDATE CLASS SET RCount = COALESCE(RCount, 0) + ? WHERE ID = ?"), {delta.value(id), id});
}

}  // namespace vm
