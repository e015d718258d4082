#pragma once
// The main window: one instance, made after the login and living until the
// program ends. It logs every showing after a login, applies the user's
// rights, initialises itself at its first showing, keeps its layout in
// Config.ini, logs off and on ("注销"), and hides to and restores from the
// tray by command, window buttons and the global hot key Ctrl+F8.

#include "core/app/ConfigFile.h"
#include "dialogs/common/CommandChecks.h"
#include "dialogs/common/MainWindowServices.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/editor/RecordEditorHost.h"
#include "mainwindow/frame/ShellHost.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QStackedWidget;
class QSystemTrayIcon;
class QTabBar;
class QTabWidget;
class QTimer;

namespace vm {

class CustomerView;
class ConnectionAhead;
class DataTools;
class GlobalHotKey;
class GroupNode;
class GroupTreePanel;
class NodeCountRefresh;
class RecordEditor;
struct EditorListReads;
class RemindGlyph;
class ShellView;
class Splitter;
class UpdateCheck;
struct CatalogRow;

// Where the main window opens the first time in a program folder (no place
// in Config.ini yet): most of the screen's free area, centred.
QRect FirstMainWindowRect(const QRect& freeArea);

class MainWindow : public QMainWindow, public MainWindowServices, public RecordEditorHost, public ShellHost {
  Q_OBJECT
 public:
  // At once: the constructor makes the whole window. In turns: it makes
  // the frame and the status bar, and buildNextPart() the rest, a part a
  // turn of the loop (the start-up).
  enum class Building { AtOnce, InTurns };
  explicit MainWindow(QWidget* parent = nullptr, Building building = Building::AtOnce);
  ~MainWindow() override;
  // The next part of the window (the tree and the list; the editor; the
  // commands, menus and panels; the connections and the stored layout);
  // false when all are made.
  bool buildNextPart();
  // What buildNextPart has still to make; the first showing calls it.
  void finishBuilding();
  // One slice of the first showing's set-up (the list's columns, the
  // user's settings, the frames of the edit mode they keep, the calendar
  // pane they keep open, the card, the dictionary, the editor's lists and
  // captions), made ahead of the showing a turn of the loop at a time;
  // false when none is left or none may run yet. The first showing makes
  // what is left, and fills the tree.
  bool prepareFirstShowing();

  // --- Life cycle (window events call these; tests may too) -------------
  // Runs at every showing that follows a login: status pane, "登陆系统",
  // rights; the first one also initialises the window.
  void FormShow();
  // The close question; false keeps the window open.
  bool FormCloseQuery();
  void FormClose();

  void InitMainWindow();
  // At each showing after a login: the grid's columns and the commands'
  // enabled state by the user's rights.
  void ApplyRights();
  // Records were added, deleted or grouped: the tree's captions count again
  // beside the window (all but the focused node, which the view counts).
  void RecountNodeCaptions() override;
  // After an import: the tree is read again (with the groups it made and
  // the counts it stored), then its captions are counted again.
  void ShowGroupsAfterImport();
  // The enabled state alone, read afresh from the rights group; also at each
  // 刷新, so a right another user changed shows without logging in again.
  void ApplyCommandRights();
  void LoadSettings();
  void SaveSettings();

  // "注销": ask about a pending edit, hide, log in again.
  void TBtnLoginClick();
  // "退出".
  void TBtnExitClick();

  // Tray handling.
  void HideWindow() override;
  void ShowMainWindow();
  void RestoreWindow() override;
  // The hot key: hides a shown window, restores a hidden one.
  void HotKeyPressed();
  // The window's own buttons (the system menu's minimise and close).
  void SysCommandMinimize();
  void SysCommandClose();

  // Closes the tool windows left open by the previous user.
  void CloseToolWindows();
  // Deactivates the customer, contact and attachment queries.
  void CloseCustomerQueries();

  // The record save of the editor; false when it failed (after saying why).
  // True when nothing was pending.
  bool PostClient();

  // --- State other windows read ------------------------------------------
  bool closeAtFirstShow() const { return FCloseAtFirstShow; }
  bool hiddenToTray() const { return FHiddenToTray; }
  bool firstShowDone() const { return FFirstShowDone; }
  // How far the making in turns has come: parts made (4 when whole), and
  // slices of the first showing's set-up run (7 when all).
  int builtParts() const { return m_builtParts; }
  int setUpSlices() const { return m_setUpSteps; }
  void setVisible(bool visible) override;
  // Whether the window is hidden (or, without a tray, minimised) by HideWindow.
  bool isHiddenAway() const;
  const MainWindowSettings& settings() const override { return FSettings; }
  // The record editor keeps its number-field choice here (saved at close).
  MainWindowSettings& settings() override { return FSettings; }
  QList<QMenu*> mainMenus() const { return FMainMenus; }
  GlobalHotKey* hotKey() const { return m_hotKey; }
  // Panels, looks, layout and tools around the work area.
  ShellView* shell() const { return m_shell; }

  // Where hiding goes: the tray when the desktop has one, else the task bar
  // (the window is minimised so it can always be brought back).
  bool trayAvailable() const;
  void setTrayAvailableOverride(std::optional<bool> available) { m_trayOverride = available; }

  // The editor's pages out of view are made a part a turn after the first
  // showing; held, each is made only when a command reaches it.
  void holdEditorPagesInTurns(bool held) { m_editorPagesHeld = held; }

  // The close question (CloseToTrayQuestion): returns its result. Tests replace it.
  static std::function<int(bool& isShowMinIcon, int& minIconType)> AskCloseChoice;

  // The screen's free area the first window is fitted to (the primary
  // screen's available geometry). Tests give other screens.
  static std::function<QRect()> FreeScreenArea;

  // Marks a window as a tool window that "注销" closes; the import and
  // export wizards, employee, print, repair, rights, options and batch
  // windows are known by their class.
  static void MarkToolWindow(QWidget* window);
  static bool IsToolWindow(const QWidget* window);

  // --- What the record editor works on (RecordEditorHost) ----------------
  QWidget* hostWindow() override { return this; }
  QTabWidget* editorPages() const override { return PageControlM; }
  QWidget* editorPanel() const override { return PRtop; }
  QAction* showEditorAction() const override { return BXItemViewInfo; }
  QLabel* statusText() const override { return RzSP2; }
  QProgressBar* statusProgress() const override { return RzPS; }
  CustomerView* customerView() const override { return FClientView; }
  QStringList& markedIds() override { return FSelectedIDs; }
  QStringList& openedAttachments() override { return FOpenedAttachments; }

  // --- What the shell lays out and places (ShellHost) ---------------------
  QMainWindow& shellWindow() override { return *this; }
  MainWindowServices& services() override { return *this; }
  RecordEditor* recordEditor() const override { return FEditor; }
  GroupTreePanel* groupTreePanel() const override { return FGroupTree; }
  QWidget* leftPanel() const override { return PLeft; }
  QToolBar* mainToolBar() const override { return bxbarTool; }
  QMenu* viewMenu() const override { return mnuView; }
  QMenu* toolsMenu() const override { return mnuTool; }
  QMenu* settingsMenu() const override { return mnuSet; }
  QMenu* helpMenu() const override { return mnuHelp; }
  QMenu* trayMenu() const override { return pmMin; }
  QAction* accessWebAction() const override { return NAccessWeb; }
  QAction* codeFindAction() const override { return Ncodefind; }
  QAction* aboutTrayAction() const override { return BXItemAboutTray; }
  QAction* dateSearchAction() const override { return BXItemDateSeach; }
  QAction* hideWindowAction() const override { return bxtmHideForm; }
  QAction* exitAction() const override { return TBtnExit; }
  QAction* userManagementAction() const override { return TBXItem6; }
  QAction* showLoginAction() const override { return BXItemShowLogin; }

  // --- Services for dialogs (MainWindowServices) -------------------------
  QStringList selectedIds() const override { return FSelectedIDs; }
  QString selectedResultSql() const override;
  bool onlySelected() const override { return FOnlySelected; }
  void setOnlySelected(bool on) override { FOnlySelected = on; }
  QString sortTerms() const override { return FSortTerms; }
  void setSortTerms(const QString& terms) override;
  QString cardStyle() const override { return FCardStyle; }
  void setCardStyle(const QString& fileName) override { FCardStyle = fileName; }
  qint16 findView() const override { return FFindView; }
  void setFindView(qint16 page) override { FFindView = page; }
  qint16 defaultViewPage() const override { return FDefaultViewPage; }
  void setDefaultViewPage(qint16 page) override { FDefaultViewPage = page; }
  bool findAtOnce() const override { return FFindAtOnce; }
  void setFindAtOnce(bool on) override { FFindAtOnce = on; }
  QString currentClientId() const override;
  bool locateClient(const QString& clientId) override;
  void setStatusText(const QString& text) override;
  bool editorPageShown(EditorPage page) const override;
  void setEditorPageShown(EditorPage page, bool shown) override;
  bool photoPanelShown() const override;
  void setPhotoPanelShown(bool shown) override;
  void OpenClientView() override;
  void FillDictLists() override;
  void LoadCardLayout() override;
  void BuildViewSql(Dataset* query, const QString& keyword) override;
  int OpenViewSql(const QString& sql) override;
  void RefreshView() override;
  // "检查首字拼音": fills missing pinyin initials (only the marked rows
  // while FOnlySelected is set, which it clears).
  void NCheckPYClick() override;
  // "自动添加分组" with FOnlySelected, which it clears on every path.
  void NAutoAddsortClick() override;

  // --- Commands ------------------------------------------------------------
  // A command of the menus or tool bar: its check runs first, and a refusal
  // ends it after the check's message.
  QAction* addCommand(const char* objectName, const QString& caption, const QKeySequence& shortcut, CommandGate gate,
                      std::function<void()> run);
  // The top tab "短信群发" opens this window class as a page of pgcmenu
  // (administrators only); without one the tab bar stays hidden.
  void setSmsFormClass(const QMetaObject* formClass);
  void TabCtlMenuChange(int index);

  // --- Fields shared with dialogs ----------------------------------------
  QStringList FSelectedIDs;
  bool FOnlySelected = false;
  QString FSortTerms = QStringLiteral("ClientSName");
  QString FCardStyle = QStringLiteral("default.ini");
  qint16 FFindView = 0;
  qint16 FDefaultViewPage = 0;
  bool FFindAtOnce = false;
  QStringList FOpenedAttachments;

  // --- Components ---------------------------------------------------------
  // Null until the part of the window holding them is made.
  QMenu* mnuFile = nullptr;
  QMenu* mnuEdit;
  QMenu* mnuView;
  QMenu* mnuSet;
  QMenu* mnuTool;
  QMenu* mnuHelp;
  QToolBar* bxbarTool;
  QTabBar* TabCtlMenu;  // "客户管理" / "短信群发" above pgcmenu
  QStackedWidget* pgcmenu;
  QWidget* PMain;
  Splitter* SplitterLeftAndRight;
  QWidget* PLeft;
  QWidget* PRight;
  QSplitter* SplitterRight;  // the editor panel and the grid panel
  QWidget* PRtop;
  QTabWidget* PageControlM;
  QWidget* PRbot;
  GroupTreePanel* FGroupTree = nullptr;     // the left panel: group tree and its commands
  CustomerView* FClientView = nullptr;        // key-word box, customer grid, pinyin tabs
  RecordEditor* FEditor = nullptr;          // the pages of PageControlM and the record commands
  DataTools* FDataTools = nullptr;          // duplicate finder, fills and bulk changes
  NodeCountRefresh* FNodeCounts = nullptr;  // the tree's counts after records come and go
  QStatusBar* RzSBar;
  QLabel* RzSPLogin;
  QLabel* RzSP1;
  QLabel* RzSP2;
  QProgressBar* RzPS;
  QLabel* RzClock;
  QLabel* RzDBState;
  QSystemTrayIcon* TrayIcon;
  // Asks the update server once per run, after the first showing.
  UpdateCheck* FUpdateCheck;
  QMenu* pmMin;

  QAction* Nrefesh;  // "刷新" (F5): re-reads the customer rows from the database
  QAction* TBtnLogin;
  QAction* TBtnExit;
  QAction* bxtmSetser;
  QAction* BXItemViewToolbar;
  QAction* NStatusBar;
  QAction* BXItemViewTree;
  QAction* BXItemViewGrid;
  QAction* BXItemViewInfo;
  QAction* BXItemGridUP;
  QAction* bxtmHideForm;
  QAction* BXItemShowLogin;
  QAction* BXItemViewPY;
  QAction* Ncodefind;
  QAction* NAccessWeb;
  QAction* bxtmReview;
  QAction* bxtmHideFormTray;
  QAction* bxtmExitTray;
  QAction* BXItemInput;           // 导入数据... (right 10)
  QAction* BXItemOutput;          // 导出数据... (right 11)
  QAction* BXItemPrint;           // 打印... (right 12)
  QAction* BXItemToolRepair;      // 修复数据库 (administrators)
  QAction* TBXItem6;              // 用户管理 (right 13)
  QAction* TBXItem10;             // 自动添加编号 (right 13)
  QAction* TBXItem7;              // 权限管理, tool button 安全 (right 14)
  QAction* BXItemChangePassword;  // 修改密码
  QAction* bxtmLog;               // 显示日志窗口 (administrators)
  QAction* BXItemAbout;           // 关于...
  QAction* BXItemAboutTray;       // the tray's 关于 远川通讯录(&A)...
  QAction* NCheckPY;              // 检查首字拼音
  QAction* NCardSet;              // 高级设置: the card designer, on the card's menu
  QAction* BXItemAdvSeach;        // 高级组合查询: the grid's filter builder
  QAction* BXItemDateSeach;       // 日期查询: the search by date, on top
  QAction* BXItemOption;          // 选项 (F7), tool button 选项 (right 15)
  QAction* BXItemFindOption;      // 查找参数设置: the options on 查找设置 (right 15)
  QAction* BXItemFConfig;         // the tray's 选项(&P)... (right 15)
  QAction* BXItemViewTask;        // 显示提醒窗口 (Shift+F5)
  QAction* BXItemToolCal;         // 万年历 (F10)
  QAction* TBXItem12;             // 所有阳历提醒有效 (right 13)
  QAction* TBXItem11;             // 所有阳历提醒无效
  QAction* TBXItem13;             // 所有农历提醒有效
  QAction* TBXItem14;             // 所有农历提醒无效
  RemindGlyph* FRemindGlyph;      // reminder glyph of RzSBar and its timers
  QAction* BXItemBatch;           // 批量修改记录 (administrators)
  // Record commands whose use depends on rights; their commands come with
  // the record editor and the data tools.
  QAction* actGDelete;
  QAction* actGDeleteNullRecord;
  QAction* actGClearTextColor;
  bool FGridRowDeleteAllowed = false;     // right 104
  bool FContactRowDeleteAllowed = false;  // right 114

 signals:
  // The close went through: the program ends (RunMainWindow quits on it).
  void closedForGood();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FormCreate();
  void buildFrame();
  // A slice of InitMainWindow; false when all are done.
  bool setUpStep();
  void readEditorLists();
  void buildMenus();
  void buildStatusBar();
  void buildTray();
  void buildCommands();
  void registerForms();
  void embedViews();
  void embedEditor();
  void onNodeFocused(GroupNode* node, const CatalogRow& data);
  void fitTreePane();
  void applyLayout();
  void collectLayout();
  void setMenusEnabled(bool enabled);
  void placeEditorPanel(bool editorOnTop);
  void showEditorPanel(bool on);
  void applyAlternatingRows();
  void updateDbState();
  void showConnectionLost(const QString& serverWords);
  // Asks about a pending edit of the customer query. False: stay (cancelled
  // or the save failed).
  bool resolvePendingEdit();
  void discardPendingEdit();
  // After a new login: the window as the new user should first see it.
  void afterRelogin();
  // A login window through ShowLoginWindow; false when cancelled.
  bool askLogin();
  void refreshGroupTree();
  // After the first showing: the editor's later pages, one a turn of the
  // event loop, so the window answers while they are made.
  void makeEditorPagesInTurns();
  void closeMainWindow();
  void windowStateSettled();
  QString settingsFolder() const;

  bool FCloseAtFirstShow = false;
  bool FHiddenToTray = false;
  bool FFirstShowDone = false;
  int m_builtParts = 0;  // parts of the window buildNextPart made
  int m_setUpSteps = 0;  // slices of the first showing's set-up done
  // The editor's lists, read beside the loop ahead of the first showing
  // on a connection of their own, between the slices that read and fill.
  std::unique_ptr<ConnectionAhead> m_listsAhead;
  std::shared_ptr<EditorListReads> m_listReads;
  bool m_listReadsDone = false;
  bool m_setUpAhead = false;  // a slice runs ahead of the showing
  bool m_hiddenAway = false;  // hidden by HideWindow (to the tray, or minimised without one)
  bool m_loginOpen = false;
  bool m_closing = false;  // a close by command, not the window's close button
  std::optional<bool> m_trayOverride;
  bool m_editorPagesHeld = false;
  int m_editorPagesWaited = 0;  // turns the editor's pages waited for the first paint
  MainWindowSettings FSettings;
  QList<QMenu*> FMainMenus;
  GlobalHotKey* m_hotKey;
  QTimer* m_clockTimer;
  const QMetaObject* m_smsFormClass = nullptr;
  bool m_photoPanelShown = true;
  ShellView* m_shell = nullptr;
};

// The one main window; null before it is made and after it is gone.
extern MainWindow* Fmain;
// Set once an attachment was opened into a temporary file; the close then
// removes those files.
extern bool AttachmentsOpened;

// The caption of the main window and the one with the user's addition.
extern const QString MainWindowCaption;
QString MainWindowCaptionWith(const QString& mainCaption);

}  // namespace vm
