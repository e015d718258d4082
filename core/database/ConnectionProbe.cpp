#include "core/database/ConnectionProbe.h"

#include "platform/database/Database.h"
#include "platform/database/LiveDatabaseFiles.h"
#include "platform/files/ProgramFiles.h"

#include <QFile>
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

// What an SQLite database file starts with; an empty file is one too, to
// the engine (a database without tables).
bool looksLikeSqliteDatabase(const QString& path) {
  static const QByteArray kHeader("SQLite format 3", 16);  // with its NUL
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray start = file.read(kHeader.size());
  return start.isEmpty() || start == kHeader;
}

}  // namespace

ConnectionProbe ProbeConnection(const ConnectionSettings& target, const QString& maintenanceDatabase) {
  ConnectionProbe probe;
  switch (target.engine) {
    case DbEngine::SQLite: {
      const QString& file = target.database;
      if (IsOpenDatabaseFile(file)) {  // the program's own database, open here
        probe.serverReached = probe.databaseExists = true;
        return probe;
      }
      probe.refused = UserFileTargetRefusal(file);
      if (!probe.refused.isEmpty()) return probe;
      probe.serverReached = QFileInfo(QFileInfo(file).absolutePath()).isDir();
      // Opened by the engine, a missing file would be created and a database
      // turned to its write-ahead log: a test only reads the file's header.
      probe.databaseExists = probe.serverReached && QFileInfo(file).isFile() && looksLikeSqliteDatabase(file);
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
