/*
 * Gives a one-column tree tri-state check boxes and optionally disabled nodes, storing each node's
 * box state and disabled mark in two custom data roles of column 0. A private delegate reads those
 * roles to draw a 16-pixel box before the text, grey out disabled rows and widen size hints.
 * SetNodeState can clear every check first, and with syncing on it pushes the state down to all
 * descendants and recomputes ancestors as checked, unchecked or grey. Nested BeginUpdate/EndUpdate
 * calls hold repaints and skip syncing, and the last EndUpdate rebuilds every state through
 * SyncAll. Input overrides turn clicks on the box into toggles and keep disabled nodes
 * unselectable.
 */
#include "controls/CheckTreeView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeWidgetItemIterator>

#include <array>

namespace vm {
namespace {

// The state role holds 1 for unchecked, 2 for checked and 3 for grey. The overlay role holds -2
// for a disabled node and -1 for an enabled one.
constexpr int kStateIndexRole = Qt::UserRole + 0x5101;
constexpr int kOverlayIndexRole = Qt::UserRole + 0x5102;
constexpr int kImageSize = 16;
const QColor kDisabledText(0x80, 0x80, 0x80);

// Returns -1 when the role was never set.
int IntRole(const QModelIndex& index, int role) {
  const QVariant value = index.data(role);
  return value.isValid() ? value.toInt() : -1;
}

// The check-box pictures, 16 x 16 with the 13 x 13 box at pixels 1..13:
// 1 an empty box, 2 the box with a check mark, 3 the mark on silver.
const QPixmap& StateImage(int stateIndex) {
  // The pictures are painted once, on first use, and shared by every tree.
  static const std::array<QPixmap, 3> images = [] {
    std::array<QPixmap, 3> result;
    for (int i = 0; i < 3; ++i) {
      QPixmap pixmap(kImageSize, kImageSize);
      pixmap.fill(Qt::transparent);
      QPainter p(&pixmap);
      // Only the grey picture gets the silver fill inside its border.
      if (i == 2) p.fillRect(QRect(2, 2, 11, 11), QColor(192, 192, 192));
      p.setPen(Qt::black);
      p.drawRect(QRect(1, 1, 12, 12));  // covers pixels 1..13
      if (i > 0) {
        p.setPen(QPen(Qt::black, 1));
        // Each stroke of the mark is drawn at three heights, which makes it three pixels thick.
        for (int dy = 0; dy < 3; ++dy) {
          p.drawLine(QPoint(4, 6 + dy), QPoint(6, 8 + dy));
          p.drawLine(QPoint(6, 8 + dy), QPoint(10, 4 + dy));
        }
      }
      result[i] = pixmap;
    }
    return result;
  }();
  // stateIndex must be 1..3, which callers check with ShowsBox first.
  return images[stateIndex - 1];
}

bool ShowsBox(int stateIndex) { return stateIndex >= 1 && stateIndex <= 3; }

class CheckTreeDelegate : public QStyledItemDelegate {
 public:
  explicit CheckTreeDelegate(CheckTreeView* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    const int state = IntRole(index, kStateIndexRole);
    if (ShowsBox(state)) {
      // The box is centred vertically, and the text rectangle is shifted right by the box width so
      // the standard painting starts after it.
      const int top = opt.rect.top() + (opt.rect.height() - kImageSize) / 2;
      painter->drawPixmap(opt.rect.left(), top, StateImage(state));
      opt.rect.setLeft(opt.rect.left() + kImageSize);
    }
    // The disabled look appears only while disabling is allowed and the node's overlay is -2.
    if (m_tree->CanDisableNode() && IntRole(index, kOverlayIndexRole) == -2) {
      painter->fillRect(opt.rect, opt.palette.button());
      opt.palette.setColor(QPalette::Text, kDisabledText);
      opt.palette.setColor(QPalette::HighlightedText, kDisabledText);
    }
    QStyledItemDelegate::paint(painter, opt, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (ShowsBox(IntRole(index, kStateIndexRole))) {
      size.rwidth() += kImageSize;
      size.setHeight(std::max(size.height(), kImageSize));
    }
    return size;
  }

 private:
  CheckTreeView* m_tree;
};

}  // namespace

CheckTreeView::CheckTreeView(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  m_delegate = new CheckTreeDelegate(this);
  setItemDelegate(m_delegate);
}

CheckTreeView::~CheckTreeView() = default;

int CheckTreeView::StateIndex(const QTreeWidgetItem* node) {
  const QVariant value = node->data(0, kStateIndexRole);
  return value.isValid() ? value.toInt() : -1;
}

void CheckTreeView::SetStateIndex(QTreeWidgetItem* node, int index) {
  // Writes only on a change, which avoids a model change notice and repaint when the value is
  // already there.
  if (StateIndex(node) != index) node->setData(0, kStateIndexRole, index);
}

int CheckTreeView::OverlayIndex(const QTreeWidgetItem* node) {
  const QVariant value = node->data(0, kOverlayIndexRole);
  return value.isValid() ? value.toInt() : -1;
}

void CheckTreeView::SetOverlayIndex(QTreeWidgetItem* node, int index) {
  if (OverlayIndex(node) != index) node->setData(0, kOverlayIndexRole, index);
}

// A null node counts as unchecked.
TCheckBoxState CheckTreeView::GetNodeState(const QTreeWidgetItem* node) const {
  if (!node) return cbUnchecked;
  switch (StateIndex(node)) {
    case 2:
      return cbChecked;
    case 3:
      return cbGrayed;
    default:
      return cbUnchecked;
  }
}

void CheckTreeView::SetNodeState(QTreeWidgetItem* node, TCheckBoxState state) {
  // Adding 1 turns the state into a picture index, matching GetNodeState's mapping. Grey is never
  // set directly, only derived from children. An unchanged state returns early, so no signal is
  // emitted.
  if (!node || StateIndex(node) == state + 1 || state == cbGrayed) return;
  if (m_oneCheck) ClearChecks();
  const TCheckBoxState oldState = GetNodeState(node);
  SetStateIndex(node, state + 1);
  // Inside BeginUpdate nothing is propagated and no signal is sent. EndUpdate's SyncAll rebuilds
  // the states instead.
  if (m_updateCount > 0) return;
  if (m_canSyncNode) {
    SetChildrenState(node);
    UpdateParentState(node);
  }
  emit OnStateChange(node, oldState, state);
}

bool CheckTreeView::ToggleNode(QTreeWidgetItem* node) {
  if (!node) return false;
  SetChecked(node, !GetChecked(node));
  return true;
}

QRect CheckTreeView::StateIconRect(const QTreeWidgetItem* node) const {
  if (!node || !ShowsBox(StateIndex(node))) return {};
  const QRect item = visualItemRect(node);
  if (item.isEmpty()) return {};
  // This is the same place where the delegate draws the picture: the row's left edge, centred
  // vertically.
  return QRect(item.left(), item.top() + (item.height() - kImageSize) / 2, kImageSize, kImageSize);
}

QTreeWidgetItem* CheckTreeView::NodeOnStateIcon(const QPoint& pos) const {
  QTreeWidgetItem* node = itemAt(pos);
  return node && StateIconRect(node).contains(pos) ? node : nullptr;
}

// Clicks on the box of a disabled node are ignored.
bool CheckTreeView::StateIconClick(int x, int y) {
  QTreeWidgetItem* node = NodeOnStateIcon(QPoint(x, y));
  if (!node || !IsNodeEnabled(node)) return false;
  return ToggleNode(node);
}

// Copies the node's index to every descendant, so checking a parent also sets its grandchildren to
// 2. A grey node pushes nothing down.
void CheckTreeView::SetChildrenState(QTreeWidgetItem* node) {
  if (!node || GetNodeState(node) == cbGrayed) return;
  const int index = StateIndex(node);
  for (int i = 0; i < node->childCount(); ++i) {
    SetStateIndex(node->child(i), index);
    SetChildrenState(node->child(i));
  }
}

// Children marked grey count as neither checked nor unchecked. Children 2, 2 and 1 give the parent
// grey (3). The walk stops at the first ancestor whose state does not change, because the
// ancestors above it were derived from it.
void CheckTreeView::UpdateParentState(QTreeWidgetItem* node) {
  for (QTreeWidgetItem* parent = node ? node->parent() : nullptr; parent; parent = parent->parent()) {
    int checked = 0, unchecked = 0;
    for (int i = 0; i < parent->childCount(); ++i) {
      const int state = StateIndex(parent->child(i));
      if (state == 2)
        ++checked;
      else if (state != 3)
        ++unchecked;
    }
    const int count = parent->childCount();
    const int newIndex = checked == count ? 2 : unchecked == count ? 1 : 3;
    if (StateIndex(parent) == newIndex) return;
    SetStateIndex(parent, newIndex);
  }
}

// Works in post-order. A leaf without a box is given an unchecked box, and every inner node's
// state comes only from its children.
TCheckBoxState CheckTreeView::SyncNode(QTreeWidgetItem* node) {
  const int count = node->childCount();
  if (count == 0) {
    if (!ShowsBox(StateIndex(node))) SetStateIndex(node, 1);
    return GetNodeState(node);
  }
  int checked = 0, unchecked = 0;
  for (int i = 0; i < count; ++i) {
    const TCheckBoxState state = SyncNode(node->child(i));
    if (state == cbChecked)
      ++checked;
    else if (state == cbUnchecked)
      ++unchecked;
  }
  const TCheckBoxState state = checked == count ? cbChecked : unchecked == count ? cbUnchecked : cbGrayed;
  SetStateIndex(node, state + 1);
  return state;
}

// Without syncing, grey or unset states become unchecked and nothing is derived.
void CheckTreeView::SyncAll() {
  BeginRedrawBracket();
  if (m_canSyncNode) {
    for (int i = 0; i < topLevelItemCount(); ++i) SyncNode(topLevelItem(i));
  } else {
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
      const int index = StateIndex(*it);
      if (index != 1 && index != 2) SetStateIndex(*it, 1);
    }
  }
  EndRedrawBracket();
}

void CheckTreeView::ClearChecks() {
  BeginRedrawBracket();
  for (QTreeWidgetItemIterator it(this); *it; ++it) SetStateIndex(*it, 1);
  EndRedrawBracket();
}

// Only the outermost bracket turns viewport updates off. The matching last EndRedrawBracket turns
// them on and repaints once.
void CheckTreeView::BeginRedrawBracket() {
  if (m_redrawBrackets++ == 0) viewport()->setUpdatesEnabled(false);
}

void CheckTreeView::EndRedrawBracket() {
  if (--m_redrawBrackets == 0) {
    viewport()->setUpdatesEnabled(true);
    viewport()->update();
  }
}

void CheckTreeView::BeginUpdate() {
  BeginRedrawBracket();
  ++m_updateCount;
}

void CheckTreeView::EndUpdate() {
  // An unmatched EndUpdate is ignored, and since it also skips EndRedrawBracket the repaint
  // brackets stay balanced.
  if (m_updateCount == 0) return;
  if (--m_updateCount == 0) SyncAll();
  EndRedrawBracket();
}

bool CheckTreeView::IsNodeEnabled(const QTreeWidgetItem* node) const {
  // When disabling is not allowed, every node counts as enabled, and so does a null node.
  return !m_canDisableNode || !node || OverlayIndex(node) != -2;
}

void CheckTreeView::SetNodeEnabled(QTreeWidgetItem* node, bool enabled) {
  if (!m_canDisableNode || !node || IsNodeEnabled(node) == enabled) return;
  SetOverlayIndex(node, enabled ? -1 : -2);
  if (m_updateCount > 0) return;
  // A node being disabled loses its current and selected status, so the keyboard cannot act on it.
  if (!enabled && (currentItem() == node || node->isSelected())) {
    clearSelection();
    setCurrentItem(nullptr);
  }
  NodeEnabledChange(node);
  if (enabled) viewport()->update();
}

void CheckTreeView::NodeEnabledChange(QTreeWidgetItem* node) { emit OnNodeEnabledChange(node); }

void CheckTreeView::SetCanDisableNode(bool value) {
  if (m_canDisableNode == value) return;
  m_canDisableNode = value;
  // Overlays are cleared inside an update bracket, so the closing EndUpdate also runs SyncAll.
  if (!value) {
    BeginUpdate();
    for (QTreeWidgetItemIterator it(this); *it; ++it) SetOverlayIndex(*it, -1);
    EndUpdate();
  }
  viewport()->update();
}

// Resyncs every node even when the value did not change.
void CheckTreeView::SetCanSyncNode(bool value) {
  m_canSyncNode = value;
  SyncAll();
}

bool CheckTreeView::OnDisabledNodeBody(const QPoint& pos) const {
  const QTreeWidgetItem* node = itemAt(pos);
  return node && !IsNodeEnabled(node) && visualItemRect(node).contains(pos);
}

void CheckTreeView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    // A press on a box toggles it and is consumed. A press on a disabled row is consumed so that
    // it cannot select the row.
    if (StateIconClick(pos.x(), pos.y()) || OnDisabledNodeBody(pos)) {
      event->accept();
      return;
    }
  } else if (event->button() == Qt::RightButton && NodeOnStateIcon(pos)) {
    event->accept();
    return;
  }
  QTreeWidget::mousePressEvent(event);
}

void CheckTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // A double-click on a box or a disabled row is consumed, so the base handling never sees it.
  if (event->button() == Qt::LeftButton && (StateIconClick(pos.x(), pos.y()) || OnDisabledNodeBody(pos))) {
    event->accept();
    return;
  }
  QTreeWidget::mouseDoubleClickEvent(event);
}

// Releases over a box are consumed so that the base class does not act on them.
void CheckTreeView::mouseReleaseEvent(QMouseEvent* event) {
  if ((event->button() == Qt::LeftButton || event->button() == Qt::RightButton) &&
      NodeOnStateIcon(event->position().toPoint())) {
    event->accept();
    return;
  }
  QTreeWidget::mouseReleaseEvent(event);
}

bool CheckTreeView::viewportEvent(QEvent* event) {
  // A right-click on a check box opens no menu, whatever the menu policy.
  if (event->type() == QEvent::ContextMenu) {
    auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    if (menuEvent->reason() == QContextMenuEvent::Mouse && NodeOnStateIcon(menuEvent->pos())) {
      event->accept();
      return true;
    }
  }
  return QTreeWidget::viewportEvent(event);
}

void CheckTreeView::keyPressEvent(QKeyEvent* event) {
  // Space without modifiers toggles the current node.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentItem()) {
    ToggleNode(currentItem());
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

QModelIndex CheckTreeView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
  const QModelIndex target = QTreeWidget::moveCursor(cursorAction, modifiers);
  const QTreeWidgetItem* node = itemFromIndex(target);
  // A move that would land on a disabled node leaves the cursor where it is.
  return node && !IsNodeEnabled(node) ? currentIndex() : target;
}

QItemSelectionModel::SelectionFlags CheckTreeView::selectionCommand(const QModelIndex& index,
                                                                       const QEvent* event) const {
  const QTreeWidgetItem* node = itemFromIndex(index);
  // Disabled nodes never change the selection.
  if (node && !IsNodeEnabled(node)) return QItemSelectionModel::NoUpdate;
  return QTreeWidget::selectionCommand(index, event);
}

}  // namespace vm
