#pragma once
// Initdb's command line. Without --batch it is the installer the main
// program starts: it asks and reports in message boxes. With --batch it
// asks nothing and reports as text for the console.

#include <QString>
#include <QStringList>

namespace vm {

// The options, for -h / --help and after a command line it cannot read.
QString InitdbUsage();
// True when the command line asks for the usage (-h, --help) or runs in
// batch mode: neither needs a window, nor a display.
bool RunsWithoutWindow(const QStringList& args);

// Runs the installer for `args` (the options of ParseInstallOptions, plus
// --batch) and returns the exit code: 0 when the database is installed and
// dbset.ini written, 1 when it is not, 2 for a command line it cannot read.
// An existing dbset.ini is replaced only with --force or, without --batch,
// when the user agrees. -h or --help puts the usage in *console and returns
// 0. With --batch the outcome is put in *console, an unreadable command
// line with the usage. *console is for stdout when 0 is returned, for
// stderr otherwise.
int RunInitdb(QStringList args, QString* console);

}  // namespace vm
