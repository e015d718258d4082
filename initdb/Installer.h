#pragma once
// The database installer: makes (or completes) a database and writes the
// program folder's dbset.ini so the program finds it. By default it makes
// the embedded SQLite database in the program folder.

#include "core/DbSettings.h"

#include <QString>
#include <QStringList>

namespace vm {

struct InstallOptions {
  QString programFolder;
  DbEngine engine = DbEngine::SQLite;
  QString server;          // PostgreSQL / SQL Server
  int port = 0;
  QString database;        // SQLite: file name (default "Vomark.db"); else database name (default "Vomark")
  QString user;
  QString password;
  bool osLogin = false;
};

// Parses the command line (--engine sqlite|postgresql|sqlserver, --server,
// --port, --database, --user, --password, --os-login, --folder). Returns
// false with *error for an unknown option or engine.
bool ParseInstallOptions(const QStringList& args, InstallOptions* options, QString* error);

// Creates the database when the engine allows, installs the tables and
// writes dbset.ini ([Login] NotView "True"). Returns false with *error.
bool RunInstaller(const InstallOptions& options, QString* error);

}  // namespace vm
