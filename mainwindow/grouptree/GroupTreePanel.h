#pragma once
// The left panel of the main window: the group tree VSTreeSort with its
// tool bar, pop-up menu and group commands. Three roots ("所有记录",
// "公共信息", "所属人员"), the CLASS hierarchy below the first two and the
// visible owners below the third. The tree is filled by FillTreeThread.
// A command asks what it needs, makes one call to the group store (which
// changes the table and every copy of the group in the tree in one go) and
// shows its failure; the panel itself runs no SQL.

#include "core/groups/GroupTree.h"
#include "mainwindow/grouptree/GroupTreeModel.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMimeData;
class QToolBar;
class QTreeView;

namespace vm {

class Database;
class FillTreeThread;
struct PreparedTree;

class GroupTreePanel : public QWidget {
  Q_OBJECT
 public:
  explicit GroupTreePanel(QWidget* parent = nullptr);
  ~GroupTreePanel() override;

  // The connection the commands use and the fill copies; DM's ADOCM when
  // none was set.
  void setDatabase(Database* conn) { m_conn = conn; }
  Database& database() const;

  GroupTree& tree() { return m_tree; }
  GroupTreeModel* model() const { return m_model; }
  GroupNode* focusedNode() const { return m_tree.focusedNode(); }
  // Focuses the node in the view (as a click does); null clears the focus.
  void focusNode(GroupNode* node);
  // The record count of the node's last opening, shown after its caption.
  void SetNodeCount(GroupNode* node, int count);
  // No record is left: every node's caption loses its count.
  void ClearNodeCounts();
  // Enables the group commands for the focused node.
  void UpdateCommandsForNode(const GroupNode* node);

  // Prompts that are no message boxes; tests replace them. InputQuery edits
  // text and returns false on cancel; AskRangeLevel asks for a view level.
  std::function<bool(const QString& title, const QString& prompt, QString& text)> InputQuery;
  std::function<bool(int currentLevel, int& newLevel)> AskRangeLevel;

  // Group commands.
  void actStAddExecute();
  void actStAddSubExecute();
  void actStEditExecute();
  void actStDelExecute();
  void actStUpExecute();
  void actStDownExecute();
  void actStRefreshExecute();
  void actStExprendExecute();
  void actStCollapseExecute();
  void actStRangeExecute();
  void NDelAllsortClick();
  // Automatic groups over all records, or over the marked ones (after an
  // import; the caller clears its FOnlySelected afterwards). Returns when
  // done; it runs on a connection of its own while the window paints.
  void NAutoAddsortClick(bool onlySelected = false);
  // Puts the records into the group as their only group, with the group's
  // stored caption as their group text. False (and shown) on failure.
  bool AddRecordsToGroup(const QStringList& ids, int groupId);

  // A drop on target (what the model's dropMimeData hands over).
  bool VSTreeSortDragDrop(const QMimeData* data, GroupNode* target, DropPosition position);
  bool VSTreeSortDragOver(const QMimeData* data) const;

  // Starts a fill from the process-wide user values. A fill still running
  // is given up: only the latest fill reaches the tree.
  void StartTreeFill();
  bool isFilling() const { return m_activeFill != nullptr; }

  QTreeView* VSTreeSort = nullptr;
  QToolBar* bxbarSort = nullptr;
  QMenu* pmSort = nullptr;
  QAction* actStAdd = nullptr;
  QAction* actStAddSub = nullptr;
  QAction* actStEdit = nullptr;
  QAction* actStDel = nullptr;
  QAction* actStUp = nullptr;
  QAction* actStDown = nullptr;
  QAction* actStRefresh = nullptr;
  QAction* actStExprend = nullptr;
  QAction* actStCollapse = nullptr;
  QAction* actStRange = nullptr;
  // Items of the main window's Edit menu.
  QAction* BXItemDeleteAllSort = nullptr;
  QAction* BXItemAutoAddSort = nullptr;

 signals:
  // A node got the focus: the main window opens its records.
  void nodeFocused(vm::GroupNode* node, const vm::CatalogRow& data);
  // The focused node was clicked again (the window reopens its list when
  // the grid shows something else, such as a search's hits).
  void focusedNodeClicked(vm::GroupNode* node);
  // Records dropped from the grid joined a group.
  void recordsAddedToGroup(const QStringList& ids, int groupId);
  // For the status pane RzSP2 and the progress pane RzPS (total 0: hide
  // and reset the progress).
  void statusText(const QString& text);
  void progressChanged(int done, int total);
  // A fill reached the tree; incomplete after a database error.
  void treeFilled(bool complete, const QString& error);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildActions();
  void onCurrentChanged(const QModelIndex& current);
  void onTreeRead(int generation, const PreparedTree& prepared);
  void onGroupCommandApplied(const GroupChange& change);
  void moveFocused(int direction);
  bool moveGroup(GroupNode* dragged, GroupNode* target, DropPosition position);
  bool dropRecords(const QStringList& ids, GroupNode* target);
  void refuse(const QString& text);
  void showProgress(int done, int total);
  QElapsedTimer m_sinceRepaint;  // since the last painting during a long command

  GroupTree m_tree;
  GroupTreeModel* m_model = nullptr;
  Database* m_conn = nullptr;
  int m_fillGeneration = 0;
  FillTreeThread* m_activeFill = nullptr;
  std::vector<QPointer<FillTreeThread>> m_fills;  // running, the given-up ones included
};

}  // namespace vm
