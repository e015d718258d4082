/*
 * Builds the group tree side panel: a tool bar and a context menu of group commands above a tree
 * view of the GroupTreeModel over the panel's own GroupTree. Each command checks the user's right
 * and the focused node, then asks the user through the replaceable InputQuery and AskRangeLevel
 * functions or through message boxes. It then calls a group-store function that changes the
 * database and the tree together, and any failure shows as an error box. The tree is filled on
 * FillTreeThread workers, and the newest fill's result replaces the whole tree in one model
 * update. A dropped group node becomes a move, and dropped customer IDs become a group assignment.
 */
#include "mainwindow/grouptree/GroupTreePanel.h"

#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/groups/AutoGroups.h"
#include "core/groups/GroupRecords.h"
#include "core/groups/GroupStore.h"
#include "core/users/SessionMarks.h"
#include "dialogs/common/CommandChecks.h"
#include "dialogs/common/PromptTimeout.h"
#include "mainwindow/frame/MainWindowIds.h"
#include "mainwindow/grouptree/FillTreeThread.h"
#include "mainwindow/grouptree/TreeImages.h"
#include "platform/database/Database.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WorkBeside.h"

#include <QAction>
#include <functional>
#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QThread>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vm {

namespace {

const QString kPromptTitle = QStringLiteral("提示");
const QString kNoNode = QStringLiteral("当前没有选中任何分组!");
const QString kSystemCannotAdd = QStringLiteral("系统分组不能添加子分组");
const QString kSystemCannotEdit = QStringLiteral("系统分组不能进行编辑操作");
const QString kSystemCannotMove = QStringLiteral("系统分组不能进行移动操作");
const QString kDone = QStringLiteral(" 操作完成!");

// A failed command: the engine's message, or why the store refused it.
void showFailure(const QString& message, QWidget* owner) {
  ShowMessageBox(message, QString(), QMessageBox::Critical, QMessageBox::Ok, owner);
}

GroupPlace placeOf(DropPosition position) {
  switch (position) {
    case DropPosition::OnNode:
      return GroupPlace::LastChild;
    case DropPosition::AboveNode:
      return GroupPlace::Before;
    case DropPosition::BelowNode:
      return GroupPlace::After;
  }
  // Reached only by a value outside the enum's three members.
  return GroupPlace::LastChild;
}

}  // namespace

GroupTreePanel::GroupTreePanel(QWidget* parent) : QWidget(parent) {
  m_model = new GroupTreeModel(m_tree, this);
  // The model hands drag-over and drop decisions back to the panel, where rights and system groups
  // are checked.
  m_model->canDrop = [this](const QMimeData* data) { return VSTreeSortDragOver(data); };
  m_model->drop = [this](const QMimeData* data, GroupNode* target, DropPosition position) {
    return VSTreeSortDragDrop(data, target, position);
  };
  connect(m_model, &GroupTreeModel::groupCommandApplied, this,
          [this](const GroupChange& change) { onGroupCommandApplied(change); });

  VSTreeSort = new QTreeView(this);
  VSTreeSort->setObjectName(QStringLiteral("VSTreeSort"));
  VSTreeSort->setHeaderHidden(true);
  // Every row is one line beside a 16-pixel image: the view need not lay
  // out a row's text to learn its height, as it did on each count shown.
  VSTreeSort->setUniformRowHeights(true);
  VSTreeSort->setModel(m_model);
  VSTreeSort->setSelectionMode(QAbstractItemView::SingleSelection);
  VSTreeSort->setEditTriggers(QAbstractItemView::NoEditTriggers);
  VSTreeSort->setDragEnabled(true);
  VSTreeSort->setAcceptDrops(true);
  VSTreeSort->setDropIndicatorShown(true);
  VSTreeSort->setDragDropMode(QAbstractItemView::DragDrop);
  VSTreeSort->setDefaultDropAction(Qt::MoveAction);
  VSTreeSort->setContextMenuPolicy(Qt::CustomContextMenu);
  // The filter turns Ctrl+Up and Ctrl+Down into group moves before the view handles those keys.
  VSTreeSort->installEventFilter(this);
  // A click on another node while a node's records are being read stops
  // the reading and opens the node clicked.
  SetClickStopsWorkBeside(VSTreeSort->viewport(), [this](const QPoint& pos) {
    const QModelIndex at = VSTreeSort->indexAt(pos);
    // Only a click on a node other than the current one stops the reading; a click on the current
    // node lets it go on.
    return at.isValid() && at != VSTreeSort->currentIndex();
  });
  connect(VSTreeSort->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { onCurrentChanged(current); });
  connect(VSTreeSort, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (!index.isValid() || index != VSTreeSort->currentIndex()) return;
    if (GroupNode* node = m_model->nodeAt(index)) emit focusedNodeClicked(node);
  });

  // Default prompts, kept as replaceable members. text is in-out: it seeds the edit box and is
  // overwritten only when the user confirms.
  InputQuery = [this](const QString& title, const QString& prompt, QString& text) {
    bool ok = false;
    const QString typed = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, text, &ok);
    if (ok) text = typed;
    return ok;
  };
  AskRangeLevel = [this](int current, int& level) {
    bool ok = false;
    // The dialog starts at the current level clamped to 0..99, so a stored 150 starts at 99. level
    // is written whatever the user answers, so only a true result means it holds a choice.
    level = QInputDialog::getInt(this, QStringLiteral("查看权限修改"),
                                 QStringLiteral("当前查看权限为：%1\n修改为：").arg(current),
                                 std::clamp(current, 0, 99), 0, 99, 5, &ok);
    return ok;
  };

  buildActions();
  connect(VSTreeSort, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { pmSort->popup(VSTreeSort->viewport()->mapToGlobal(pos)); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bxbarSort);
  layout->addWidget(VSTreeSort);
}

GroupTreePanel::~GroupTreePanel() {
  // A fill must not outlive the panel it reports to; its reading stops at
  // the next statement.
  for (const auto& fill : m_fills)
    if (fill) fill->requestInterruption();
  // Interruption is requested of every fill before any is awaited, so they wind down in parallel.
  // QPointer skips fills that deleteLater has already removed.
  for (const auto& fill : m_fills) {
    if (!fill) continue;
    fill->wait();
    // Fills have no parent, so each remaining one is deleted here once it has stopped.
    delete fill.data();
  }
  // The model is detached from the view before the panel's children are torn down.
  VSTreeSort->setModel(nullptr);
}

Database& GroupTreePanel::database() const {
  // A connection set on m_conn takes precedence over the data module's; with neither, every
  // command throws logic_error.
  if (m_conn) return *m_conn;
  if (DM && DM->ADOCM) return *DM->ADOCM;
  throw std::logic_error("group tree panel without a database");
}

void GroupTreePanel::buildActions() {
  QStyle* s = style();
  // Each action gets an object name and a triggered connection to a member slot that takes no
  // arguments.
  const auto make = [this](const char* name, const QString& caption, const QIcon& icon,
                           void (GroupTreePanel::*slot)()) {
    auto* a = new QAction(icon, caption, this);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
    return a;
  };
  actStAdd = make("actStAdd", QStringLiteral("添加分组"), GroupTreeImage(1), &GroupTreePanel::actStAddExecute);
  actStAddSub = make("actStAddSub", QStringLiteral("添加子分组"), s->standardIcon(QStyle::SP_FileDialogNewFolder),
                     &GroupTreePanel::actStAddSubExecute);
  actStEdit = make("actStEdit", QStringLiteral("编辑分组"), s->standardIcon(QStyle::SP_FileDialogDetailedView),
                   &GroupTreePanel::actStEditExecute);
  actStDel = make("actStDel", QStringLiteral("删除分组"), s->standardIcon(QStyle::SP_TrashIcon),
                  &GroupTreePanel::actStDelExecute);
  actStUp =
      make("actStUp", QStringLiteral("向上移动"), s->standardIcon(QStyle::SP_ArrowUp), &GroupTreePanel::actStUpExecute);
  actStDown = make("actStDown", QStringLiteral("向下移动"), s->standardIcon(QStyle::SP_ArrowDown),
                   &GroupTreePanel::actStDownExecute);
  actStRefresh = make("actStRefresh", QStringLiteral("刷新分组"), s->standardIcon(QStyle::SP_BrowserReload),
                      &GroupTreePanel::actStRefreshExecute);
  actStExprend = make("actStExprend", QStringLiteral("全部展开"), QIcon(), &GroupTreePanel::actStExprendExecute);
  actStCollapse = make("actStCollapse", QStringLiteral("全部收起"), QIcon(), &GroupTreePanel::actStCollapseExecute);
  actStRange = make("actStRange", QStringLiteral("设置权限"), QIcon(), &GroupTreePanel::actStRangeExecute);
  BXItemDeleteAllSort =
      make("BXItemDeleteAllSort", QStringLiteral("删除全部分组"), QIcon(), &GroupTreePanel::NDelAllsortClick);
  // Built apart from make because its slot takes an argument; this menu item always runs with
  // onlySelected false.
  BXItemAutoAddSort = new QAction(QStringLiteral("自动添加分组"), this);
  BXItemAutoAddSort->setObjectName(QStringLiteral("BXItemAutoAddSort"));
  connect(BXItemAutoAddSort, &QAction::triggered, this, [this] { NAutoAddsortClick(false); });

  bxbarSort = new QToolBar(this);
  bxbarSort->setObjectName(QStringLiteral("bxbarSort"));
  bxbarSort->setIconSize(QSize(16, 16));
  bxbarSort->addActions({actStAdd, actStAddSub, actStEdit, actStDel, actStUp, actStDown, actStRefresh});

  pmSort = new QMenu(this);
  pmSort->setObjectName(QStringLiteral("pmSort"));
  pmSort->addActions({actStAdd, actStAddSub, actStEdit, actStDel});
  pmSort->addSeparator();
  pmSort->addActions({actStUp, actStDown});
  pmSort->addSeparator();
  pmSort->addActions({actStRefresh, actStExprend, actStCollapse});
  pmSort->addSeparator();
  pmSort->addAction(actStRange);
}

// ---- focus ---------------------------------------------------------------

void GroupTreePanel::focusNode(GroupNode* node) {
  // A node with no index (null, the root or a detached node) also clears the model's focus
  // directly, so the focus image goes even without a currentChanged.
  const QModelIndex index = m_model->indexOf(node);
  if (index.isValid()) {
    VSTreeSort->setCurrentIndex(index);
  } else {
    VSTreeSort->selectionModel()->clearCurrentIndex();
    m_model->setFocusedNode(nullptr);
  }
}

void GroupTreePanel::onCurrentChanged(const QModelIndex& current) {
  GroupNode* node = current.isValid() ? m_model->nodeAt(current) : nullptr;
  m_model->setFocusedNode(node);
  if (!node) return;
  // Commands are enabled for the new node before nodeFocused tells anyone about it.
  UpdateCommandsForNode(node);
  emit nodeFocused(node, node->data);
}

void GroupTreePanel::UpdateCommandsForNode(const GroupNode* node) {
  if (!node) return;
  const bool system = node->data.IsSystem != 0;
  for (QAction* a : {actStDel, actStEdit, actStUp, actStDown, actStAdd}) a->setEnabled(!system);
  // A system node disables all five other commands; adding a sub-group stays on only for the
  // all-records kind.
  actStAddSub->setEnabled(!system || node->data.Kind == KindAllRecords);
}

void GroupTreePanel::SetNodeCount(GroupNode* node, int count) {
  // The root has no row to repaint, so it never holds a count.
  if (!node || m_tree.isRoot(node)) return;
  node->data.RCount = count;
  m_model->refreshNode(node, {Qt::DisplayRole});
}

void GroupTreePanel::ClearNodeCounts() {
  // Walks every node below the root recursively and touches only nodes with a nonzero count, so
  // rows that keep their count emit no dataChanged.
  std::function<void(GroupNode*)> clear = [&](GroupNode* node) {
    for (int i = 0; i < node->childCount(); ++i) {
      GroupNode* child = node->child(i);
      if (child->data.RCount != 0) SetNodeCount(child, 0);
      clear(child);
    }
  };
  clear(m_tree.root());
}

// ---- commands ------------------------------------------------------------

void GroupTreePanel::refuse(const QString& text) {
  SetPromptTimeout(ProgramOptions.PromptSeconds);
  ShowMessageBox(text, kPromptTitle, QMessageBox::Warning, QMessageBox::Ok, window());
}

namespace {
// The longest the window goes unpainted during a long group command.
constexpr int kRepaintMs = 30;
}  // namespace

void GroupTreePanel::showProgress(int done, int total) {
  emit progressChanged(done, total);
  // A long command runs on the GUI thread inside one transaction: between
  // its chunks the window paints and the status pane moves, often enough
  // that it never looks frozen. Input waits, so nothing can start a second
  // command meanwhile.
  if (total <= 0) {
    // A total of 0 or less marks the end of a command. The timer is reset, so the next command's
    // first report paints at once.
    m_sinceRepaint.invalidate();
    return;
  }
  // A fill hands its nodes over through the loop; the command holds nodes.
  if (isFilling() || (m_sinceRepaint.isValid() && m_sinceRepaint.elapsed() < kRepaintMs)) return;
  m_sinceRepaint.start();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void GroupTreePanel::actStAddExecute() {
  if (!CheckRight(CurrentRightModule, 132, true)) return;
  GroupNode* node = focusedNode();
  if (!node) return refuse(kNoNode);
  if (node->data.IsSystem) return refuse(kSystemCannotAdd);
  QString caption = QStringLiteral("新分组");
  // A cancelled dialog or an empty name ends the command without writing anything.
  if (!InputQuery(QStringLiteral("添加新分组输入窗口"), QStringLiteral("请输入新的分组名称"), caption) ||
      caption.isEmpty())
    return;
  QString error;
  if (!InsertClassNode(database(), m_tree, caption, node, &error)) showFailure(error, window());
}

void GroupTreePanel::actStAddSubExecute() {
  if (!CheckRight(CurrentRightModule, 132, true)) return;
  GroupNode* node = focusedNode();
  if (!node) return refuse(kNoNode);
  // Unlike adding a sibling, adding a child is allowed under the system all-records node, as
  // UpdateCommandsForNode also allows.
  if (node->data.IsSystem && node->data.Kind != KindAllRecords) return refuse(kSystemCannotAdd);
  QString caption = QStringLiteral("新分组");
  if (!InputQuery(QStringLiteral("添加新分组输入窗口"), QStringLiteral("请输入新的子分组名称"), caption) ||
      caption.isEmpty())
    return;
  QString error;
  if (!InsertChildClassNode(database(), m_tree, caption, node, &error)) showFailure(error, window());
}

void GroupTreePanel::actStEditExecute() {
  if (!CheckRight(CurrentRightModule, 133, true)) return;
  GroupNode* node = focusedNode();
  if (!node) return refuse(kNoNode);
  if (node->data.IsSystem) return refuse(kSystemCannotEdit);
  const QString oldCaption = node->data.Caption;
  QString caption = oldCaption;
  // An unchanged name is treated like a cancel, so nothing is written.
  if (!InputQuery(QStringLiteral("编辑分组"), QStringLiteral("请输入新的分组名称"), caption) || caption.isEmpty() ||
      caption == oldCaption)
    return;
  emit statusText(QStringLiteral("正在更新记录中的分组显示信息,请稍候......"));
  QString error;
  const bool renamed = RenameClassNode(database(), m_tree, node->data.ID, node, caption, &error,
                                       [this](int done, int total) { showProgress(done, total); });
  // Reported as finished (0, 0) whether or not the rename succeeded, which resets the repaint
  // timer and the progress pane.
  showProgress(0, 0);
  emit statusText(renamed ? kDone : QString());
  if (!renamed) showFailure(error, window());
}

void GroupTreePanel::actStDelExecute() {
  if (!CheckRight(CurrentRightModule, 134, true)) return;
  GroupNode* node = focusedNode();
  if (!node) return refuse(kNoNode);
  // Children are checked before the system flag, so a system node with children gets the sub-group
  // message.
  if (node->hasChildren()) {
    ShowMessageBox(QStringLiteral("当前分组下有子分组,请先删除子分组再进行删除操作."), QString(), QMessageBox::Warning,
                   QMessageBox::Ok, window());
    return;
  }
  // Nodes of the public kind cannot be deleted either, even when they are not flagged as system.
  if (node->data.IsSystem || node->data.Kind == KindPublic) return refuse(QStringLiteral("系统分组不能进行删除操作!"));
  if (ShowMessageBox(QStringLiteral("你确认要删除 ") + node->data.Caption, kPromptTitle, QMessageBox::Question,
                     QMessageBox::Yes | QMessageBox::No, window()) != QMessageBox::Yes)
    return;
  QString error;
  // The store may throw SystemNodeError instead of returning false; both cases end in the same
  // error box.
  try {
    if (!DeleteClassNode(database(), m_tree, node, &error)) showFailure(error, window());
  } catch (const SystemNodeError& e) {
    showFailure(e.message(), window());
  }
}

void GroupTreePanel::actStUpExecute() { moveFocused(MoveUp); }
void GroupTreePanel::actStDownExecute() { moveFocused(MoveDown); }

void GroupTreePanel::moveFocused(int direction) {
  // Moving a group changes the stored order: the same right as renaming.
  if (!CheckRight(CurrentRightModule, 133, true)) return;
  GroupNode* node = focusedNode();
  if (!node) return refuse(kNoNode);
  if (node->data.IsSystem) return refuse(kSystemCannotMove);
  QString error;
  // False without a message: already first or last.
  if (!MoveClassNode(database(), m_tree, node, false, direction, &error) && !error.isEmpty())
    showFailure(error, window());
}

void GroupTreePanel::actStRefreshExecute() {
  // The emptied tree shows at once as a single model reset, and the refresh action stays disabled
  // until onTreeRead.
  m_model->beginUpdate();
  m_tree.clear();
  m_model->endUpdate();
  StartTreeFill();
}

void GroupTreePanel::actStExprendExecute() { VSTreeSort->expandAll(); }
void GroupTreePanel::actStCollapseExecute() { VSTreeSort->collapseAll(); }

void GroupTreePanel::actStRangeExecute() {
  if (!RequireAdministrator(window())) return;
  GroupNode* node = focusedNode();
  if (!node) return refuse(kNoNode);
  if (node->data.IsSystem) return refuse(kSystemCannotEdit);
  const int id = node->data.ID;
  int current = 0;
  try {
    // A negative stored level is shown as 0, and a read error ends the command before the dialog
    // opens.
    current = std::max(0, GroupRangeRefer(database(), id));
  } catch (const DbError& e) {
    showFailure(e.message(), window());
    return;
  }
  int level = current;
  if (!AskRangeLevel(current, level)) return;
  // Asked only after a level has been chosen; Yes also applies the level to the records directly
  // in this group.
  const bool alsoRecords =
      ShowMessageBox(QStringLiteral("是否同时修改本分组内所有记录的查阅权限?(不包含子分组)"), kPromptTitle,
                     QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, window()) == QMessageBox::Yes;
  QString error;
  if (!SetClassRange(database(), id, level, alsoRecords, &error)) showFailure(error, window());
}

void GroupTreePanel::NDelAllsortClick() {
  if (!RequireAdministrator(window())) return;
  if (ShowMessageBox(QStringLiteral("当前操作将会删除所有记录的分组信息,对记录不影响。\n你真的要删除全部分组名吗? "
                                    "此操作不可还原。"),
                     QStringLiteral("系统提示"), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                     window()) != QMessageBox::Yes)
    return;
  QString error;
  if (!DeleteAllGroups(database(), &error)) {
    showFailure(error, window());
    return;
  }
  // Once every group has been deleted, the tree is refilled from the database rather than pruned
  // node by node.
  actStRefreshExecute();
}

void GroupTreePanel::NAutoAddsortClick(bool onlySelected) {
  if (!RequireAdministrator(window(), false)) return;
  emit statusText(QStringLiteral(" 正在自动添加分组，请稍候..."));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // On many records single statements of the command (the engine's commit
  // above all) take longer than a window may go unpainted: the command runs
  // on a worker with a connection of its own, in its one transaction, while
  // this thread's loop paints and moves the bar. Input waits, as it does
  // between the chunks of the other commands.
  int created = 0;
  QString error;
  bool failed = false;
  // The settings are copied before the worker starts, so that it can open a connection of its own.
  const ConnectionSettings settings = database().settings();
  // The worker's connection sees none of this session's marks: it gets
  // their keys.
  std::optional<QStringList> marked;
  if (onlySelected) {
    try {
      // A failure to read the marks ends the command before any work starts, restoring the cursor
      // and the status text first.
      marked = MarkedKeys(database(), MarkSet::LastImport);
    } catch (const DbError& e) {
      QApplication::restoreOverrideCursor();
      emit statusText(QString());
      showFailure(e.message(), window());
      return;
    }
  }
  // Escape or Ctrl+T stops it, as the other long commands: the running
  // statement is interrupted, or the next progress report ends the run,
  // and its one transaction is undone.
  StatementStop stop;
  const auto report = [this, &stop](int done, int total) {
    // Throwing from the progress callback aborts AutoAddGroups. The catch below records this as a
    // failure, but the stop check after the run shows the stop message instead.
    if (stop.requested()) throw DbError(QStringLiteral("当前操作已经被中止."), QString());
    // The report runs on the worker, so the progress update is queued to this thread rather than
    // touching widgets from the worker.
    QMetaObject::invokeMethod(this, [this, done, total] { showProgress(done, total); }, Qt::QueuedConnection);
  };
  // created, failed and error are captured by reference and read only after RunBeside returns, so
  // the worker must be done by then.
  const bool opened = RunBeside(
      settings, &database(), stop,
      [&](Database& conn) {
        try {
          created = AutoAddGroups(conn, marked ? &*marked : nullptr, report);
        } catch (const DbError& e) {
          failed = true;
          error = e.message();
        } catch (const GroupRefusal& e) {
          failed = true;
          error = e.message();
        }
      },
      &error);
  // A failure to open the worker's connection counts as a failure; error then holds RunBeside's
  // message.
  if (!opened) failed = true;
  QApplication::restoreOverrideCursor();
  // A stop outranks a failure: the abort thrown from report also sets failed, but the user sees
  // only the stop message.
  if (stop.requested()) {
    showProgress(0, 0);
    emit statusText(QStringLiteral("当前操作已经被中止."));
    return;
  }
  if (failed) {
    showProgress(0, 0);
    emit statusText(QString());
    showFailure(error, window());
    return;
  }
  // Only a run that completes reports its count and refills the tree.
  emit statusText(QStringLiteral("共添加了 %1 个分组名。").arg(created));
  showProgress(0, 0);
  actStRefreshExecute();
}

bool GroupTreePanel::AddRecordsToGroup(const QStringList& ids, int groupId) {
  emit statusText(QStringLiteral(" 正在添加记录到分组中......"));
  QString error;
  // The vm:: qualifier reaches the free store function, which this member of the same name would
  // otherwise hide.
  const bool added = vm::AddRecordsToGroup(database(), ids, groupId, &error,
                                           [this](int done, int total) { showProgress(done, total); });
  showProgress(0, 0);
  emit statusText(added ? kDone : QString());
  if (!added) {
    showFailure(error, window());
    return false;
  }
  // Listeners hear only of an assignment that succeeded.
  emit recordsAddedToGroup(ids, groupId);
  return true;
}

// ---- drag and drop -------------------------------------------------------

bool GroupTreePanel::VSTreeSortDragOver(const QMimeData* data) const {
  if (!data) return false;
  if (!data->hasFormat(QLatin1String(GroupNodeMimeType)) && !data->hasFormat(QLatin1String(ClientIdsMimeType)))
    return false;
  // The right is checked silently (last argument false), because drag-over runs on every movement
  // of the drag; the drop checks a right again.
  return CheckRight(CurrentRightModule, 103, false);
}

bool GroupTreePanel::VSTreeSortDragDrop(const QMimeData* data, GroupNode* target, DropPosition position) {
  if (!data || !target || m_tree.isRoot(target)) return false;
  if (!CheckRight(CurrentRightModule, 133, false)) return false;
  if (data->hasFormat(QLatin1String(GroupNodeMimeType))) {
    GroupNode* dragged = m_model->draggedNode(data);
    // A node from another tree, a node gone since the drag began, or a drop onto itself is
    // refused.
    if (!dragged || dragged == target) return false;
    return moveGroup(dragged, target, position);
  }
  if (data->hasFormat(QLatin1String(ClientIdsMimeType))) {
    QStringList ids;
    // Customer IDs arrive as UTF-8 text, one per line, with blank lines and surrounding spaces
    // dropped; "12\n 34 \n\n" gives ["12", "34"].
    for (const QString& line :
         QString::fromUtf8(data->data(QLatin1String(ClientIdsMimeType))).split(QLatin1Char('\n'))) {
      const QString id = line.trimmed();
      if (!id.isEmpty()) ids << id;
    }
    return dropRecords(ids, target);
  }
  return false;
}

bool GroupTreePanel::moveGroup(GroupNode* dragged, GroupNode* target, DropPosition position) {
  if (dragged->data.IsSystem) {
    ShowMessageBox(kSystemCannotMove, kPromptTitle, QMessageBox::Question, QMessageBox::Ok, window());
    return false;
  }
  // A root or owner takes a group only onto itself, never beside it.
  if (target->data.IsSystem) position = DropPosition::OnNode;
  if (target->data.IsSystem && target->data.Kind != KindAllRecords) {
    ShowMessageBox(QStringLiteral("不能移动到系统分组中"), kPromptTitle, QMessageBox::Question, QMessageBox::Ok,
                   window());
    return false;
  }
  if (ShowMessageBox(QStringLiteral("您确认要移动目录吗？"), kPromptTitle, QMessageBox::Question,
                     QMessageBox::Yes | QMessageBox::No, window()) != QMessageBox::Yes)
    return false;

  // The stored parent follows the drop: onto a node makes its child,
  // above or below a node makes its sibling.
  QString error;
  if (!ReparentClassNode(database(), m_tree, dragged, target, placeOf(position), &error)) {
    showFailure(error, window());
    return false;
  }
  return true;
}

bool GroupTreePanel::dropRecords(const QStringList& ids, GroupNode* target) {
  // Records cannot go into any system node, including all-records.
  if (target->data.IsSystem) {
    ShowMessageBox(kSystemCannotMove, kPromptTitle, QMessageBox::Question, QMessageBox::Ok, window());
    return false;
  }
  if (ShowMessageBox(QStringLiteral("您确认要把当前选中的记录移动到此目录下吗？"), kPromptTitle, QMessageBox::Question,
                     QMessageBox::Yes | QMessageBox::No, window()) != QMessageBox::Yes)
    return false;
  return AddRecordsToGroup(ids, target->data.ID);
}

// ---- following the commands ---------------------------------------------

void GroupTreePanel::onGroupCommandApplied(const GroupChange& change) {
  GroupNode* focused = focusedNode();
  // Without a focused node, there is nothing to expand or follow.
  if (!focused) return;
  switch (change.kind) {
    case GroupChange::Added:
      // A sub-group added to the focused node is shown at once.
      if (!focused->data.IsGroup ? change.parentId == 0 : focused->data.ID == change.parentId)
        VSTreeSort->expand(m_model->indexOf(focused));
      break;
    case GroupChange::Moved:
      // The focus stays on a moved group, wherever it went.
      if (focused->data.IsGroup && focused->data.ID == change.id) {
        // The node pointer survives the move but its row changed, so its index is looked up again.
        VSTreeSort->setCurrentIndex(m_model->indexOf(focused));
        VSTreeSort->scrollTo(m_model->indexOf(focused));
      }
      break;
    case GroupChange::Renamed:
    case GroupChange::Removed:
      break;
  }
}

// ---- keys ----------------------------------------------------------------

bool GroupTreePanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == VSTreeSort && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Requires exactly Ctrl with no other modifier. The key is consumed, so the view does not also
    // move the current index.
    if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
      moveFocused(key->key() == Qt::Key_Up ? MoveUp : MoveDown);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- fill ----------------------------------------------------------------

void GroupTreePanel::StartTreeFill() {
  FillTreeParams params;
  params.connection = database().settings();
  // Counts are read only for a system user; the level and user fields are taken from the session
  // globals when the fill starts.
  params.counts = CurrentUserIsSystem;
  params.level = CurrentRange;
  params.userName = CurrentUserName;
  params.rightModule = CurrentRightModule;
  params.userId = CurrentUserID;

  // A fill still running is given up; its result will be ignored.
  if (m_activeFill) m_activeFill->requestInterruption();
  const int generation = ++m_fillGeneration;
  // The thread has no parent: it deletes itself once it finishes, and the destructor waits for and
  // deletes any fill still alive.
  auto* fill = new FillTreeThread(std::move(params), generation);
  connect(fill, &FillTreeThread::treeRead, this,
          [this](int gen, const PreparedTree& prepared) { onTreeRead(gen, prepared); });
  connect(fill, &QThread::finished, fill, &QObject::deleteLater);
  // QPointers of fills that are already deleted are pruned before the new fill is kept.
  m_fills.erase(std::remove_if(m_fills.begin(), m_fills.end(), [](const auto& f) { return f.isNull(); }),
                m_fills.end());
  m_fills.emplace_back(fill);
  m_activeFill = fill;
  actStRefresh->setEnabled(false);
  fill->start();
}

void GroupTreePanel::onTreeRead(int generation, const PreparedTree& prepared) {
  // Results of superseded fills are dropped: after two quick refreshes, only generation 2's result
  // rebuilds the tree.
  if (generation != m_fillGeneration) return;
  m_activeFill = nullptr;
  // The current index is cleared before the nodes are destroyed, so it never points at a deleted
  // node.
  VSTreeSort->selectionModel()->clearCurrentIndex();
  m_model->beginUpdate();
  m_tree.clear();
  AddPreparedTree(m_tree, prepared);
  m_model->endUpdate();
  // Only the first top-level node is expanded after a fill.
  if (m_tree.root()->hasChildren()) VSTreeSort->expand(m_model->index(0, 0));
  actStRefresh->setEnabled(true);
  // Also reported for a partial tree; complete and error tell the listener how the read ended.
  emit treeFilled(prepared.complete, prepared.error);
}

}  // namespace vm
