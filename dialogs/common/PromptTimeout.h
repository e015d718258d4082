#pragma once
// Self-closing prompts. A caller arms the time-out on the line before it
// shows its message box; the box then counts the seconds down in its title
// ("(9)  提示") and, when the time is up, closes with its non-destructive
// answer (Cancel or No, never Yes). Built on ShowMessageBox's time-out.

#include <QString>

namespace vm {

// Arms the next message box to close itself after `seconds`, counting down
// in the title. 0 (or less) arms nothing: the box stays until answered.
// More than kMaxPromptSeconds counts as that many.
// pressEnter is kept for callers that asked for the default button; a
// time-out still gives the non-destructive answer.
void SetPromptTimeout(int seconds, bool pressEnter = false);

// The same with a time-out in milliseconds (rounded up to whole seconds)
// and the countdown optional.
void StartDialogTimer(int timeoutMs, bool showCountdown, bool pressEnter);

// Drops an arming that no box has taken yet.
void StopDialogTimer();

// The title of a counting-down box: "(%d)%2s%s" with the seconds left, a
// blank and the box's own title.
QString CountdownCaption(int secondsLeft, const QString& title);

}  // namespace vm
