#pragma once
// An opt-in meter of the GUI thread's stalls for measuring the program as
// users run it: with VOMARK_STALL_LOG=<file> set, a 2 ms timer on the
// calling thread appends one line per gap over 50 ms between its ticks,
//   <end, ms since the epoch> <gap in ms> <longest ms> <event> <receiver>
// flushed at once from a thread of its own, so a driver outside the program
// can match the stalls to what it did. <longest> is the longest time
// between two events the application delivered inside the gap, given to
// the first of them: its type and its receiver's class (and object name,
// after a slash). A paint inside a paint, or work outside any event, is
// given to the event before it. Without the variable nothing is made.

#include <QString>

class QObject;

namespace vm {

// Also, with the log on, a line
//   <ms since the epoch> mark <what>
// for each moment the window marks (a wait for the server shown, a message
// box, the status pane's connection state), so a driver can time them.

// Call once the application object exists, on the GUI thread.
void StartStallLogFromEnvironment();

// The meter writing to `path`, owned by `parent` (tests).
QObject* StartStallLog(const QString& path, QObject* parent);

// Writes a mark line to the log when one runs (GUI thread).
void StallLogMark(const QString& what);

}  // namespace vm
