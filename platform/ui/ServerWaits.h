#pragma once
// The window's side of waiting for a database server (platform/database/ServerWait.h).
//
// InstallServerWaits makes every call into a server engine that the
// window's thread starts run beside the window's loop: the loop keeps
// painting, input is held back (WorkBeside.h), the loop's timers wait until
// the call has ended (so nothing they start meets the busy connection),
// and once the call has run kServerWaitShownMs the window shows a panel
// with what it waits for and a 停止 button. Esc, Ctrl+T or the button
// send the engine's cancel request; a server that has not ended the
// statement kStopAnswerMs later has its connection given up (lost).
//
// Work run beside the window with its own progress (RunBeside and the
// other runners of WorkBeside.h) shows the same panel, without a button,
// while one of its statements has had no answer for kServerWaitShownMs,
// and its stop reaches those statements the same way.

#include "platform/ui/ServerWaitPanel.h"

namespace vm {

// Once, on the window's thread, after the application object exists.
void InstallServerWaits();
// How long a call runs in place before the window's loop turns.
inline constexpr int kServerQuickMs = 30;

// Kept up by the application's event delivery around paint events: a call
// made while a widget paints runs in place (a loop turned inside a paint
// would paint again inside it).
class PaintScope {
 public:
  PaintScope();
  ~PaintScope();
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  static bool active();
};

}  // namespace vm
