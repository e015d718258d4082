#pragma once
// The shell of the main window around the grid, tree and editor: the View
// items that show and hide the panels, the search window docking above or
// below the tree, the calendar pane, captions under the tool buttons, the
// floating window, themes and tab styles, the tool-bar layout kept in the
// Registry store, and the tool and web commands. The main window makes one
// after its frame and calls it at creation, at load and at save.

#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QActionGroup;
class QDockWidget;
class QFrame;
class QLabel;
class QMainWindow;
class QMenu;
class QSplitter;
class QToolButton;
class QWidget;

namespace vm {

class CalendarPane;
class ShellHost;
struct MainWindowSettings;
enum class ShellTool;

class ShellView : public QObject {
  Q_OBJECT
 public:
  explicit ShellView(ShellHost& host);
  ~ShellView() override;

  // At creation: the layout, theme and dock positions kept in the Registry
  // store. A stored layout that cannot be read is ignored.
  void RestoreLayout();
  // At load and at save (the panel keys of Config.ini this part owns).
  void applySettings(const MainWindowSettings& settings);
  void collectSettings(MainWindowSettings& settings) const;
  // At the first showing.
  void FitSearchWindows();
  // At the close: the floating window goes (and keeps its place).
  void closeFloat();
  // Moves the floating window off the main window's menus when it lies over
  // them.
  void keepFloatClearOfMenus();

  // --- handlers of the items
  void BXItemViewSeachClick(bool on);
  void BXItemSeachUpClick(bool up);
  void BXItemViewCalendarClick(bool on);
  void BXItemViewCaptionClick(bool on);
  void BXItemViewFloatClick(bool on);
  void BXItemViewPicClick(bool on);
  void SetToolCaptions(bool on);
  void TBXItem15Click();  // 保存布局
  void BXItem2Click();    // 清空布局
  void selectTheme(const QString& theme);
  void selectPageStyle(int pageStyle, bool atLoad);

  QString currentTheme() const { return m_theme; }
  bool calendarOpen() const;
  bool searchStretching() const { return m_stretching; }

  // --- parts
  QSplitter* SplitterCale;
  QFrame* PanelAD;
  // Made when the pane first opens (it takes 40-80 ms); null until then.
  CalendarPane* FXCale = nullptr;
  void makeCalendar();
  // The theme RestoreLayout found stored, once (the window's set-up calls
  // it in a turn of its own before the first showing).
  void applyRestoredTheme();
  // The tab style most settings keep, in a turn of its own before the
  // first showing: the settings' own style at the showing then sets
  // nothing again (a new style repolishes every editor on the pages).
  void applyUsualPageStyle();
  QMainWindow* LeftDocks;  // the tree with the two search docks
  QDockWidget* bxWinSeach;
  QWidget* SeachPanel;
  QLabel* Label5;
  QToolButton* btn_AdvSeach;

  QAction* BXItemViewSeach;
  QAction* BXItemSeachUp;
  QAction* BXItemViewPic;
  QAction* BXItemViewCard;
  QAction* BXItemViewCalendar;
  QAction* BXItemViewCaption;
  QAction* BXItemViewFloat;
  QAction* NVFloat;  // the tray's 悬浮窗(&Z)
  QAction* TBXItem15;
  QAction* BXItem2;
  QActionGroup* themeGroup;
  QActionGroup* pageStyleGroup;
  QAction* Nhelp;
  QAction* NhelpTool;  // tool button 帮助
  QAction* NcodefindTray;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildLeftPanel();
  void buildSearchWindow();
  void buildItems();
  void buildToolCommands();
  QAction* toolCommand(ShellTool tool, const char* objectName, const QString& caption);
  void layoutSearchWindow();
  void bxWinSeachDockChanged(bool floating);
  void setCalendarOpen(bool open, bool force = false);
  void calendarSplitterMoved();
  void applyGridLook(const QString& look);
  QString m_restoredTheme;  // stored, not yet applied

  QMainWindow& m_main;
  ShellHost& m_host;
  QString m_theme = QStringLiteral("Default");
  bool m_stretching = true;
  bool m_open = false;  // the calendar pane
  int m_calendarHeight = 136;
};

}  // namespace vm
