#include "platform/ui/ProgressBeside.h"

#include "platform/database/Database.h"
#include "platform/ui/WorkBeside.h"

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>

#include <atomic>
#include <optional>

namespace vm {

namespace {
std::function<void()>& BesideWorkHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void SetBesideWorkHookForTests(std::function<void()> hook) { BesideWorkHook() = std::move(hook); }

void CallBesideWorkHook() {
  if (BesideWorkHook()) BesideWorkHook()();
}

bool RunWithProgress(const ProgressRun& run, const std::function<void(const BesideProgress& progress)>& work) {
  QProgressDialog progress(run.label, QString(), 0, 0, run.parent);
  auto* stopButton = new QPushButton(QStringLiteral("中止操作"), &progress);
  progress.setCancelButton(stopButton);
  progress.setWindowTitle(run.title);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(500);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setValue(0);
  std::atomic<bool> stop{false};
  const QMetaObject::Connection onCancel =
      QObject::connect(&progress, &QProgressDialog::canceled, [&stop] { stop = true; });
  const auto show = ProgressOnGui(&progress, [&progress](int done, int total) {
    progress.setMaximum(std::max(0, total));
    progress.setValue(std::min(done, std::max(0, total)));
  });
  // Reports come once a row: the window hears of them a few times a second
  // (more would keep its thread busy with the bar), the stop is seen at each.
  QElapsedTimer shown;
  const BesideProgress report = [&stop, &shown, show](int done, int total) {
    CallBesideWorkHook();
    if (!shown.isValid() || shown.elapsed() >= 40 || (total > 0 && done >= total)) {
      shown.start();
      show(done, total);
    }
    return !stop.load();
  };
  std::optional<Database::Lent> lent;
  if (run.lend) lent.emplace(*run.lend);
  HeldRun held;
  held.body = [&] { work(report); };
  held.onStop = [&stop] { stop = true; };
  held.stopButton = stopButton;
  RunHeld(held);
  lent.reset();
  // Closing the progress says "canceled" too: not a stop.
  QObject::disconnect(onCancel);
  progress.close();
  return stop.load();
}

}  // namespace vm
