#pragma once
// The Tools and Help commands that hand over to other programs and pages:
// the desktop's text editor and calculator, the help pages, the query tool,
// the city-name tool, the updater and the maker's pages. Programs start only
// by fixed names, pages only as http(s) or mailto addresses; every start
// goes through the shell (ShellHook records them in tests).

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace vm {

enum class ShellTool { Notepad, Calculator, Help, QueryTool, CityAdjust, Update, HomePage, Forum, Custom, Feedback };

struct ShellToolCommand {
  ShellTool tool;
  const char* objectName;  // the command's QAction
  const char* caption;
};
// The commands in the order of their menus (Tools, then Help).
const QList<ShellToolCommand>& ShellToolCommands();

// Runs a tool; false when nothing was started or opened (a missing program
// or page has been said in a box, except for a running updater).
bool RunShellTool(ShellTool tool, QWidget* parent = nullptr);

// The desktop's text editor or calculator: for the editor the desktop's
// default application for plain text, then the programs of
// DesktopProgramNames, the first one installed. False when there is none.
bool StartDesktopTool(ShellTool tool);
// The programs to try for the editor and the calculator: Config.ini [Tools]
// Notepad / Calculator, names separated by ';' (set there, they replace the
// desktop's default too), else the usual Debian ones, the current
// desktop's own first. Names with anything but letters, digits and "._+-"
// are dropped.
QStringList DesktopProgramNames(ShellTool tool);
// Starts the first of the names found on the PATH, without arguments.
bool StartDesktopProgram(const QStringList& names);
// The package that brings the current desktop's editor or calculator, and
// the message that names it when none is installed.
QString DesktopToolPackage(ShellTool tool);
QString MissingDesktopToolText(ShellTool tool);

// A page of the maker's site; empty while the site is a placeholder.
QString MakerPageAddress(const QString& path);
// "mailto:" + Config.ini [Tools] MailAddress (the maker's support address
// by default); empty for an address that is not one plain mailbox.
QString FeedbackAddress();

}  // namespace vm
