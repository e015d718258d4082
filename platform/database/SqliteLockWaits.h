#pragma once
// How many times so far a SQLite connection of this process (every one the
// database layer opens) met another's lock and waited for it: its busy
// handler, which waits as SQLite's busy time-out does, counts each call.
// Nothing else shows a thread waiting for SQLite's lock; tests wait for
// this to grow.

#include <QtGlobal>

namespace vm {

quint64 SqliteLockWaitsSoFar();

}  // namespace vm
