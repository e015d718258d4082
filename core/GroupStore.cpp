#include "core/GroupStore.h"

#include "core/DbHelpers.h"
#include "platform/Database.h"
#include "platform/Query.h"

#include <QSet>
#include <QVector>

namespace vm {

namespace {

const QString kClassTable = QStringLiteral("CLASS");
constexpr int kMaxSubGroupTerms = 250;

// The ids of the groups whose parent is pid, in the order the engine returns them.
QVector<int> childGroupIds(Database& conn, int pid) {
  Query q(conn);
  q.open(QStringLiteral("SELECT * FROM %1 WHERE (PID = %2)").arg(kClassTable).arg(pid));
  QVector<int> ids;
  while (q.next()) ids.append(q.integer(QStringLiteral("ID")));
  return ids;
}

// Deletes the rows below id, deepest first, then id itself. Stops at the
// first failure. `seen` keeps a damaged table with a cycle from looping.
bool deleteGroupRows(Database& conn, int id, QSet<int>& seen) {
  if (seen.contains(id)) return true;
  seen.insert(id);
  for (int child : childGroupIds(conn, id))
    if (!deleteGroupRows(conn, child, seen)) return false;
  QString msg;
  return ExecSqlWithMessage(conn, QStringLiteral("DELETE FROM %1 WHERE (ID = %2)").arg(kClassTable).arg(id), msg);
}

// ClassSort of a group; 0 when the row is not there exactly once or cannot be read.
int classSortOf(Database& conn, int id) {
  try {
    Query q(conn);
    q.open(QStringLiteral("SELECT * FROM CLASS WHERE ID = %1").arg(id));
    int rows = 0;
    int sort = 0;
    while (q.next()) {
      ++rows;
      sort = q.integer(QStringLiteral("ClassSort"));
    }
    return rows == 1 ? sort : 0;
  } catch (const DbError&) {
    return 0;
  }
}

void swapClassSort(Database& conn, int firstId, int secondId) {
  const int first = classSortOf(conn, firstId);
  const int second = classSortOf(conn, secondId);
  conn.beginTransaction();
  try {
    conn.execute(QStringLiteral("UPDATE CLASS SET ClassSort = %1 WHERE ID = %2").arg(second).arg(firstId));
    conn.execute(QStringLiteral("UPDATE CLASS SET ClassSort = %1 WHERE ID = %2").arg(first).arg(secondId));
    conn.commit();
  } catch (...) {
    conn.rollback();
    throw;
  }
}

// The data of a group node made by the store. A group shown under the
// public root belongs to it like its siblings do.
rCatalogData newGroupData(int id, const QString& caption, const GroupNode* treeParent) {
  rCatalogData d;
  d.ID = id;
  d.Caption = caption;
  d.ImageIndex = 1;
  d.RangeRefer = 0;
  d.IsGroup = 1;
  d.IsSystem = 0;
  d.Kind = (treeParent && treeParent->data.Kind == KindPublic) ? KindPublic : KindGroup;
  return d;
}

bool insertGroupRow(Database& conn, int id, int pid, const QString& caption) {
  // One pass of arg(): a caption holding "%1" is not taken for a marker.
  QString msg;
  return ExecSqlWithMessage(
      conn,
      QStringLiteral("INSERT INTO %1 (%2,%3,%4,%5,%6) VALUES(%7,%8,%9,'%10',%11)")
          .arg(kClassTable, QStringLiteral("ClassSort"), QStringLiteral("ID"), QStringLiteral("PID"),
               QStringLiteral("Caption"), QStringLiteral("RangeRefer"), QString::number(id), QString::number(id),
               QString::number(pid), SqlQuote(caption), QString::number(0)),
      msg);
}

// PID of a group; -1 when the group is not there.
int parentIdOf(Database& conn, int id) {
  const QVariant pid = QueryScalar(conn, QStringLiteral("SELECT PID FROM %1 WHERE (ID = %2)").arg(kClassTable).arg(id));
  if (!pid.isValid()) return -1;
  return pid.isNull() ? 0 : pid.toInt();
}

// True when group `id` lies on the path from `start` up to the top.
bool isOnPathToTop(Database& conn, int start, int id) {
  QSet<int> seen;
  for (int g = start; g > 0 && !seen.contains(g); g = parentIdOf(conn, g)) {
    if (g == id) return true;
    seen.insert(g);
  }
  return false;
}

void collectSubGroups(Database& conn, int groupId, int range, QVector<int>& ids, QSet<int>& seen) {
  Query q(conn);
  q.open(QStringLiteral("SELECT ID,Caption FROM CLASS WHERE (PID = %1) AND (RangeRefer < %2)").arg(groupId).arg(range));
  QVector<int> level;
  while (q.next()) level.append(q.integer(QStringLiteral("ID")));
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
QString SystemNodeError::message() const { return QString::fromUtf8(what()); }

int NextClassID(Database& conn) {
  Query q(conn);
  q.open(QStringLiteral("SELECT ID FROM %1 ORDER BY ID ASC").arg(kClassTable));
  int candidate = 1;
  while (q.next()) candidate = q.integer(QStringLiteral("ID")) + 1;
  while (KeyValueExists(conn, kClassTable, QStringLiteral("ID"), QString::number(candidate), true)) ++candidate;
  return candidate;
}

bool InsertClassNode(Database& conn, GroupTree& tree, const QString& caption, GroupNode* node) {
  if (!node) node = tree.focusedNode();
  if (!node || tree.isRoot(node)) return true;
  try {
    const bool topLevel = tree.isTopLevel(node);
    const int pid = topLevel ? 0 : node->parent()->data.ID;
    const int id = NextClassID(conn);
    if (!insertGroupRow(conn, id, pid, caption)) return false;
    if (topLevel)
      tree.addChild(node, newGroupData(id, caption, node));
    else
      tree.insertAfter(node, newGroupData(id, caption, node->parent()));
    return true;
  } catch (const DbError&) {
    return false;
  }
}

bool InsertChildClassNode(Database& conn, GroupTree& tree, const QString& caption, GroupNode* node) {
  if (!node) node = tree.focusedNode();
  if (!node || tree.isRoot(node)) return true;
  try {
    const int id = NextClassID(conn);
    if (!insertGroupRow(conn, id, node->data.ID, caption)) return false;
    tree.addChild(node, newGroupData(id, caption, node));
    return true;
  } catch (const DbError&) {
    return false;
  }
}

bool RenameClassNode(Database& conn, GroupTree& tree, int id, GroupNode* node, const QString& caption) {
  if (!node) node = tree.focusedNode();
  if (!node || tree.isRoot(node)) return true;
  QString msg;
  if (!ExecSqlWithMessage(
          conn, QStringLiteral("UPDATE %1 SET Caption = '%2' WHERE ID = %3")
                    .arg(kClassTable, SqlQuote(caption), QString::number(id)),
          msg))
    return false;
  tree.setCaption(node, caption);
  return true;
}

bool DeleteClassTree(Database& conn, int id) {
  try {
    conn.beginTransaction();
  } catch (const DbError&) {
    return false;
  }
  try {
    QSet<int> seen;
    if (deleteGroupRows(conn, id, seen)) {
      conn.commit();
      return true;
    }
  } catch (const DbError&) {
  }
  conn.rollback();
  return false;
}

bool DeleteClassNode(Database& conn, GroupTree& tree, GroupNode* node) {
  if (!node) node = tree.focusedNode();
  if (!node || tree.isRoot(node)) return false;
  if (node->data.IsSystem != 0) throw SystemNodeError();
  if (!DeleteClassTree(conn, node->data.ID)) return false;
  tree.remove(node);
  return true;
}

bool MoveClassNode(Database& conn, GroupTree& tree, GroupNode* node, bool locked, int direction) {
  if (!node) node = tree.focusedNode();
  if (!node || tree.isRoot(node)) return false;
  GroupNode* other = nullptr;
  if (direction == MoveUp)
    other = tree.previousSibling(node);
  else if (direction == MoveDown)
    other = tree.nextSibling(node);
  else
    return false;
  if (!other || locked) return false;
  // The table first: when it refuses, the tree keeps showing what is stored.
  swapClassSort(conn, node->data.ID, other->data.ID);
  if (direction == MoveUp)
    tree.moveBefore(node, other);
  else
    tree.moveAfter(node, other);
  return true;
}

bool SetClassParent(Database& conn, int newPid, int id) {
  if (newPid == id) return false;
  try {
    if (isOnPathToTop(conn, newPid, id)) return false;
  } catch (const DbError&) {
    return false;
  }
  QString msg;
  return ExecSqlWithMessage(conn, QStringLiteral("UPDATE %1 SET PID = %2 WHERE ID = %3").arg(kClassTable).arg(newPid).arg(id),
                            msg);
}

QString SubGroupFilter(Database& conn, int groupId, const QString& prefix, int range) {
  if (groupId == 0) return {};
  QVector<int> ids;
  QSet<int> seen{groupId};
  collectSubGroups(conn, groupId, range, ids, seen);
  QString filter;
  for (int id : ids) filter += QStringLiteral("(%1CLASSID = %2) OR ").arg(prefix, QString::number(id));
  return filter;
}

void LinkRecordToClass(Database& conn, int classId, const QString& clientId) {
  const QString where =
      QStringLiteral("(( CLASSID = %1 ) and ( CID = '%2' ))").arg(classId).arg(SqlQuote(clientId));
  Query q(conn);
  q.open(QStringLiteral("SELECT CLASSRECORD.AUTOID FROM CLASSRECORD WHERE ") + where);
  int links = 0;
  while (q.next()) ++links;
  if (links == 1) return;
  if (links > 1) conn.execute(QStringLiteral("DELETE FROM CLASSRECORD WHERE ") + where);
  conn.execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID,CID) VALUES(%1,'%2')").arg(classId).arg(SqlQuote(clientId)));
}

bool AssignSelectedToClass(Database& conn, int classId, const std::function<void(int, int)>& progress) {
  const QVariant caption = QueryScalar(
      conn, QStringLiteral("SELECT %1 FROM %2 WHERE (%3 = %4)")
                .arg(QStringLiteral("Caption"), kClassTable, QStringLiteral("ID"))
                .arg(classId));
  if (caption.isValid() && !caption.toString().isEmpty())
    ExecSql(conn, QStringLiteral("UPDATE %1 SET %2 = '%3' WHERE (IsSelect = 1)")
                      .arg(QStringLiteral("CLIENTINFO"), QStringLiteral("ClassView"), SqlQuote(caption.toString())));

  QStringList clientIds;
  {
    Query q(conn);
    q.open(QStringLiteral(
        "SELECT CLIENTINFO.ClassView,CLIENTINFO.ClientID FROM CLIENTINFO  WHERE ( IsSelect = 1 )"));
    while (q.next()) clientIds.append(q.text(QStringLiteral("ClientID")));
  }
  const int total = static_cast<int>(clientIds.size());
  if (progress) progress(0, total);
  int done = 0;
  for (const QString& id : clientIds) {
    if (!id.isEmpty()) LinkRecordToClass(conn, classId, id);
    if (progress) progress(++done, total);
  }
  return false;
}

}  // namespace vm
