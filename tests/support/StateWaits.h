#pragma once
// Waits of a test are for a state, never for a fixed time: kStateBoundMs only
// ends a test whose state never comes, instead of hanging until CTest's
// time-out, and is far above what a loaded machine with few cores takes.

#include <QElapsedTimer>
#include <QTest>

#include <chrono>
#include <functional>
#include <thread>

namespace vmtest {

// A state a loaded machine reaches in well under a second.
constexpr int kStateBoundMs = 60000;

// Waits until `state` holds, the calling thread's events going on meanwhile.
inline bool WaitForState(const std::function<bool()>& state, int boundMs = kStateBoundMs) {
  return QTest::qWaitFor(state, boundMs);
}

// A check that nothing more happens has no state to wait for: the loop runs
// this long, far longer than a late event takes to arrive on a loaded
// machine, before the test looks. Such a check can only miss a fault, not
// fail a sound program.
constexpr int kQuietMs = 1000;
inline void LetLateEventsArrive(int ms = kQuietMs) { QTest::qWait(ms); }

// The same where no events may run meanwhile (inside work the test stands
// in for): looks every millisecond.
inline bool PollForState(const std::function<bool()>& state, int boundMs = kStateBoundMs) {
  QElapsedTimer clock;
  clock.start();
  while (!state()) {
    if (clock.elapsed() > boundMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace vmtest
