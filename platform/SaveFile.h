#pragma once
// Replacing a whole file so that it is either the new text or, after any
// failure, still the old one.

#include <QByteArray>
#include <QString>

namespace vm {

// Writes `data` to a new file beside `fileName` and puts it in place only
// once every byte is on the disk. False with *error when anything failed
// (a full disk, a missing folder, …); the old file then stays as it was.
bool SaveWholeFile(const QString& fileName, const QByteArray& data, QString* error);

}  // namespace vm
