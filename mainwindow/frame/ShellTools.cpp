/*
 * Runs the shell tools behind the main window's commands: the desktop's text editor and
 * calculator, the help file, helper programs beside the application, the maker's web pages and the
 * feedback mail. RunShellTool dispatches on the tool. Missing programs, tools and help end in a
 * warning box with the prompt timeout, while an empty page address only returns false. The editor
 * and calculator come from names in the Tools section of Config.ini, or from a built-in list
 * ordered with the current desktop's own program first. Every desktop start goes through the
 * active ShellHook when one is set, and otherwise through a detached process.
 */
#include "mainwindow/frame/ShellTools.h"

#include "core/app/AppState.h"
#include "core/app/ConfigFile.h"
#include "core/app/ProgramOptions.h"
#include "dialogs/common/PromptTimeout.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "platform/system/DesktopEntries.h"
#include "platform/system/Shell.h"
#include "platform/system/Updater.h"
#include "platform/ui/HelpTopic.h"
#include "platform/ui/MessageBox.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace vm {

namespace {

const QString kTools = QStringLiteral("Tools");

// The config file lives in AppFolder, or in the program folder while AppFolder is still empty.
QString configFile() { return ConfigFilePath(AppFolder.isEmpty() ? ProgramFolder() : AppFolder); }

void warnMissing(const QString& text, QWidget* parent) {
  SetPromptTimeout(ProgramOptions.PromptSeconds);
  ShowMessageBox(text, QStringLiteral("提示"), QMessageBox::Warning, QMessageBox::Ok, parent);
}

bool startFromProgramFolder(const QString& fileName, const QString& missingText, QWidget* parent) {
  if (FindProgram(fileName).isEmpty()) {
    warnMissing(missingText, parent);
    return false;
  }
  // An existing program that will not start is not reported.
  StartProgram(fileName);
  return true;
}

// An empty address returns false without calling ShellOpen, so a maker page on a placeholder site
// does nothing.
bool openPage(const QString& address) { return !address.isEmpty() && ShellOpen(address); }

bool startDesktopTool(ShellTool tool, QWidget* parent) {
  if (StartDesktopTool(tool)) return true;
  warnMissing(MissingDesktopToolText(tool), parent);
  return false;
}

// The usual Debian programs, and the package of each, for the editor and
// the calculator; the desktops that ship them as their own.
struct UsualProgram {
  const char* program;
  const char* package;
  const char* desktops;  // ':'-separated, lower case
};
// An empty desktops field never makes a program the desktop's own. The package can differ from the
// program (xcalc comes in x11-apps), and only the package goes into the install hint.
const QList<UsualProgram>& usualPrograms(ShellTool tool) {
  static const QList<UsualProgram> editors = {
      {"gnome-text-editor", "gnome-text-editor", "gnome:ubuntu:budgie:pantheon"},
      {"gedit", "gedit", ""},
      {"kate", "kate", "kde"},
      {"kwrite", "kwrite", ""},
      {"mousepad", "mousepad", "xfce:lxde"},
      {"pluma", "pluma", "mate"},
      {"xed", "xed", "x-cinnamon:cinnamon"},
      {"featherpad", "featherpad", "lxqt"},
  };
  static const QList<UsualProgram> calculators = {
      {"gnome-calculator", "gnome-calculator", "gnome:ubuntu:budgie:pantheon:x-cinnamon:cinnamon"},
      {"kcalc", "kcalc", "kde"},
      {"galculator", "galculator", "xfce:lxde:lxqt"},
      {"mate-calc", "mate-calc", "mate"},
      {"qalculate-gtk", "qalculate-gtk", ""},
      {"xcalc", "x11-apps", ""},
  };
  return tool == ShellTool::Notepad ? editors : calculators;
}

// The desktop's own program first, then the others in their order.
QList<UsualProgram> usualProgramsForThisDesktop(ShellTool tool) {
  // Matching is exact, so only desktop names in lower case match these fields. Example: with
  // CurrentDesktops {"xfce"} the calculators come out as galculator, gnome-calculator, kcalc,
  // mate-calc, qalculate-gtk, xcalc.
  QList<UsualProgram> own, others;
  const QStringList desktops = CurrentDesktops();
  for (const UsualProgram& p : usualPrograms(tool)) {
    bool mine = false;
    for (const QString& d : QString::fromLatin1(p.desktops).split(QLatin1Char(':'), Qt::SkipEmptyParts))
      mine = mine || desktops.contains(d);
    (mine ? own : others) << p;
  }
  return own + others;
}

// An active hook takes the call in place of a process, and its answer is returned. Arguments go as
// a list, with no shell in between.
bool startCommand(const QString& program, const QStringList& args) {
  ShellCall call;
  call.kind = ShellCallKind::Start;
  call.target = program;
  call.args = args;
  if (ShellHook* hook = ShellHook::active()) return hook->take(call);
  return QProcess::startDetached(program, args);
}

bool showHelp(QWidget* parent) {
  const QString path = HelpTopicPath(QStringLiteral("index"));
  // A missing file and a file that will not open get different messages.
  if (!QFileInfo(path).isFile()) {
    warnMissing(QStringLiteral("帮助文件不存在！"), parent);
    return false;
  }
  if (ShellOpen(path)) return true;
  warnMissing(HelpNotOpenedText(path), parent);
  return false;
}

}  // namespace

// QueryTool and HomePage have no entry here; RunShellTool still handles them.
const QList<ShellToolCommand>& ShellToolCommands() {
  static const QList<ShellToolCommand> commands = {
      {ShellTool::Notepad, "NNote", "记事本"},
      {ShellTool::Calculator, "Ncalc", "计算器"},
      {ShellTool::CityAdjust, "bxtmCityAdjust", "城市名称调整"},
      {ShellTool::Help, "Nhelp", "系统帮助"},
      {ShellTool::Update, "NAccessUpdata", "在线更新"},
      {ShellTool::Forum, "NAccessBBS", "访问论坛"},
      {ShellTool::Custom, "NCT", "定制软件"},
      {ShellTool::Feedback, "NSendBug", "反馈问题"},
  };
  return commands;
}

// A Tools value in Config.ini replaces the usual list entirely. Each ';' part is trimmed and kept
// only when it is a plain name, so no path gets through. Example: " kate ; /bin/sh;gedit" gives
// kate, gedit; an empty value gives no names at all.
QStringList DesktopProgramNames(ShellTool tool) {
  const bool editor = tool == ShellTool::Notepad;
  const QString key = editor ? QStringLiteral("Notepad") : QStringLiteral("Calculator");
  QStringList usual;
  for (const UsualProgram& p : usualProgramsForThisDesktop(tool)) usual << QString::fromLatin1(p.program);
  const IniFile ini(configFile());
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._+-]+$"));
  QStringList names;
  for (const QString& part : ini.readString(kTools, key, usual.join(QLatin1Char(';'))).split(QLatin1Char(';'))) {
    const QString name = part.trimmed();
    if (plain.match(name).hasMatch() && name != QLatin1String(".") && name != QLatin1String("..")) names << name;
  }
  return names;
}

// The first name found on the search path is started, and true follows whatever the start returns;
// an empty list returns false.
bool StartDesktopProgram(const QStringList& names) {
  for (const QString& name : names) {
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) continue;
    startCommand(program, {});
    return true;
  }
  return false;
}

bool StartDesktopTool(ShellTool tool) {
  const bool editor = tool == ShellTool::Notepad;
  // A key that exists counts as chosen even with an empty value, and this skips the
  // default-application lookup.
  const bool chosen =
      IniFile(configFile()).valueExists(kTools, editor ? QStringLiteral("Notepad") : QStringLiteral("Calculator"));
  // The desktop's default application for plain text is its text editor;
  // a calculator has no such setting. Names set in Config.ini come first.
  if (editor && !chosen) {
    for (const QString& id : DefaultApplicationsFor(QStringLiteral("text/plain"))) {
      QString program;
      QStringList args;
      // Entries whose command cannot be read are skipped; when none is usable, the names below are
      // tried.
      if (!DesktopEntryCommand(id, &program, &args)) continue;
      startCommand(program, args);
      return true;
    }
  }
  return StartDesktopProgram(DesktopProgramNames(tool));
}

QString DesktopToolPackage(ShellTool tool) {
  // first() is safe: both built-in lists are non-empty, and reordering drops nothing.
  return QString::fromLatin1(usualProgramsForThisDesktop(tool).first().package);
}

QString MissingDesktopToolText(ShellTool tool) {
  const QString what = tool == ShellTool::Notepad ? QStringLiteral("文本编辑器") : QStringLiteral("计算器");
  return QStringLiteral("没有找到%1程序。请安装软件包 %2 后再试（sudo apt-get install %2）。")
      .arg(what, DesktopToolPackage(tool));
}

QString MakerPageAddress(const QString& path) {
  if (IsPlaceholderAddress(MakerWebSite)) return {};
  return MakerWebSite + path;
}

// Without the key, the built-in MakerMailAddress is used.
QString FeedbackAddress() {
  const IniFile ini(configFile());
  const QString address = ini.readString(kTools, QStringLiteral("MailAddress"), MakerMailAddress).trimmed();
  // One mailbox, nothing that would add recipients or fields to the mail.
  static const QRegularExpression mailbox(QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}$"));
  if (!mailbox.match(address).hasMatch()) return {};
  // The default mailbox is on a placeholder host until the maker has one.
  if (IsPlaceholderAddress(QStringLiteral("https://") + address.section(QLatin1Char('@'), 1))) return {};
  return QStringLiteral("mailto:") + address;
}

bool RunShellTool(ShellTool tool, QWidget* parent) {
  switch (tool) {
    case ShellTool::Notepad:
    case ShellTool::Calculator:
      return startDesktopTool(tool, parent);
    case ShellTool::Help:
      return showHelp(parent);
    case ShellTool::QueryTool:
      return startFromProgramFolder(QStringLiteral("vofind.exe"), QStringLiteral("文件不存在！"), parent);
    case ShellTool::CityAdjust:
      return startFromProgramFolder(QStringLiteral("vocity.exe"), QStringLiteral("程序文件不存在！"), parent);
    case ShellTool::Update:
      // An updater that is already running makes this return false, with no message.
      if (UpdaterIsRunning()) return false;
      return startFromProgramFolder(UpdaterProgram, QStringLiteral("升级程序文件不存在！"),
                                    parent);
    case ShellTool::HomePage:
      return openPage(MakerPageAddress(QString()));
    case ShellTool::Forum:
      return openPage(MakerPageAddress(QStringLiteral("bbs")));
    case ShellTool::Custom:
      return openPage(MakerPageAddress(QStringLiteral("custom/custom.html")));
    case ShellTool::Feedback:
      return openPage(FeedbackAddress());
  }
  // Reached only for a value outside the listed cases.
  return false;
}

}  // namespace vm
