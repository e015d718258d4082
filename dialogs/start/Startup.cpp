/*
 * Carries start-up from the settings file to the login. A damaged or unconfirmed dbset.ini ends in
 * a set-up question. Otherwise it builds the data module, connects and brings the schema up to
 * date, behind the splash when Config.ini asks for it. It then runs the login through the
 * ShowLoginWindow hook. Every exit is reported as a StartupOutcome. The global DM is deleted again
 * when the connection or the login fails.
 */
#include "dialogs/start/Startup.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseSettings.h"
#include "core/database/Schema.h"
#include "dialogs/start/SplashScreen.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "platform/system/SingleInstance.h"
#include "platform/ui/MessageBox.h"

#include <QFileInfo>

#include <memory>

namespace vm {

// Empty until the login window's registration assigns it; RunStartup checks this before calling
// it.
std::function<bool()> ShowLoginWindow;

bool RefuseSecondCopy(const SingleInstanceGuard& guard) {
  // With no other copy running, no message is shown.
  if (!guard.alreadyRunning()) return false;
  ShowMessageBox(guard.refusalText(QStringLiteral("程序已经在运行，当前窗口将关闭。")), QStringLiteral("提示窗"),
                 QMessageBox::NoIcon, QMessageBox::Ok);
  return true;
}

bool NeedsDatabaseSetup(const QString& programFolder) {
  const QString path = DbSettingsPath(programFolder);
  if (!QFileInfo::exists(path)) return true;
  // Any NotView value other than exactly "False", such as "True" or "false", counts as set up. A
  // missing key reads the default "False" and so asks again.
  return IniFile(path).readString(QStringLiteral("Login"), QStringLiteral("NotView"), QStringLiteral("False")) ==
         QLatin1String("False");
}

bool ShowSplashSetting(const QString& programFolder) {
  // A missing file or key reads the default, true.
  return IniFile(JoinPath(programFolder, QStringLiteral("Config.ini")))
      .readBool(QStringLiteral("Others"), QStringLiteral("IsViewSplash"), true);
}

namespace {

void askSetupQuestion() {
  const MsgButton answer = ShowMessageBox(
      QStringLiteral("没有找到数据库配置文件。\r\n\r\n如果是客户端或者安装过数据库，请选择“否”。（配置数据库）\r\n\r\n"
                     "如果是服务端并且是首次运行，选择“是”。（安装数据库文件）"),
      QStringLiteral("提示"), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  // Yes starts the installer. No opens the wizard when one is registered, otherwise it points at
  // dbset.ini. Cancel does nothing.
  if (answer == QMessageBox::Yes)
    StartDatabaseInstaller();
  else if (answer == QMessageBox::No && OpenConnectionWizard)
    OpenConnectionWizard();
  else if (answer == QMessageBox::No)
    ShowMessageBox(QStringLiteral("请在程序目录的 dbset.ini 中填写数据库连接设置后重新启动程序。"),
                   QStringLiteral("提示"), QMessageBox::Information);
}

// Connects and brings the schema up to date; false when not connected.
bool connectAndUpgrade(SplashScreen* splash) {
  if (splash) splash->SetStatus(QStringLiteral("配置数据库..."), 30);
  // Success is read from the global DbConnected after DataModuleCreate, not from a return value.
  DM = new DataModule();
  DM->DataModuleCreate();
  if (!DbConnected) {
    // On failure the module is freed and the global reset, so no half-built module stays
    // reachable.
    delete DM;
    DM = nullptr;
    return false;
  }
  if (splash) splash->SetStatus(QStringLiteral("检查数据库版本..."), 80);
  // The version that CreateMissingTables returns is stored globally and handed to UpgradeDatabase,
  // so tables exist before any upgrade runs.
  DbVersion = CreateMissingTables(*DM->ADOCM);
  UpgradeDatabase(*DM->ADOCM, DbVersion);
  return true;
}

}  // namespace

StartupOutcome RunStartup() {
  const QString folder = ProgramFolder();
  const bool showSplash = ShowSplashSetting(folder);

  // An emptied or damaged file is no first run: installing a new database
  // would leave the one it named (and its customers) behind.
  const QString settingsPath = DbSettingsPath(folder);
  if (QFileInfo::exists(settingsPath) && DbSettingsDamaged(settingsPath)) {
    AskAboutDamagedDbSettings(settingsPath);
    return StartupOutcome::SetupAsked;
  }
  if (NeedsDatabaseSetup(folder)) {
    askSetupQuestion();
    return StartupOutcome::SetupAsked;
  }

  bool connected = false;
  if (showSplash) {
    // Owned by this block, so it is freed when the block ends on every path, including a failed
    // connection where close is never called.
    auto splash = std::make_unique<SplashScreen>();
    splash->BeginLoad();
    splash->SetStatus(QStringLiteral("读取配置文件..."), 10);
    connected = connectAndUpgrade(splash.get());  // an exception closes the splash on its way out
    if (connected) {
      splash->SetStatus(QStringLiteral("显示登陆窗口..."), 90);
      splash->EndLoad();
      // The splash may refuse this close while its timer runs; it is destroyed when the block ends
      // either way.
      splash->close();
    }
  } else {
    connected = connectAndUpgrade(nullptr);
  }
  if (!connected) return StartupOutcome::NotConnected;

  // Without a registered login window, start-up stops after the schema work with LoginCancelled
  // and leaves DM in place.
  if (!ShowLoginWindow) {
    ShowMessageBox(
        QStringLiteral("数据库已准备就绪（版本 %1）。本版本尚未提供登录窗口，程序将退出。").arg(CurrentDbVersion),
        QStringLiteral("提示"), QMessageBox::Information);
    return StartupOutcome::LoginCancelled;
  }
  // A cancelled login frees the data module before returning.
  if (!ShowLoginWindow()) {
    delete DM;
    DM = nullptr;
    return StartupOutcome::LoginCancelled;
  }
  return StartupOutcome::Ready;
}

}  // namespace vm
