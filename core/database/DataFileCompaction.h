#pragma once
// Compaction of the local data file dat/vodata.dat, an SQLite side file of
// the program folder. The password is checked by the side-file layer, as for
// dat/mob.dat; the compaction itself is VACUUM on a connection of its own,
// which rewrites the file in place and atomically, so a failure leaves the
// file as it was. The shared database connection has nothing in this file
// and stays open.

#include <QString>

namespace vm {

// "dat/vodata.dat" inside `programFolder` (default: the running program's).
QString DataFilePath(const QString& programFolder = QString());

// The password the data file is opened with: Config.ini [SideFiles]
// DataPassword in the program folder, default kDefaultDataFilePassword.
inline constexpr const char* kDefaultDataFilePassword = "qazmer=pulvex";
QString DataFilePassword(const QString& programFolder = QString());

struct CompactionResult {
  enum class Status { Missing, Compacted, Failed };
  Status status = Status::Missing;
  qint64 sizeBefore = 0;  // bytes; 0 unless the file was there
  qint64 sizeAfter = 0;   // bytes; 0 unless the compaction worked
  QString error;          // why it failed
};

// Checks the password and compacts the file. Never throws: a missing file,
// a wrong password, a file that is no database and a failed VACUUM are all
// told by the result.
CompactionResult CompactDataFile(const QString& path, const QString& password);

}  // namespace vm
