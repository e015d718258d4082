#pragma once
// Customer groups: the CLASS table and the group tree changed together.
// A routine given no node works on the tree's focused node. Statement
// failures of insert, rename, re-parent and delete come back as false and
// leave the tree as it was; read errors pass to the caller as DbError.

#include "core/GroupTree.h"

#include <QString>

#include <functional>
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

// A free group id: one above the largest, then the first not in use.
int NextClassID(Database& conn);

// A new group beside node: its parent's group (PID 0 under a top-level
// node), placed after node in the tree, or as node's last child when node is
// top-level.
bool InsertClassNode(Database& conn, GroupTree& tree, const QString& caption, GroupNode* node = nullptr);
// A new group as node's last child.
bool InsertChildClassNode(Database& conn, GroupTree& tree, const QString& caption, GroupNode* node = nullptr);
bool RenameClassNode(Database& conn, GroupTree& tree, int id, GroupNode* node, const QString& caption);
// Deletes the node's group and all groups below it, in one transaction: all
// of them or none. CLASSRECORD rows stay. Throws SystemNodeError.
bool DeleteClassNode(Database& conn, GroupTree& tree, GroupNode* node = nullptr);
// The CLASS rows of id and of every group below it, deepest first, in one
// transaction. True when every row went.
bool DeleteClassTree(Database& conn, int id);
// Swaps node with its previous (MoveUp) or next (MoveDown) sibling, in the
// tree and in ClassSort. Update errors pass to the caller as DbError.
bool MoveClassNode(Database& conn, GroupTree& tree, GroupNode* node, bool locked, int direction);
// Makes group id a child of newPid (0: a top group). Refused when newPid is
// id itself or one of the groups below it (the tree would become a cycle).
bool SetClassParent(Database& conn, int newPid, int id);
// "(<prefix>CLASSID = n) OR " for each group below groupId whose view level
// is below range, depth first, at most 250 of them. Empty for group 0.
QString SubGroupFilter(Database& conn, int groupId, const QString& prefix, int range);
// Exactly one CLASSRECORD row for the pair afterwards.
void LinkRecordToClass(Database& conn, int classId, const QString& clientId);
// Puts every record marked with IsSelect = 1 into the group, as its only
// group text. progress(done, total) follows the links. Returns false.
bool AssignSelectedToClass(Database& conn, int classId, const std::function<void(int, int)>& progress = {});

}  // namespace vm
