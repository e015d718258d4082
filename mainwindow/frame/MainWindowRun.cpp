#include "mainwindow/frame/MainWindowRun.h"

#include "mainwindow/frame/MainWindow.h"
#include "mainwindow/frame/ShellView.h"

#include <QApplication>
#include <QTimer>

#include <functional>
#include <iterator>

namespace vm {

int RunMainWindow() {
  // A hidden main window with a login window over it ("注销") must not end
  // the program when that window closes: only the main window's own close
  // does.
  QApplication::setQuitOnLastWindowClosed(false);
  Fmain = new MainWindow(nullptr, MainWindow::Building::InTurns);
  // Queued: the close event is through before the loop ends.
  QObject::connect(Fmain, &MainWindow::closedForGood, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  // Made and shown from the loop, a part a turn: the window's parts (the
  // tree and the list, the editor, the commands and panels, the stored
  // layout), its stored theme, its tab style, the slices of the first
  // showing's set-up (the list's columns, the user's settings, the card,
  // the dictionary, the editor's lists and captions), then the showing
  // itself. Each takes a good part of a tenth of a second's budget, and the
  // loop turns between them instead of standing still for all (the
  // editor's later pages follow the showing the same way). Timers rather
  // than posted calls, so the window system's events and the timers that
  // came due meanwhile go first. A step that returns true runs again in the
  // next turn.
  static const std::function<bool()> kSteps[] = {
      [] { return Fmain->buildNextPart(); },
      [] {
        Fmain->shell()->applyRestoredTheme();
        return false;
      },
      [] {
        Fmain->shell()->applyUsualPageStyle();
        return false;
      },
      [] { return Fmain->prepareFirstShowing(); },
      [] {
        Fmain->show();
        return false;
      },
  };
  static const std::function<void(int)> step = [](int i) {
    const bool again = kSteps[i]();
    const int next = again ? i : i + 1;
    if (next < int(std::size(kSteps))) QTimer::singleShot(1, Qt::PreciseTimer, Fmain, [next] { step(next); });
  };
  QTimer::singleShot(1, Qt::PreciseTimer, Fmain, [] { step(0); });
  const int result = QApplication::exec();
  delete Fmain;  // its destructor clears Fmain
  return result;
}

}  // namespace vm
