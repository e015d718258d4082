/*
 * Builds the shell of the main window around the host's grid, tree and editors, and keeps its
 * View, Settings, Help and tray items in step with the panels they drive. The constructor runs
 * four build steps in a fixed order: buildLeftPanel makes LeftDocks, which buildSearchWindow docks
 * the search window into, and the later steps place their actions around actions the host already
 * holds. The calendar state (m_open, m_calendarHeight) is shared by the item handlers, the
 * splitter's own moves, applySettings and collectSettings. m_stretching tells layoutSearchWindow
 * whether the key box follows the dock's width. m_theme and m_restoredTheme carry the look between
 * RestoreLayout, the theme items and the layout store.
 */
#include "mainwindow/frame/ShellView.h"

#include "controls/Splitter.h"
#include "core/app/ConfigFile.h"
#include "core/app/ShellLayout.h"
#include "dialogs/common/MainWindowServices.h"
#include "dialogs/tools/FloatingWindow.h"
#include "mainwindow/editor/ContactPage.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/CalendarPane.h"
#include "mainwindow/frame/ShellHost.h"
#include "mainwindow/frame/ShellTools.h"
#include "mainwindow/frame/Themes.h"
#include "mainwindow/frame/ToolBarLayout.h"
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/files/Registry.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QActionGroup>
#include <QDockWidget>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace vm {

namespace {

// Ticks are set before any connect in buildItems, so these first ticks run no handler.
QAction* checkable(QAction* action, bool checked) {
  action->setCheckable(true);
  action->setChecked(checked);
  return action;
}

// The action after `anchor` in `menu` (null when it is the last).
QAction* actionAfter(QMenu* menu, QAction* anchor) {
  // menu->actions() includes separators, so the action returned may be a separator. A missing or
  // null anchor gives -1, which makes insertAfter append.
  const QList<QAction*> all = menu->actions();
  const int i = all.indexOf(anchor);
  return i >= 0 && i + 1 < all.size() ? all.at(i + 1) : nullptr;
}

// Every action goes in before the same successor, so they keep their given order: in [A, B] with
// anchor A, {X, Y} gives A X Y B. With no successor they are appended.
void insertAfter(QMenu* menu, QAction* anchor, const QList<QAction*>& actions) {
  QAction* before = actionAfter(menu, anchor);
  for (QAction* a : actions) {
    if (before)
      menu->insertAction(before, a);
    else
      menu->addAction(a);
  }
}

// The layout inside `layout` (at any depth) that holds `widget`.
QLayout* layoutHolding(QLayout* layout, QWidget* widget) {
  // Depth-first search. indexOf looks only at direct items, and itemAt(i)->layout() is null for
  // widget items, which the null check at the top ends.
  if (!layout) return nullptr;
  if (layout->indexOf(widget) >= 0) return layout;
  for (int i = 0; i < layout->count(); ++i)
    if (QLayout* found = layoutHolding(layout->itemAt(i)->layout(), widget)) return found;
  return nullptr;
}

}  // namespace

// The parent is the host's window, so this object is deleted with it. The order of the build steps
// matters: the search dock needs LeftDocks from buildLeftPanel.
ShellView::ShellView(ShellHost& host) : QObject(&host.shellWindow()), m_main(host.shellWindow()), m_host(host) {
  setObjectName(QStringLiteral("ShellView"));
  buildLeftPanel();
  buildSearchWindow();
  buildItems();
  buildToolCommands();
}

// A window that goes without its close (tests) takes its floating window along.
ShellView::~ShellView() { delete FormFloat; }

// ------------------------------------------------------------------ parts

void ShellView::buildLeftPanel() {
  // PLeft: the calendar pane above its splitter, then the tree in a window
  // of its own whose top and bottom docks take the search window.
  auto* leftLayout = m_host.leftPanel()->layout();
  // The tree leaves the left panel's own layout so that it can become the central widget of
  // LeftDocks below.
  leftLayout->removeWidget(m_host.groupTreePanel());
  SplitterCale = new Splitter(Qt::Vertical, m_host.leftPanel());
  SplitterCale->setObjectName(QStringLiteral("SplitterCale"));
  PanelAD = new QFrame(SplitterCale);
  PanelAD->setObjectName(QStringLiteral("PanelAD"));
  // The pane takes the height it is given (iCalHeigh), however small.
  PanelAD->setMinimumHeight(1);
  auto* paneLayout = new QVBoxLayout(PanelAD);
  paneLayout->setContentsMargins(0, 0, 0, 0);
  // A main window here only so that the search window can dock above or below the tree.
  LeftDocks = new QMainWindow(SplitterCale);
  // A main window is always made as a window of its own: this one is a
  // plain child of the splitter.
  LeftDocks->setWindowFlags(Qt::Widget);
  LeftDocks->setObjectName(QStringLiteral("PLeftDocks"));
  // Only animation is set, so docks neither nest nor form tabs.
  LeftDocks->setDockOptions(QMainWindow::AnimatedDocks);
  LeftDocks->setCentralWidget(m_host.groupTreePanel());
  SplitterCale->addWidget(PanelAD);
  SplitterCale->addWidget(LeftDocks);
  // The pane can be dragged shut, the tree cannot. The stretch factors send any change of height
  // to the tree, so the pane keeps its height when the window is resized.
  SplitterCale->setCollapsible(0, true);
  SplitterCale->setCollapsible(1, false);
  SplitterCale->setStretchFactor(0, 0);
  SplitterCale->setStretchFactor(1, 1);
  // Handle 1 lies between the pane and the tree. The event filter turns a double-click on it into
  // a toggle of the calendar item.
  SplitterCale->handle(1)->setToolTip(QStringLiteral("显示/关闭日历"));
  SplitterCale->handle(1)->installEventFilter(this);
  leftLayout->addWidget(SplitterCale);
  // Drags of the splitter update the remembered height and the calendar item's tick.
  connect(SplitterCale, &QSplitter::splitterMoved, this, &ShellView::calendarSplitterMoved);
}

// std::exchange empties m_restoredTheme before the theme is applied, so a second call does
// nothing. It stays empty when no known theme was stored.
void ShellView::applyRestoredTheme() {
  if (m_restoredTheme.isEmpty()) return;
  selectTheme(std::exchange(m_restoredTheme, QString()));
}

void ShellView::applyUsualPageStyle() {
  // The editor pages' style only: the grid's header takes its look at the
  // showing as before (set before its first polish, it sizes itself taller).
  ApplyPageControlStyle(m_host.editorPages(), TabStyleAtLoad(PageStyleUltraFlat).pageControl);
}

// Runs only once: later calls from setCalendarOpen or calendarSplitterMoved return at the null
// check.
void ShellView::makeCalendar() {
  if (FXCale) return;
  FXCale = new CalendarPane(PanelAD);
  PanelAD->layout()->addWidget(FXCale);
  // Made in a shown window: it shows only when told.
  FXCale->show();
}

void ShellView::buildSearchWindow() {
  // Only the top and bottom of LeftDocks are allowed, so the search window never sits beside the
  // tree.
  bxWinSeach = new QDockWidget(QStringLiteral("查找窗口"), LeftDocks);
  bxWinSeach->setObjectName(QStringLiteral("bxWinSeach"));
  bxWinSeach->setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
  bxWinSeach->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                          QDockWidget::DockWidgetFloatable);
  SeachPanel = new QWidget(bxWinSeach);
  SeachPanel->setObjectName(QStringLiteral("SeachPanel"));
  Label5 = new QLabel(QStringLiteral("输入关键字再回车"), SeachPanel);
  Label5->setObjectName(QStringLiteral("Label5"));
  btn_AdvSeach = new QToolButton(SeachPanel);
  btn_AdvSeach->setObjectName(QStringLiteral("btn_AdvSeach"));
  btn_AdvSeach->setAutoRaise(true);
  btn_AdvSeach->setIcon(btn_AdvSeach->style()->standardIcon(QStyle::SP_FileDialogContentsView));
  btn_AdvSeach->setToolTip(QStringLiteral("高级查询"));
  // Advanced search triggers the host's date search action, and does nothing when the host has
  // none.
  connect(btn_AdvSeach, &QToolButton::clicked, this, [this] {
    if (m_host.dateSearchAction()) m_host.dateSearchAction()->trigger();
  });

  // The key-word box moves here from the customer view; what stood beside
  // it there goes out of sight.
  QLineEdit* edtkey = m_host.customerView()->Edtkey;
  // The row is looked up before setParent, because reparenting takes the box out of that layout.
  // With no row found, nothing else is hidden.
  QLayout* row = layoutHolding(m_host.customerView()->layout(), edtkey);
  edtkey->setParent(SeachPanel);
  if (row) {
    for (int i = 0; i < row->count(); ++i)
      if (QWidget* w = row->itemAt(i)->widget()) w->hide();
  }
  // Qt hides a widget whose parent changes, so the box has to be shown again in its new panel.
  edtkey->show();
  // Resizes of the panel and the dock redo the layout, and the dock's close unticks its View item
  // (see eventFilter).
  SeachPanel->installEventFilter(this);
  bxWinSeach->installEventFilter(this);
  bxWinSeach->setWidget(SeachPanel);
  LeftDocks->addDockWidget(Qt::TopDockWidgetArea, bxWinSeach);
  connect(bxWinSeach, &QDockWidget::topLevelChanged, this, &ShellView::bxWinSeachDockChanged);
  connect(bxWinSeach, &QDockWidget::dockLocationChanged, this, [this](Qt::DockWidgetArea area) {
    // A floating window reports NoDockWidgetArea. That is ignored, so the tick keeps the last
    // docked side.
    if (area == Qt::NoDockWidgetArea) return;
    // Blocked so the tick does not run BXItemSeachUpClick, which would dock the window again.
    const QSignalBlocker quiet(BXItemSeachUp);
    BXItemSeachUp->setChecked(area == Qt::TopDockWidgetArea);
  });
  layoutSearchWindow();
  // The key box's top is known only after the layout above, so the minimum height is taken here.
  SeachPanel->setMinimumHeight(SearchWindowHeight(edtkey->y(), edtkey->sizeHint().height()));
}

void ShellView::buildItems() {
  QMenu* view = m_host.viewMenu();
  // Most items start ticked, matching the panels as built. The calendar and the floating window
  // start unticked.
  BXItemViewSeach = checkable(new QAction(QStringLiteral("显示/隐藏查找"), this), true);
  BXItemViewSeach->setObjectName(QStringLiteral("BXItemViewSeach"));
  BXItemSeachUp = checkable(new QAction(QStringLiteral("查找在上/下"), this), true);
  BXItemSeachUp->setObjectName(QStringLiteral("BXItemSeachUp"));
  BXItemViewPic = checkable(new QAction(QStringLiteral("显示/隐藏图片"), this), true);
  BXItemViewPic->setObjectName(QStringLiteral("BXItemViewPic"));
  BXItemViewCalendar = checkable(new QAction(QStringLiteral("显示/隐藏日历"), this), false);
  BXItemViewCalendar->setObjectName(QStringLiteral("BXItemViewCalendar"));
  BXItemViewCaption = checkable(new QAction(QStringLiteral("工具栏显示名称"), this), true);
  BXItemViewCaption->setObjectName(QStringLiteral("BXItemViewCaption"));
  BXItemViewFloat = checkable(new QAction(QStringLiteral("悬浮窗"), this), false);
  BXItemViewFloat->setObjectName(QStringLiteral("BXItemViewFloat"));
  NVFloat = checkable(new QAction(QStringLiteral("悬浮窗(&Z)"), this), false);
  NVFloat->setObjectName(QStringLiteral("NVFloat"));
  TBXItem15 = new QAction(QStringLiteral("保存布局"), this);
  TBXItem15->setObjectName(QStringLiteral("TBXItem15"));
  BXItem2 = new QAction(QStringLiteral("清空布局"), this);
  BXItem2->setObjectName(QStringLiteral("BXItem2"));

  connect(BXItemViewSeach, &QAction::toggled, this, &ShellView::BXItemViewSeachClick);
  connect(BXItemSeachUp, &QAction::toggled, this, &ShellView::BXItemSeachUpClick);
  connect(BXItemViewPic, &QAction::toggled, this, &ShellView::BXItemViewPicClick);
  connect(BXItemViewCalendar, &QAction::toggled, this, &ShellView::BXItemViewCalendarClick);
  connect(BXItemViewCaption, &QAction::toggled, this, &ShellView::BXItemViewCaptionClick);
  connect(BXItemViewFloat, &QAction::toggled, this, &ShellView::BXItemViewFloatClick);
  // The tray item copies its tick to the View item, which does the work.
  connect(NVFloat, &QAction::triggered, BXItemViewFloat, &QAction::setChecked);
  connect(TBXItem15, &QAction::triggered, this, &ShellView::TBXItem15Click);
  connect(BXItem2, &QAction::triggered, this, &ShellView::BXItem2Click);

  // "显示/隐藏名片": the card is the editor page "名片模式".
  BXItemViewCard = checkable(new QAction(QStringLiteral("显示/隐藏名片"), this), true);
  BXItemViewCard->setObjectName(QStringLiteral("BXItemViewCard"));
  connect(BXItemViewCard, &QAction::toggled, this,
          [this](bool on) { m_host.services().setEditorPageShown(MainWindowServices::EditorPage::Card, on); });

  QMenu* settings = m_host.settingsMenu();
  auto* skins = new QMenu(QStringLiteral("皮肤"), settings);
  skins->setObjectName(QStringLiteral("mnuSkin"));
  // An exclusive group, so ticking one theme unticks the rest. Each item's data holds the theme
  // key that selectTheme applies and collectSettings turns back into a skin code.
  themeGroup = new QActionGroup(this);
  themeGroup->setExclusive(true);
  for (const ThemeItem& item : ThemeItems()) {
    QAction* a = checkable(skins->addAction(QString::fromUtf8(item.caption)), false);
    a->setData(QString::fromLatin1(item.theme));
    themeGroup->addAction(a);
    // A separator follows the item whose skin code is SkinNone.
    if (item.skinCode == SkinNone) skins->addSeparator();
    connect(a, &QAction::triggered, this, [this, a] { selectTheme(a->data().toString()); });
  }
  auto* styles = new QMenu(QStringLiteral("信息栏样式"), settings);
  styles->setObjectName(QStringLiteral("mnuPageStyle"));
  pageStyleGroup = new QActionGroup(this);
  pageStyleGroup->setExclusive(true);
  for (const TabStyleItem& item : TabStyleItems()) {
    QAction* a = checkable(styles->addAction(QString::fromUtf8(item.caption)), false);
    a->setData(item.pageStyle);
    pageStyleGroup->addAction(a);
    // Chosen from the menu, with atLoad false, so the look comes from TabStyleOfItem.
    connect(a, &QAction::triggered, this, [this, a] { selectPageStyle(a->data().toInt(), false); });
  }

  // After the lead's panel items: the search window, pictures and calendar,
  // then the looks and the layout, before the tray items.
  QAction* before = m_host.hideWindowAction();
  for (QAction* a : {BXItemViewSeach, BXItemSeachUp, BXItemViewPic, BXItemViewCard, BXItemViewCalendar})
    view->insertAction(before, a);
  view->insertSeparator(before);
  view->insertAction(before, BXItemViewCaption);
  view->insertAction(before, TBXItem15);
  view->insertAction(before, BXItem2);
  view->insertSeparator(before);
  insertAfter(view, m_host.showLoginAction(), {BXItemViewFloat});

  // Settings: the looks (themes, tab styles, the grid's row colour) before
  // the user and rights managers.
  QAction* conColor = m_host.customerView()->BXItemConColor;
  // The grid's row colour item is moved out of its place in Settings so it can sit with the looks.
  settings->removeAction(conColor);
  QAction* users = m_host.userManagementAction();
  settings->insertMenu(users, skins);
  settings->insertMenu(users, styles);
  settings->insertAction(users, conColor);
  settings->insertSeparator(users);

  m_host.trayMenu()->insertAction(m_host.aboutTrayAction(), NVFloat);
}

// Each command runs its tool with the main window as parent for any message box.
QAction* ShellView::toolCommand(ShellTool tool, const char* objectName, const QString& caption) {
  auto* a = new QAction(caption, this);
  a->setObjectName(QString::fromLatin1(objectName));
  connect(a, &QAction::triggered, this, [this, tool] { RunShellTool(tool, &m_main); });
  return a;
}

void ShellView::buildToolCommands() {
  QHash<ShellTool, QAction*> commands;
  for (const ShellToolCommand& c : ShellToolCommands())
    commands.insert(c.tool, toolCommand(c.tool, c.objectName, QString::fromUtf8(c.caption)));
  // Help works anywhere in the application through F1. NhelpTool is a second action for the same
  // tool, placed on the tool bar before Exit.
  Nhelp = commands.value(ShellTool::Help);
  Nhelp->setShortcut(QKeySequence(Qt::Key_F1));
  Nhelp->setShortcutContext(Qt::ApplicationShortcut);
  NhelpTool = toolCommand(ShellTool::Help, "TBtnHelp", QStringLiteral("帮助"));
  NhelpTool->setIcon(QIcon::fromTheme(QStringLiteral("help-contents"),
                                      m_main.style()->standardIcon(QStyle::SP_DialogHelpButton)));
  m_host.mainToolBar()->insertAction(m_host.exitAction(), NhelpTool);

  insertAfter(m_host.toolsMenu(), m_host.codeFindAction(),
              {commands.value(ShellTool::Notepad), commands.value(ShellTool::Calculator),
               commands.value(ShellTool::CityAdjust)});
  m_host.helpMenu()->insertAction(m_host.accessWebAction(), Nhelp);
  // The separator lands between Help and the web item. The maker's page commands then follow the
  // web item.
  m_host.helpMenu()->insertSeparator(m_host.accessWebAction());
  insertAfter(m_host.helpMenu(), m_host.accessWebAction(),
              {commands.value(ShellTool::Forum), commands.value(ShellTool::Custom),
               commands.value(ShellTool::Feedback), commands.value(ShellTool::Update)});
  // Forum and Custom stay disabled while MakerPageAddress gives no address for their page.
  commands.value(ShellTool::Forum)->setEnabled(!MakerPageAddress(QStringLiteral("bbs")).isEmpty());
  commands.value(ShellTool::Custom)->setEnabled(!MakerPageAddress(QStringLiteral("custom/custom.html")).isEmpty());

  NcodefindTray = new QAction(QStringLiteral("远川查询工具..."), this);
  NcodefindTray->setObjectName(QStringLiteral("NcodefindTray"));
  // The tray item only triggers the host's code-find action, so it runs whatever that action runs.
  connect(NcodefindTray, &QAction::triggered, m_host.codeFindAction(), &QAction::trigger);
  m_host.trayMenu()->insertAction(m_host.aboutTrayAction(), NcodefindTray);
  m_host.trayMenu()->insertSeparator(m_host.aboutTrayAction());
}

// ------------------------------------------------------------------ search window

void ShellView::layoutSearchWindow() {
  // Fixed places. The label sits at (4, 4). The button is right-aligned 4 px from the edge, but
  // never left of the label's end, and at most 4 px taller than the label. With width 200, a
  // 100x16 label and a 24x24 button: x = max(104, 172) = 172, height = min(24, 20) = 20, and the
  // key box's top = 4 + 16 + 3 = 23.
  QLineEdit* edtkey = m_host.customerView()->Edtkey;
  const int width = SeachPanel->width();
  const QSize label = Label5->sizeHint();
  Label5->setGeometry(4, 4, label.width(), label.height());
  const QSize button = btn_AdvSeach->sizeHint();
  btn_AdvSeach->setGeometry(qMax(4 + label.width(), width - 4 - button.width()), 2, button.width(),
                            qMin(button.height(), label.height() + 4));
  const int top = 4 + label.height() + 3;
  const int height = edtkey->sizeHint().height();
  // When SearchKeyBoxGeometry gives no box, the key box keeps its own left and width, falling back
  // to 4 and 125 when they are not positive.
  if (const auto box = SearchKeyBoxGeometry(bxWinSeach->width(), m_stretching))
    edtkey->setGeometry(box->left, top, box->width, height);
  else
    edtkey->setGeometry(edtkey->x() > 0 ? edtkey->x() : 4, top, edtkey->width() > 0 ? edtkey->width() : 125, height);
}

// Floating, the window stops stretching and is sized to the tree's width. Its height is the
// panel's needed height plus what the dock adds around the panel (its title and frame). Docked
// again, the layout is redone.
void ShellView::bxWinSeachDockChanged(bool floating) {
  m_stretching = !floating;
  if (floating) {
    const int height = SearchWindowHeight(m_host.customerView()->Edtkey->y(), m_host.customerView()->Edtkey->height());
    bxWinSeach->resize(LeftDocks->width(), height + (bxWinSeach->height() - SeachPanel->height()));
  } else {
    layoutSearchWindow();
  }
}

// Uses the key box's laid-out height rather than its size hint, and widens a docked search window
// to the tree.
void ShellView::FitSearchWindows() {
  QLineEdit* edtkey = m_host.customerView()->Edtkey;
  layoutSearchWindow();
  SeachPanel->setMinimumHeight(SearchWindowHeight(edtkey->y(), edtkey->height()));
  if (!bxWinSeach->isFloating()) bxWinSeach->resize(LeftDocks->width(), bxWinSeach->height());
  // The splitter knows its height only now: an open pane gets its own.
  setCalendarOpen(m_open, true);
}

void ShellView::BXItemViewSeachClick(bool on) { bxWinSeach->setVisible(on); }

// addDockWidget moves the window to the chosen side. A floating window is docked there as well, so
// stretching is on again in both cases.
void ShellView::BXItemSeachUpClick(bool up) {
  const Qt::DockWidgetArea area = up ? Qt::TopDockWidgetArea : Qt::BottomDockWidgetArea;
  const bool floating = bxWinSeach->isFloating();
  LeftDocks->addDockWidget(area, bxWinSeach);
  if (floating) bxWinSeach->setFloating(false);
  m_stretching = true;
  layoutSearchWindow();
}

// ------------------------------------------------------------------ calendar pane

bool ShellView::calendarOpen() const { return m_open; }

// Returns early when nothing changes, unless forced.
void ShellView::setCalendarOpen(bool open, bool force) {
  if (open == m_open && !force) return;
  m_open = open;
  const QList<int> sizes = SplitterCale->sizes();
  // Only a close by the user remembers the open pane's height, so a forced size never overwrites
  // it.
  if (!open && sizes.value(0) > 0 && !force) m_calendarHeight = sizes.value(0);
  // The splitter's own height once it has one; before, what it holds.
  int total = SplitterCale->height() - SplitterCale->handleWidth();
  if (total <= 0) total = sizes.value(0) + sizes.value(1);
  // At least 2, so the bounds 1 and total-1 stay in order. With total 400 and a remembered 136,
  // the sizes are {136, 264}. With total 100 they are {99, 1}. Closed, they are {0, total}.
  total = qMax(2, total);
  const int pane = open ? qBound(1, m_calendarHeight, total - 1) : 0;
  // Opened by the user: the calendar at once. The set-up that opens it
  // from the settings makes it in a turn of its own.
  if (open && !force) makeCalendar();
  SplitterCale->setSizes({pane, total - pane});
}

void ShellView::calendarSplitterMoved() {
  // A drag that leaves the pane open records its height and makes the calendar.
  const int height = SplitterCale->sizes().value(0);
  // The splitter's own open and close tick and untick the item.
  if (height > 0) {
    m_calendarHeight = height;
    makeCalendar();
  }
  m_open = height > 0;
  // Ticking runs BXItemViewCalendarClick, whose setCalendarOpen returns at once because m_open
  // already matches.
  if (BXItemViewCalendar->isChecked() != m_open) BXItemViewCalendar->setChecked(m_open);
}

void ShellView::BXItemViewCalendarClick(bool on) { setCalendarOpen(on); }

// ------------------------------------------------------------------ captions, pictures, float

void ShellView::BXItemViewCaptionClick(bool on) { SetToolCaptions(on); }

void ShellView::SetToolCaptions(bool on) {
  // On: the glyph above the caption; off: the bar's default, glyph only.
  m_host.mainToolBar()->setToolButtonStyle(on ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
}

void ShellView::BXItemViewPicClick(bool on) { m_host.services().setPhotoPanelShown(on); }

// The floating window is made once, with the main window as parent, and only closed afterwards, so
// it is kept for the next showing.
void ShellView::BXItemViewFloatClick(bool on) {
  if (on) {
    if (!FormFloat) {
      FormFloat = new FloatingWindow(m_host.services(), &m_main);
      FormFloat->setPopupMenu(m_host.trayMenu());
    }
    FormFloat->show();
    FormFloat->raise();
    // Never over the menus, whatever the scale of the screen: once the
    // window's layout is done their place is known.
    QTimer::singleShot(0, FormFloat, [this] { keepFloatClearOfMenus(); });
  } else {
    closeFloat();
  }
  // Keeps the tray item's tick equal. NVFloat is wired through triggered, so this setChecked does
  // not come back here.
  NVFloat->setChecked(on);
}

void ShellView::keepFloatClearOfMenus() {
  // Nothing happens while the menu bar is hidden or has no visible items.
  QMenuBar* bar = m_main.menuBar();
  if (!FormFloat || !bar->isVisible()) return;
  QRect menus;
  // Joins the rectangles of the visible menu titles in the bar's coordinates, then maps the
  // union's top-left to the screen.
  for (QAction* a : bar->actions())
    if (a->isVisible()) menus |= bar->actionGeometry(a);
  if (menus.isEmpty()) return;
  FormFloat->keepClearOf(QRect(bar->mapToGlobal(menus.topLeft()), menus.size()));
}

void ShellView::closeFloat() {
  // Closes without deleting, so the next showing reuses the same window.
  if (FormFloat) FormFloat->close();
}

// ------------------------------------------------------------------ looks

void ShellView::selectTheme(const QString& theme) {
  // ApplyTheme turns unknown names into "Default". m_theme is read back from the window, so it
  // holds the name actually applied. When no item carries that name, the group keeps its earlier
  // tick.
  ApplyTheme(&m_main, theme);
  m_theme = AppliedTheme(&m_main);
  for (QAction* a : themeGroup->actions())
    if (a->data().toString() == m_theme) a->setChecked(true);
}

void ShellView::selectPageStyle(int pageStyle, bool atLoad) {
  // At load the look comes from TabStyleAtLoad, from the menu from TabStyleOfItem. The pinyin bar
  // and the grids change only when the look carries a value for them.
  const int code = NormalizePageStyle(pageStyle);
  const TabStyleLook look = atLoad ? TabStyleAtLoad(code) : TabStyleOfItem(code);
  ApplyPageControlStyle(m_host.editorPages(), look.pageControl);
  if (look.pinyinBar) ApplyTabBarStyle(m_host.customerView()->PCPYfilter, *look.pinyinBar);
  if (look.gridLook) applyGridLook(*look.gridLook);
  for (QAction* a : pageStyleGroup->actions())
    if (a->data().toInt() == code) a->setChecked(true);
}

void ShellView::applyGridLook(const QString& look) {
  ApplyGridLook(m_host.customerView()->cxGDB, look);
  // The contact grid takes the look only when the record editor, its contact page and its grid all
  // exist. Otherwise only the main grid changes.
  if (m_host.recordEditor() && m_host.recordEditor()->FContactPage && m_host.recordEditor()->FContactPage->cxGridContactDB)
    ApplyGridLook(m_host.recordEditor()->FContactPage->cxGridContactDB, look);
}

// ------------------------------------------------------------------ layout store

void ShellView::RestoreLayout() {
  // The tool-bar layout store is read under the main window's object name.
  const ToolBarLayoutState stored = ReadToolBarLayout(ToolBarRegistry(), m_main.objectName());
  // Applied in a turn of its own before the first showing (on the whole
  // window it takes 30-50 ms), by applyRestoredTheme.
  m_restoredTheme = IsKnownTheme(stored.theme) ? stored.theme : QString();
  // A state that does not read is left alone: the default layout stays.
  if (stored.mainState) m_main.restoreState(*stored.mainState);
  // The tree's docks have their own saved state, separate from the main window's.
  if (stored.leftState) LeftDocks->restoreState(*stored.leftState);
  // Blocked so that syncing the tick does not move the dock. Anything but the bottom, floating
  // included, counts as up.
  const QSignalBlocker quiet(BXItemSeachUp);
  BXItemSeachUp->setChecked(LeftDocks->dockWidgetArea(bxWinSeach) != Qt::BottomDockWidgetArea);
  m_stretching = !bxWinSeach->isFloating();
}

void ShellView::TBXItem15Click() {
  Registry registry = ToolBarRegistry();
  QString error;
  // An unknown theme is saved as empty, and RestoreLayout later ignores it anyway.
  const QString theme = IsKnownTheme(m_theme) ? m_theme : QString();
  // Both states go into the store together. On failure the error text from the store is shown and
  // no success box appears.
  if (!SaveToolBarLayout(registry, m_main.objectName(), theme, m_main.saveState(), LeftDocks->saveState(), &error)) {
    ShowMessageBox(QStringLiteral("无法保存布局：") + error, QStringLiteral("错误"), QMessageBox::Warning,
                   QMessageBox::Ok, &m_main);
    return;
  }
  ShowMessageBox(QStringLiteral("操作成功"), QString(), QMessageBox::Information, QMessageBox::Ok, &m_main);
}

void ShellView::BXItem2Click() {
  Registry registry = ToolBarRegistry();
  QString error;
  // Only the store is cleared. The open window keeps its current layout.
  if (!ClearToolBarLayout(registry, &error)) {
    ShowMessageBox(QStringLiteral("无法清空布局：") + error, QStringLiteral("错误"), QMessageBox::Warning,
                   QMessageBox::Ok, &m_main);
    return;
  }
  ShowMessageBox(QStringLiteral("已经清空现有布局内容，重新启动软件后即可恢复到默认布局。"), QString(),
                 QMessageBox::Information, QMessageBox::Ok, &m_main);
}

// ------------------------------------------------------------------ Config.ini

void ShellView::applySettings(const MainWindowSettings& s) {
  // The window is shown or hidden directly as well, because setChecked does not emit when the tick
  // is already equal.
  BXItemViewSeach->setChecked(s.FindEnable);
  bxWinSeach->setVisible(s.FindEnable);
  BXItemViewCaption->setChecked(s.ToolCaption);
  SetToolCaptions(s.ToolCaption);
  // Zero or negative stored heights fall back to 136.
  m_calendarHeight = s.iCalHeigh > 0 ? s.iCalHeigh : 136;
  BXItemViewCalendar->setChecked(s.CalendarBar);
  // Forced, so the pane is sized even when m_open already equals the setting.
  setCalendarOpen(s.CalendarBar, true);
  BXItemViewPic->setChecked(s.ImageDisplay);
  BXItemViewCard->setChecked(s.TabCard);
  m_host.services().setPhotoPanelShown(s.ImageDisplay);
  // A missing page style falls back to PageStyleUltraFlat, applied as at load. A missing skin
  // falls back to SkinNone.
  selectPageStyle(s.PageStyle.value_or(PageStyleUltraFlat), true);
  selectTheme(SkinName(s.Skin.value_or(SkinNone)));
  // An unchanged tick would emit nothing, so the handler is called directly. Otherwise setChecked
  // emits and the handler runs through toggled.
  if (BXItemViewFloat->isChecked() == s.FloatForm)
    BXItemViewFloatClick(s.FloatForm);
  else
    BXItemViewFloat->setChecked(s.FloatForm);
  // The feedback item is found by its object name and is enabled only while FeedbackAddress gives
  // an address.
  for (QAction* a : m_host.helpMenu()->actions())
    if (a->objectName() == QLatin1String("NSendBug")) a->setEnabled(!FeedbackAddress().isEmpty());
}

void ShellView::collectSettings(MainWindowSettings& s) const {
  s.FindEnable = BXItemViewSeach->isChecked();
  s.FindPosition = BXItemSeachUp->isChecked();
  s.ToolCaption = BXItemViewCaption->isChecked();
  s.CalendarBar = BXItemViewCalendar->isChecked();
  s.FloatForm = BXItemViewFloat->isChecked();
  s.ImageDisplay = BXItemViewPic->isChecked();
  // An open pane saves its live height. When the splitter still reports 0, the remembered height
  // is saved instead. A closed pane saves the remembered height.
  if (m_open) {
    const int height = SplitterCale->sizes().value(0);
    s.iCalHeigh = height > 0 ? height : m_calendarHeight;
  } else {
    s.iCalHeigh = m_calendarHeight;
  }
  // With nothing ticked in a group, its setting is left unset.
  const QAction* skin = themeGroup->checkedAction();
  s.Skin = skin ? std::optional<int>(SkinCodeOfTheme(skin->data().toString())) : std::nullopt;
  const QAction* style = pageStyleGroup->checkedAction();
  s.PageStyle = style ? std::optional<int>(style->data().toInt()) : std::nullopt;
}

// ------------------------------------------------------------------ events

bool ShellView::eventFilter(QObject* watched, QEvent* event) {
  // Only the double-click on the handle is consumed, so the splitter does not act on it. Close and
  // resize still reach the dock and the panel.
  if (watched == bxWinSeach && event->type() == QEvent::Close) {
    // Its own close button unticks its item.
    BXItemViewSeach->setChecked(false);
  } else if ((watched == SeachPanel || watched == bxWinSeach) && event->type() == QEvent::Resize) {
    layoutSearchWindow();
  } else if (watched == SplitterCale->handle(1) && event->type() == QEvent::MouseButtonDblClick) {
    BXItemViewCalendar->toggle();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vm
