#pragma once
// What the shell needs of the main window it lays out: the window, its
// panels, menus and tool bar, the commands it places or shows, the customer
// view, the record editor and the group tree, and the services the floating
// window and the View items call. The main window provides it; the shell
// knows nothing else of that window.

class QAction;
class QMainWindow;
class QMenu;
class QTabWidget;
class QToolBar;
class QWidget;

namespace vm {

class CustomerView;
class GroupTreePanel;
class MainWindowServices;
class RecordEditor;

class ShellHost {
 public:
  virtual ~ShellHost() = default;

  virtual QMainWindow& shellWindow() = 0;
  virtual MainWindowServices& services() = 0;
  virtual CustomerView* customerView() const = 0;
  virtual QTabWidget* editorPages() const = 0;
  virtual RecordEditor* recordEditor() const = 0;
  virtual GroupTreePanel* groupTreePanel() const = 0;
  // The left panel: the group tree with the search windows docked to it.
  virtual QWidget* leftPanel() const = 0;
  virtual QToolBar* mainToolBar() const = 0;
  virtual QMenu* viewMenu() const = 0;
  virtual QMenu* toolsMenu() const = 0;
  virtual QMenu* settingsMenu() const = 0;
  virtual QMenu* helpMenu() const = 0;
  virtual QMenu* trayMenu() const = 0;
  virtual QAction* accessWebAction() const = 0;
  virtual QAction* codeFindAction() const = 0;
  virtual QAction* aboutTrayAction() const = 0;
  virtual QAction* dateSearchAction() const = 0;
  virtual QAction* hideWindowAction() const = 0;
  virtual QAction* exitAction() const = 0;
  virtual QAction* userManagementAction() const = 0;
  virtual QAction* showLoginAction() const = 0;
};

}  // namespace vm
