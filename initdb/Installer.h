#pragma once
// The database installer: makes (or completes) a database and writes the
// program folder's dbset.ini so the program finds it. By default it makes
// the embedded SQLite database in the program folder.

#include "core/database/DatabaseSettings.h"

#include <QString>
#include <QStringList>

namespace vm {

struct InstallOptions {
  QString programFolder;
  DbEngine engine = DbEngine::SQLite;
  QString server;  // PostgreSQL / SQL Server
  int port = 0;
  QString database;  // SQLite: file name (default "Vomark.db"); else database name (default "Vomark")
  QString user;
  QString password;
  bool passwordGiven = false;  // --password was on the command line (maybe empty)
  bool osLogin = false;
  bool force = false;  // replace an existing dbset.ini
};

// Parses the command line (--engine sqlite|postgresql|sqlserver, --server,
// --port, --database, --user, --password, --os-login, --folder, --force).
// Returns false with *error for an unknown option or engine.
bool ParseInstallOptions(const QStringList& args, InstallOptions* options, QString* error);

// The program folder the options name (the running program's by default).
QString InstallFolder(const InstallOptions& options);

// When the folder already has a dbset.ini: true, with the database it
// names ("PostgreSQL 服务器 db.lan 上的数据库 vomark") in *description.
bool ExistingSettings(const QString& programFolder, QString* description);

// Creates the database when the engine allows, installs the tables and
// writes dbset.ini ([Login] NotView "True"). Returns false with *error, and
// changes nothing, when a dbset.ini is there and options.force is not set,
// or when a setting holds a character dbset.ini (GBK) cannot store.
bool RunInstaller(const InstallOptions& options, QString* error);

}  // namespace vm
