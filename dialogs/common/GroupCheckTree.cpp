/*
 * Sets up check trees whose checks stay independent, and fills them with groups from a flat list,
 * nesting each group under the item whose id is its parentId.
 */
#include "dialogs/common/GroupCheckTree.h"

#include "controls/CheckTreeView.h"
#include "platform/database/Database.h"

#include <functional>

namespace vm {

CheckTreeView* MakeFreeCheckTree(QWidget* parent) {
  auto* tree = new CheckTreeView(parent);
  tree->setObjectName(QStringLiteral("CheckTree"));
  tree->setHeaderHidden(true);
  tree->SetCanDisableNode(false);
  tree->SetCanSyncNode(false);
  tree->SetOneCheck(false);
  tree->SetDisableRootCheck(false);
  return tree;
}

void FillGroupCheckTree(CheckTreeView* tree, const QString& rootCaption, const QList<GroupChoice>& groups) {
  tree->clear();
  auto* root = new QTreeWidgetItem(tree, {rootCaption});
  // The root carries id 0, the parent id of top-level groups, and state index 0.
  root->setData(0, Qt::UserRole, 0);
  CheckTreeView::SetStateIndex(root, 0);
  std::function<void(QTreeWidgetItem*, int, int)> addChildren = [&](QTreeWidgetItem* node, int id, int depth) {
    // Bounds the nesting at 65 levels, so duplicate ids that form a loop cannot recurse without
    // end.
    if (depth > 64) return;
    for (const GroupChoice& g : groups) {
      // A group naming itself as parent is skipped instead of nesting under itself.
      if (g.parentId != id || g.id == id) continue;
      auto* child = new QTreeWidgetItem(node, {g.caption});
      child->setData(0, Qt::UserRole, g.id);
      CheckTreeView::SetStateIndex(child, 1);
      // Each level scans the whole list, so siblings keep the list's order.
      addChildren(child, g.id, depth + 1);
    }
  };
  addChildren(root, 0, 0);
  tree->expandAll();
}

void ReadGroupCheckTree(Database& conn, const Session& session, CheckTreeView* tree, const QString& rootCaption,
                        const std::function<void(const QString&)>& failed) {
  QList<GroupChoice> groups;
  try {
    // On failure groups stays empty and the tree gets only the root.
    groups = ReadVisibleGroups(conn, session);
  } catch (const DbError& e) {
    failed(e.message());
  }
  FillGroupCheckTree(tree, rootCaption, groups);
}

}  // namespace vm
