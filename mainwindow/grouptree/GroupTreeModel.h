#pragma once
// The item model of the group tree widget: shows a GroupTree and follows
// its changes through GroupTreeListener. Drags carry either a group node of
// this tree or customer IDs from the grid; what a drop does is decided by
// the owner (the group tree panel) through the drop hooks.

#include "core/groups/GroupTree.h"

#include <QAbstractItemModel>

#include <functional>

namespace vm {

// Mime type of a group node dragged inside the tree.
inline constexpr const char* GroupNodeMimeType = "application/x-vomark-group-node";

enum class DropPosition { OnNode, AboveNode, BelowNode };

class GroupTreeModel : public QAbstractItemModel, public GroupTreeListener {
  Q_OBJECT
 public:
  enum Roles { GroupIdRole = Qt::UserRole + 1, KindRole, IsSystemRole };

  explicit GroupTreeModel(GroupTree& tree, QObject* parent = nullptr);
  ~GroupTreeModel() override;

  GroupTree& tree() const { return m_tree; }
  QModelIndex indexOf(const GroupNode* node) const;
  // The node of an index; the tree's invisible root for an invalid index.
  GroupNode* nodeAt(const QModelIndex& index) const;

  // "caption(count)" when the count is not 0, else the caption.
  static QString NodeText(const CatalogRow& data);

  // Changes between these two show as one reset (the tree's BeginUpdate
  // and EndUpdate): a whole fill repaints once.
  void beginUpdate();
  void endUpdate();

  // The focused node shows image 2.
  void setFocusedNode(GroupNode* node);
  // The node shows again; roles: those that changed (empty: all of them).
  void refreshNode(GroupNode* node, const QList<int>& roles = {});

  // Drop hooks. canDrop: whether the data may be dropped at all (drag over);
  // drop: does the drop on target (never the invisible root).
  std::function<bool(const QMimeData*)> canDrop;
  std::function<bool(const QMimeData*, GroupNode* target, DropPosition position)> drop;

  // The node a group drag from this model carries, or null (another tree,
  // or a node that is gone).
  GroupNode* draggedNode(const QMimeData* data) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;
  Qt::DropActions supportedDropActions() const override;
  Qt::DropActions supportedDragActions() const override;

  // GroupTreeListener
  void beginInsertNode(GroupNode* parent, int row) override;
  void endInsertNode() override;
  void beginRemoveNode(GroupNode* parent, int row) override;
  void endRemoveNode() override;
  void beginMoveNode(GroupNode* sourceParent, int sourceRow, GroupNode* destParent, int destRow) override;
  void endMoveNode() override;
  void nodeChanged(GroupNode* node) override;
  void beginResetTree() override;
  void endResetTree() override;
  void groupsChanged(const GroupChange& change) override;

 signals:
  // One group command changed the tree (after its rows were reported).
  void groupCommandApplied(const vm::GroupChange& change);

 private:
  GroupTree& m_tree;
  bool m_updating = false;
  bool m_resetting = false;
};

}  // namespace vm
