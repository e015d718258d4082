#pragma once
// The size a benchmark works at: `full`, or `smoke` when VM_BENCH_SMOKE is
// set. scripts/test runs every benchmark once that way, to see that it
// starts, measures, prints and ends; its figures then mean nothing.

#include <QtGlobal>

namespace vmbench {

inline bool SmokeRun() { return qEnvironmentVariableIsSet("VM_BENCH_SMOKE"); }
inline int BenchSize(int full, int smoke) { return SmokeRun() ? smoke : full; }

}  // namespace vmbench
