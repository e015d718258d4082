#pragma once
// Stops the statement running on one connection, from any thread, without
// a connection of the caller's: PostgreSQL through the server's cancel
// request, SQLite through the engine's interrupt call. A stop that reaches
// a connection between statements is dropped (the server ignores a cancel
// of an idle session; SQLite's interrupt of an idle connection does
// nothing), so what runs next on it is not hit by a stop meant for what ran
// before. Work that must not start after a stop looks at fired() first.
// The request is sent from a thread of its own: fire() waits a moment at
// most for a server that does not answer.

#include <QMutex>

#include <atomic>
#include <memory>

struct pg_cancel;
struct pg_conn;
struct sqlite3;
class QSqlDriver;

namespace vm {

// The PostgreSQL connection behind a driver, or null for another engine.
pg_conn* PostgresConnectionOf(const QSqlDriver* driver);
// The SQLite connection behind a driver, or null for another engine.
sqlite3* SqliteConnectionOf(const QSqlDriver* driver);
// What a cancel request to `conn`'s statement needs, made on the
// connection's thread while it is idle; null for no connection.
std::shared_ptr<pg_cancel> MakeCancelRequest(pg_conn* conn);
// Sends the request from a thread of its own; returns once the server
// took it, or after a moment (80 ms) when it does not answer.
void SendCancelRequest(const std::shared_ptr<pg_cancel>& cancel);

class CancelHandle {
 public:
  CancelHandle() = default;
  CancelHandle(const CancelHandle&) = delete;
  CancelHandle& operator=(const CancelHandle&) = delete;
  ~CancelHandle() { disarm(); }
  // Before the connection's statement starts (the driver of a query on it,
  // or of the connection itself), on the connection's thread. A handle
  // fired before it was armed sends nothing: the connection is idle, and a
  // request the server took late would end the statement that follows.
  // The work sees fired() instead.
  void arm(const QSqlDriver* driver);
  // Before the connection closes; a fire() afterwards reaches nothing.
  void disarm();
  // From any thread, as often as wanted.
  void fire();
  bool fired() const { return m_fired.load(); }

 private:
  void stopLocked();

  QMutex m_mutex;
  std::shared_ptr<pg_cancel> m_cancel;
  sqlite3* m_sqlite = nullptr;
  std::atomic<bool> m_fired{false};
};

}  // namespace vm
