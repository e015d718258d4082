#include "core/database/StatementBeat.h"

#include <QElapsedTimer>

#include <chrono>

namespace vm {

StatementBeat::StatementBeat(int periodMs, std::function<void(qint64 elapsedMs)> beat) {
  m_thread = std::thread([this, periodMs, beat = std::move(beat)] {
    QElapsedTimer since;
    since.start();
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(periodMs), [this] { return m_ended; })) {
      lock.unlock();
      beat(since.elapsed());
      lock.lock();
    }
  });
}

StatementBeat::~StatementBeat() {
  {
    std::lock_guard lock(m_mutex);
    m_ended = true;
  }
  m_wake.notify_one();
  m_thread.join();
}

}  // namespace vm
