#include "mainwindow/frame/PaintAfter.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vm {

namespace {

int g_boundForTests = 0;

// Lets the held part paint again in the turn after the first one's paint,
// or when the time is up; then goes.
class PaintRelease : public QObject {
 public:
  PaintRelease(QWidget* held, QWidget* first, int atMostMs) : QObject(held), m_held(held) {
    first->installEventFilter(this);
    // The time counts from the loop's next turn: the command's own work in
    // this turn must not use it up.
    QTimer::singleShot(0, this, [this, atMostMs] { QTimer::singleShot(atMostMs, this, [this] { release(); }); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !m_armed) {
      m_armed = true;
      watched->removeEventFilter(this);
      // A timer, not a posted call: the loop turns after this paint first.
      QTimer::singleShot(1, Qt::PreciseTimer, this, [this] { release(); });
    }
    return false;
  }

 private:
  void release() {
    if (m_held) m_held->setUpdatesEnabled(true);
    deleteLater();
  }

  QPointer<QWidget> m_held;
  bool m_armed = false;
};

}  // namespace

void PaintAfter(QWidget* held, QWidget* first, int atMostMs) {
  if (!held || !first || !held->isVisible() || !first->isVisible() || !held->updatesEnabled()) return;
  held->setUpdatesEnabled(false);
  new PaintRelease(held, first, g_boundForTests > 0 ? g_boundForTests : atMostMs);
}

void SetPaintHoldBoundForTests(int ms) { g_boundForTests = ms; }

}  // namespace vm
