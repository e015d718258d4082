#pragma once
// The SQLite files this process has open, so that nothing but the engine
// touches them. SQLite's locks are POSIX record locks, which belong to the
// process and the file: closing *any* descriptor of the file drops all of
// them, and another program then takes itself for the last user and
// checkpoints and deletes the -wal and -shm files still in use here. Readers
// and writers of outside files (file dialogs, imports, attachments, update
// lists, whole-file saves) ask here before they open a path.

#include <QString>

namespace vm {

// Counted: a file opened twice stays live until both have closed.
void RegisterLiveDatabaseFile(const QString& path);
void UnregisterLiveDatabaseFile(const QString& path);

// True for an open database file of this process and for its side files
// (-wal, -shm, -journal), whichever name or link leads to them.
bool IsLiveDatabaseFile(const QString& path);
// True for an open database file itself, not its side files.
bool IsOpenDatabaseFile(const QString& path);

// The message for a refused path, naming it.
QString LiveDatabaseFileMessage(const QString& path);

}  // namespace vm
