#include "dialogs/PromptTimeout.h"

#include "platform/ui/MessageBox.h"

#include <QCoreApplication>
#include <QTimer>

namespace vm {

namespace {
// Each arming gets a number so that the clean-up queued by an older arming
// never drops a newer one.
quint64 g_arming = 0;
}  // namespace

QString CountdownCaption(int secondsLeft, const QString& title) {
  return QString::asprintf("(%d)%2s", secondsLeft, " ") + title;
}

void StopDialogTimer() { SetNextMessageBoxTimeout(0); }

void StartDialogTimer(int timeoutMs, bool showCountdown, bool /*pressEnter*/) {
  StopDialogTimer();
  ++g_arming;
  if (timeoutMs <= 0) return;
  const int seconds = (timeoutMs + 999) / 1000;
  SetMessageBoxCaptionFormatter(showCountdown ? std::function<QString(int, const QString&)>(CountdownCaption)
                                              : std::function<QString(int, const QString&)>());
  SetNextMessageBoxTimeout(seconds);
  const quint64 arming = ++g_arming;
  // The box is shown on the caller's next line, before the event loop runs
  // again. An arming still waiting when the loop comes round had no box and
  // ends here, so it cannot fall on some later, unrelated box.
  if (QCoreApplication::instance()) {
    QTimer::singleShot(0, QCoreApplication::instance(), [arming] {
      if (arming == g_arming) StopDialogTimer();
    });
  }
}

void SetPromptTimeout(int seconds, bool pressEnter) {
  StartDialogTimer(seconds > 0 ? seconds * 1000 : 0, true, pressEnter);
}

}  // namespace vm
