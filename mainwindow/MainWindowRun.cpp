#include "mainwindow/MainWindowRun.h"

#include "mainwindow/Umain.h"

#include <QApplication>

namespace vm {

int RunMainWindow() {
  // A hidden main window with a login window over it ("注销") must not end
  // the program when that window closes: only the main window's own close
  // does.
  QApplication::setQuitOnLastWindowClosed(false);
  Fmain = new TFmain();
  // Queued: the close event is through before the loop ends.
  QObject::connect(Fmain, &TFmain::closedForGood, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  Fmain->show();
  const int result = QApplication::exec();
  delete Fmain;  // its destructor clears Fmain
  return result;
}

}  // namespace vm
