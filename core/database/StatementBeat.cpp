/*
 * Gives word of progress while one long statement holds the calling thread, in two ways.
 * StatementBeat runs its callback on a thread of its own until it is destroyed.
 * SqliteStatementBeat hangs its callback on the SQLite connection's progress handler, which the
 * engine calls on the statement's own thread. EstimatedShare turns elapsed time into a share done
 * for such reports.
 */
#include "core/database/StatementBeat.h"

#include "platform/database/CancelHandle.h"
#include "platform/database/Database.h"

#include <QCoreApplication>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

#include <chrono>

namespace vm {

double EstimatedShare(qint64 elapsedMs, qint64 expectedMs) {
  // With expectedMs 1000, 1000 ms gives 0.95 × (1 − e^−1) ≈ 0.60 and 3000 ms gives ≈ 0.90, so the
  // share climbs toward 0.95 without reaching it; an expectedMs of 0 or less counts as 1, so there
  // is no division by zero.
  return 0.95 * (1.0 - std::exp(-double(elapsedMs) / double(std::max<qint64>(1, expectedMs))));
}

bool BesideGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  // Without an application object there is no window thread, so any thread counts as beside it.
  return !app || QThread::currentThread() != app->thread();
}

StatementBeat::StatementBeat(int periodMs, std::function<void(qint64 elapsedMs)> beat) {
  m_thread = std::thread([this, periodMs, beat = std::move(beat)] {
    QElapsedTimer since;
    since.start();
    std::unique_lock lock(m_mutex);
    // The predicate makes wait_for return true once m_ended is set, which ends the loop; a timeout
    // with m_ended still false means a beat is due.
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(periodMs), [this] { return m_ended; })) {
      // The lock is released while the beat runs, so the destructor can set m_ended without
      // waiting on a slow beat; it then waits in join().
      lock.unlock();
      beat(since.elapsed());
      lock.lock();
    }
  });
}

StatementBeat::~StatementBeat() {
  {
    std::lock_guard lock(m_mutex);
    m_ended = true;
  }
  m_wake.notify_one();
  m_thread.join();
}

// The engine's steps between two calls: a few microseconds of its work, so
// a look at the clock each time costs nothing that shows.
constexpr int kSqliteStepsPerLook = 10000;

SqliteStatementBeat::SqliteStatementBeat(Database& conn, int periodMs, std::function<void(qint64 elapsedMs)> beat,
                                         std::function<bool()> stopped)
    : m_engine(SqliteConnectionOf(conn.handle().driver())),
      m_periodMs(periodMs),
      m_beat(std::move(beat)),
      m_stopped(std::move(stopped)),
      m_nextMs(periodMs) {
  m_since.start();
  if (m_engine) sqlite3_progress_handler(m_engine, kSqliteStepsPerLook, &SqliteStatementBeat::onProgress, this);
}

SqliteStatementBeat::~SqliteStatementBeat() {
  // The handler is removed before this object is gone, so the engine cannot call onProgress with a
  // pointer to a destroyed beat.
  if (m_engine) sqlite3_progress_handler(m_engine, 0, nullptr, nullptr);
}

int SqliteStatementBeat::onProgress(void* self) {
  auto* beat = static_cast<SqliteStatementBeat*>(self);
  const qint64 elapsed = beat->m_since.elapsed();
  if (elapsed >= beat->m_nextMs) {
    if (beat->m_beat) beat->m_beat(elapsed);
    // The next beat is due one period after this look: with a period of 500, a look at 530 ms sets
    // the next to 1030, so late looks never bunch beats together.
    beat->m_nextMs = elapsed + beat->m_periodMs;
  }
  // A StatementStop interrupts the statement through the connection.
  return beat->m_stopped && beat->m_stopped() ? 1 : 0;
}

}  // namespace vm
