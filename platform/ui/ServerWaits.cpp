#include "platform/ui/ServerWaits.h"

#include "platform/database/ServerLink.h"
#include "platform/database/ServerWait.h"
#include "platform/ui/WorkBeside.h"

#include <QApplication>
#include <QThreadPool>

namespace vm {

namespace {

thread_local int paintDepth = 0;

// The threads calls into the engine run on while the window waits: kept
// between calls, so a call costs a hand-over rather than a new thread.
QThreadPool* callThreads() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(16);  // a call inside another's wait (a second connection) needs its own
    p->setExpiryTimeout(60000);
    return p;
  }();
  return pool;
}

bool waitBeside(const ServerCall& call) {
  // Inside a paint, or before the window's thread runs a loop at all: in
  // place (the link's limit still bounds it).
  if (PaintScope::active() || !qApp) {
    call.run();
    return false;
  }
  ServerWatch watch;
  watch.add(call.link);
  bool stopped = false;
  HeldRun run;
  run.body = call.run;
  run.onStop = [&stopped] { stopped = true; };
  run.quickMs = kServerQuickMs;
  run.watch = &watch;
  run.waitText = call.text;
  run.oneCall = true;
  run.pool = callThreads();
  RunHeld(run);
  return stopped;
}

}  // namespace

void InstallServerWaits() { SetServerWaiter(waitBeside); }

PaintScope::PaintScope() { ++paintDepth; }
PaintScope::~PaintScope() { --paintDepth; }
bool PaintScope::active() { return paintDepth > 0; }

}  // namespace vm
