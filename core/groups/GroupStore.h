#pragma once
// Customer groups: the CLASS table and the group tree changed together.
// Each command is one write transaction (GroupWrite.h) followed, when it
// succeeded, by one GroupChange that every copy of the group in the tree
// follows; when it failed, table and tree are as they were and *error says
// why (error rule in GroupWrite.h). A routine given no node works on the
// tree's focused node.

#include "core/groups/GroupTree.h"
#include "core/groups/GroupWrite.h"

#include <QHash>
#include <QString>

#include <stdexcept>

namespace vm {

class Database;

// Raised by DeleteClassNode for a root or owner node.
class SystemNodeError : public std::runtime_error {
 public:
  SystemNodeError();
  QString message() const;
};

// Move directions of MoveClassNode.
enum ClassMoveDirection { MoveUp = 1, MoveDown = 3 };

// The one allocator of group ids: one above every id in use, also the ids
// that member links still name (a new group never inherits the records of
// a deleted one). Call it inside the command's transaction. Throws DbError.
int NextClassID(Database& conn);

// A new group beside node: its parent's group (PID 0 beside a top-level
// node), placed after node in the tree, or as node's last child when node
// is top-level. Refused when the parent group is gone.
bool InsertClassNode(Database& conn, GroupTree& tree, const QString& caption, GroupNode* node = nullptr,
                     QString* error = nullptr);
// A new group as node's last child.
bool InsertChildClassNode(Database& conn, GroupTree& tree, const QString& caption, GroupNode* node = nullptr,
                          QString* error = nullptr);
// Renames group id, replaces its old caption in its members' group texts
// (RenameInClassView) and renames every node showing it. progress follows
// the members. Refused when the group is gone.
bool RenameClassNode(Database& conn, GroupTree& tree, int id, GroupNode* node, const QString& caption,
                     QString* error = nullptr, const ProgressFn& progress = {});
// Deletes the node's group with all groups below it. CLASSRECORD rows
// stay. Throws SystemNodeError for a root or owner node.
bool DeleteClassNode(Database& conn, GroupTree& tree, GroupNode* node = nullptr, QString* error = nullptr);
// The CLASS rows of id and of every group below it.
bool DeleteClassTree(Database& conn, int id, QString* error = nullptr);
// Swaps node with its previous (MoveUp) or next (MoveDown) sibling, in the
// tree and in ClassSort. False without an error when there is nothing to
// swap with or locked is set.
bool MoveClassNode(Database& conn, GroupTree& tree, GroupNode* node, bool locked, int direction,
                   QString* error = nullptr);
// Makes group id a child of newPid (0: a top group). Refused when newPid is
// id itself or one of the groups below it, or when either group is gone.
bool SetClassParent(Database& conn, int newPid, int id, QString* error = nullptr);
// Moves node's group into target's group (LastChild) or beside target
// (Before, After), in the table (parent and the new siblings' ClassSort)
// and in the tree. "所有记录" as target stands for the top.
bool ReparentClassNode(Database& conn, GroupTree& tree, GroupNode* node, GroupNode* target, GroupPlace place,
                       QString* error = nullptr);

// "(<prefix>CLASSID = n) OR " for each group below groupId whose view level
// is below range, depth first, at most 250 of them. Empty for group 0.
// Throws DbError.
QString SubGroupFilter(Database& conn, int groupId, const QString& prefix, int range);

// The stored view level of a group; -1 when the group is not there. Throws
// DbError.
int GroupRangeRefer(Database& conn, int groupId);
// Sets the group's view level and, with alsoRecords, RangeEdit of the
// group's own records (not its sub-groups').
bool SetClassRange(Database& conn, int groupId, int level, bool alsoRecords, QString* error = nullptr);

// Empties CLASS and CLASSRECORD; the records' group texts stay.
bool DeleteAllGroups(Database& conn, QString* error = nullptr);

// The stored record counts (CLASS.RCount, which the tree shows for a group
// until it is opened again) after new records joined groups: each group's
// count, and the count of every group above it, grows by the number of
// records that joined it (`added`: group id -> records). Ids that name no
// group (0, a deleted one) are passed over. Inside the command that filed
// the records. Throws DbError.
void AddToStoredCounts(GroupWrite& w, const QHash<int, int>& added);

}  // namespace vm
