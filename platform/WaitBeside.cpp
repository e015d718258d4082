/*
 * Keeps one process-wide runner; RunWaited passes work and its interrupt to it, or, with none
 * installed, runs the work here and returns true.
 */
#include "platform/WaitBeside.h"

namespace vm {

namespace {

BesideRunner& runner() {
  static BesideRunner installed;
  return installed;
}

}  // namespace

void SetBesideRunner(BesideRunner r) { runner() = std::move(r); }

bool BesideRunnerInstalled() { return static_cast<bool>(runner()); }

bool RunWaited(const std::function<void()>& work, const std::function<void()>& interrupt) {
  if (!runner()) {
    work();
    return true;
  }
  return runner()(work, interrupt);
}

}  // namespace vm
