#pragma once
// A tree whose every node carries a three-state check box (unchecked,
// checked, grayed) with rules of its own, not Qt's automatic tristate: it can
// keep parents and children consistent, allow one checked node only, and
// disable single nodes. The dialogs fill the nodes and read GetChecked back.
//
// Like the platform's tree control, each node keeps its check state in a
// "state index" (1 unchecked, 2 checked, 3 grayed, anything else: no box,
// counts as unchecked; new nodes have -1) and its disabled mark in an
// "overlay index" (-2 = disabled when CanDisableNode is on).

#include <QTreeWidget>

class QStyledItemDelegate;

namespace vm {

enum TCheckBoxState { cbUnchecked = 0, cbChecked = 1, cbGrayed = 2 };

class CheckTreeView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CheckTreeView(QWidget* parent = nullptr);
  ~CheckTreeView() override;

  static int StateIndex(const QTreeWidgetItem* node);
  static void SetStateIndex(QTreeWidgetItem* node, int index);
  static int OverlayIndex(const QTreeWidgetItem* node);
  static void SetOverlayIndex(QTreeWidgetItem* node, int index);

  bool CanDisableNode() const { return m_canDisableNode; }
  void SetCanDisableNode(bool value);
  bool CanSyncNode() const { return m_canSyncNode; }
  void SetCanSyncNode(bool value);  // also re-syncs when unchanged
  bool OneCheck() const { return m_oneCheck; }
  void SetOneCheck(bool value) { m_oneCheck = value; }
  bool DisableRootCheck() const { return m_disableRootCheck; }  // kept for the forms; nothing uses it
  void SetDisableRootCheck(bool value) { m_disableRootCheck = value; }

  TCheckBoxState GetNodeState(const QTreeWidgetItem* node) const;
  // Grayed is never set from outside, only computed.
  void SetNodeState(QTreeWidgetItem* node, TCheckBoxState state);
  bool GetChecked(const QTreeWidgetItem* node) const { return node && GetNodeState(node) == cbChecked; }
  void SetChecked(QTreeWidgetItem* node, bool checked) { SetNodeState(node, checked ? cbChecked : cbUnchecked); }
  bool ToggleNode(QTreeWidgetItem* node);
  // Toggles the enabled node whose check box lies under the viewport point.
  bool StateIconClick(int x, int y);
  // Viewport rectangle of a node's check box; empty when it shows none.
  QRect StateIconRect(const QTreeWidgetItem* node) const;

  void SyncAll();
  void SetChildrenState(QTreeWidgetItem* node);
  void UpdateParentState(QTreeWidgetItem* node);
  void ClearChecks();
  // While brackets are open, states neither propagate nor fire events; the
  // last EndUpdate re-syncs every node once.
  void BeginUpdate();
  void EndUpdate();

  bool IsNodeEnabled(const QTreeWidgetItem* node) const;
  void SetNodeEnabled(QTreeWidgetItem* node, bool enabled);

 signals:
  void OnStateChange(QTreeWidgetItem* node, vm::TCheckBoxState oldState, vm::TCheckBoxState newState);
  void OnNodeEnabledChange(QTreeWidgetItem* node);

 protected:
  virtual void NodeEnabledChange(QTreeWidgetItem* node);

  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;

 private:
  QTreeWidgetItem* NodeOnStateIcon(const QPoint& pos) const;
  bool OnDisabledNodeBody(const QPoint& pos) const;
  TCheckBoxState SyncNode(QTreeWidgetItem* node);
  void BeginRedrawBracket();
  void EndRedrawBracket();

  bool m_canDisableNode = false;
  bool m_canSyncNode = false;
  bool m_oneCheck = false;
  bool m_disableRootCheck = false;
  int m_updateCount = 0;
  int m_redrawBrackets = 0;
  QStyledItemDelegate* m_delegate = nullptr;
};

}  // namespace vm
