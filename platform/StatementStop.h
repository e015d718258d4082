#pragma once
// Stopping work that runs on a worker thread's own connection, from the
// thread that waits for it: a flag the work looks at between statements,
// and the statement running at that moment interrupted (SQLite through the
// engine's interrupt call, PostgreSQL by cancelling the worker's server
// process over the caller's connection), so a stop takes effect within
// one statement's start instead of after it.

#include <QMutex>

#include <atomic>

struct sqlite3;

namespace vm {

class Database;

class StatementStop {
 public:
  // On the worker, once its connection is open; detach() before the
  // connection closes. Throws DbError when the server gives no process id.
  void attach(Database& worker);
  void detach();
  // From any thread. `control` is an open connection of the calling thread
  // to the same server (PostgreSQL needs it to send the cancel; may be null
  // elsewhere). The running statement fails with the engine's error.
  void request(Database* control);
  bool requested() const { return m_requested.load(); }

 private:
  std::atomic<bool> m_requested{false};
  QMutex m_mutex;
  sqlite3* m_sqlite = nullptr;
  int m_backend = 0;  // PostgreSQL process id of the worker's connection
};

}  // namespace vm
