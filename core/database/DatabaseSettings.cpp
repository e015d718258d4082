/*
 * Reads, checks and writes the [Login] section of dbset.ini, and turns what it holds into
 * ConnectionSettings. ReadDbSettings starts from DbSettingsFile's defaults, so a missing key keeps
 * its default. The exceptions are Engine and Password, which read as empty. ToConnectionSettings
 * takes such a record and resolves the engine, the server and port, and the login. EngineFromName
 * and EngineName convert between the stored engine text and DbEngine.
 */
#include "core/database/DatabaseSettings.h"

#include "core/users/PasswordScramble.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace vm {

namespace {
const QString kLogin = QStringLiteral("Login");
}

QString DbSettingsPath(const QString& programFolder) { return JoinPath(programFolder, QStringLiteral("dbset.ini")); }

// Engine and Password are read without a default argument, so a file lacking them leaves both
// empty, and an empty engine later resolves to SQL Server.
DbSettingsFile ReadDbSettings(const QString& path) {
  const IniFile ini(path);
  DbSettingsFile s;
  s.engine = ini.readString(kLogin, QStringLiteral("Engine"));
  s.userId = ini.readString(kLogin, QStringLiteral("UserID"), s.userId);
  s.dbName = ini.readString(kLogin, QStringLiteral("DBName"), s.dbName);
  s.password = ini.readString(kLogin, QStringLiteral("Password"));
  s.serverName = ini.readString(kLogin, QStringLiteral("ServerName"), s.serverName);
  s.loginType = ini.readString(kLogin, QStringLiteral("logintype"), s.loginType);
  s.notView = ini.readString(kLogin, QStringLiteral("NotView"), s.notView);
  return s;
}

bool DbSettingsDamaged(const QString& path) {
  QFile file(path);
  // A file that cannot be opened or has zero bytes counts as damaged without parsing it.
  if (!file.open(QIODevice::ReadOnly) || file.size() == 0) return true;
  file.close();
  const IniFile ini(path);
  // NotView is not among these keys, so a [Login] that holds only NotView still counts as damaged.
  // Any one of the six listed keys is enough to make the file count as intact.
  for (const char* key : {"Engine", "ServerName", "DBName", "UserID", "Password", "logintype"}) {
    if (ini.valueExists(kLogin, QString::fromLatin1(key))) return false;
  }
  return true;
}

bool WriteDbSettings(const QString& path, const DbSettingsFile& s, QString* error) {
  IniFile ini(path);
  ini.setWriteThrough(false);  // all keys or none: the file changes only in updateFile
  const auto write = [&](const char* key, const QString& value) {
    return ini.writeString(kLogin, QString::fromLatin1(key), value);
  };
  // The && chain stops at the first write that fails, so updateFile is never reached and the file
  // keeps its old contents. An empty engine is skipped rather than written, which keeps the file
  // in the form that means SQL Server.
  const bool ok = (s.engine.isEmpty() || write("Engine", s.engine)) && write("ServerName", s.serverName) &&
                  write("DBName", s.dbName) && write("UserID", s.userId) && write("Password", s.password) &&
                  write("logintype", s.loginType) && write("NotView", s.notView) && ini.updateFile();
  if (!ok && error) *error = ini.errorString();
  return ok;
}

DbEngine EngineFromName(const QString& name) {
  if (name.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0) return DbEngine::SQLite;
  if (name.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0) return DbEngine::PostgreSQL;
  // The comparison ignores case; anything else, including an empty string and "SQLServer", selects
  // SQL Server.
  return DbEngine::SqlServer;
}

QString EngineName(DbEngine engine) {
  switch (engine) {
    case DbEngine::SQLite:
      return QStringLiteral("SQLite");
    case DbEngine::PostgreSQL:
      return QStringLiteral("PostgreSQL");
    case DbEngine::SqlServer:
      return QStringLiteral("SQLServer");
  }
  return {};
}

ConnectionSettings ToConnectionSettings(const DbSettingsFile& file, const QString& programFolder) {
  ConnectionSettings c;
  c.engine = EngineFromName(file.engine);
  const QString password = DecodePassword(file.password);
  if (c.engine == DbEngine::SQLite) {
    c.database = QDir::isAbsolutePath(file.dbName) ? file.dbName : JoinPath(programFolder, file.dbName);
    return c;
  }
  // "(Local)" and "." name this machine; "host,port" or "host:port" carry a port.
  QString server = file.serverName.trimmed();
  // The separator taken is the last ',' or ':'. For example, "db1,1433" gives port 1433 and server
  // "db1". "db1:abc" fails toInt and keeps the whole text as the server. A separator at position 0
  // is ignored.
  const qsizetype sep = server.lastIndexOf(QRegularExpression(QStringLiteral("[,:]")));
  if (sep > 0) {
    bool ok = false;
    const int port = server.mid(sep + 1).toInt(&ok);
    if (ok) {
      c.port = port;
      server = server.left(sep);
    }
  }
  if (server.compare(QLatin1String("(Local)"), Qt::CaseInsensitive) == 0 || server == QLatin1String(".") ||
      server.isEmpty())
    server = QStringLiteral("localhost");
  c.server = server;
  c.database = file.dbName;
  if (file.loginType == QLatin1String("True")) {
    c.osLogin = true;
    c.user = QStringLiteral("sa");  // the trusted login ignores the stored user and password
  } else {
    c.user = file.userId;
    c.password = password;
  }
  return c;
}

}  // namespace vm
