#pragma once
// Initdb's command line. Without --batch it is the installer the main
// program starts: it asks and reports in message boxes. With --batch it
// asks nothing and reports as text for the console.

#include <QString>
#include <QStringList>

#include <functional>

namespace vm {

// The options, for -h / --help and after a command line it cannot read.
QString InitdbUsage();
// True when the command line asks for the usage (-h, --help) or runs in
// batch mode: neither needs a window, nor a display.
bool RunsWithoutWindow(const QStringList& args);

// The environment variable that holds the server password when --password
// is left out (a password on the command line is seen by every user of
// the computer, in the process list).
inline constexpr char kPasswordVariable[] = "VOMARK_DB_PASSWORD";

// Asks for the server password: shows `prompt`, reads the answer into
// *password; false when nobody can be asked.
using PasswordPrompt = std::function<bool(const QString& prompt, QString* password)>;
// On the terminal, without showing what is typed; false without one.
bool AskPasswordOnTerminal(const QString& prompt, QString* password);

// Runs the installer for `args` (the options of ParseInstallOptions, plus
// --batch) and returns the exit code: 0 when the database is installed and
// dbset.ini written, 1 when it is not, 2 for a command line it cannot read.
// An existing dbset.ini is replaced only with --force or, without --batch,
// when the user agrees. -h or --help puts the usage in *console and returns
// 0. With --batch the outcome is put in *console, an unreadable command
// line with the usage. *console is for stdout when 0 is returned, for
// stderr otherwise. For a server login without --password the password
// comes from kPasswordVariable, else from askPassword. A failure to connect
// is explained in Chinese before the server's words.
int RunInitdb(QStringList args, QString* console, const PasswordPrompt& askPassword = AskPasswordOnTerminal);

}  // namespace vm
