#pragma once
// The test process's peak resident size, for tests that bound what a reader
// or a round trip may take.

#include <QByteArray>
#include <QFile>

namespace vmtest {

// The peak resident size of this process since the last reset, in bytes;
// -1 where the system does not say.
inline qint64 PeakMemory() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  return -1;
}

// Starts a new peak at the present size.
inline void ResetPeakMemory() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

}  // namespace vmtest
