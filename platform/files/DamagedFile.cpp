/*
 * Reads a store file into a StoreFileRead, telling a missing file from one that exists but cannot
 * be read, and renames a damaged file aside under a time-stamped name.
 */
#include "platform/files/DamagedFile.h"

#include <QFile>

#include "platform/system/Clock.h"

namespace vm {

StoreFileRead ReadStoreFile(const QString& fileName) {
  StoreFileRead read;
  QFile file(fileName);
  read.exists = file.exists();
  if (!read.exists) return read;
  if (!file.open(QIODevice::ReadOnly)) {
    read.error = file.errorString();
    return read;
  }
  read.bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    read.error = file.errorString();
    // A failed read drops what was partly read, so bytes are only given with readable true.
    read.bytes.clear();
    return read;
  }
  read.readable = true;
  return read;
}

QString KeepDamagedFile(const QString& fileName, QString* error) {
  const QString stem =
      fileName + QStringLiteral(".damaged-") + Clock::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
  QString target = stem;
  // The first free name is taken: the stem, then stem-2, stem-3 and so on.
  for (int n = 2; QFile::exists(target); ++n) target = stem + QStringLiteral("-%1").arg(n);
  QFile file(fileName);
  if (file.rename(target)) return target;
  if (error) *error = file.errorString();
  return QString();
}

}  // namespace vm
