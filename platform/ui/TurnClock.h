#pragma once
// How long the current turn of the window's event loop has run: since the
// first event the application delivered after its loop last went back to
// the dispatcher (to wait for events or to look for them). A turn is what
// the user sees as the window's answer time; work that can give the loop a
// turn in its middle asks how much of it is spent.

#include <QtGlobal>

namespace vm {

// Milliseconds since the window thread's current turn began; 0 before its
// loop has first run.
qint64 TurnElapsedMs();

}  // namespace vm
