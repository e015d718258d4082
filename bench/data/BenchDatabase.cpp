#include "bench/data/BenchDatabase.h"

#include <QFile>

namespace vm {

ConnectionSettings BenchPgSettings(const QString& name) {
  ConnectionSettings s;
  s.engine = DbEngine::PostgreSQL;
  s.server = QStringLiteral("127.0.0.1");
  for (const QString& part : qEnvironmentVariable("VOMARK_TEST_PG").split(';', Qt::SkipEmptyParts)) {
    const QString key = part.section('=', 0, 0).trimmed(), value = part.section('=', 1).trimmed();
    if (key == QLatin1String("host"))
      s.server = value;
    else if (key == QLatin1String("port"))
      s.port = value.toInt();
    else if (key == QLatin1String("user"))
      s.user = value;
    else if (key == QLatin1String("password"))
      s.password = value;
  }
  s.database = name;
  return s;
}

ConnectionSettings BenchSettings(DbEngine engine, const QString& file, const QString& pgName) {
  if (engine == DbEngine::SQLite) {
    ConnectionSettings s;
    s.database = file;
    return s;
  }
  if (qEnvironmentVariableIsEmpty("VOMARK_TEST_PG")) qFatal("set VOMARK_TEST_PG for PostgreSQL");
  return BenchPgSettings(pgName);
}

std::unique_ptr<Database> RecreateBenchDatabase(const ConnectionSettings& settings) {
  QString error;
  if (settings.engine == DbEngine::SQLite) {
    QFile::remove(settings.database);
  } else {
    auto admin = Database::open(BenchPgSettings(QStringLiteral("postgres")), &error);
    if (!admin) qFatal("cannot reach PostgreSQL: %s", qPrintable(error));
    admin->execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(settings.database));
    admin->execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(settings.database));
  }
  std::unique_ptr<Database> db = Database::open(settings, &error);
  if (!db) qFatal("cannot open the database: %s", qPrintable(error));
  return db;
}

}  // namespace vm
