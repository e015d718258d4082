#pragma once
// Two workstations meeting on purpose, the same way every run: one is held
// at a point of its work (a Hold, reached through Database::setRowsLockedHook
// right after it took its locks, or wherever the test arrives at it) while
// the other attempts the conflicting work on a Workstation, a thread with a
// connection of its own, whose waits for a lock held elsewhere the test sees
// on either engine: PostgreSQL shows them in pg_stat_activity, SQLite calls
// the connection's busy handler, which the Workstation replaces with one
// that says so and keeps waiting.
//
// A Workstation lets go of the holds it was told of (holdsAt) before it
// waits for its work's end, so a test that fails half-way still ends.
//
// Every wait here is for a state; kStateBoundMs only ends a test whose state
// never comes, instead of hanging until CTest's time-out.

#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/SqliteLockWaits.h"
#include "tests/support/StateWaits.h"

#include <QElapsedTimer>
#include <QSqlDriver>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vmtest {

// A point where a workstation's thread stops until the test lets it go.
class Hold {
 public:
  // The held thread: says it is there and waits to be let go (false when
  // the bound passed first: a test that never lets go fails, not hangs).
  // Once let go, later arrivals pass at once.
  bool arriveAndWait(int boundMs = kStateBoundMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_arrivals;
    m_changed.notify_all();
    return m_changed.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return m_released; });
  }
  // The test: waits until the held thread is there.
  bool waitArrived(int boundMs = kStateBoundMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return m_arrivals > 0; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }
  int arrivals() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrivals;
  }

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_arrivals = 0;
  bool m_released = false;
};

// A workstation: a thread with a connection of its own, which runs one piece
// of work and records how it ended.
class Workstation {
 public:
  explicit Workstation(const vm::ConnectionSettings& settings) : m_settings(settings) {}
  // Lets go of the holds its work waits at (a test that failed half-way
  // never got to it), then waits for the work's end.
  ~Workstation() {
    for (Hold* hold : m_holds) hold->release();
    join();
  }
  Workstation(const Workstation&) = delete;
  Workstation& operator=(const Workstation&) = delete;

  // Opens the connection on a new thread and runs work(connection) there;
  // returns once the connection is open (or failed to open).
  void start(std::function<void(vm::Database&)> work) {
    std::promise<void> opened;
    std::future<void> ready = opened.get_future();
    m_thread = std::thread([this, work = std::move(work), opened = std::move(opened)]() mutable {
      std::unique_ptr<vm::Database> conn = vm::Database::open(m_settings, &m_error);
      if (conn) {
        if (conn->engine() == vm::DbEngine::PostgreSQL)
          m_pid = vm::QueryScalar(*conn, QStringLiteral("SELECT pg_backend_pid()")).toInt();
        else
          watchBusy(*conn);
      } else {
        m_threw = true;
      }
      opened.set_value();
      if (conn) {
        try {
          work(*conn);
        } catch (const vm::DbError& e) {
          m_threw = true;
          m_error = e.message();
          m_code = e.code();
          m_conflict = e.isConflict(conn->engine());
        }
      }
      conn.reset();
      m_finished = true;
    });
    ready.wait();
  }

  // A hold the work waits at (declared before this workstation).
  void holdsAt(Hold& hold) { m_holds.push_back(&hold); }

  bool finished() const { return m_finished; }
  void join() {
    if (m_thread.joinable()) m_thread.join();
  }

  // Whether the connection has waited for a lock held elsewhere since it was
  // opened (PostgreSQL: seen now or before through `observer`, a connection
  // of the calling thread to the same server).
  bool hasWaited(vm::Database& observer) {
    if (m_waited) return true;
    if (m_pid != 0) {
      const QString type = vm::QueryScalar(observer,
                                           QStringLiteral("SELECT wait_event_type FROM pg_stat_activity "
                                                          "WHERE pid = ?"),
                                           {QVariant(m_pid.load())})
                               .toString();
      if (type == QLatin1String("Lock")) m_waited = true;
    }
    return m_waited;
  }
  // Waits until the connection waits for a lock, or its work ended (false).
  bool waitsForALock(vm::Database& observer) {
    WaitForState([&] { return hasWaited(observer) || finished(); });
    return hasWaited(observer);
  }

  // Once joined: whether the work (or opening) ended in a DbError, its
  // message and code, and whether the engine called it a conflict.
  bool threw() const { return m_threw; }
  QString error() const { return m_error; }
  QString code() const { return m_code; }
  bool conflict() const { return m_conflict; }

 private:
  // SQLite tells a connection that meets another's lock through its busy
  // handler: this one notes it and waits on, as the busy time-out would,
  // until kStateBoundMs have passed.
  void watchBusy(vm::Database& conn) {
    const QVariant h = conn.handle().driver()->handle();
    if (qstrcmp(h.typeName(), "sqlite3*") != 0) return;
    sqlite3_busy_handler(*static_cast<sqlite3* const*>(h.constData()), &Workstation::busy, this);
  }
  static int busy(void* self, int count) {
    auto* w = static_cast<Workstation*>(self);
    w->m_waited = true;
    if (count == 0) w->m_busySince = std::chrono::steady_clock::now();
    if (std::chrono::steady_clock::now() - w->m_busySince > std::chrono::milliseconds(kStateBoundMs)) return 0;
    sqlite3_sleep(1);
    return 1;
  }

  vm::ConnectionSettings m_settings;
  std::vector<Hold*> m_holds;
  std::thread m_thread;
  std::atomic<bool> m_finished{false};
  std::atomic<bool> m_waited{false};
  std::atomic<int> m_pid{0};
  std::chrono::steady_clock::time_point m_busySince;
  QString m_error;
  QString m_code;
  bool m_threw = false;
  bool m_conflict = false;
};

// Sees a connection of the test's database wait for a lock held elsewhere,
// whichever thread and connection it is: PostgreSQL's pg_stat_activity,
// polled through a connection of its own on a thread of its own (the
// calling thread may be inside the wait), or SQLite's busy handler, counted
// by the database layer for every connection. Made before the work that
// is to wait; on SQLite no other connection may wait meanwhile.
class LockWaitWatch {
 public:
  explicit LockWaitWatch(const vm::ConnectionSettings& settings) : m_sqliteWaitsBefore(vm::SqliteLockWaitsSoFar()) {
    if (settings.engine != vm::DbEngine::PostgreSQL) return;
    m_thread = std::thread([this, settings] {
      std::unique_ptr<vm::Database> conn = vm::Database::open(settings);
      while (conn && !m_quit) {
        if (vm::QueryScalar(*conn, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                                  "current_database() AND wait_event_type = 'Lock'"))
                .toInt() > 0) {
          m_seen = true;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the poll's pace, not a wait for anything
      }
    });
  }
  ~LockWaitWatch() {
    m_quit = true;
    if (m_thread.joinable()) m_thread.join();
  }
  LockWaitWatch(const LockWaitWatch&) = delete;
  LockWaitWatch& operator=(const LockWaitWatch&) = delete;

  // Whether a connection has waited for a lock since the watch began.
  bool seen() const { return m_seen || vm::SqliteLockWaitsSoFar() > m_sqliteWaitsBefore; }

 private:
  const quint64 m_sqliteWaitsBefore;
  std::atomic<bool> m_quit{false}, m_seen{false};
  std::thread m_thread;
};

// Does `act` on the calling thread's loop (turning inside whatever the
// thread runs, a command's own wait included) once a connection of the
// test's database waits for a lock; `giveUp` instead when none has within
// kStateBoundMs, so a test whose wait never comes fails instead of hanging.
class OnLockWait {
 public:
  OnLockWait(const vm::ConnectionSettings& settings, std::function<void()> act, std::function<void()> giveUp)
      : m_watch(settings) {
    m_clock.start();
    QObject::connect(&m_timer, &QTimer::timeout, [this, act = std::move(act), giveUp = std::move(giveUp)] {
      if (m_watch.seen()) {
        m_timer.stop();
        m_acted = true;
        act();
      } else if (m_clock.elapsed() > kStateBoundMs) {
        m_timer.stop();
        giveUp();
      }
    });
    m_timer.start(1);
  }
  bool acted() const { return m_acted; }

 private:
  LockWaitWatch m_watch;
  QTimer m_timer;
  QElapsedTimer m_clock;
  bool m_acted = false;
};

// Whether `conn` (of the calling thread) can take a row of `table` right now
// without waiting: PostgreSQL tries to lock the row where `key` = `value`
// and gives up at once (NOWAIT) when another holds it; SQLite, whose writer
// holds the whole database, tries to become the writer without waiting.
inline bool RowIsFree(vm::Database& conn, const QString& table, const QString& key, const QVariant& value) {
  if (conn.engine() == vm::DbEngine::SQLite) conn.execute(QStringLiteral("PRAGMA busy_timeout = 0"));
  bool free = true;
  try {
    conn.beginTransaction();
    if (conn.engine() != vm::DbEngine::SQLite) {
      vm::Query q(conn);
      q.open(QStringLiteral("SELECT %2 FROM %1 WHERE %2 = ? FOR UPDATE NOWAIT").arg(table, key), {value});
    }
  } catch (const vm::DbError& e) {
    if (!e.isConflict(conn.engine())) throw;
    free = false;
  }
  conn.rollback();
  if (conn.engine() == vm::DbEngine::SQLite) conn.execute(QStringLiteral("PRAGMA busy_timeout = 10000"));
  return free;
}

}  // namespace vmtest
