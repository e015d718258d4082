// vomarkcrm: start-up runs on the GUI thread; the main window and the
// message loop follow a successful login.
#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "dialogs/start/DatabaseSetupWizard.h"
#include "dialogs/start/GuardedApplication.h"
#include "dialogs/start/LoginWindow.h"
#include "dialogs/start/Startup.h"
#include "mainwindow/frame/MainWindowRun.h"
#include "platform/database/Database.h"
#include "platform/files/AppPaths.h"
#include "platform/system/SingleInstance.h"
#include "platform/system/StallLog.h"
#include "platform/text/Translations.h"
#include "platform/ui/DisplayCheck.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ServerWaits.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (!vm::DisplayAvailable(argc, argv)) {
    std::fprintf(stderr, "%s\n", vm::NoDisplayMessage(QStringLiteral("vomarkcrm")).toUtf8().constData());
    return 1;
  }
  // Whatever a command handler lets through is shown and the program goes on.
  vm::GuardedApplication app(argc, argv);
  vm::StartStallLogFromEnvironment();
  vm::InstallQtChineseTranslations();
  vm::UseChineseLocale();
  vm::InstallMessageBoxPrompts();
  // Every call the window's thread makes to a database server runs beside
  // its loop, with a wait it shows and a stop.
  vm::InstallServerWaits();
  QApplication::setApplicationName(QStringLiteral("vomarkcrm"));
  QApplication::setApplicationVersion(QStringLiteral(VOMARK_VERSION));

  // One copy per program folder (its settings and its database); copies in
  // other folders run beside it.
  const vm::SingleInstanceGuard guard(vm::ProgramFolder(), QStringLiteral("vomarkcrm"));
  if (vm::RefuseSecondCopy(guard)) return 0;
  // No application display name: the window system would append it to
  // every window's own caption.
  vm::RegisterConnectionWizard();
  vm::RegisterLoginWindow();

  try {
    const vm::StartupOutcome outcome = vm::RunStartup();
    if (outcome != vm::StartupOutcome::Ready) {
      delete vm::DM;
      vm::DM = nullptr;
      return 0;
    }
  } catch (const vm::DbError& e) {
    vm::ShowMessageBox(QStringLiteral("检查或升级数据库时出错，程序将退出。\r\n\r\n数据库返回的错误：") + e.message(),
                       QStringLiteral("错误"), QMessageBox::Critical);
    delete vm::DM;
    vm::DM = nullptr;
    return 1;
  }
  const int result = vm::RunMainWindow();
  delete vm::DM;
  vm::DM = nullptr;
  return result;
}
