#pragma once
// SQLite's waits for another connection's lock, the same for every
// connection the database layer opens. The busy handler waits as SQLite's
// own busy time-out does (the same sleeps, the same total) with two
// differences: it counts its calls, because nothing else shows a thread
// waiting for SQLite's lock (tests wait for the count to grow), and it gives
// up once its connection is interrupted through InterruptSqlite, which
// SQLite's own handler never notices: a stop during a wait for the lock
// takes effect within one sleep instead of after the whole time-out.

#include <QtGlobal>

struct sqlite3;

namespace vm {

// How long a statement waits for another connection's lock.
constexpr int kSqliteBusyTimeoutMs = 10000;

// Installs the handler on `conn`, on the connection's thread before use.
void WaitForSqliteLocks(sqlite3* conn);

// Stops the statement running on `conn` from any thread, a wait for another's
// lock included (that statement then fails as a busy database). A stop that
// reaches an idle connection is dropped, as SQLite drops its interrupt.
void InterruptSqlite(sqlite3* conn);

quint64 SqliteLockWaitsSoFar();

}  // namespace vm
