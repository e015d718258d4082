#pragma once
// Another session holding a lock while the test goes on: a connection of
// its own, in a thread of its own, begins a transaction, runs `take` and
// rolls back once the test lets go (release()), or once kStateBoundMs have
// passed, so a test that never lets go fails instead of hanging.

#include "platform/database/Database.h"
#include "tests/support/LockWaits.h"

#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace vmtest {

class LockHeldElsewhere {
 public:
  LockHeldElsewhere(const vm::ConnectionSettings& settings, std::function<void(vm::Database&)> take) {
    std::promise<bool> locked;
    m_taken = locked.get_future().share();
    m_thread = std::thread([this, settings, take = std::move(take), locked = std::move(locked)]() mutable {
      std::unique_ptr<vm::Database> conn = vm::Database::open(settings);
      bool ok = false;
      try {
        if (conn) {
          conn->beginTransaction();
          take(*conn);
          ok = true;
        }
      } catch (const vm::DbError&) {
      }
      locked.set_value(ok);
      if (!ok) return;
      if (!m_letGo.arriveAndWait()) m_gaveUp = true;
      conn->rollback();
    });
  }
  ~LockHeldElsewhere() {
    release();
    join();
  }
  LockHeldElsewhere(const LockHeldElsewhere&) = delete;
  LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

  // Whether the lock was taken; waits until it is or failed.
  bool taken() const { return m_taken.get(); }
  // Lets go of the lock; whether the test had let go is released().
  void release() {
    m_released = true;
    m_letGo.release();
  }
  bool released() const { return m_released; }
  // Whether it let go by itself, the bound passed before release().
  bool gaveUp() const { return m_gaveUp; }
  // Waits for the hold's end (release() first).
  void join() {
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::shared_future<bool> m_taken;
  Hold m_letGo;
  std::atomic<bool> m_released{false};
  std::atomic<bool> m_gaveUp{false};
  std::thread m_thread;
};

// What another workstation takes to hold up every delete of customers: the
// write lock on SQLite (the hold's transaction takes it at once), the
// group rows' table, the first a delete writes, on a server.
inline void TakeWhatDeletesWrite(vm::Database& conn) {
  if (conn.engine() != vm::DbEngine::SQLite)
    conn.execute(QStringLiteral("LOCK TABLE CLASSRECORD IN ACCESS EXCLUSIVE MODE"));
}

}  // namespace vmtest
