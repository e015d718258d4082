/*
 * Holds the group nodes as a tree of owned children, reports each structural change to an optional
 * listener as a begin/end pair, and replays each GroupChange from the store onto every copy of the
 * affected group. Nodes are found by CLASS id through depth-first searches that match group nodes
 * only. A node's row is recomputed from its parent's child list each time. insertChild, remove,
 * move and clear change children, each inside its own notification. apply() then sends
 * groupsChanged once, after all copies have followed.
 */
#include "core/groups/GroupTree.h"

#include <algorithm>

namespace vm {

namespace {

// ID alone is not enough: roots and owner nodes hold ID 0, and IsGroup keeps them from matching.
bool showsGroup(const GroupNode* node, int id) { return node->data.IsGroup != 0 && node->data.ID == id; }

// The first node below `top` (not `top` itself) showing group id, depth first.
GroupNode* findGroupBelow(GroupNode* top, int id) {
  for (int i = 0; i < top->childCount(); ++i) {
    GroupNode* child = top->child(i);
    if (showsGroup(child, id)) return child;
    if (GroupNode* found = findGroupBelow(child, id)) return found;
  }
  return nullptr;
}

// Unlike findGroupBelow, it keeps descending below a match, so a copy nested inside another copy
// is collected too.
void collectGroups(GroupNode* node, int id, std::vector<GroupNode*>& out) {
  for (int i = 0; i < node->childCount(); ++i) {
    GroupNode* child = node->child(i);
    if (showsGroup(child, id)) out.push_back(child);
    collectGroups(child, id, out);
  }
}

// The child of parent showing group id, or null.
GroupNode* childShowing(const GroupNode* parent, int id) {
  for (int i = 0; i < parent->childCount(); ++i)
    if (showsGroup(parent->child(i), id)) return parent->child(i);
  return nullptr;
}

// The row a group placed among parent's children goes to.
int rowFor(const GroupNode* parent, const GroupChange& change) {
  // Before takes the sibling's row and After the next one. Example: a sibling at row 2 gives 2 or
  // 3. A sibling not shown under this parent, or LastChild, appends.
  if (change.place != GroupPlace::LastChild)
    if (const GroupNode* sibling = childShowing(parent, change.siblingId))
      return change.place == GroupPlace::Before ? sibling->row() : sibling->row() + 1;
  return parent->childCount();
}

}  // namespace

// Linear search through the parent's children on every call. It also returns 0 when the node is
// not found.
int GroupNode::row() const {
  if (!m_parent) return 0;
  const auto& siblings = m_parent->m_children;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return static_cast<int>(i);
  return 0;
}

GroupTree::GroupTree() : m_root(std::make_unique<GroupNode>()) {}
GroupTree::~GroupTree() = default;

GroupNode* GroupTree::addChild(GroupNode* parent, const CatalogRow& data) {
  return insertChild(parent, parent ? parent->childCount() : 0, data);
}

GroupNode* GroupTree::insertChild(GroupNode* parent, int row, const CatalogRow& data) {
  // A null parent means the invisible root.
  if (!parent) parent = m_root.get();
  // Out-of-range rows are clamped, so -1 inserts first and a large row appends.
  row = std::clamp(row, 0, parent->childCount());
  auto node = std::make_unique<GroupNode>();
  node->data = data;
  node->m_parent = parent;
  GroupNode* made = node.get();
  // The listener hears before the vector changes, as beginInsertRows expects.
  if (m_listener) m_listener->beginInsertNode(parent, row);
  parent->m_children.insert(parent->m_children.begin() + row, std::move(node));
  if (m_listener) m_listener->endInsertNode();
  return made;
}

GroupNode* GroupTree::insertAfter(GroupNode* sibling, const CatalogRow& data) {
  // A null or root sibling has no parent to share, so the node goes last under the root.
  if (!sibling || isRoot(sibling)) return addChild(m_root.get(), data);
  return insertChild(sibling->parent(), sibling->row() + 1, data);
}

void GroupTree::remove(GroupNode* node) {
  if (!node || isRoot(node)) return;
  // Focus is cleared first, because the erase below destroys the whole subtree and would leave
  // m_focused pointing at freed memory.
  if (isSameOrAncestor(node, m_focused)) m_focused = nullptr;
  GroupNode* parent = node->parent();
  const int row = node->row();
  if (m_listener) m_listener->beginRemoveNode(parent, row);
  parent->m_children.erase(parent->m_children.begin() + row);
  if (m_listener) m_listener->endRemoveNode();
}

void GroupTree::clear() {
  if (m_listener) m_listener->beginResetTree();
  m_root->m_children.clear();
  m_focused = nullptr;
  if (m_listener) m_listener->endResetTree();
}

GroupNode* GroupTree::previousSibling(const GroupNode* node) const {
  if (!node || !node->parent()) return nullptr;
  const int row = node->row();
  return row > 0 ? node->parent()->child(row - 1) : nullptr;
}

GroupNode* GroupTree::nextSibling(const GroupNode* node) const {
  if (!node || !node->parent()) return nullptr;
  const int row = node->row();
  return row + 1 < node->parent()->childCount() ? node->parent()->child(row + 1) : nullptr;
}

bool GroupTree::isSameOrAncestor(const GroupNode* ancestor, const GroupNode* node) {
  for (const GroupNode* n = node; n; n = n->parent())
    if (n == ancestor) return true;
  return false;
}

bool GroupTree::move(GroupNode* node, GroupNode* destParent, int destRow) {
  if (!node || isRoot(node) || !destParent) return false;
  // Rejects a move into the node itself or into its own subtree, which would cut the subtree off
  // from the root.
  if (isSameOrAncestor(node, destParent)) return false;
  GroupNode* sourceParent = node->parent();
  const int sourceRow = node->row();
  if (destRow < 0 || destRow > destParent->childCount()) return false;
  // Under the same parent, row and row+1 both leave the node where it is. No move is reported, and
  // placeCopy sees false.
  if (sourceParent == destParent && (destRow == sourceRow || destRow == sourceRow + 1)) return false;

  if (m_listener) m_listener->beginMoveNode(sourceParent, sourceRow, destParent, destRow);
  std::unique_ptr<GroupNode> taken = std::move(sourceParent->m_children[static_cast<size_t>(sourceRow)]);
  sourceParent->m_children.erase(sourceParent->m_children.begin() + sourceRow);
  int insertRow = destRow;
  // destRow counts rows before the node was taken out. After the erase from the same parent, later
  // rows shift down by one. Example: row 1 moved to destRow 4 lands at index 3, before the node
  // that was at row 4.
  if (sourceParent == destParent && destRow > sourceRow) --insertRow;
  taken->m_parent = destParent;
  destParent->m_children.insert(destParent->m_children.begin() + insertRow, std::move(taken));
  if (m_listener) m_listener->endMoveNode();
  return true;
}

bool GroupTree::moveBefore(GroupNode* node, GroupNode* target) {
  if (!target || isRoot(target)) return false;
  return move(node, target->parent(), target->row());
}

bool GroupTree::moveAfter(GroupNode* node, GroupNode* target) {
  if (!target || isRoot(target)) return false;
  return move(node, target->parent(), target->row() + 1);
}

bool GroupTree::moveToLastChild(GroupNode* node, GroupNode* newParent) {
  if (!newParent) return false;
  return move(node, newParent, newParent->childCount());
}

void GroupTree::setCaption(GroupNode* node, const QString& caption) {
  if (!node) return;
  node->data.Caption = caption;
  if (m_listener) m_listener->nodeChanged(node);
}

void GroupTree::setData(GroupNode* node, const CatalogRow& data) {
  if (!node) return;
  node->data = data;
  if (m_listener) m_listener->nodeChanged(node);
}

std::vector<GroupNode*> GroupTree::hierarchyRoots() const {
  std::vector<GroupNode*> roots;
  for (int i = 0; i < m_root->childCount(); ++i) {
    GroupNode* top = m_root->child(i);
    // Only system top nodes of the all-records or public kind qualify. Owner nodes and plain top
    // nodes are left out.
    if (top->data.IsSystem && (top->data.Kind == KindAllRecords || top->data.Kind == KindPublic)) roots.push_back(top);
  }
  return roots;
}

std::vector<GroupNode*> GroupTree::nodesShowing(int id) const {
  // The top is shown by the hierarchy roots themselves, so a top group goes under each of them.
  if (id == 0) return hierarchyRoots();
  std::vector<GroupNode*> nodes;
  collectGroups(m_root.get(), id, nodes);
  return nodes;
}

void GroupTree::addCopy(GroupNode* parent, const GroupChange& change) {
  CatalogRow data = change.data;
  // A group below "公共信息" belongs to that root like its siblings.
  data.Kind = parent->data.Kind == KindPublic ? KindPublic : KindGroup;
  insertChild(parent, rowFor(parent, change), data);
}

void GroupTree::placeCopy(GroupNode* node, GroupNode* parent, const GroupChange& change) {
  if (!parent || isSameOrAncestor(node, parent)) {
    // Its new place is not in this tree (hidden, or the tree is older
    // than the table): the next fill shows it where it is.
    remove(node);
    return;
  }
  move(node, parent, rowFor(parent, change));  // false: already there
}

void GroupTree::apply(const GroupChange& change) {
  switch (change.kind) {
    case GroupChange::Added:
      // One new node per shown copy of the parent, each with the kind addCopy chooses for it.
      for (GroupNode* parent : nodesShowing(change.parentId)) addCopy(parent, change);
      break;
    case GroupChange::Renamed:
      for (GroupNode* node : nodesShowing(change.id)) setCaption(node, change.data.Caption);
      break;
    case GroupChange::Removed:
      // One at a time: a copy may hold another in a damaged tree.
      while (GroupNode* node = findGroupBelow(m_root.get(), change.id)) remove(node);
      break;
    case GroupChange::Moved:
      // Each root holds one copy of the group; it moves within its root,
      // keeping the kind of that root.
      for (GroupNode* top : hierarchyRoots()) {
        GroupNode* node = findGroupBelow(top, change.id);
        if (!node) continue;
        // The new parent is looked up inside the same root, so a copy never crosses to the other
        // root. parentId 0 means the root itself.
        placeCopy(node, change.parentId == 0 ? top : findGroupBelow(top, change.parentId), change);
      }
      break;
  }
  // Sent for every kind, even when no node showed the group.
  if (m_listener) m_listener->groupsChanged(change);
}

}  // namespace vm
