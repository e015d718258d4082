#include "platform/database/LockWait.h"

#include "platform/database/Query.h"

#include <chrono>
#include <memory>

namespace vm {

void LockWaitProbe::attach(Database& worker) {
  if (worker.engine() != DbEngine::PostgreSQL) return;
  m_session = QueryScalar(worker, QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
}

bool LockWaitProbe::waiting(Database& asking) const {
  const qint64 session = m_session.load();
  if (session == 0 || asking.engine() != DbEngine::PostgreSQL) return false;
  return QueryScalar(asking,
                     QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ? AND wait_event_type = 'Lock'"),
                     {session})
             .toInt() > 0;
}

LockWaitWatch::LockWaitWatch(const ConnectionSettings& settings, const LockWaitProbe& probe, int firstMs, int everyMs) {
  if (settings.engine != DbEngine::PostgreSQL) return;
  m_thread = std::thread([this, settings, &probe, firstMs, everyMs] {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_wake.wait_for(lock, std::chrono::milliseconds(firstMs), [this] { return m_ending; })) return;
    lock.unlock();
    std::unique_ptr<Database> conn = Database::open(settings);
    if (!conn) return;  // nothing to say without a connection
    for (;;) {
      try {
        m_waiting = probe.waiting(*conn);
      } catch (const DbError&) {
        m_waiting = false;
      }
      lock.lock();
      if (m_wake.wait_for(lock, std::chrono::milliseconds(everyMs), [this] { return m_ending; })) return;
      lock.unlock();
    }
  });
}

LockWaitWatch::~LockWaitWatch() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ending = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace vm
