// vomarkcrm: start-up runs on the GUI thread; the main window and the
// message loop follow a successful login.
#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/Startup.h"
#include "core/Udbset.h"
#include "core/Ulogin.h"
#include "platform/Database.h"
#include "platform/MessageBox.h"
#include "platform/SingleInstance.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vomarkcrm"));
  QApplication::setApplicationVersion(QStringLiteral(VOMARK_VERSION));

  const vm::SingleInstanceGuard guard(vm::ProductTitle);
  if (guard.alreadyRunning()) {
    vm::ShowMessageBox(QStringLiteral("程序已经在运行，当前窗口将关闭。"), QStringLiteral("提示窗"), QMessageBox::NoIcon,
                       QMessageBox::Ok);
    return 0;
  }
  QApplication::setApplicationDisplayName(vm::ProductTitle);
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
    vm::ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical);
    return 1;
  }
  // The main window is created here once it exists; until then start-up ends.
  vm::ShowMessageBox(QStringLiteral("登录成功。本版本尚未提供主窗口，程序将退出。"), QStringLiteral("提示"),
                     QMessageBox::Information);
  delete vm::DM;
  vm::DM = nullptr;
  return 0;
}
