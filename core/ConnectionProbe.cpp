#include "core/ConnectionProbe.h"

#include "platform/Database.h"

#include <QFileInfo>

namespace vm {

namespace {

bool opens(const ConnectionSettings& settings, QString* error = nullptr) {
  return Database::open(settings, error) != nullptr;
}

// SQLSTATE 3D000 (invalid_catalog_name); the text is the server's own and
// may be translated, so both are looked for.
bool isMissingDatabase(const QString& error) {
  return error.contains(QLatin1String("3D000")) ||
         (error.contains(QLatin1String("database")) && error.contains(QLatin1String("does not exist")));
}

}  // namespace

ConnectionProbe ProbeConnection(const ConnectionSettings& target, const QString& maintenanceDatabase) {
  ConnectionProbe probe;
  switch (target.engine) {
    case DbEngine::SQLite: {
      probe.serverReached = QFileInfo(QFileInfo(target.database).absolutePath()).isDir();
      // Opening a missing file would create an empty database: never here.
      if (!probe.serverReached || !QFileInfo(target.database).isFile()) return probe;
      auto db = Database::open(target);
      if (!db) return probe;
      try {
        db->execute(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        probe.databaseExists = true;
      } catch (const DbError&) {
        // not a database file
      }
      return probe;
    }
    case DbEngine::PostgreSQL: {
      QString error;
      probe.databaseExists = opens(target, &error);
      probe.serverReached = probe.databaseExists || isMissingDatabase(error);
      return probe;
    }
    case DbEngine::SqlServer: {
      ConnectionSettings maintenance = target;
      maintenance.database = maintenanceDatabase;
      probe.serverReached = opens(maintenance);
      probe.databaseExists = probe.serverReached && opens(target);
      return probe;
    }
  }
  return probe;
}

bool DatabaseAnswers(Database& conn, QString* error) {
  try {
    // The smallest of the program's tables, so SQLite touches the file.
    conn.execute(QStringLiteral("SELECT count(*) FROM DBVER"));
    return true;
  } catch (const DbError& e) {
    if (error) *error = e.message();
    return false;
  }
}

}  // namespace vm
