#include "mainwindow/MainWindowRun.h"

#include "mainwindow/ShellView.h"
#include "mainwindow/Umain.h"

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
  Fmain = new TFmain();
  // Queued: the close event is through before the loop ends.
  QObject::connect(Fmain, &TFmain::closedForGood, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  // Shown from the loop: making the window, its stored theme, its calendar,
  // its tab style and its first showing (the user's settings, the tree's
  // fill, the editor's lists) each take a good part of a tenth of a second,
  // and the loop turns between them instead of standing still for all (the
  // editor's later pages follow the showing the same way). Timers rather
  // than posted calls, so the window system's events and the timers that
  // came due meanwhile go first.
  static const std::function<void()> kSteps[] = {
      [] { Fmain->shell()->applyRestoredTheme(); },
      [] { Fmain->shell()->makeCalendar(); },
      [] { Fmain->shell()->applyUsualPageStyle(); },
      [] { Fmain->show(); },
  };
  static const std::function<void(int)> step = [](int i) {
    kSteps[i]();
    if (i + 1 < int(std::size(kSteps))) QTimer::singleShot(1, Qt::PreciseTimer, Fmain, [i] { step(i + 1); });
  };
  QTimer::singleShot(1, Qt::PreciseTimer, Fmain, [] { step(0); });
  const int result = QApplication::exec();
  delete Fmain;  // its destructor clears Fmain
  return result;
}

}  // namespace vm
