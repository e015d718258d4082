#include "platform/database/SqliteLockWaits.h"

#include <QMutex>
#include <QSet>

#include <sqlite3.h>

#include <atomic>
#include <iterator>

namespace vm {

namespace {

std::atomic<quint64> lockWaits{0};

// Connections interrupted since their current wait for a lock began.
QMutex interruptedMutex;
QSet<sqlite3*> interrupted;

bool takeInterrupt(sqlite3* conn) {
  const QMutexLocker lock(&interruptedMutex);
  return interrupted.remove(conn);
}

int busy(void* conn, int count) {
  static constexpr int delays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  static constexpr int totals[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
  constexpr int steps = static_cast<int>(std::size(delays));
  ++lockWaits;
  // A wait begins: an interrupt from before it fell on an idle connection
  // (SQLite itself drops those as a statement starts).
  const bool stopped = takeInterrupt(static_cast<sqlite3*>(conn));
  if (count > 0 && stopped) return 0;
  int delay = count < steps ? delays[count] : delays[steps - 1];
  const qint64 prior = count < steps ? totals[count] : totals[steps - 1] + qint64(delay) * (count - (steps - 1));
  if (prior + delay > kSqliteBusyTimeoutMs) {
    delay = static_cast<int>(kSqliteBusyTimeoutMs - prior);
    if (delay <= 0) return 0;
  }
  sqlite3_sleep(delay);
  return 1;
}

}  // namespace

void WaitForSqliteLocks(sqlite3* conn) {
  if (conn) sqlite3_busy_handler(conn, &busy, conn);
}

void InterruptSqlite(sqlite3* conn) {
  if (!conn) return;
  {
    const QMutexLocker lock(&interruptedMutex);
    interrupted.insert(conn);
  }
  sqlite3_interrupt(conn);
}

quint64 SqliteLockWaitsSoFar() { return lockWaits.load(); }

}  // namespace vm
