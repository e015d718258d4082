#include "platform/database/CancelHandle.h"

#include "platform/database/SqliteLockWaits.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vm {

namespace {

// How long a stop waits for the server to take its cancel request.
constexpr int kCancelAnswerMs = 80;

PGconn* pgConnectionOf(const QVariant& h) {
  // The driver names the type "PGconn*" or, by its struct, "pg_conn*".
  if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0)) return nullptr;
  return *static_cast<PGconn* const*>(h.constData());
}

sqlite3* sqliteConnectionOf(const QVariant& h) {
  if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(h.constData());
}

}  // namespace

PGconn* PostgresConnectionOf(const QSqlDriver* driver) { return driver ? pgConnectionOf(driver->handle()) : nullptr; }

sqlite3* SqliteConnectionOf(const QSqlDriver* driver) {
  return driver ? sqliteConnectionOf(driver->handle()) : nullptr;
}

std::shared_ptr<pg_cancel> MakeCancelRequest(PGconn* conn) {
  pg_cancel* cancel = conn ? PQgetCancel(conn) : nullptr;
  if (!cancel) return {};
  return std::shared_ptr<pg_cancel>(cancel, [](pg_cancel* c) { PQfreeCancel(c); });
}

void SendCancelRequest(const std::shared_ptr<pg_cancel>& cancel) {
  if (!cancel) return;
  // The request is a connection of its own to the server: to one that does
  // not answer (stopped, or cut off by a firewall) it waits as long as a
  // log-in would, so it runs on a thread of its own. An answering server
  // has taken it within a moment, and the caller waits that moment: a
  // stop asked for after its statement ended then reaches an idle session
  // (which drops it), not the next statement. A failed request leaves the
  // statement to run out.
  struct Sent {
    std::mutex mutex;
    std::condition_variable done;
    bool sent = false;
  };
  auto sent = std::make_shared<Sent>();
  std::thread([cancel, sent] {
    char error[256];
    PQcancel(cancel.get(), error, sizeof error);
    {
      std::lock_guard lock(sent->mutex);
      sent->sent = true;
    }
    sent->done.notify_all();
  }).detach();
  std::unique_lock lock(sent->mutex);
  sent->done.wait_for(lock, std::chrono::milliseconds(kCancelAnswerMs), [&] { return sent->sent; });
}

void CancelHandle::arm(const QSqlDriver* driver) {
  const QVariant h = driver ? driver->handle() : QVariant();
  // Made on the connection's thread while it is idle: the cancel request
  // holds what it needs and never touches the connection again.
  std::shared_ptr<pg_cancel> cancel = MakeCancelRequest(pgConnectionOf(h));
  QMutexLocker lock(&m_mutex);
  m_cancel = std::move(cancel);
  m_sqlite = sqliteConnectionOf(h);
}

void CancelHandle::disarm() {
  QMutexLocker lock(&m_mutex);
  m_cancel.reset();
  m_sqlite = nullptr;
}

void CancelHandle::fire() {
  QMutexLocker lock(&m_mutex);
  m_fired = true;
  stopLocked();
}

void CancelHandle::stopLocked() {
  InterruptSqlite(m_sqlite);
  SendCancelRequest(m_cancel);
}

}  // namespace vm
