#pragma once
// A worker connection opened ahead of the work it is for: the log-in (on a
// server about a tenth of a second) starts on a thread of its own at once,
// and work handed later runs on that thread without waiting for it. The
// connection belongs to the worker thread alone and closes when the work
// ends, or when this object goes without having been given any.

#include "platform/database/Database.h"

#include <QString>

#include <functional>
#include <memory>

namespace vm {

class ConnectionAhead {
 public:
  explicit ConnectionAhead(const ConnectionSettings& settings);
  // Work already handed over runs to its end; otherwise the connection is
  // closed on its thread. Never waits.
  ~ConnectionAhead();
  ConnectionAhead(const ConnectionAhead&) = delete;
  ConnectionAhead& operator=(const ConnectionAhead&) = delete;

  // Runs `work` on the worker's thread once the connection is open: with
  // the connection, or with nullptr and the reason it could not be opened.
  // Once per object; later calls are ignored.
  void run(std::function<void(Database* conn, const QString& openError)> work);
  // Returns once the work handed over has ended and its connection is
  // closed. Only after run().
  void waitEnded();

  // Workers of this process whose thread has not ended yet, and those of
  // them whose connection is open: what a test waits for where the server
  // cannot show it (a session it lists may be one already closing).
  static int workersAlive();
  static int connectionsOpen();

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
};

}  // namespace vm
