#pragma once
// An opt-in meter of the GUI thread's stalls for measuring the program as
// users run it: with VOMARK_STALL_LOG=<file> set, a 2 ms timer on the
// calling thread appends one line per gap over 50 ms between its ticks,
//   <end, ms since the epoch> <gap in ms>
// flushed at once, so a driver outside the program can match the stalls to
// what it did. Without the variable nothing is made.

namespace vm {

// Call once the application object exists, on the GUI thread.
void StartStallLogFromEnvironment();

}  // namespace vm
