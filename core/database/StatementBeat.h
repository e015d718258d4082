#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vm {

// While it lives, calls `beat(elapsedMs)` every `periodMs` on a thread of its
// own: word of the work while one long statement holds the calling thread.
// Its destructor returns once no beat runs any more.
class StatementBeat {
 public:
  StatementBeat(int periodMs, std::function<void(qint64 elapsedMs)> beat);
  ~StatementBeat();
  StatementBeat(const StatementBeat&) = delete;
  StatementBeat& operator=(const StatementBeat&) = delete;

 private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_ended = false;
  std::thread m_thread;
};

}  // namespace vm
