#include "platform/ui/WorkBeside.h"

#include "platform/database/ConnectionAhead.h"
#include "platform/database/ServerWait.h"
#include "platform/database/WaitBeside.h"
#include "platform/ui/ServerWaitPanel.h"
#include "platform/ui/TurnClock.h"

#include <QApplication>
#include <QEventLoop>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcutEvent>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vm {

namespace {

// The widgets a click on which stops work run beside, with their test.
QHash<QWidget*, std::function<bool(const QPoint&)>>& clickStoppers() {
  static QHash<QWidget*, std::function<bool(const QPoint&)>> widgets;
  return widgets;
}

bool isStopKey(const QKeyEvent* key) {
  return key->key() == Qt::Key_Escape || (key->key() == Qt::Key_T && key->modifiers() == Qt::ControlModifier);
}

// Holds input while the work runs and hands it on afterwards: the stop keys
// call onStop once (and go no further), a click on a widget marked by
// SetClickStopsWorkBeside calls it too; what was held is delivered, in its
// order, to what it was meant for once the hold ends.
class InputHold : public QObject {
 public:
  InputHold(std::function<void()> onStop, QWidget* stopButton) : m_onStop(std::move(onStop)), m_stopButton(stopButton) {
    qApp->installEventFilter(this);
  }
  bool stopped() const { return m_stopped; }
  ~InputHold() override {
    qApp->removeEventFilter(this);
    for (auto& [receiver, event] : m_held)
      if (receiver) QCoreApplication::postEvent(receiver, event.release());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress: {
        if (isStopKey(static_cast<QKeyEvent*>(event))) {
          stop();
          return true;
        }
        return hold(watched, event);
      }
      case QEvent::KeyRelease:
        if (isStopKey(static_cast<QKeyEvent*>(event))) return true;
        return hold(watched, event);
      case QEvent::Shortcut: {
        // A shortcut on a stop key (a progress dialog's Escape) takes the
        // key press before it comes here.
        const QKeySequence keys = static_cast<QShortcutEvent*>(event)->key();
        if (keys == QKeySequence(Qt::Key_Escape) || keys == QKeySequence(Qt::CTRL | Qt::Key_T)) {
          stop();
          return true;
        }
        return hold(watched, event);
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: {
        // The stop button's window hands the event on to the widget under
        // the mouse, where only the button takes it.
        if (m_stopButton && (watched == m_stopButton || watched == m_stopButton->window()->windowHandle()))
          return false;
        if (event->type() != QEvent::MouseButtonRelease && clickStops(watched, static_cast<QMouseEvent*>(event)))
          stop();
        return hold(watched, event);
      }
      case QEvent::Wheel:
      case QEvent::ContextMenu:
        return hold(watched, event);
      case QEvent::ShortcutOverride:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::DragEnter:
      case QEvent::Drop:
        return true;
      case QEvent::Close:
        // A window closed now would free what the work reports to.
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
          event->ignore();
          return true;
        }
        return false;
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  void stop() {
    if (m_stopped) return;
    m_stopped = true;
    m_onStop();
  }
  // Kept for later: the event goes no further now.
  bool hold(QObject* receiver, QEvent* event) {
    m_held.emplace_back(QPointer<QObject>(receiver), std::unique_ptr<QEvent>(event->clone()));
    return true;
  }
  // Whether the click lands on a widget whose clicks stop the work.
  static bool clickStops(QObject* receiver, const QMouseEvent* mouse) {
    const QPoint global = mouse->globalPosition().toPoint();
    QWidget* widget = receiver->isWidgetType() ? static_cast<QWidget*>(receiver) : QApplication::widgetAt(global);
    if (widget && receiver->isWidgetType()) {
      // Sent to a widget itself: the child under the point.
      if (QWidget* child = widget->childAt(widget->mapFromGlobal(global))) widget = child;
    }
    for (QWidget* w = widget; w; w = w->parentWidget()) {
      const auto it = clickStoppers().constFind(w);
      if (it == clickStoppers().constEnd()) continue;
      return !*it || (*it)(w->mapFromGlobal(global));
    }
    return false;
  }

  std::function<void()> m_onStop;
  QPointer<QWidget> m_stopButton;
  bool m_stopped = false;
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_held;
};

// The loop's timers wait while one call into the engine runs beside the
// window: what they start would meet the busy connection. A timer event
// kept back comes again (a QTimer is stopped and started afresh at the
// end); those marked to run during waits (the stall meter, the wait's own)
// go on.
class TimerHold : public QObject {
 public:
  TimerHold() { qApp->installEventFilter(this); }
  ~TimerHold() override {
    qApp->removeEventFilter(this);
    for (const QPointer<QTimer>& timer : std::as_const(m_held))
      if (timer) timer->start();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Timer || watched->property(kRunsDuringWaits).toBool()) return false;
    if (auto* timer = qobject_cast<QTimer*>(watched)) {
      timer->stop();
      m_held.append(timer);
    }
    return true;
  }

 private:
  QList<QPointer<QTimer>> m_held;
};

// How long a wait may be quick: what is left of kTurnQuickMs in this turn
// of the loop, its own work and its earlier waits alike. On the window's
// thread inside its event loop only: code that runs before the loop
// (start-up, a tool without one) waits as it always did.
int quickWaitMs(int quickMs) {
  const bool inLoop = qApp && QThread::currentThread() == qApp->thread() && QThread::currentThread()->loopLevel() > 0;
  if (!inLoop) return quickMs;
  return static_cast<int>(std::clamp<qint64>(kTurnQuickMs - TurnElapsedMs(), 0, quickMs));
}

// Runs the body on a worker thread while this thread's loop runs with input
// held back; true when the stop keys were pressed meanwhile.
bool runWithHold(const HeldRun& run) {
  ServerWatch ownWatch;
  ServerWatch* watch = run.watch ? run.watch : &ownWatch;
  struct Done {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  QEventLoop loop;
  QPointer<QEventLoop> loopAlive(&loop);
  const auto body = [&run, watch, done, loopAlive] {
    {
      const ServerWatchScope scope(watch);
      run.body();
    }
    {
      std::lock_guard lock(done->mutex);
      done->done = true;
    }
    done->ended.notify_all();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [loopAlive] {
          if (loopAlive) loopAlive->quit();
        },
        Qt::QueuedConnection);
  };
  std::unique_ptr<QThread> worker;
  if (run.pool) {
    run.pool->start(body);
  } else {
    worker.reset(QThread::create(body));
    worker->start();
  }
  const auto waitDone = [&done](int ms) {
    std::unique_lock lock(done->mutex);
    if (ms < 0) {
      done->ended.wait(lock, [&] { return done->done; });
      return true;
    }
    return done->ended.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done->done; });
  };
  // Most work ends at once: a wait well below what the eye notices spares
  // it the loop and the cursor, within what is left of the turn.
  const int quickMs = quickWaitMs(run.quickMs);
  const bool doneQuickly = quickMs > 0 && waitDone(quickMs);
  // Once the turn is spent, before this wait or by it (a thread woken late
  // finds the work done), the loop gets its turn here even if the work has
  // ended: its end is posted to the loop, which then quits at once.
  const bool turnSpent = run.quickMs > 0 && quickWaitMs(run.quickMs) == 0;
  if (doneQuickly && !turnSpent) {
    if (worker) worker->wait();
    return false;
  }
  ServerWaitMonitor monitor(watch, run.waitText.isEmpty() ? DefaultServerWaitText() : run.waitText, run.oneCall);
  std::optional<TimerHold> timers;
  if (run.oneCall) timers.emplace();
  const auto onStop = [&run, &monitor] {
    if (run.onStop) run.onStop();
    monitor.stopped();
  };
  std::optional<InputHold> hold;
  std::optional<StopKeys> keys;
  if (run.holdInput)
    hold.emplace(onStop, run.stopButton ? run.stopButton : static_cast<QWidget*>(monitor.stopButton()));
  else
    keys.emplace(onStop);
  QApplication::setOverrideCursor(Qt::BusyCursor);
  if (!waitDone(0) || turnSpent) loop.exec();
  waitDone(-1);
  if (worker) worker->wait();
  QApplication::restoreOverrideCursor();
  // What was painted meanwhile may lack rows the busy connection could not
  // read: painted again, now.
  if (TakeUnreadDuringWait())
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->isVisible()) window->update();
  return hold ? hold->stopped() : keys->stopped();
}

}  // namespace

void SetClickStopsWorkBeside(QWidget* widget, std::function<bool(const QPoint&)> stops) {
  if (!widget) return;
  if (!clickStoppers().contains(widget))
    QObject::connect(widget, &QObject::destroyed, [widget] { clickStoppers().remove(widget); });
  clickStoppers().insert(widget, std::move(stops));
}
bool RunHeld(const HeldRun& run) { return runWithHold(run); }

bool RunBeside(const ConnectionSettings& settings, Database* control, StatementStop& stop,
               const std::function<void(Database&)>& work, QString* error, QWidget* stopButton) {
  ConnectionAhead worker(settings);
  return RunBeside(worker, control, stop, work, error, stopButton);
}

bool RunBeside(ConnectionAhead& worker, Database* control, StatementStop& stop,
               const std::function<void(Database&)>& work, QString* error, QWidget* stopButton) {
  bool opened = false;
  QString openError;
  ServerWatch watch;
  HeldRun run;
  run.body = [&] {
    worker.run([&](Database* conn, const QString& failed) {
      if (!conn) {
        openError = failed;
        return;
      }
      opened = true;
      // The work's statements run on the worker's thread: the window
      // watches them there.
      const ServerWatchScope scope(&watch);
      watch.add(conn->link());
      try {
        stop.attach(*conn);
      } catch (const DbError&) {
        // Without the process id the stop waits for the next statement.
      }
      work(*conn);
      stop.detach();
    });
    // The connection is closed before the window goes on, as a connection
    // opened here would be.
    worker.waitEnded();
  };
  run.onStop = [&] { stop.request(control); };
  run.stopButton = stopButton;
  run.watch = &watch;
  runWithHold(run);
  // Reports still queued belong to the run just ended.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  if (!opened && error) *error = openError;
  return opened;
}

std::unique_ptr<ConnectionAhead> AskBeforeBeside(const ConnectionSettings& settings, const std::function<bool()>& ask) {
  auto worker = std::make_unique<ConnectionAhead>(settings);
  if (!ask()) return nullptr;
  return worker;
}

BesideOpenings::BesideOpenings(int quickMs)
    : m_previous(SetBesideRunner([quickMs](const std::function<void()>& work, const std::function<void()>& interrupt) {
        // Outside the GUI thread, or with no event loop to keep, in place.
        if (!qApp || QThread::currentThread() != qApp->thread()) {
          work();
          return true;
        }
        HeldRun run;
        run.body = work;
        run.onStop = interrupt;
        run.quickMs = quickMs;
        return !runWithHold(run);
      })) {}

BesideOpenings::~BesideOpenings() { SetBesideRunner(std::move(m_previous)); }

std::function<void(int, int)> ProgressOnGui(QObject* context, std::function<void(int, int)> onGui) {
  struct Shared {
    std::atomic<qint64> latest{-1};  // done << 32 | total
    std::atomic<bool> queued{false};
  };
  auto shared = std::make_shared<Shared>();
  QPointer<QObject> target(context);
  return [shared, target, onGui = std::move(onGui)](int done, int total) {
    shared->latest = (qint64(done) << 32) | quint32(total);
    if (shared->queued.exchange(true) || !target) return;
    QMetaObject::invokeMethod(
        target.data(),
        [shared, onGui] {
          shared->queued = false;
          const qint64 v = shared->latest.load();
          onGui(static_cast<int>(v >> 32), static_cast<int>(quint32(v)));
        },
        Qt::QueuedConnection);
  };
}

}  // namespace vm
