#pragma once
// Files that hold passwords or customer data (dbset.ini, Config.ini, the
// database, the SMS files) are created readable and writable by their owner
// only; a file that already exists keeps the mode it has, so an
// administrator's choice stands.

#include <QByteArray>
#include <QString>

namespace vm {

// The settings files that hold a scrambled password: dbset.ini and
// Config.ini, in any case.
bool IsPrivateSettingsFile(const QString& fileName);

// Makes an empty file of mode 0600 when none is there. True when the file
// now exists (made here or before); *created tells whether it was made here.
bool CreatePrivateFile(const QString& fileName, bool* created = nullptr, QString* error = nullptr);

// SaveWholeFile for a file that must not be readable by others: a new file
// is first made empty with mode 0600, whose mode the replacement keeps. When
// the save fails, a file made here is removed again.
bool SavePrivateWholeFile(const QString& fileName, const QByteArray& data, QString* error);

}  // namespace vm
