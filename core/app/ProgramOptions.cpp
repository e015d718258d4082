/*
 * Defines the process-wide options record and maps between reminder-interval list indexes and
 * minutes through one fixed table.
 */
#include "core/app/ProgramOptions.h"

#include <array>

namespace vm {

ProgramOptionsRecord ProgramOptions;

namespace {
constexpr std::array<int, 7> kIntervalMinutes = {1, 5, 10, 15, 20, 30, 60};
}

int IntervalIndexToMinutes(int index) {
  // An index outside 0..6 gives 5 minutes, the value of list item 1.
  if (index < 0 || index >= static_cast<int>(kIntervalMinutes.size())) return 5;
  return kIntervalMinutes[static_cast<size_t>(index)];
}

int MinutesToIntervalIndex(int minutes) {
  for (size_t i = 0; i < kIntervalMinutes.size(); ++i) {
    if (kIntervalMinutes[i] == minutes) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace vm
