#include "dialogs/common/PromptTimeout.h"

#include "core/app/ProgramOptions.h"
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
  // In 64 bits and bounded: a time-out near the int range must neither wrap
  // round to "no time-out" nor count down for years.
  const int seconds = static_cast<int>(qMin<qint64>((qint64(timeoutMs) + 999) / 1000, kMaxPromptSeconds));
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
  StartDialogTimer(seconds > 0 ? qMin(seconds, kMaxPromptSeconds) * 1000 : 0, true, pressEnter);
}

}  // namespace vm
