/*
 * Creates files that only their owner can read and write, and saves whole files through such a
 * file. CreatePrivateFile makes an empty file of mode 0600 only when none exists, leaving an
 * existing file's mode untouched, and reports through *created whether it made one.
 * SavePrivateWholeFile calls it before SaveWholeFile, whose replacement keeps that mode, and
 * deletes the file again only when it made it and the save failed.
 */
#include "platform/files/PrivateFile.h"

#include <QFile>
#include <QFileInfo>

#include "platform/files/SaveFile.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#endif

namespace vm {

// Compares only the last path component, so any folder's dbset.ini or CONFIG.INI counts.
bool IsPrivateSettingsFile(const QString& fileName) {
  const QString name = QFileInfo(fileName).fileName();
  return name.compare(QLatin1String("dbset.ini"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("Config.ini"), Qt::CaseInsensitive) == 0;
}

bool CreatePrivateFile(const QString& fileName, bool* created, QString* error) {
  if (created) *created = false;
#ifdef Q_OS_UNIX
  // O_EXCL: a file that appears meanwhile is someone else's and keeps its mode.
  const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    if (created) *created = true;
    return true;
  }
  // EEXIST means the file was already there: success, with *created left false and the mode
  // unchanged.
  if (errno == EEXIST) return true;
  if (error) *error = QStringLiteral("%1: %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno)));
  return false;
#else
  // Without POSIX open, an existing file is accepted first, and NewOnly refuses one that appears
  // before the open.
  if (QFile::exists(fileName)) return true;
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    if (error) *error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
    return false;
  }
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (created) *created = true;
  return true;
#endif
}

bool SavePrivateWholeFile(const QString& fileName, const QByteArray& data, QString* error) {
  bool created = false;
  // A folder that is missing is reported by the save itself.
  CreatePrivateFile(fileName, &created);
  if (SaveWholeFile(fileName, data, error)) return true;
  // Only a file made by this call is deleted; a file that existed before keeps its old content.
  if (created) QFile::remove(fileName);
  return false;
}

}  // namespace vm
