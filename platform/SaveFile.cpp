#include "platform/SaveFile.h"

#include "platform/LiveDatabaseFiles.h"

#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#include <cerrno>
#include <cstring>
#endif

namespace vm {

namespace {

// fsync reports what the file system could not place (quotas, network
// file systems); a file system without it says EINVAL.
bool syncToDisk(QSaveFile& file, QString* error) {
#ifdef Q_OS_UNIX
  if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != ENOTSUP) {
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
#else
  Q_UNUSED(file);
  Q_UNUSED(error);
#endif
  return true;
}

}  // namespace

bool SaveWholeFile(const QString& fileName, const QByteArray& data, QString* error) {
  if (IsLiveDatabaseFile(fileName)) {
    if (error) *error = LiveDatabaseFileMessage(fileName);
    return false;
  }
  QSaveFile file(fileName);
  QString why;
  // Qt 6.4's commit() puts the new file in place even when its own last
  // flush fails, so on a full disk it would replace the old file by an empty
  // or cut one: the flush is made and checked here, before the commit.
  bool ok = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush();
  if (!ok)
    why = file.errorString();
  else
    ok = syncToDisk(file, &why) && file.commit();
  if (ok) return true;
  if (why.isEmpty()) why = file.errorString();
  if (why.isEmpty()) why = QStringLiteral("write failed");
  file.cancelWriting();  // the new file is dropped, the old one stays
  if (error) *error = QStringLiteral("%1: %2").arg(fileName, why);
  return false;
}

}  // namespace vm
