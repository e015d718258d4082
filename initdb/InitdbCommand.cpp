/*
 * Runs the Initdb command line from start to exit code. Usage requests are answered first, and
 * "--batch" is taken out of the arguments before the options are parsed. Without --batch, the user
 * confirms the replacement of an existing dbset.ini. A missing server password is taken from the
 * environment or asked for. The installer's outcome goes either into the console text or into a
 * message box. The exit codes are 0 (done), 1 (failed or refused) and 2 (bad command line).
 */
#include "initdb/InitdbCommand.h"

#include "core/database/ConnectionErrors.h"
#include "core/database/DatabaseSettings.h"
#include "initdb/Installer.h"
#include "platform/system/Prompt.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <string>

namespace vm {

namespace {

// The help options are looked for anywhere in the arguments, before any parsing, so "--help
// --bogus" still gets the usage and exit code 0.
bool asksForUsage(const QStringList& args) {
  return args.contains(QStringLiteral("-h")) || args.contains(QStringLiteral("--help"));
}

// A server login's password, when the command line has none.
void findPassword(InstallOptions* o, const PasswordPrompt& askPassword) {
  // No password is sought for SQLite, for an OS login, or when --password was given; passwordGiven
  // keeps an explicit empty password from being replaced.
  if (o->engine == DbEngine::SQLite || o->osLogin || o->passwordGiven) return;
  // The environment variable wins over asking, so a batch run can supply the password without a
  // terminal.
  if (qEnvironmentVariableIsSet(kPasswordVariable)) {
    o->password = qEnvironmentVariable(kPasswordVariable);
    return;
  }
  const QString server = o->server.isEmpty() ? QStringLiteral("localhost") : o->server;
  // When askPassword is empty or returns false, the password stays empty as parsed; its result is
  // not checked.
  if (askPassword)
    askPassword(QStringLiteral("数据库服务器 %1 上登录名 %2 的密码：").arg(server, o->user), &o->password);
}

}  // namespace

QString InitdbUsage() {
  return QStringLiteral(
      "用法：Initdb [选项]\n"
      "建立数据库，并在程序目录中写入 dbset.ini，程序启动时由它找到数据库。\n"
      "不带选项时，在程序目录中建立内置数据库 (SQLite) 文件 Vomark.db。\n"
      "\n"
      "  --engine sqlite|postgresql|sqlserver\n"
      "                    数据库类型，默认 sqlite；sqlserver 经 ODBC (FreeTDS) 连接，尚未在服务器上试过\n"
      "  --server 主机     数据库服务器（postgresql、sqlserver），默认 localhost\n"
      "  --port 端口       服务器端口，默认为数据库的标准端口\n"
      "  --database 名称   数据库名，默认 Vomark；sqlite 时为文件名，默认 Vomark.db\n"
      "  --user 登录名     连接服务器所用的登录名\n"
      "  --password 密码   该登录名的密码；不写时取环境变量 VOMARK_DB_PASSWORD，\n"
      "                    没有该变量时在终端上询问（输入的字符不显示）。\n"
      "                    写在命令行上的密码会被这台电脑上的其他用户在进程列表中看到\n"
      "  --os-login        以操作系统用户身份登录服务器，不用登录名和密码\n"
      "  --folder 目录     程序目录，默认为 Initdb 所在的目录\n"
      "  --force           替换程序目录中已有的 dbset.ini\n"
      "  --batch           不显示窗口，结果输出到控制台\n"
      "  -h, --help        显示本说明\n"
      "\n"
      "退出码：0 完成，1 安装失败或被拒绝，2 命令行有误。");
}

bool RunsWithoutWindow(const QStringList& args) {
  return asksForUsage(args) || args.contains(QStringLiteral("--batch"));
}

bool AskPasswordOnTerminal(const QString& prompt, QString* password) {
  // Without a terminal on stdin nobody can be asked: false is returned and *password is left
  // untouched.
  if (!::isatty(STDIN_FILENO)) return false;
  std::cerr << prompt.toLocal8Bit().constData() << std::flush;
  termios shown{};
  // If the terminal's settings cannot be read, the answer is read with echo on and nothing is
  // restored afterwards.
  const bool quiet = ::tcgetattr(STDIN_FILENO, &shown) == 0;
  if (quiet) {
    termios hidden = shown;
    // Only ECHO is cleared, so line input still ends at Enter; TCSAFLUSH also drops anything typed
    // before the prompt.
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
  }
  std::string line;
  std::getline(std::cin, line);
  if (quiet) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &shown);
  // The user's Enter was not echoed, so the cursor is moved to a new line here.
  std::cerr << std::endl;
  *password = QString::fromLocal8Bit(line.c_str());
  return true;
}

int RunInitdb(QStringList args, QString* console, const PasswordPrompt& askPassword) {
  if (asksForUsage(args)) {
    *console = InitdbUsage();
    return 0;
  }
  // --batch must be removed here because ParseInstallOptions rejects any option it does not know.
  const bool batch = args.removeAll(QStringLiteral("--batch")) > 0;
  InstallOptions options;
  QString error;
  bool ok = ParseInstallOptions(args, &options, &error);
  if (!ok) {
    if (batch)
      *console = QStringLiteral("数据库安装失败：%1\n\n%2").arg(error, InitdbUsage());
    else
      AskUser(QStringLiteral("数据库安装失败：%1").arg(error), QStringLiteral("错误"), PromptIcon::Critical);
    return 2;
  }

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
    // Declining returns 1 before anything is touched; accepting sets force so that RunInstaller's
    // own check lets the file be replaced.
    if (answer != PromptYes) return 1;
    options.force = true;
  }

  findPassword(&options, askPassword);
  ok = ok && RunInstaller(options, &error);
  // Every installer failure, including refusals, goes through ExplainedConnectionFailure before it
  // is shown.
  if (!ok) error = ExplainedConnectionFailure(error);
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
