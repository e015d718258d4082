#include "platform/database/WaitBeside.h"

#include <utility>

namespace vm {

namespace {

// The thread's own: a window sets it around its openings on the GUI
// thread, and no other thread reads it meanwhile.
BesideRunner& runner() {
  static thread_local BesideRunner installed;
  return installed;
}

}  // namespace

BesideRunner SetBesideRunner(BesideRunner r) { return std::exchange(runner(), std::move(r)); }

bool BesideRunnerInstalled() { return static_cast<bool>(runner()); }

bool RunWaited(const std::function<void()>& work, const std::function<void()>& interrupt) {
  if (!runner()) {
    work();
    return true;
  }
  return runner()(work, interrupt);
}

}  // namespace vm
