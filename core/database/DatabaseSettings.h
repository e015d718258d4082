#pragma once
// dbset.ini, the connection settings file of the program folder, section
// [Login]: ServerName, DBName, UserID, Password (scrambled), logintype,
// NotView, and Engine ("SQLite", "PostgreSQL" or "SQLServer"; a file without
// it was written for SQL Server).

#include "platform/database/Database.h"

#include <QString>

namespace vm {

struct DbSettingsFile {
  QString engine;  // as written; empty = SQL Server
  QString serverName = QStringLiteral("(Local)");
  QString dbName = QStringLiteral("Vomark");
  QString userId = QStringLiteral("sa");
  QString password;  // scrambled
  QString loginType = QStringLiteral("True");
  QString notView = QStringLiteral("False");
};

QString DbSettingsPath(const QString& programFolder);
DbSettingsFile ReadDbSettings(const QString& path);
// An existing file that holds no connection settings: empty, unreadable, or
// without a [Login] section naming the engine, server, database, user,
// password or login kind. Such a file was damaged (or emptied), not written
// by the wizard.
bool DbSettingsDamaged(const QString& path);
// Writes every key of [Login] or, when one cannot be stored (a character
// GBK cannot hold, a full disk), none: false with *error, the file as it was.
bool WriteDbSettings(const QString& path, const DbSettingsFile& s, QString* error = nullptr);

DbEngine EngineFromName(const QString& name);
QString EngineName(DbEngine engine);

// The connection the file describes. Windows-style authentication
// (logintype "True") logs in as the operating-system user and ignores the
// stored user and password. Every connection gets the connect time-out,
// with or without a password. Throws PasswordFormatError when the stored
// password is not valid hex. SQLite's DBName is a file, relative to the
// program folder unless absolute.
ConnectionSettings ToConnectionSettings(const DbSettingsFile& file, const QString& programFolder);

}  // namespace vm
