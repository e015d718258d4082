#pragma once
// The floating window: a 36 x 36 picture above every other window, without a
// task-bar entry. Any mouse button drags it; a double click hides the main
// window to the tray or brings it back (which may ask for the login first);
// its right-click menu is the tray menu. It keeps its place in Config.ini
// [FPath] Top/Left and stays usable while a modal dialog is open.

#include <QMenu>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

class QWindow;

namespace vm {

class MainWindowServices;

class FloatingWindow : public QWidget {
  Q_OBJECT
 public:
  // `owner` is kept for the main window's sake only; the window is always a
  // top-level window of its own.
  explicit FloatingWindow(MainWindowServices& services, QWidget* owner = nullptr);
  ~FloatingWindow() override;

  // The tray menu shown on a right click.
  void setPopupMenu(QMenu* menu) { m_popup = menu; }

  // Where a stored position is shown on a screen of the given size.
  static QPoint PlacedPosition(int storedLeft, int storedTop, const QSize& screen);
  static QPixmap Picture();

  void Image1DblClick();

  // Moved out of `area` (the main window's menus, in screen pixels) when it
  // lies over it: to the right of it, else below it, kept on the screen.
  void keepClearOf(const QRect& area);

  // Hands the drag to the window system (QWindow::startSystemMove); false
  // where it cannot move the window. Tests put a recorder here.
  static std::function<bool(QWindow*)> StartSystemMove;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void FormCloseQuery();
  // A modal dialog of the program would block this window: it follows the
  // dialog (as its transient child), which keeps it usable.
  void followModalWindow();

  MainWindowServices& m_services;
  QPixmap m_picture;
  QPointer<QMenu> m_popup;
  bool m_pressed = false;   // a button is down on the window
  bool m_dragging = false;  // the drag follows the mouse here
  QPoint m_pressAt;
  QPoint m_dragOffset;
};

// The open floating window; null when there is none.
extern FloatingWindow* FormFloat;

}  // namespace vm
