#pragma once
// Whether work running on a connection of its own waits for row locks that
// another workstation holds, so the window that waits for the work can say
// why nothing moves. PostgreSQL's sessions tell (asked on yet another
// connection, on a thread of its own); SQLite waits in its busy handler
// (bounded by its time-out, after which the command is tried again) and
// SQL Server is not asked: there the work is never "waiting".

#include "platform/database/Database.h"

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vm {

// The worker's session, as the server knows it.
class LockWaitProbe {
 public:
  // On the worker's thread, once its connection is open. Throws DbError.
  void attach(Database& worker);
  // On the worker's thread, before its connection closes.
  void detach() { m_session = 0; }
  // On another connection: true while the worker's statement waits for a
  // lock. Throws DbError.
  bool waiting(Database& asking) const;

 private:
  std::atomic<qint64> m_session{0};  // the server's process of the worker's session
};

// Asks the probe `firstMs` after it is made and every `everyMs` after, on a
// thread and connection of its own (opened only then: work that ends sooner
// costs nothing), until it is destroyed.
class LockWaitWatch {
 public:
  LockWaitWatch(const ConnectionSettings& settings, const LockWaitProbe& probe, int firstMs = 1000, int everyMs = 250);
  ~LockWaitWatch();
  LockWaitWatch(const LockWaitWatch&) = delete;
  LockWaitWatch& operator=(const LockWaitWatch&) = delete;
  // The last answer; false before the first and where nothing is asked.
  bool waiting() const { return m_waiting.load(); }

 private:
  std::atomic<bool> m_waiting{false};
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_ending = false;
  std::thread m_thread;
};

}  // namespace vm
