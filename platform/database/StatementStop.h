#pragma once
// Stopping work that runs on a worker thread's own connection, from the
// thread that waits for it: a flag the work looks at between statements,
// and the statement running at that moment stopped through the
// connection's CancelHandle (SQLite's interrupt, PostgreSQL's cancel
// request), so a stop takes effect within one statement's start instead of
// after it.

#include "platform/database/CancelHandle.h"

#include <atomic>

namespace vm {

class Database;

class StatementStop {
 public:
  // On the worker, once its connection is open; detach() before the
  // connection closes. A stop requested before is sent at once.
  void attach(Database& worker);
  void detach();
  // From any thread, as often as wanted. The running statement fails with
  // the engine's error. `control` is no longer needed (the cancel request
  // needs no connection of the caller's) and is ignored.
  void request(Database* control = nullptr);
  bool requested() const { return m_requested.load(); }

 private:
  std::atomic<bool> m_requested{false};
  CancelHandle m_cancel;
};

}  // namespace vm
