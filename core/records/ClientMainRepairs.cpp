#include "core/records/ClientMainRepairs.h"

#include "core/records/RecordEditorStore.h"
#include "platform/system/WorkerThreads.h"

#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace vm {

namespace {

// How long a worker keeps its connection for the next repair.
constexpr auto kIdle = std::chrono::seconds(2);

}  // namespace

struct ClientMainRepairs::Shared {
  ConnectionSettings settings;
  std::mutex mutex;
  std::condition_variable queued;
  std::deque<std::pair<QString, QDateTime>> waiting;
  QString repairing;  // the record being repaired now: asked again, once
  QObject* context = nullptr;  // cleared when the owner goes
  Shown shown;
  bool working = false;

  void work();
};

ClientMainRepairs::ClientMainRepairs(const ConnectionSettings& settings, QObject* context, Shown shown)
    : m_shared(std::make_shared<Shared>()) {
  m_shared->settings = settings;
  m_shared->context = context;
  m_shared->shown = std::move(shown);
}

ClientMainRepairs::~ClientMainRepairs() {
  {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->context = nullptr;
    m_shared->waiting.clear();
  }
  m_shared->queued.notify_all();
}

void ClientMainRepairs::request(const QString& clientId, const QDateTime& now) {
  bool start = false;
  {
    const std::lock_guard lock(m_shared->mutex);
    if (m_shared->repairing == clientId) return;
    for (const auto& w : m_shared->waiting)
      if (w.first == clientId) return;
    m_shared->waiting.emplace_back(clientId, now);
    start = !std::exchange(m_shared->working, true);
  }
  m_shared->queued.notify_all();
  if (start) WorkerThreads().start([shared = m_shared] { shared->work(); });
}

void ClientMainRepairs::Shared::work() {
  std::unique_ptr<Database> conn;
  for (;;) {
    std::pair<QString, QDateTime> next;
    {
      std::unique_lock lock(mutex);
      queued.wait_for(lock, kIdle, [this] { return !waiting.empty() || !context; });
      if (waiting.empty() || !context) {
        working = false;
        return;
      }
      next = std::move(waiting.front());
      waiting.pop_front();
      repairing = next.first;
    }
    if (!conn) conn = Database::open(settings);
    if (!conn) {  // left for the next showing
      const std::lock_guard lock(mutex);
      repairing.clear();
      continue;
    }
    QDateTime lastChange;
    try {
      lastChange = RepairClientMain(*conn, next.first, next.second);
    } catch (const DbError&) {
      conn.reset();  // a connection that failed is opened again for the next
      const std::lock_guard lock(mutex);
      repairing.clear();
      continue;
    }
    const std::lock_guard lock(mutex);
    repairing.clear();
    if (!context || !lastChange.isValid()) continue;  // gone: deleted meanwhile
    // Posted while the owner cannot go; the context's pending calls go with it.
    QMetaObject::invokeMethod(
        context, [shown = shown, id = next.first, lastChange] { shown(id, lastChange); }, Qt::QueuedConnection);
  }
}

}  // namespace vm
