#pragma once

#include <QThreadPool>

namespace vm {

// The program's own threads for work beside the window that may wait: on a
// lock, a server, a hand-over, a queue. Kept apart from Qt's shared pool,
// whose threads the window's painting borrows and then waits for: a worker
// of ours waiting there could hold a paint for as long as it waits (on one
// core that pool has a single thread, and the paint never ends).
// The application waits for these threads as it ends, as it does for Qt's.
QThreadPool& WorkerThreads();

}  // namespace vm
