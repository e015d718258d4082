#include "platform/ui/WorkBeside.h"

#include "platform/WaitBeside.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcutEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <memory>

namespace vm {

namespace {

// Swallows input while the work runs; the stop keys call onStop once.
class InputHold : public QObject {
 public:
  InputHold(std::function<void()> onStop, QWidget* stopButton) : m_onStop(std::move(onStop)), m_stopButton(stopButton) {
    qApp->installEventFilter(this);
  }
  bool stopped() const { return m_stopped; }
  ~InputHold() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || (key->key() == Qt::Key_T && key->modifiers() == Qt::ControlModifier))
          stop();
        return true;
      }
      case QEvent::Shortcut: {
        // A shortcut on a stop key (a progress dialog's Escape) takes the
        // key press before it comes here.
        const QKeySequence keys = static_cast<QShortcutEvent*>(event)->key();
        if (keys == QKeySequence(Qt::Key_Escape) || keys == QKeySequence(Qt::CTRL | Qt::Key_T)) stop();
        return true;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        // The stop button's window hands the event on to the widget under
        // the mouse, where only the button takes it.
        return !(m_stopButton && (watched == m_stopButton || watched == m_stopButton->window()->windowHandle()));
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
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

  std::function<void()> m_onStop;
  QPointer<QWidget> m_stopButton;
  bool m_stopped = false;
};

// Runs `body` on a worker thread while this thread's loop runs with input
// held back; true when the stop keys were pressed meanwhile.
bool runWithHold(const std::function<void()>& body, const std::function<void()>& onStop,
                 QWidget* stopButton = nullptr, int quickMs = kBesideQuickMs) {
  QEventLoop loop;
  std::unique_ptr<QThread> worker(QThread::create(body));
  QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  worker->start();
  // Most work ends at once: a wait well below what the eye notices spares
  // it the loop and the cursor.
  if (worker->wait(QDeadlineTimer(quickMs))) return false;
  InputHold hold(onStop, stopButton);
  QApplication::setOverrideCursor(Qt::BusyCursor);
  loop.exec();
  worker->wait();
  QApplication::restoreOverrideCursor();
  return hold.stopped();
}

}  // namespace

bool RunBeside(const ConnectionSettings& settings, Database* control, StatementStop& stop,
               const std::function<void(Database&)>& work, QString* error, QWidget* stopButton) {
  bool opened = false;
  QString openError;
  runWithHold(
      [&] {
        std::unique_ptr<Database> conn = Database::open(settings, &openError);
        if (!conn) return;
        opened = true;
        try {
          stop.attach(*conn);
        } catch (const DbError&) {
          // Without the process id the stop waits for the next statement.
        }
        work(*conn);
        stop.detach();
      },
      [&] { stop.request(control); }, stopButton);
  // Reports still queued belong to the run just ended.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  if (!opened && error) *error = openError;
  return opened;
}

BesideOpenings::BesideOpenings(int quickMs)
    : m_previous(SetBesideRunner([quickMs](const std::function<void()>& work, const std::function<void()>& interrupt) {
        // Outside the GUI thread, or with no event loop to keep, in place.
        if (!qApp || QThread::currentThread() != qApp->thread()) {
          work();
          return true;
        }
        return !runWithHold(work, interrupt, nullptr, quickMs);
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
