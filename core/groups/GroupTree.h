#pragma once
// The nodes of the group tree, kept apart from any widget. The group store
// (GroupStore.h) changes the tree together with the CLASS table: each
// command hands the tree one GroupChange, which every node showing the
// group follows (a group shows under "所有记录" and again under "公共信息").
// The tree widget of the main window shows the tree through a model that
// listens to the changes (GroupTreeListener), so no database code ever
// touches a widget.

#include <QString>

#include <memory>
#include <vector>

namespace vm {

// What a node of the group tree stands for.
struct CatalogRow {
  int ID = 0;      // CLASS.ID of a group node; 0 for the roots and owner nodes
  QString UserID;  // Employee.ID of an owner node
  QString Caption;
  int ImageIndex = 0;
  int RangeRefer = 0;  // the group's view level
  int RCount = 0;      // record count of the last opening
  int IsGroup = 0;     // 1: made from a CLASS row
  int IsSystem = 0;    // 1: a root or an owner node (no CLASS row)
  int Kind = 0;        // 1 all records, 3 public records and their groups, 12 owner, 0 others
};

// Node kinds as CatalogRow::Kind holds them.
enum CatalogKind { KindGroup = 0, KindAllRecords = 1, KindPublic = 3, KindOwner = 12 };

// Where a group goes among the children of its parent.
enum class GroupPlace { LastChild, Before, After };

// What one group command did, in CLASS ids.
struct GroupChange {
  enum Kind { Added, Renamed, Moved, Removed };
  Kind kind = Added;
  int id = 0;        // the group
  int parentId = 0;  // Added, Moved: its parent afterwards (0: a top group)
  GroupPlace place = GroupPlace::LastChild;
  int siblingId = 0;  // Before, After: the sibling it goes next to
  CatalogRow data;  // Added: the new node (Kind is set per copy); Renamed: data.Caption
};

class GroupNode {
 public:
  CatalogRow data;

  GroupNode* parent() const { return m_parent; }
  int childCount() const { return static_cast<int>(m_children.size()); }
  GroupNode* child(int row) const { return m_children.at(static_cast<size_t>(row)).get(); }
  // Position among the parent's children; 0 for the invisible root.
  int row() const;
  bool hasChildren() const { return !m_children.empty(); }

 private:
  friend class GroupTree;
  GroupNode* m_parent = nullptr;
  std::vector<std::unique_ptr<GroupNode>> m_children;
};

// Told before and after every change of a GroupTree, in the shape a
// QAbstractItemModel reports its own (rows counted as before the change).
class GroupTreeListener {
 public:
  virtual ~GroupTreeListener() = default;
  virtual void beginInsertNode(GroupNode* parent, int row) = 0;
  virtual void endInsertNode() = 0;
  virtual void beginRemoveNode(GroupNode* parent, int row) = 0;
  virtual void endRemoveNode() = 0;
  // destRow as QAbstractItemModel::beginMoveRows counts it: the row in
  // destParent before which the node lands, counted before the move.
  virtual void beginMoveNode(GroupNode* sourceParent, int sourceRow, GroupNode* destParent, int destRow) = 0;
  virtual void endMoveNode() = 0;
  virtual void nodeChanged(GroupNode* node) = 0;
  virtual void beginResetTree() = 0;
  virtual void endResetTree() = 0;
  // After the node changes above: the one command that made them.
  virtual void groupsChanged(const GroupChange& change) { (void)change; }
};

class GroupTree {
 public:
  GroupTree();
  ~GroupTree();
  GroupTree(const GroupTree&) = delete;
  GroupTree& operator=(const GroupTree&) = delete;

  // The invisible root; the nodes the user sees at the top are its children.
  GroupNode* root() const { return m_root.get(); }
  bool isRoot(const GroupNode* node) const { return node == m_root.get(); }
  // A node the user sees at the top of the tree (its parent is the root).
  bool isTopLevel(const GroupNode* node) const { return node && node->parent() == m_root.get(); }

  GroupNode* focusedNode() const { return m_focused; }
  void setFocusedNode(GroupNode* node) { m_focused = node; }

  // The listener is not owned; null for none.
  void setListener(GroupTreeListener* listener) { m_listener = listener; }

  GroupNode* addChild(GroupNode* parent, const CatalogRow& data);
  GroupNode* insertChild(GroupNode* parent, int row, const CatalogRow& data);
  // A new node right after sibling, under the same parent.
  GroupNode* insertAfter(GroupNode* sibling, const CatalogRow& data);
  // Removes the node with everything below it. The focus is dropped when it
  // was on one of them.
  void remove(GroupNode* node);
  void clear();

  GroupNode* previousSibling(const GroupNode* node) const;
  GroupNode* nextSibling(const GroupNode* node) const;
  // True when ancestor lies on node's path to the root (node itself counts).
  static bool isSameOrAncestor(const GroupNode* ancestor, const GroupNode* node);

  // Moves node to destParent before destRow (counted before the move, as
  // beginMoveRows counts it). Refused (false) for the root, a move below the
  // node itself, or a move that would leave it where it is.
  bool move(GroupNode* node, GroupNode* destParent, int destRow);
  bool moveBefore(GroupNode* node, GroupNode* target);
  bool moveAfter(GroupNode* node, GroupNode* target);
  bool moveToLastChild(GroupNode* node, GroupNode* newParent);

  void setCaption(GroupNode* node, const QString& caption);
  void setData(GroupNode* node, const CatalogRow& data);

  // The top nodes that hold the group hierarchy ("所有记录", "公共信息").
  std::vector<GroupNode*> hierarchyRoots() const;
  // Every node showing group id; for 0 the hierarchy roots (the parent of
  // the top groups).
  std::vector<GroupNode*> nodesShowing(int id) const;
  // Makes every copy of the group follow one command, then tells the
  // listener about the command. A copy whose new parent is not shown (a
  // hidden group, or a tree older than the table) leaves the tree.
  void apply(const GroupChange& change);

 private:
  void addCopy(GroupNode* parent, const GroupChange& change);
  void placeCopy(GroupNode* node, GroupNode* parent, const GroupChange& change);

  std::unique_ptr<GroupNode> m_root;
  GroupNode* m_focused = nullptr;
  GroupTreeListener* m_listener = nullptr;
};

}  // namespace vm
