/*
 * Turns the Initdb options into an installed database and a dbset.ini. The installer first refuses
 * values that GBK cannot store, and refuses an existing dbset.ini unless force is set. It then
 * builds the settings record and the connection target, opens the target, and for PostgreSQL first
 * creates a missing database through the "postgres" database. Next it installs the tables.
 * dbset.ini is written last, so any earlier failure leaves no new settings behind.
 */
#include "initdb/Installer.h"

#include "core/users/PasswordScramble.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "platform/text/Gbk.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <utility>

namespace vm {

bool ParseInstallOptions(const QStringList& args, InstallOptions* o, QString* error) {
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // value() consumes the next argument and advances i past it, so that argument is not read as
    // an option. At the end of the list it yields an empty string, so a trailing "--server" sets
    // an empty server. "--user --force" makes "--force" the user name.
    const auto value = [&]() -> QString { return i + 1 < args.size() ? args[++i] : QString(); };
    if (a == QLatin1String("--engine")) {
      const QString e = value().toLower();
      if (e == QLatin1String("sqlite"))
        o->engine = DbEngine::SQLite;
      else if (e == QLatin1String("postgresql"))
        o->engine = DbEngine::PostgreSQL;
      else if (e == QLatin1String("sqlserver"))
        o->engine = DbEngine::SqlServer;
      else {
        *error = QStringLiteral("未知的数据库类型：%1").arg(e);
        return false;
      }
    } else if (a == QLatin1String("--server"))
      o->server = value();
    else if (a == QLatin1String("--port"))
      o->port = value().toInt();
    else if (a == QLatin1String("--database"))
      o->database = value();
    else if (a == QLatin1String("--user"))
      o->user = value();
    else if (a == QLatin1String("--password")) {
      o->password = value();
      o->passwordGiven = true;
    } else if (a == QLatin1String("--os-login"))
      o->osLogin = true;
    else if (a == QLatin1String("--force"))
      o->force = true;
    else if (a == QLatin1String("--folder"))
      o->programFolder = value();
    else {
      *error = QStringLiteral("未知的参数：%1").arg(a);
      return false;
    }
  }
  return true;
}

namespace {

ConnectionSettings connectionFor(const InstallOptions& o, const QString& database) {
  ConnectionSettings c;
  c.engine = o.engine;
  // For connecting, an empty server means localhost, while dbset.ini stores "(Local)" for the same
  // case.
  c.server = o.server.isEmpty() ? QStringLiteral("localhost") : o.server;
  c.port = o.port;
  c.database = database;
  c.user = o.user;
  c.password = o.password;
  c.osLogin = o.osLogin;
  return c;
}

// PostgreSQL: make the database through the maintenance database when it
// does not exist yet.
bool ensurePostgresDatabase(const InstallOptions& o, const QString& name, QString* error) {
  // The name is placed unquoted into the CREATE DATABASE text, so only plain identifiers are
  // accepted.
  static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  if (!plainName.match(name).hasMatch()) {
    *error = QStringLiteral("数据库名只能包含字母、数字和下划线：%1").arg(name);
    return false;
  }
  auto admin = Database::open(connectionFor(o, QStringLiteral("postgres")), error);
  if (!admin) return false;
  try {
    const int n =
        QueryScalar(*admin, QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = ?"), {name.toLower()})
            .toInt();
    // template0 lets the database be made as UTF8 whatever the encoding of template1 is.
    if (n == 0) admin->execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name));
  } catch (const DbError& e) {
    *error = e.message();
    return false;
  }
  return true;
}

// dbset.ini is GBK: a value it cannot hold would be stored changed and the
// program could never connect with it.
bool settingsCanBeStored(const InstallOptions& o, QString* error) {
  const std::pair<QString, const char*> fields[] = {
      {o.server, "服务器"}, {o.database, "数据库名"}, {o.user, "登录名"}, {o.password, "密码"}};
  for (const auto& [value, name] : fields) {
    // The fields are checked in the order server, database, user, password, and only the first one
    // that fails is named.
    if (IsGbkText(value)) continue;
    *error = QStringLiteral("%1中含有无法保存的字符，请修改。").arg(QString::fromUtf8(name));
    return false;
  }
  return true;
}

}  // namespace

QString InstallFolder(const InstallOptions& o) { return o.programFolder.isEmpty() ? ProgramFolder() : o.programFolder; }

bool ExistingSettings(const QString& programFolder, QString* description) {
  const QString path = DbSettingsPath(programFolder);
  // A missing file returns false and leaves *description unchanged.
  if (!QFileInfo::exists(path)) return false;
  // A file without a readable [Login] section still counts as existing, so it is not overwritten
  // without force.
  if (!IniFile(path).sectionExists(QStringLiteral("Login"))) {
    *description = QStringLiteral("文件中没有可读的数据库设置");
    return true;
  }
  const DbSettingsFile s = ReadDbSettings(path);
  switch (EngineFromName(s.engine)) {
    case DbEngine::SQLite:
      *description = QStringLiteral("内置数据库 (SQLite) 文件 %1").arg(s.dbName);
      break;
    case DbEngine::PostgreSQL:
      *description = QStringLiteral("PostgreSQL 服务器 %1 上的数据库 %2").arg(s.serverName, s.dbName);
      break;
    case DbEngine::SqlServer:
      *description = QStringLiteral("SQL Server 服务器 %1 上的数据库 %2").arg(s.serverName, s.dbName);
      break;
  }
  return true;
}

bool RunInstaller(const InstallOptions& o, QString* error) {
  const QString folder = InstallFolder(o);
  // Both refusals come before any connection, so a refused run creates no database or tables.
  if (!settingsCanBeStored(o, error)) return false;
  // A second run must not turn a workstation over to a new empty database.
  QString existing;
  if (!o.force && ExistingSettings(folder, &existing)) {
    *error = QStringLiteral("程序目录中已有数据库配置文件 %1（%2），没有替换它。如确要替换，请加参数 --force 再运行。")
                 .arg(DbSettingsPath(folder), existing);
    return false;
  }
  DbSettingsFile file;
  file.engine = EngineName(o.engine);
  file.notView = QStringLiteral("True");
  ConnectionSettings target;
  if (o.engine == DbEngine::SQLite) {
    file.dbName = o.database.isEmpty() ? QStringLiteral("Vomark.db") : o.database;
    file.serverName = QString();
    file.userId = QString();
    target.engine = DbEngine::SQLite;
    // A relative SQLite name is opened inside the program folder but stored as given. For example,
    // "data.db" is opened as folder/data.db and written to dbset.ini as "data.db".
    target.database = QDir::isAbsolutePath(file.dbName) ? file.dbName : JoinPath(folder, file.dbName);
  } else {
    file.dbName = o.database.isEmpty() ? QStringLiteral("Vomark") : o.database;
    // PostgreSQL folds unquoted names but looks database names up exactly:
    // store the name as the server keeps it.
    if (o.engine == DbEngine::PostgreSQL) file.dbName = file.dbName.toLower();
    file.serverName = o.server.isEmpty() ? QStringLiteral("(Local)") : o.server;
    // A port is appended after a comma: server "db.lan" with port 5433 becomes "db.lan,5433"; port
    // 0 leaves the name alone.
    if (o.port > 0) file.serverName += QStringLiteral(",%1").arg(o.port);
    file.userId = o.user;
    // Only dbset.ini gets the encoded password; the connection in target uses the plain one.
    file.password = EncodePassword(o.password);
    file.loginType = o.osLogin ? QStringLiteral("True") : QStringLiteral("False");
    target = connectionFor(o, file.dbName);
  }

  auto db = Database::open(target, error);
  // A PostgreSQL database that exists is used as it is, so a role that owns
  // its database needs nothing more; only a missing one is made, through the
  // maintenance database.
  if (!db && o.engine == DbEngine::PostgreSQL && ensurePostgresDatabase(o, file.dbName, error))
    db = Database::open(target, error);
  if (!db) return false;
  try {
    InstallTables(*db);
  } catch (const DbError& e) {
    *error = e.message();
    return false;
  }
  // dbset.ini is written only after the tables are installed, so it never points to a database the
  // installer failed to set up.
  return WriteDbSettings(DbSettingsPath(folder), file, error);
}

}  // namespace vm
