// The frame of the main window: menus, tool bar, work area, status bar and
// tray icon. Commands appear here only once they do something.
#include "mainwindow/frame/MainWindow.h"

#include "controls/Splitter.h"
#include "core/app/AppState.h"
#include "core/database/ConnectionProbe.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/PaintAfter.h"
#include "mainwindow/frame/RemindGlyph.h"
#include "mainwindow/frame/ShellTools.h"
#include "mainwindow/frame/ShellView.h"
#include "mainwindow/frame/UpdateCheck.h"
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "mainwindow/grouptree/NodeCountRefresh.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/system/Clock.h"
#include "platform/system/Shell.h"
#include "platform/system/StallLog.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <functional>

namespace vm {

namespace {

// Makes the action checkable and sets its tick, which is on unless told otherwise.
QAction* checkable(QAction* action, bool checked = true) {
  action->setCheckable(true);
  action->setChecked(checked);
  return action;
}

// A status-bar label with a minimum width and 4 px side margins.
QLabel* pane(const QString& text, int minimumWidth) {
  auto* label = new QLabel(text);
  label->setMinimumWidth(minimumWidth);
  label->setContentsMargins(4, 0, 4, 0);
  return label;
}

}  // namespace

// Builds the stacked work area whose page 0 is PMain: tree pane left; editor tabs over the grid on
// the right. Above it sits a tab bar that starts hidden. The status bar is built last, so it
// exists once this returns.
void MainWindow::buildFrame() {
  // Work area: group tree on the left, record editor above the grid on the
  // right; the whole area is the first page of pgcmenu (later pages hold
  // windows shown inside the main window).
  pgcmenu = new QStackedWidget(this);
  pgcmenu->setObjectName(QStringLiteral("pgcmenu"));
  PMain = new QWidget(pgcmenu);
  PMain->setObjectName(QStringLiteral("PMain"));
  auto* mainLayout = new QVBoxLayout(PMain);
  mainLayout->setContentsMargins(2, 2, 2, 2);

  // Neither pane can be dragged down to nothing.
  SplitterLeftAndRight = new Splitter(Qt::Horizontal, PMain);
  SplitterLeftAndRight->setObjectName(QStringLiteral("SplitterLeftAndRight"));
  SplitterLeftAndRight->setChildrenCollapsible(false);
  mainLayout->addWidget(SplitterLeftAndRight);

  PLeft = new QWidget(SplitterLeftAndRight);
  PLeft->setObjectName(QStringLiteral("PLeft"));
  // Raised later in embedViews to fit the tree's tool bar.
  PLeft->setMinimumWidth(100);
  auto* leftLayout = new QVBoxLayout(PLeft);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(2);

  PRight = new QWidget(SplitterLeftAndRight);
  PRight->setObjectName(QStringLiteral("PRight"));
  auto* rightLayout = new QVBoxLayout(PRight);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  SplitterRight = new QSplitter(Qt::Vertical, PRight);
  SplitterRight->setObjectName(QStringLiteral("SplitterRight"));
  SplitterRight->setChildrenCollapsible(false);
  rightLayout->addWidget(SplitterRight);

  PRtop = new QWidget(SplitterRight);
  PRtop->setObjectName(QStringLiteral("PRtop"));
  auto* topLayout = new QVBoxLayout(PRtop);
  topLayout->setContentsMargins(0, 0, 0, 0);
  PageControlM = new QTabWidget(PRtop);
  PageControlM->setObjectName(QStringLiteral("PageControlM"));
  PageControlM->setDocumentMode(true);
  topLayout->addWidget(PageControlM);

  PRbot = new QWidget(SplitterRight);
  PRbot->setObjectName(QStringLiteral("PRbot"));
  auto* botLayout = new QVBoxLayout(PRbot);
  botLayout->setContentsMargins(0, 0, 0, 0);
  botLayout->setSpacing(0);

  // On resize the extra space goes to the grid and the right side, while the editor and tree panes
  // keep their sizes.
  SplitterRight->setStretchFactor(0, 0);
  SplitterRight->setStretchFactor(1, 1);
  SplitterLeftAndRight->setStretchFactor(0, 0);
  SplitterLeftAndRight->setStretchFactor(1, 1);

  pgcmenu->addWidget(PMain);
  // The top tabs switch between the customer work area and the pages shown
  // inside the main window (the SMS page); hidden while there is none.
  auto* central = new QWidget(this);
  auto* centralLayout = new QVBoxLayout(central);
  centralLayout->setContentsMargins(0, 0, 0, 0);
  centralLayout->setSpacing(0);
  TabCtlMenu = new QTabBar(central);
  TabCtlMenu->setObjectName(QStringLiteral("TabCtlMenu"));
  TabCtlMenu->addTab(QStringLiteral("客户管理"));
  TabCtlMenu->addTab(QStringLiteral("短信群发"));
  TabCtlMenu->setVisible(false);
  // Connected after the tabs exist, so the index change caused by adding the first tab never
  // reaches TabCtlMenuChange.
  connect(TabCtlMenu, &QTabBar::currentChanged, this, &MainWindow::TabCtlMenuChange);
  centralLayout->addWidget(TabCtlMenu);
  centralLayout->addWidget(pgcmenu, 1);
  setCentralWidget(central);

  buildStatusBar();
}

// Builds the menus and the tool bar around actions owned by FClientView, FEditor and FGroupTree,
// so it must run after embedViews and embedEditor. FMainMenus keeps the six top menus for
// setMenusEnabled.
void MainWindow::buildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("bxbarMain"));
  mnuFile = bar->addMenu(QStringLiteral("文件(&F)"));
  mnuEdit = bar->addMenu(QStringLiteral("编辑(&E)"));
  mnuView = bar->addMenu(QStringLiteral("视图(&V)"));
  mnuSet = bar->addMenu(QStringLiteral("设置(&S)"));
  mnuTool = bar->addMenu(QStringLiteral("工具(&T)"));
  mnuHelp = bar->addMenu(QStringLiteral("帮助(&H)"));
  FMainMenus = {mnuFile, mnuEdit, mnuView, mnuSet, mnuTool, mnuHelp};

  const auto themed = [this](const char* name, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QString::fromLatin1(name), style()->standardIcon(fallback));
  };
  // File.
  mnuFile->addAction(FClientView->TBXItem8);
  mnuFile->addSeparator();
  bxtmSetser =
      mnuFile->addAction(themed("network-server-database", QStyle::SP_DriveNetIcon), QStringLiteral("配置数据库"));
  connect(bxtmSetser, &QAction::triggered, this, [] {
    // The connection wizard hook may be unset, in which case the item does nothing.
    if (OpenConnectionWizard) OpenConnectionWizard();
  });
  mnuFile->addSeparator();
  TBtnLogin = mnuFile->addAction(themed("system-log-out", QStyle::SP_DialogResetButton), QStringLiteral("注销"));
  connect(TBtnLogin, &QAction::triggered, this, &MainWindow::TBtnLoginClick);
  TBtnExit = mnuFile->addAction(themed("application-exit", QStyle::SP_DialogCloseButton), QStringLiteral("退出"));
  connect(TBtnExit, &QAction::triggered, this, &MainWindow::TBtnExitClick);

  // Edit: the record commands, enabled by rights; they act once the record
  // editor and the data tools are in place.
  actGDelete = new QAction(QStringLiteral("删除记录"), this);
  actGDeleteNullRecord = new QAction(QStringLiteral("删除姓名为空的记录"), this);
  actGClearTextColor = new QAction(QStringLiteral("还原所有文字颜色"), this);
  // Another workstation's changes show only when the rows are read again;
  // the grid pop-up's "刷新" merely redraws what was read.
  for (QAction* a : {FEditor->BXItemRecordAddEmpty, FEditor->BXItemRecordAddAnalogy, FEditor->BXItemRecordEdit,
                     FEditor->BXItemRecordDelete, FEditor->BXItemRecordAck})
    mnuEdit->addAction(a);
  mnuEdit->addSeparator();
  // Deletion goes through the editor's delete handler.
  connect(actGDelete, &QAction::triggered, FEditor, &RecordEditor::BtnDelClick);
  Nrefesh = mnuEdit->addAction(themed("view-refresh", QStyle::SP_BrowserReload), QStringLiteral("刷新"));
  Nrefesh->setShortcut(QKeySequence(Qt::Key_F5));
  // Slots run in connection order, so the view refreshes before command rights are applied again.
  connect(Nrefesh, &QAction::triggered, FClientView, &CustomerView::Refresh);
  connect(Nrefesh, &QAction::triggered, this, &MainWindow::ApplyCommandRights);
  mnuEdit->addSeparator();
  QMenu* sortMenu = mnuEdit->addMenu(QStringLiteral("排列"));
  // Sort and group actions the view or tree did not create are null and skipped.
  for (QAction* a : {FClientView->actSortbySName, FClientView->actSortbyName, FClientView->actSortbySex,
                     FClientView->actSortbyImportant, FClientView->actSortbyRegdate, FClientView->actSortbyCustom})
    if (a) sortMenu->addAction(a);
  mnuEdit->addAction(FClientView->actGSelectAll);
  mnuEdit->addAction(FClientView->actGClearSelect);
  mnuEdit->addSeparator();
  QMenu* groupMenu = mnuEdit->addMenu(QStringLiteral("分组"));
  for (QAction* a : {FGroupTree->actStAdd, FGroupTree->actStAddSub, FGroupTree->actStEdit, FGroupTree->actStDel,
                     FGroupTree->actStUp, FGroupTree->actStDown, FGroupTree->actStRange, FGroupTree->actStRefresh})
    if (a) groupMenu->addAction(a);
  mnuEdit->addAction(FGroupTree->BXItemDeleteAllSort);
  mnuEdit->addAction(FGroupTree->BXItemAutoAddSort);

  // View.
  BXItemViewToolbar = checkable(mnuView->addAction(QStringLiteral("工具栏")));
  NStatusBar = checkable(mnuView->addAction(QStringLiteral("状态栏")));
  mnuView->addSeparator();
  BXItemViewTree = checkable(mnuView->addAction(QStringLiteral("显示/隐藏树结构")));
  BXItemViewGrid = checkable(mnuView->addAction(QStringLiteral("显示/隐藏表格")));
  BXItemViewInfo = checkable(mnuView->addAction(QStringLiteral("显示/隐藏输入")));
  BXItemViewInfo->setShortcut(QKeySequence(Qt::Key_F9));
  BXItemViewPY = checkable(mnuView->addAction(QStringLiteral("显示/隐藏拼音索引")));
  BXItemGridUP = checkable(mnuView->addAction(QStringLiteral("表格在上/下")));
  if (FClientView->BXItemViewGridByBox) mnuView->addAction(FClientView->BXItemViewGridByBox);
  mnuView->addSeparator();
  bxtmHideForm = mnuView->addAction(QStringLiteral("最小化到任务栏"));
  bxtmHideForm->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F8));
  BXItemShowLogin = checkable(mnuView->addAction(QStringLiteral("最小化安全登陆")), false);
  connect(BXItemViewToolbar, &QAction::toggled, this, [this](bool on) { bxbarTool->setVisible(on); });
  connect(NStatusBar, &QAction::toggled, this, [this](bool on) { RzSBar->setVisible(on); });
  connect(BXItemViewTree, &QAction::toggled, this, [this](bool on) { PLeft->setVisible(on); });
  // Hiding the grid also tells the view, not only its container.
  connect(BXItemViewGrid, &QAction::toggled, this, [this](bool on) {
    PRbot->setVisible(on);
    FClientView->setGridShown(on);
  });
  connect(BXItemViewPY, &QAction::toggled, FClientView, &CustomerView::setPinyinBarShown);
  // When the view closes its pinyin bar itself, the item is unticked. Its toggled signal then
  // calls setPinyinBarShown(false) again.
  connect(FClientView, &CustomerView::pinyinBarClosed, this, [this] { BXItemViewPY->setChecked(false); });
  connect(BXItemViewInfo, &QAction::toggled, this, &MainWindow::showEditorPanel);
  connect(BXItemGridUP, &QAction::toggled, this, &MainWindow::placeEditorPanel);
  connect(bxtmHideForm, &QAction::triggered, this, &MainWindow::HideWindow);
  // The option is written straight into the program options as the item is toggled.
  connect(BXItemShowLogin, &QAction::toggled, this, [](bool on) { ProgramOptions.IsShowLogin = on; });

  // Settings.
  mnuSet->addAction(FClientView->BXItemConColor);

  // Tools.
  Ncodefind =
      mnuTool->addAction(themed("edit-find", QStyle::SP_FileDialogContentsView), QStringLiteral("远川查询工具"));
  Ncodefind->setShortcut(QKeySequence(Qt::Key_F11));
  connect(Ncodefind, &QAction::triggered, this, [this] { RunShellTool(ShellTool::QueryTool, this); });

  // Help.
  NAccessWeb = mnuHelp->addAction(QStringLiteral("访问主页"));
  connect(NAccessWeb, &QAction::triggered, this, [] { ShellOpen(MakerWebSite); });
  // No real address of the maker's site is known yet: nothing to visit.
  NAccessWeb->setEnabled(!IsPlaceholderAddress(MakerWebSite));

  // Tool bar.
  bxbarTool = addToolBar(QStringLiteral("工具栏"));
  bxbarTool->setObjectName(QStringLiteral("bxbarTool"));
  bxbarTool->setMovable(false);
  bxbarTool->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  bxbarTool->addAction(Nrefesh);
  bxbarTool->addSeparator();
  for (QAction* a : {FEditor->BXItemTAddEmpty, FEditor->BXItemTAddAnalogy, FEditor->BXItemTEdit, FEditor->BXItemTUndo,
                     FEditor->BXItemTACK, FEditor->BXItemTDelete})
    bxbarTool->addAction(a);
  bxbarTool->addSeparator();
  bxbarTool->addAction(TBtnLogin);
  bxbarTool->addAction(TBtnExit);
}

// Builds the panes from left to right. RzSP2 takes the spare width, and the progress bar, clock,
// database state and reminder glyph sit at the right as permanent widgets. FRemindGlyph is made
// here, and buildCommands relies on it.
void MainWindow::buildStatusBar() {
  RzSBar = statusBar();
  RzSBar->setObjectName(QStringLiteral("RzSBar"));
  RzSBar->setSizeGripEnabled(true);
  RzSPLogin = pane(QString(), 220);
  RzSPLogin->setObjectName(QStringLiteral("RzSPLogin"));
  RzSP1 = pane(QString(), 110);
  RzSP1->setObjectName(QStringLiteral("RzSP1"));
  RzSP2 = pane(QString(), 120);
  RzSP2->setObjectName(QStringLiteral("RzSP2"));
  RzPS = new QProgressBar;
  RzPS->setObjectName(QStringLiteral("RzPS"));
  RzPS->setMaximumWidth(120);
  RzPS->setMaximumHeight(14);
  RzPS->setTextVisible(false);
  RzPS->setValue(0);
  RzPS->setVisible(false);  // shown while a command reports progress
  RzClock = pane(QString(), 150);
  RzClock->setObjectName(QStringLiteral("RzClock"));
  RzDBState = pane(QString(), 70);
  RzDBState->setObjectName(QStringLiteral("RzDBState"));
  RzDBState->setToolTip(QStringLiteral("数据库状态"));

  RzSBar->addWidget(RzSPLogin);
  RzSBar->addWidget(RzSP1);
  RzSBar->addWidget(RzSP2, 1);
  RzSBar->addPermanentWidget(RzPS);
  RzSBar->addPermanentWidget(RzClock);
  RzSBar->addPermanentWidget(RzDBState);
  FRemindGlyph = new RemindGlyph(RzSBar, this);
  RzSBar->addPermanentWidget(FRemindGlyph->RzGlyph);

  FUpdateCheck = new UpdateCheck(this);

  m_clockTimer = new QTimer(this);
  m_clockTimer->setInterval(1000);
  // Runs once at once, so the clock is not blank during its first second, and then every 1000 ms.
  const auto tick = [this] {
    RzClock->setText(Clock::currentDateTime().toString(QStringLiteral("yyyy-MM-dd  hh:mm:ss")));
  };
  connect(m_clockTimer, &QTimer::timeout, this, tick);
  tick();
  m_clockTimer->start();
}

// Builds the tray menu with exit last. buildCommands later inserts the options and About items
// above exit.
void MainWindow::buildTray() {
  pmMin = new QMenu(this);
  pmMin->setObjectName(QStringLiteral("pmMin"));
  bxtmReview = pmMin->addAction(QStringLiteral("显示窗口"));
  connect(bxtmReview, &QAction::triggered, this, &MainWindow::RestoreWindow);
  bxtmHideFormTray = pmMin->addAction(QStringLiteral("隐藏窗口"));
  connect(bxtmHideFormTray, &QAction::triggered, this, &MainWindow::HideWindow);
  pmMin->addSeparator();
  bxtmExitTray = pmMin->addAction(QStringLiteral("退出(&X)"));
  connect(bxtmExitTray, &QAction::triggered, this, &MainWindow::TBtnExitClick);

  TrayIcon = new QSystemTrayIcon(this);
  TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
  TrayIcon->setContextMenu(pmMin);
  TrayIcon->setToolTip(MainWindowCaption.trimmed());
  connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // A single click or a double click on the tray icon both restore the window.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) RestoreWindow();
  });
}

void MainWindow::embedViews() {
  FGroupTree = new GroupTreePanel(PLeft);
  FGroupTree->setObjectName(QStringLiteral("FGroupTree"));
  // The left pane's minimum width becomes whichever is wider: 100 or the tree tool bar's preferred
  // width.
  PLeft->layout()->addWidget(FGroupTree);
  // Never so narrow that the tree's command buttons hide behind "»".
  PLeft->setMinimumWidth(qMax(PLeft->minimumWidth(), FGroupTree->bxbarSort->sizeHint().width()));
  FClientView = new CustomerView(DM, PRbot);
  FClientView->setObjectName(QStringLiteral("FClientView"));
  PRbot->layout()->addWidget(FClientView);
}

// Creates the editor, then wires tree, view, editor and status bar together. FGroupTree and
// FClientView must already exist, from embedViews. The count refresher asks the tree for its
// database on each use rather than holding one.
void MainWindow::embedEditor() {
  FEditor = new RecordEditor(this);
  FNodeCounts = new NodeCountRefresh(
      FGroupTree, [this]() -> Database& { return FGroupTree->database(); }, this);
  connect(FNodeCounts, &NodeCountRefresh::finished, this, &MainWindow::fitTreePane);
  connect(FGroupTree, &GroupTreePanel::recordsAddedToGroup, this, [this] { RecountNodeCaptions(); });
  FClientView->setPostClient([this] { return PostClient(); });
  FClientView->setCancelClient([this] { FEditor->CancelClientEdit(); });
  connect(FGroupTree, &GroupTreePanel::nodeFocused, this, &MainWindow::onNodeFocused);
  // Clicking the already focused node reopens its list only when the grid shows something else,
  // for example search hits after OpenViewSql.
  connect(FGroupTree, &GroupTreePanel::focusedNodeClicked, this, [this](GroupNode* node) {
    if (!FClientView->showsFocusedNode()) onNodeFocused(node, node->data);
  });
  connect(FGroupTree, &GroupTreePanel::treeFilled, this, &MainWindow::fitTreePane);
  connect(FGroupTree, &GroupTreePanel::statusText, RzSP2, &QLabel::setText);
  // A total of 0 hides the bar and resets it. Otherwise the maximum is at least 1.
  connect(FGroupTree, &GroupTreePanel::progressChanged, this, [this](int done, int total) {
    RzPS->setMaximum(qMax(total, 1));
    RzPS->setValue(total > 0 ? done : 0);
    RzPS->setVisible(total > 0);
  });
  // A large result's count arrives after its rows: the focused node shows it
  // then, unless the user has gone on to another node.
  connect(FClientView, &CustomerView::nodeOpened, this, [this](const CatalogRow& opened, int count) {
    GroupNode* node = FGroupTree->focusedNode();
    if (!node || count < 0) return;
    const CatalogRow& d = node->data;
    if (d.ID != opened.ID || d.UserID != opened.UserID || d.Kind != opened.Kind || d.IsSystem != opened.IsSystem)
      return;
    FGroupTree->SetNodeCount(node, count);
    fitTreePane();
  });
  connect(FClientView, &CustomerView::listOpening, this, [this] {
    // The list's first record shows in the editor in the turn after the grid
    // shows its rows: painted with the opening's work as well, the editor
    // made that turn twice as long.
    constexpr int kEditorHeldAtMostMs = 250;
    PaintAfter(PageControlM, FClientView->cxGDB->viewport(), kEditorHeldAtMostMs);
  });
  connect(FClientView, &CustomerView::statusPane1Changed, RzSP1, &QLabel::setText);
  connect(FClientView, &CustomerView::statusPane2Changed, RzSP2, &QLabel::setText);
  connect(FClientView, &CustomerView::recordsAvailable, PageControlM, &QWidget::setEnabled);
  connect(FClientView, &CustomerView::selectionChanged, this, [this](const QStringList& ids) { FSelectedIDs = ids; });
  connect(FClientView, &CustomerView::currentClientChanged, this, [](const QString& id) { CurrentClientID = id; });
}

void MainWindow::RecountNodeCaptions() {
  // The focused node is left to the view only when the view's list is the
  // node's whole list (not a pinyin tab or a search over it).
  FNodeCounts->start(FClientView->countsFocusedNode() ? FGroupTree->focusedNode() : nullptr);
}

// The one-shot connection is made before the refresh, so it catches the fill this refresh causes
// and recounts once, then disconnects itself.
void MainWindow::ShowGroupsAfterImport() {
  connect(
      FGroupTree, &GroupTreePanel::treeFilled, this, [this] { RecountNodeCaptions(); }, Qt::SingleShotConnection);
  FGroupTree->actStRefreshExecute();
}

void MainWindow::onNodeFocused(GroupNode* node, const CatalogRow& data) {
  Q_UNUSED(data);
  if (!node) return;
  // A negative count leaves the caption for the nodeOpened handler, which receives the count
  // later.
  const int count = FClientView->OpenNode(FGroupTree->tree(), node);
  if (count >= 0) {
    FGroupTree->SetNodeCount(node, count);
    fitTreePane();  // the count may have made the caption wider
  }
}

// Sums the widest visible caption, frame, scroll bar and the pane's extra margin, and caps the
// result at a third of the window. Example: content 180, frame 1 (2), scroll bar 17, no margin
// gives 199; a 900-wide window caps at 300, so 199 is wanted. Sizes [150, 750] become [199, 701],
// while [220, 680] are left alone. Nothing happens while the pane is hidden.
void MainWindow::fitTreePane() {
  // The tree pane grows to show its captions and counts whole, up to a third
  // of the window; it never shrinks below the width the user gave it.
  if (!PLeft->isVisible()) return;
  QTreeView* tree = FGroupTree->VSTreeSort;
  QAbstractItemModel* model = tree->model();
  QStyleOptionViewItem option;
  option.initFrom(tree);
  option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
  option.decorationSize = tree->iconSize().isValid() ? tree->iconSize() : QSize(16, 16);
  int content = 0;  // right edge of the widest shown caption
  // A std::function so the lambda can call itself. Only expanded branches are walked, because
  // collapsed captions are not shown.
  const std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
    for (int r = 0; r < model->rowCount(parent); ++r) {
      const QModelIndex i = model->index(r, 0, parent);
      // Each level adds one indentation, plus one more when the root shows expand marks.
      const int left = (depth + (tree->rootIsDecorated() ? 1 : 0)) * tree->indentation();
      content = qMax(content, left + tree->itemDelegateForIndex(i)->sizeHint(option, i).width());
      if (tree->isExpanded(i)) walk(i, depth + 1);
    }
  };
  walk(QModelIndex(), 0);
  const int needed = content + 2 * tree->frameWidth() + tree->verticalScrollBar()->sizeHint().width() +
                     (PLeft->width() - tree->width());
  const int wanted = qMin(needed, width() / 3);
  const QList<int> sizes = SplitterLeftAndRight->sizes();
  if (sizes.size() != 2 || sizes[0] >= wanted) return;
  SplitterLeftAndRight->setSizes({wanted, qMax(1, sizes[0] + sizes[1] - wanted)});
}

void MainWindow::setMenusEnabled(bool enabled) {
  // Enables or disables each top menu's title, which covers every item under it.
  for (QMenu* menu : FMainMenus) menu->menuAction()->setEnabled(enabled);
}

// Moves PRtop to index 0 (ticked) or 1 and swaps the two sizes so each pane keeps its height. With
// [200, 500] and the editor on top, unticking gives PRtop index 1 and sizes [500, 200]. Stretch
// factors belong to indexes, so they are set again after the move.
void MainWindow::placeEditorPanel(bool editorOnTop) {
  // Ticked: editor panel above, grid below.
  const int wanted = editorOnTop ? 0 : 1;
  if (SplitterRight->indexOf(PRtop) == wanted) return;
  const QList<int> sizes = SplitterRight->sizes();
  SplitterRight->insertWidget(wanted, PRtop);
  if (sizes.size() == 2) SplitterRight->setSizes({sizes[1], sizes[0]});
  SplitterRight->setStretchFactor(SplitterRight->indexOf(PRtop), 0);
  SplitterRight->setStretchFactor(SplitterRight->indexOf(PRbot), 1);
}

void MainWindow::showEditorPanel(bool on) {
  // The panel shows once it has pages; until then its space goes to the grid.
  PRtop->setVisible(on && PageControlM->count() > 0);
}

// Logs a stall mark only on the change into the lost state, not on repeats. The tooltip carries
// the server's words.
void MainWindow::showConnectionLost(const QString& serverWords) {
  if (RzDBState->text() != QStringLiteral("连接中断")) StallLogMark(QStringLiteral("db-state 连接中断"));
  RzDBState->setText(QStringLiteral("连接中断"));
  RzDBState->setToolTip(QStringLiteral("数据库连接中断：") + serverWords);
}

// Three states: the database answers, a connection exists but does not answer (reported through
// showConnectionLost with the probe's error), or there is no connection at all. The connected mark
// is also logged only on a change.
void MainWindow::updateDbState() {
  // Connected means the database still answers: a connection the server
  // ended, or a file gone from under the program, fails this at once.
  QString error;
  const bool answers = DM && DM->ADOCM && DatabaseAnswers(*DM->ADOCM, &error);
  if (answers) {
    if (RzDBState->text() != QStringLiteral("已连接")) StallLogMark(QStringLiteral("db-state 已连接"));
    RzDBState->setText(QStringLiteral("已连接"));
    RzDBState->setToolTip(QStringLiteral("数据库状态"));
  } else if (DM && DM->ADOCM) {
    showConnectionLost(error);
  } else {
    RzDBState->setText(QStringLiteral("未连接"));
    RzDBState->setToolTip(QStringLiteral("数据库状态"));
  }
}

}  // namespace vm
