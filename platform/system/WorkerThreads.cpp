#include "platform/system/WorkerThreads.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <mutex>

namespace vm {

namespace {

// Most of the work waits rather than computes, so the bound is not the
// number of cores: a call made inside another's wait needs a thread too.
constexpr int kMostThreads = 64;
constexpr int kIdleThreadMs = 60000;

QThreadPool& pool() {
  static QThreadPool threads;
  static const bool shaped = [] {
    threads.setMaxThreadCount(kMostThreads);
    threads.setExpiryTimeout(kIdleThreadMs);
    return true;
  }();
  (void)shaped;
  return threads;
}

void waitForWorkers() { pool().waitForDone(); }

}  // namespace

QThreadPool& WorkerThreads() {
  // Each application waits for the workers before it goes, while the
  // connections and objects they hand results to still exist.
  static std::mutex guard;
  static QPointer<QCoreApplication> waitedBy;
  if (QCoreApplication* app = QCoreApplication::instance()) {
    const std::lock_guard lock(guard);
    if (waitedBy != app) {
      waitedBy = app;
      qAddPostRoutine(waitForWorkers);
    }
  }
  return pool();
}

}  // namespace vm
