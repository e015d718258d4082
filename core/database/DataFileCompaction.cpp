/*
 * Locates the program's local data file and reads its password from Config.ini, then compacts the
 * file. The side-file layer opens the file first to check the password, and a separate Qt SQLite
 * connection then runs VACUUM. The failures CompactDataFile catches, a missing file and a
 * completed compaction are all reported in a CompactionResult rather than thrown.
 */
#include "core/database/DataFileCompaction.h"

#include "platform/database/Database.h"
#include "platform/database/SqliteFileLocks.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "querytool/areacode/SideFile.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace vm {

namespace {

QString folderOrDefault(const QString& programFolder) {
  return programFolder.isEmpty() ? ProgramFolder() : programFolder;
}

// VACUUM needs the file to itself for a moment; another program reading it
// gets this long to finish before the compaction gives up.
constexpr int kBusyTimeoutMs = 1000;

void vacuum(const QString& path) {
  // Each call gets a unique connection name from an atomic counter, so concurrent compactions do
  // not clash in Qt's connection registry.
  static QAtomicInteger<quint64> counter;
  const QString name = QStringLiteral("vm_datafile_compact_%1").arg(counter.fetchAndAddRelaxed(1));
  QString error;
  InstallSqliteFileLocks();
  {
    // The database and query objects live in this block so they are destroyed before
    // removeDatabase; otherwise Qt warns the connection is still in use.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open()) {
      error = db.lastError().text();
    } else {
      QSqlQuery query(db);
      if (!query.exec(QStringLiteral("VACUUM"))) error = query.lastError().text();
      query.finish();
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
  if (!error.isEmpty()) throw DbError(error, QStringLiteral("VACUUM"));
}

}  // namespace

QString DataFilePath(const QString& programFolder) {
  return JoinPath(folderOrDefault(programFolder), QStringLiteral("dat/vodata.dat"));
}

QString DataFilePassword(const QString& programFolder) {
  const IniFile config(JoinPath(folderOrDefault(programFolder), QStringLiteral("Config.ini")));
  return config.readString(QStringLiteral("SideFiles"), QStringLiteral("DataPassword"),
                           QString::fromLatin1(kDefaultDataFilePassword));
}

CompactionResult CompactDataFile(const QString& path, const QString& password) {
  CompactionResult result;
  // A path that is not a regular file returns Missing with both sizes 0.
  if (!QFileInfo(path).isFile()) return result;
  result.sizeBefore = QFileInfo(path).size();
  try {
    {
      // Opening through the side-file layer checks the password lock and
      // tells a file that is no database.
      SideFile file(path);
      file.open(password);
    }
    // The side file went out of scope above, closing it before VACUUM needs the file to itself.
    vacuum(path);
  } catch (const DbError& e) {
    result.status = CompactionResult::Status::Failed;
    result.error = e.message();
    return result;
  }
  result.status = CompactionResult::Status::Compacted;
  result.sizeAfter = QFileInfo(path).size();
  return result;
}

}  // namespace vm
