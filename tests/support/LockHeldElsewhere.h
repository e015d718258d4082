#pragma once
// Another session holding a lock while the test goes on: a connection of
// its own, in a thread of its own, begins a transaction, runs `take` and
// rolls back `heldMs` later.

#include "platform/Database.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace vmtest {

class LockHeldElsewhere {
 public:
  LockHeldElsewhere(const vm::ConnectionSettings& settings, std::function<void(vm::Database&)> take, int heldMs) {
    std::promise<bool> locked;
    m_taken = locked.get_future().share();
    m_thread = std::thread([settings, take = std::move(take), heldMs, locked = std::move(locked)]() mutable {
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
      std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
      conn->rollback();
    });
  }
  ~LockHeldElsewhere() { join(); }
  LockHeldElsewhere(const LockHeldElsewhere&) = delete;
  LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

  // Whether the lock was taken; waits until it is or failed.
  bool taken() const { return m_taken.get(); }
  // Waits for the hold's end.
  void join() {
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::shared_future<bool> m_taken;
  std::thread m_thread;
};

}  // namespace vmtest
