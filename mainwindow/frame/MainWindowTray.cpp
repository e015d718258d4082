// Hiding the main window to the tray and bringing it back, by command, by
// the window's own buttons and by the hot key. Without a tray the window is
// minimised to the task bar instead, where the user can always find it.
#include "mainwindow/frame/MainWindow.h"

#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "dialogs/common/CloseToTrayQuestion.h"

#include <QEvent>
#include <QSystemTrayIcon>
#include <QTimer>

namespace vm {

bool MainWindow::trayAvailable() const {
  if (m_trayOverride) return *m_trayOverride;
  return QSystemTrayIcon::isSystemTrayAvailable();
}

bool MainWindow::isHiddenAway() const { return m_hiddenAway; }

void MainWindow::HideWindow() {
  setMenusEnabled(false);
  MainWindowShown = false;
  m_hiddenAway = true;
  if (trayAvailable()) {
    TrayIcon->show();
    hide();
  } else {
    // Hidden without a tray, the window could never be found again.
    showMinimized();
  }
}

void MainWindow::ShowMainWindow() {
  setMenusEnabled(true);
  m_hiddenAway = false;
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  if (isVisible()) {
    // Back from the task bar: no show event follows, so the showing runs here.
    FormShow();
  } else {
    show();  // the show event runs FormShow
  }
  raise();
  activateWindow();
}

void MainWindow::RestoreWindow() {
  MainWindowShown = true;
  if (!m_hiddenAway && isVisible()) return;
  if (!ProgramOptions.IsShowLogin) {
    FHiddenToTray = true;
    ShowMainWindow();
    return;
  }
  if (m_loginOpen) return;
  if (!askLogin()) {
    MainWindowShown = false;  // still hidden: the hot key restores next time
    return;
  }
  FHiddenToTray = false;
  ShowMainWindow();
  afterRelogin();
}

void MainWindow::HotKeyPressed() {
  if (MainWindowShown)
    HideWindow();
  else
    RestoreWindow();
}

void MainWindow::SysCommandMinimize() {
  if (!ProgramOptions.IsMinIcon) return;
  HideWindow();
  FHiddenToTray = true;
}

void MainWindow::SysCommandClose() {
  int choice;
  if (ProgramOptions.IsShowMinIcon) {
    choice = AskCloseChoice(ProgramOptions.IsShowMinIcon, ProgramOptions.MinIconType);
  } else {
    choice = ProgramOptions.MinIconType == CloseToTrayQuestion::MinIconTray ? CloseToTrayQuestion::mrYes : CloseToTrayQuestion::mrOk;
  }
  if (choice == CloseToTrayQuestion::mrOk) {
    closeMainWindow();
  } else if (choice == CloseToTrayQuestion::mrYes) {
    HideWindow();
    FHiddenToTray = true;
  }
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  // Window systems echo our own state changes back, late; only the state
  // that holds once the events are through counts.
  QTimer::singleShot(0, this, &MainWindow::windowStateSettled);
}

void MainWindow::windowStateSettled() {
  if (!isVisible()) return;
  if (isMinimized()) {
    // The user's minimise; our own (HideWindow) is already hidden away.
    if (!m_hiddenAway) SysCommandMinimize();
  } else if (m_hiddenAway) {
    // Brought back from the task bar while hidden away: with the login
    // option nothing shows until the login succeeds.
    if (ProgramOptions.IsShowLogin) setWindowState(windowState() | Qt::WindowMinimized);
    RestoreWindow();
  }
}

}  // namespace vm
