// Hiding the main window to the tray and bringing it back, by command, by
// the window's own buttons and by the hot key. Without a tray the window is
// minimised to the task bar instead, where the user can always find it.
#include "mainwindow/Umain.h"

#include "core/AppState.h"
#include "core/ProgramOptions.h"
#include "dialogs/UMinIcon.h"

#include <QEvent>
#include <QSystemTrayIcon>
#include <QTimer>

namespace vm {

bool TFmain::trayAvailable() const {
  if (m_trayOverride) return *m_trayOverride;
  return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TFmain::isHiddenAway() const { return m_hiddenAway; }

void TFmain::HideWindow() {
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

void TFmain::ShowMainWindow() {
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

void TFmain::RestoreWindow() {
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

void TFmain::HotKeyPressed() {
  if (MainWindowShown)
    HideWindow();
  else
    RestoreWindow();
}

void TFmain::SysCommandMinimize() {
  if (!ProgramOptions.IsMinIcon) return;
  HideWindow();
  FHiddenToTray = true;
}

void TFmain::SysCommandClose() {
  int choice;
  if (ProgramOptions.IsShowMinIcon) {
    choice = AskCloseChoice(ProgramOptions.IsShowMinIcon, ProgramOptions.MinIconType);
  } else {
    choice = ProgramOptions.MinIconType == TFMinIcon::MinIconTray ? TFMinIcon::mrYes : TFMinIcon::mrOk;
  }
  if (choice == TFMinIcon::mrOk) {
    closeMainWindow();
  } else if (choice == TFMinIcon::mrYes) {
    HideWindow();
    FHiddenToTray = true;
  }
}

void TFmain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  // Window systems echo our own state changes back, late; only the state
  // that holds once the events are through counts.
  QTimer::singleShot(0, this, &TFmain::windowStateSettled);
}

void TFmain::windowStateSettled() {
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
