#pragma once
// A settings or history file that cannot be read is moved aside before
// anything is written in its place, so what it still holds can be recovered
// by hand.

#include <QByteArray>
#include <QString>

namespace vm {

// How a file was read: its bytes, or why it could not be.
struct StoreFileRead {
  bool exists = false;
  bool readable = false;  // false with `error` when it exists but cannot be read
  QByteArray bytes;
  QString error;
};
StoreFileRead ReadStoreFile(const QString& fileName);

// Renames the file to "<name>.damaged-yyyyMMdd-hhmmss" (a number added when
// that is taken) in the same folder. The new name, or empty with *error when
// the file could not be moved.
QString KeepDamagedFile(const QString& fileName, QString* error = nullptr);

}  // namespace vm
