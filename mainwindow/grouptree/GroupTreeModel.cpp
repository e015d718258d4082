/*
 * Presents a GroupTree as a one-column Qt item model whose indexes carry GroupNode pointers
 * directly, with the invisible root standing for the invalid index. The tree reports each
 * structural change through the listener callbacks, which map to Qt's row insert, remove and move
 * notifications. While a bulk update or a tree reset is open, a single model reset covers all
 * changes instead. Drag data holds this model's address and the row path of the dragged node, so a
 * drop can find the node again or reject data from another model. What a drop does is left to the
 * canDrop and drop hooks.
 */
#include "mainwindow/grouptree/GroupTreeModel.h"

#include "mainwindow/frame/MainWindowIds.h"
#include "mainwindow/grouptree/TreeImages.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace vm {

namespace {

// The rows leading from the invisible root to the node.
QList<int> pathOf(const GroupNode* node) {
  QList<int> rows;
  // Climbs until it reaches the node whose parent is null (the root), prepending each row. For
  // example, the second child of the first top-level node gives [0, 1]. The root itself gives an
  // empty list.
  for (const GroupNode* n = node; n && n->parent(); n = n->parent()) rows.prepend(n->row());
  return rows;
}

}  // namespace

GroupTreeModel::GroupTreeModel(GroupTree& tree, QObject* parent) : QAbstractItemModel(parent), m_tree(tree) {
  // Registers as the tree's listener; the destructor detaches it again, so the tree stops calling
  // into a destroyed model.
  m_tree.setListener(this);
}

GroupTreeModel::~GroupTreeModel() { m_tree.setListener(nullptr); }

QModelIndex GroupTreeModel::indexOf(const GroupNode* node) const {
  // The root and any detached node have no index, so they map to the invalid index, which is the
  // reverse of nodeAt.
  if (!node || m_tree.isRoot(node) || !node->parent()) return {};
  return createIndex(node->row(), 0, const_cast<GroupNode*>(node));
}

GroupNode* GroupTreeModel::nodeAt(const QModelIndex& index) const {
  if (!index.isValid()) return m_tree.root();
  return static_cast<GroupNode*>(index.internalPointer());
}

QString GroupTreeModel::NodeText(const CatalogRow& data) {
  // One arg() call: a caption holding "%1" stays as it is.
  return data.RCount != 0 ? QStringLiteral("%1(%2)").arg(data.Caption, QString::number(data.RCount)) : data.Caption;
}

void GroupTreeModel::beginUpdate() {
  // A nested call does nothing, so only the outermost pair opens and closes the reset; refreshNode
  // stays silent in between.
  if (m_updating) return;
  beginResetModel();
  m_updating = true;
}

void GroupTreeModel::endUpdate() {
  if (!m_updating) return;
  m_updating = false;
  endResetModel();
}

void GroupTreeModel::setFocusedNode(GroupNode* node) {
  GroupNode* old = m_tree.focusedNode();
  // Both the old node and the new one repaint only their icon, because the focused node swaps its
  // own image for image 2.
  if (old == node) return;
  m_tree.setFocusedNode(node);
  refreshNode(old, {Qt::DecorationRole});
  refreshNode(node, {Qt::DecorationRole});
}

void GroupTreeModel::refreshNode(GroupNode* node, const QList<int>& roles) {
  // While an update is open, the pending model reset repaints everything, so a single-row
  // dataChanged would be redundant.
  if (m_updating || !node || m_tree.isRoot(node)) return;
  const QModelIndex i = indexOf(node);
  if (i.isValid()) emit dataChanged(i, i, roles);
}

GroupNode* GroupTreeModel::draggedNode(const QMimeData* data) const {
  if (!data || !data->hasFormat(QLatin1String(GroupNodeMimeType))) return nullptr;
  QByteArray bytes = data->data(QLatin1String(GroupNodeMimeType));
  QDataStream in(&bytes, QIODevice::ReadOnly);
  quint64 model = 0;
  QList<int> rows;
  in >> model >> rows;
  // Rejects a truncated stream, a drag from another model instance (the address does not match)
  // and an empty path, which would name the root.
  if (in.status() != QDataStream::Ok || model != reinterpret_cast<quintptr>(this) || rows.isEmpty()) return nullptr;
  GroupNode* node = m_tree.root();
  for (int row : rows) {
    // Walks the path down from the root. A row beyond the current child count means the tree
    // changed after the drag began, so the node counts as gone.
    if (row < 0 || row >= node->childCount()) return nullptr;
    node = node->child(row);
  }
  return node;
}

QModelIndex GroupTreeModel::index(int row, int column, const QModelIndex& parent) const {
  // Only column 0 exists, in line with columnCount.
  if (column != 0 || row < 0) return {};
  const GroupNode* p = nodeAt(parent);
  if (row >= p->childCount()) return {};
  return createIndex(row, 0, p->child(row));
}

QModelIndex GroupTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  return indexOf(nodeAt(child)->parent());
}

int GroupTreeModel::rowCount(const QModelIndex& parent) const {
  // An index in any column other than 0 has no children.
  if (parent.isValid() && parent.column() != 0) return 0;
  return nodeAt(parent)->childCount();
}

int GroupTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant GroupTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const GroupNode* node = nodeAt(index);
  const CatalogRow& d = node->data;
  switch (role) {
    case Qt::DisplayRole:
      return NodeText(d);
    case Qt::EditRole:
      return d.Caption;
    case Qt::DecorationRole:
      // The focused node shows image 2 in place of its own ImageIndex.
      return GroupTreeImage(node == m_tree.focusedNode() ? 2 : d.ImageIndex);
    case GroupIdRole:
      return d.ID;
    case KindRole:
      return d.Kind;
    case IsSystemRole:
      return d.IsSystem != 0;
    default:
      return {};
  }
}

Qt::ItemFlags GroupTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList GroupTreeModel::mimeTypes() const {
  return {QLatin1String(GroupNodeMimeType), QLatin1String(ClientIdsMimeType)};
}

QMimeData* GroupTreeModel::mimeData(const QModelIndexList& indexes) const {
  // Only the first index travels in the drag data.
  if (indexes.isEmpty() || !indexes.first().isValid()) return nullptr;
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << quint64(reinterpret_cast<quintptr>(this)) << pathOf(nodeAt(indexes.first()));
  auto* mime = new QMimeData;
  mime->setData(QLatin1String(GroupNodeMimeType), bytes);
  return mime;
}

bool GroupTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const {
  if (!data) return false;
  if (!data->hasFormat(QLatin1String(GroupNodeMimeType)) && !data->hasFormat(QLatin1String(ClientIdsMimeType)))
    return false;
  // Without a canDrop hook, any data in one of the two formats is accepted.
  return canDrop ? canDrop(data) : true;
}

bool GroupTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                  const QModelIndex& parent) {
  // Without a drop hook, nothing can be dropped.
  if (action == Qt::IgnoreAction || !canDropMimeData(data, action, row, column, parent) || !drop) return false;
  GroupNode* p = nodeAt(parent);
  GroupNode* target = p;
  DropPosition position = DropPosition::OnNode;
  // Maps Qt's drop row to a target node. Row -1 (a drop onto the parent item itself) keeps the
  // parent with OnNode. A row inside the children targets that child, above it. A row past the end
  // targets the last child, below it. For example, with 3 children, row 1 gives child 1 AboveNode
  // and row 3 gives child 2 BelowNode.
  if (row >= 0 && p->childCount() > 0) {
    if (row < p->childCount()) {
      target = p->child(row);
      position = DropPosition::AboveNode;
    } else {
      target = p->child(p->childCount() - 1);
      position = DropPosition::BelowNode;
    }
  }
  // A drop with row -1 on the invalid parent resolves to the root, which the drop hook must never
  // receive.
  if (m_tree.isRoot(target)) return false;
  return drop(data, target, position);
}

Qt::DropActions GroupTreeModel::supportedDropActions() const { return Qt::MoveAction | Qt::CopyAction; }
Qt::DropActions GroupTreeModel::supportedDragActions() const { return Qt::MoveAction; }

void GroupTreeModel::beginInsertNode(GroupNode* parent, int row) {
  // Skipped during an update or a reset, because the surrounding model reset already accounts for
  // every row.
  if (!m_updating && !m_resetting) beginInsertRows(indexOf(parent), row, row);
}
void GroupTreeModel::endInsertNode() {
  if (!m_updating && !m_resetting) endInsertRows();
}
void GroupTreeModel::beginRemoveNode(GroupNode* parent, int row) {
  if (!m_updating && !m_resetting) beginRemoveRows(indexOf(parent), row, row);
}
void GroupTreeModel::endRemoveNode() {
  if (!m_updating && !m_resetting) endRemoveRows();
}
void GroupTreeModel::beginMoveNode(GroupNode* sourceParent, int sourceRow, GroupNode* destParent, int destRow) {
  if (!m_updating && !m_resetting)
    beginMoveRows(indexOf(sourceParent), sourceRow, sourceRow, indexOf(destParent), destRow);
}
void GroupTreeModel::endMoveNode() {
  if (!m_updating && !m_resetting) endMoveRows();
}
void GroupTreeModel::nodeChanged(GroupNode* node) { refreshNode(node); }
void GroupTreeModel::beginResetTree() {
  // A tree reset inside a bulk update, or inside another tree reset, opens no second model reset.
  if (m_updating || m_resetting) return;
  m_resetting = true;
  beginResetModel();
}
void GroupTreeModel::endResetTree() {
  if (!m_resetting) return;
  m_resetting = false;
  endResetModel();
}
// Re-emitted as a signal so the panel can react once the rows have been reported.
void GroupTreeModel::groupsChanged(const GroupChange& change) { emit groupCommandApplied(change); }

}  // namespace vm
