#include "platform/StallLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

namespace vm {

namespace {

constexpr int kTickMs = 2;
constexpr qint64 kReportedNs = 50 * 1000 * 1000;

class StallLog : public QObject {
 public:
  StallLog(const QString& path, QObject* parent) : QObject(parent), m_file(path) {
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return;
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_clock.start();
    m_last = 0;
    m_timer.start();
  }

 private:
  void tick() {
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 gap = now - m_last;
    m_last = now;
    if (gap <= kReportedNs) return;
    m_file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' +
                 QByteArray::number(gap / 1e6, 'f', 1) + '\n');
    m_file.flush();
  }

  QFile m_file;
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
};

}  // namespace

void StartStallLogFromEnvironment() {
  const QString path = qEnvironmentVariable("VOMARK_STALL_LOG");
  if (path.isEmpty() || !QCoreApplication::instance()) return;
  new StallLog(path, QCoreApplication::instance());
}

}  // namespace vm
