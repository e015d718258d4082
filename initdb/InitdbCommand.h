#pragma once
// Initdb's command line. Without --batch it is the installer the main
// program starts: it asks and reports in message boxes. With --batch it
// asks nothing and reports as text for the console.

#include <QString>
#include <QStringList>

namespace vm {

// Runs the installer for `args` (the options of ParseInstallOptions, plus
// --batch) and returns the exit code: 0 when the database is installed and
// dbset.ini written, else 1. An existing dbset.ini is replaced only with
// --force or, without --batch, when the user agrees. With --batch the
// outcome is put in *console (for stdout on success, stderr otherwise).
int RunInitdb(QStringList args, QString* console);

}  // namespace vm
