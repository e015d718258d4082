/*
 * Opens a connection on a worker thread at once and parks that thread until run() hands it work or
 * the destructor drops it. State lives in Shared, held by both sides, so the worker may outlive
 * its owner; its flags change only under the mutex.
 */
#include "platform/database/ConnectionAhead.h"
#include "platform/system/WorkerThreads.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vm {

struct ConnectionAhead::Shared {
  std::mutex mutex;
  std::condition_variable handed;
  std::condition_variable ended;
  std::function<void(Database*, const QString&)> work;
  bool given = false;
  bool dropped = false;
  bool done = false;  // the work has ended and the connection is closed
};

namespace {
// Counted by the workers only: alive drops as each thread ends, open as each connection starts
// closing.
std::atomic<int> alive{0}, open{0};
}  // namespace

int ConnectionAhead::workersAlive() { return alive.load(); }
int ConnectionAhead::connectionsOpen() { return open.load(); }

ConnectionAhead::ConnectionAhead(const ConnectionSettings& settings) : m_shared(std::make_shared<Shared>()) {
  ++alive;
  // The application waits for these workers as it ends: no connection is
  // still closing while the program's statics go.
  WorkerThreads().start([shared = m_shared, settings] {
    QString error;
    std::unique_ptr<Database> conn = Database::open(settings, &error);
    if (conn) ++open;
    // Closes the connection before done is set, so waitEnded() returns only once it is gone.
    const auto end = [&] {
      if (conn) {
        --open;  // closing from here on
        conn.reset();
      }
      --alive;
      {
        const std::lock_guard lock(shared->mutex);
        shared->done = true;
      }
      shared->ended.notify_all();
    };
    std::function<void(Database*, const QString&)> work;
    {
      std::unique_lock lock(shared->mutex);
      shared->handed.wait(lock, [&] { return shared->given || shared->dropped; });
      // Dropped before any work arrived: close without running anything.
      if (!shared->given) {
        lock.unlock();
        end();
        return;
      }
      work = std::move(shared->work);
    }
    // Runs unlocked, so run() and the destructor never wait for it; conn is null when the open
    // failed.
    work(conn.get(), error);
    end();
  });
}

ConnectionAhead::~ConnectionAhead() {
  {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->dropped = true;
  }
  m_shared->handed.notify_all();
}

void ConnectionAhead::waitEnded() {
  std::unique_lock lock(m_shared->mutex);
  // Without run() there is nothing to wait for.
  m_shared->ended.wait(lock, [this] { return m_shared->done || !m_shared->given; });
}

void ConnectionAhead::run(std::function<void(Database*, const QString&)> work) {
  {
    const std::lock_guard lock(m_shared->mutex);
    if (m_shared->given || m_shared->dropped) return;
    m_shared->work = std::move(work);
    m_shared->given = true;
  }
  m_shared->handed.notify_all();
}

}  // namespace vm
