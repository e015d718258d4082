/*
 * Routes every read of the date and time through one atomically swapped Clock pointer, and falls
 * back to the system clock when none is installed.
 */
#include "platform/system/Clock.h"

#include <atomic>

namespace vm {

namespace {

std::atomic<Clock*> g_clock{nullptr};

}  // namespace

QDateTime Clock::now() const { return QDateTime::currentDateTime(); }

QDateTime Clock::currentDateTime() {
  const Clock* clock = g_clock.load();
  return clock ? clock->now() : QDateTime::currentDateTime();
}

QDate Clock::currentDate() { return currentDateTime().date(); }

Clock* Clock::setInstance(Clock* clock) { return g_clock.exchange(clock); }

}  // namespace vm
