#include "initdb/InitdbCommand.h"

#include "core/DbSettings.h"
#include "initdb/Installer.h"
#include "platform/Prompt.h"

namespace vm {

int RunInitdb(QStringList args, QString* console) {
  const bool batch = args.removeAll(QStringLiteral("--batch")) > 0;
  InstallOptions options;
  QString error;
  bool ok = ParseInstallOptions(args, &options, &error);

  // The main program starts us when it finds no usable settings; a file
  // that is there (a server that is only down, a damaged file) is replaced
  // only when the user says so. In batch mode RunInstaller refuses it.
  QString existing;
  if (ok && !batch && !options.force && ExistingSettings(InstallFolder(options), &existing)) {
    const PromptButton answer =
        AskUser(QStringLiteral("程序目录中已有数据库配置文件 %1，\n它指向%2。\n\n"
                               "替换后程序将连接新安装的数据库，不再使用原来的数据库。是否替换原配置？")
                    .arg(DbSettingsPath(InstallFolder(options)), existing),
                QStringLiteral("确认"), PromptIcon::Question, PromptYes | PromptNo);
    if (answer != PromptYes) return 1;
    options.force = true;
  }

  ok = ok && RunInstaller(options, &error);
  if (batch) {
    *console = ok ? QStringLiteral("数据库安装完成。") : QStringLiteral("数据库安装失败：%1").arg(error);
  } else if (ok) {
    AskUser(QStringLiteral("数据库安装完成，请重新启动程序。"), QStringLiteral("提示"), PromptIcon::Information);
  } else {
    AskUser(QStringLiteral("数据库安装失败：%1").arg(error), QStringLiteral("错误"), PromptIcon::Critical);
  }
  return ok ? 0 : 1;
}

}  // namespace vm
