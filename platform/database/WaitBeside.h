#pragma once
// Engine work a window's thread would otherwise wait for inside one call
// (the first step of a statement that sorts its whole result): with a
// runner installed by the window layer it runs on a worker thread while the
// caller's event loop keeps painting, and the stop keys interrupt it.
// Without one it runs in place, as in tools without windows and in
// windows that did not ask for it.

#include <functional>

namespace vm {

// Runs `work` and returns once it has ended; calls `interrupt` from the
// waiting thread when the user asks to stop. Returns false after a stop.
using BesideRunner = std::function<bool(const std::function<void()>& work, const std::function<void()>& interrupt)>;
// For the calling thread; returns the runner it replaces.
BesideRunner SetBesideRunner(BesideRunner runner);
bool BesideRunnerInstalled();
bool RunWaited(const std::function<void()>& work, const std::function<void()>& interrupt);

}  // namespace vm
