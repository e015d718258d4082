#pragma once
// The two side files of the program folder, dat/city.dat (table code) and
// dat/mob.dat (table phone): SQLite files that the query tool and the main
// program's address lookups only read. Each SideFile is its own read-only
// connection, named for its thread and itself, so any number of readers in
// any number of processes work side by side and nobody holds a lock between
// two queries.

#include "platform/database/Database.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace vm {

enum class SideFileKind { City, Mobile };

// "dat/city.dat" or "dat/mob.dat".
QString SideFileRelativePath(SideFileKind kind);
// The file inside `programFolder` (default: the running program's folder).
QString SideFilePath(SideFileKind kind, const QString& programFolder = QString());
bool SideFileExists(SideFileKind kind, const QString& programFolder = QString());

// The password the side files are opened with: Config.ini [SideFiles]
// Password in the program folder, default kDefaultSideFilePassword.
inline constexpr const char* kDefaultSideFilePassword = "tarnblidoge";
QString SideFilePassword(const QString& programFolder = QString());

// The rows of one SELECT, read in full (a snapshot, like a static cursor).
struct SideFileRows {
  QStringList columns;
  QList<QVariantList> rows;

  int column(const QString& name) const;  // case-insensitive, -1 when absent
  QVariant value(int row, const QString& column) const;
};

class SideFile {
 public:
  // Does not open yet; open() does.
  explicit SideFile(const QString& path);
  ~SideFile();
  SideFile(const SideFile&) = delete;
  SideFile& operator=(const SideFile&) = delete;

  QString path() const { return m_path; }
  bool isOpen() const { return m_open; }

  // Opens the file read-only for the calling thread. A file that carries a
  // password lock (mob.dat) opens only with its password; one without a lock
  // (city.dat) opens with any. Throws DbError when the file is missing, is
  // not a database, or refuses the password.
  void open(const QString& password);
  void close();

  // Runs one SELECT with bound parameters ('?') and reads all of its rows.
  // Throws DbError.
  SideFileRows select(const QString& sql, const QVariantList& params = {}) const;

 private:
  void checkPassword(const QString& password) const;

  QString m_path;
  QString m_connectionName;
  bool m_open = false;
};

}  // namespace vm
