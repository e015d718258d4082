/*
 * Keeps a process-wide atomic conflict counter and supplies the failure message and randomized
 * pause that RetryOnConflict uses.
 */
#include "core/database/ConflictRetry.h"

#include <QRandomGenerator>
#include <QThread>

#include <atomic>

namespace vm {

namespace {
std::atomic<int> conflictsMet{0};
}  // namespace

int ConflictsMet() { return conflictsMet.load(); }
void CountConflict() { ++conflictsMet; }

QString ConflictMessage(const DbError& last) {
  return QStringLiteral("其他工作站正在修改相同的记录，已重试 %1 次仍未完成，请稍后再试。\n%2")
      .arg(kConflictAttempts)
      .arg(last.message());
}

void PauseBeforeRetry(int attempt) {
  // E.g. attempt 3: base 60, sleep 60 to 120 ms; attempt 1 would sleep 0.
  const int base = 30 * (attempt - 1);
  QThread::msleep(static_cast<unsigned long>(base + QRandomGenerator::global()->bounded(base + 1)));
}

}  // namespace vm
