#pragma once
// SQLite's locks, kept whatever else in the process opens its files.
//
// The engine's unix layer locks with POSIX record locks. Those belong to the
// process and the file: closing *any* descriptor of the file — a file
// dialog listing the folder, a completer, a MIME sniffer, a library — drops
// every one of them at once, and another program then takes itself for the
// last user, checkpoints and deletes the -wal and -shm files still in use
// here, and commits made afterwards go to a deleted file.
//
// Installed, the engine's lock calls go to open-file-description locks
// (F_OFD_SETLK) on one descriptor per file that this layer alone opens and
// closes: no other close in the process reaches them. They conflict with
// other programs' POSIX locks exactly as before, so the sqlite3 shell and
// other SQLite programs still see them. The engine already keeps one lock
// state per file for all the process's connections (and asks the system
// only for the process's first and last lock); one descriptor per file
// carries that state, so two connections of the process never conflict
// with each other.
//
// Done through the engine's public system-call override of its unix layer
// (open, close and fcntl), without a changed copy of the engine.

namespace vm {

// Installs the override once; later calls do nothing. Call it before the
// process opens its first SQLite file (every SQLite connection of the
// program is opened after calling it). False when the engine or the system
// does not offer it; the engine then keeps its own locks.
bool InstallSqliteFileLocks();

// Whether the override is in place.
bool SqliteFileLocksInstalled();

}  // namespace vm
