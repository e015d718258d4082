#include "platform/system/StallLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vm {

namespace {

constexpr int kTickMs = 2;
constexpr qint64 kReportedNs = 50 * 1000 * 1000;

class StallLog;
QPointer<StallLog> activeLog;

// The lines go to the file from a thread of their own: a write on the
// window's thread waits while the program writes much (the system holds
// back a process's writes once its dirty pages pile up, as in a delete of
// a million records), and the meter would count its own write as a stall.
class LineWriter {
 public:
  explicit LineWriter(const QString& path) : m_file(path) {
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return;
    m_thread = std::thread([this] { run(); });
  }
  ~LineWriter() {
    {
      const std::lock_guard lock(m_mutex);
      m_ended = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) m_thread.join();
  }
  bool isOpen() const { return m_file.isOpen(); }
  void post(QByteArray line) {
    {
      const std::lock_guard lock(m_mutex);
      m_lines.push_back(std::move(line));
    }
    m_wake.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_ended || !m_lines.empty(); });
      std::deque<QByteArray> lines;
      lines.swap(m_lines);
      const bool ended = m_ended;
      lock.unlock();
      for (const QByteArray& line : lines) m_file.write(line);
      m_file.flush();
      lock.lock();
      if (ended && m_lines.empty()) return;
    }
  }

  QFile m_file;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<QByteArray> m_lines;
  bool m_ended = false;
  std::thread m_thread;
};

class StallLog : public QObject {
 public:
  void mark(const QString& what) {
    m_writer.post(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + " mark " + what.toUtf8() + '\n');
  }

  StallLog(const QString& path, QObject* parent) : QObject(parent), m_writer(path) {
    if (!m_writer.isOpen()) return;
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
    m_writer.post(line + '\n');
  }

  LineWriter m_writer;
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
