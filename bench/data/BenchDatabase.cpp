#include "bench/data/BenchDatabase.h"

#include "platform/database/Query.h"
#include "tests/support/TestDatabase.h"

#include <QFile>

namespace vm {

ConnectionSettings BenchPgSettings(const QString& name) {
  ConnectionSettings s;
  if (!vmtest::PostgresSettings(name, &s)) qFatal("set VOMARK_TEST_PG for PostgreSQL");
  return s;
}

ConnectionSettings BenchSettings(DbEngine engine, const QString& file, const QString& pgName) {
  if (engine == DbEngine::SQLite) {
    ConnectionSettings s;
    s.database = file;
    return s;
  }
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

int BenchCustomerCount(Database& db) {
  if (!db.hasTable(QStringLiteral("CLIENTINFO"))) return -1;
  try {
    return QueryScalar(db, QStringLiteral("SELECT count(*) FROM CLIENTINFO")).toInt();
  } catch (const DbError&) {
    return -1;
  }
}

}  // namespace vm
