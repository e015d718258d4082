#pragma once
// Long work of a window run beside its loop with a progress window: after
// half a second the window shows how far the work is, with 中止操作; that
// button, Esc or Ctrl+T ask the work to stop, which it does at its next
// report. Input is held back meanwhile (WorkBeside.h), and a statement of
// the work that has no answer from its server shows the server wait
// (ServerWaits.h) beside the progress.

#include <QString>

#include <functional>

class QWidget;

namespace vm {

class Database;

// Called by the work with how far it is; false once the user asked to stop.
using BesideProgress = std::function<bool(int done, int total)>;

struct ProgressRun {
  QWidget* parent = nullptr;
  QString title;  // the progress window's caption
  QString label;  // what it says above the bar
  // When set, the work runs on this connection (the window's own, whose
  // session the work may need), which the window leaves alone meanwhile.
  Database* lend = nullptr;
};

// Runs `work` on a worker thread and returns once it has ended; true when
// the user asked it to stop.
bool RunWithProgress(const ProgressRun& run, const std::function<void(const BesideProgress& progress)>& work);

// Tests: called on the work's thread at each progress report of work run
// beside the window with progress (RunWithProgress, the import's steps), and
// before each piece of an export's file work.
void SetBesideWorkHookForTests(std::function<void()> hook);
void CallBesideWorkHook();

}  // namespace vm
