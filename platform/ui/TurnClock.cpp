#include "platform/ui/TurnClock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace vm {

namespace {

// The dispatcher says when the loop goes back to it; the first event
// delivered after that starts the turn. Idle time between turns is not part
// of one.
class TurnClock : public QObject {
 public:
  explicit TurnClock(QCoreApplication* app) : QObject(app) {
    m_clock.start();
    app->installEventFilter(this);
    if (auto* dispatcher = QAbstractEventDispatcher::instance(app->thread())) {
      connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { m_turnOver = true; });
      connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { m_turnOver = true; });
    }
  }
  qint64 elapsed() const { return m_startedMs < 0 ? 0 : m_clock.elapsed() - m_startedMs; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (m_turnOver && QThread::currentThread() == thread()) {
      m_turnOver = false;
      m_startedMs = m_clock.elapsed();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QElapsedTimer m_clock;
  qint64 m_startedMs = -1;
  bool m_turnOver = false;
};

QPointer<TurnClock>& clock() {
  static QPointer<TurnClock> instance;
  return instance;
}

// Made on the loop's first turn, for every application object: the
// dispatcher is there by then.
void startTurnClock() {
  QTimer::singleShot(0, QCoreApplication::instance(), [] {
    if (!clock()) clock() = new TurnClock(QCoreApplication::instance());
  });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startTurnClock)

qint64 TurnElapsedMs() { return clock() ? clock()->elapsed() : 0; }

}  // namespace vm
