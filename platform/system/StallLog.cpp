#include "platform/system/StallLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>

namespace vm {

namespace {

constexpr int kTickMs = 2;
constexpr qint64 kReportedNs = 50 * 1000 * 1000;

class StallLog;
QPointer<StallLog> activeLog;

class StallLog : public QObject {
 public:
  void mark(const QString& what) {
    m_file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + " mark " + what.toUtf8() + '\n');
    m_file.flush();
  }

  StallLog(const QString& path, QObject* parent) : QObject(parent), m_file(path) {
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return;
    m_timer.setTimerType(Qt::PreciseTimer);
    // It measures the loop during the window's waits for a server too.
    m_timer.setProperty("vmRunsDuringWaits", true);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_clock.start();
    m_timer.start();
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    const qint64 now = m_clock.nsecsElapsed();
    // A message box shown is what the user is told: marked with its words.
    if (event->type() == QEvent::Show && qstrcmp(receiver->metaObject()->className(), "QMessageBox") == 0)
      mark(QStringLiteral("box %1: %2")
               .arg(receiver->property("windowTitle").toString(),
                    receiver->property("text").toString().simplified().left(80)));
    if (now - m_eventAt > m_longest.ns) m_longest = {now - m_eventAt, m_event};
    m_eventAt = now;
    // Only the pointer to the class's static name and the type are kept for
    // every event: the text is made for the few that end up reported.
    m_event = {event->type(), receiver->metaObject()->className(), receiver->objectName()};
    return false;
  }

 private:
  struct Event {
    QEvent::Type type = QEvent::None;
    const char* className = "";
    QString name;
  };
  struct Longest {
    qint64 ns = 0;
    Event event;
  };

  void tick() {
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 gap = now - m_last;
    m_last = now;
    const Longest longest = m_longest;
    m_longest = {};
    if (gap <= kReportedNs) return;
    const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(longest.event.type);
    QByteArray line = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' +
                      QByteArray::number(gap / 1e6, 'f', 1) + ' ' + QByteArray::number(longest.ns / 1e6, 'f', 1) + ' ' +
                      (type ? QByteArray(type) : QByteArray::number(int(longest.event.type))) + ' ' +
                      longest.event.className;
    if (!longest.event.name.isEmpty()) line += '/' + longest.event.name.toUtf8();
    m_file.write(line + '\n');
    m_file.flush();
  }

  QFile m_file;
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
  qint64 m_eventAt = 0;
  Event m_event;
  Longest m_longest;
};

}  // namespace

QObject* StartStallLog(const QString& path, QObject* parent) {
  auto* log = new StallLog(path, parent);
  activeLog = log;
  return log;
}

void StallLogMark(const QString& what) {
  if (activeLog) activeLog->mark(what);
}

void StartStallLogFromEnvironment() {
  const QString path = qEnvironmentVariable("VOMARK_STALL_LOG");
  if (path.isEmpty() || !QCoreApplication::instance()) return;
  StartStallLog(path, QCoreApplication::instance());
}

}  // namespace vm
