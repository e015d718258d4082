// One command's two parts of the window painted in turns of their own: the
// held part paints after the first one has, or when its time is up.
#include "mainwindow/frame/PaintAfter.h"
#include "tests/support/StateWaits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Notes which widget painted, in order.
class PaintOrder : public QObject {
 public:
  PaintOrder(QWidget* a, QWidget* b) {
    a->installEventFilter(this);
    b->installEventFilter(this);
  }
  QList<QObject*> painted;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted << watched;
    return false;
  }
};

struct TwoParts {
  QWidget window;
  QWidget* first = new QWidget;
  QWidget* held = new QWidget;
  TwoParts() {
    auto* row = new QHBoxLayout(&window);
    row->addWidget(first);
    row->addWidget(held);
    window.resize(200, 100);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
};

}  // namespace

TEST(PaintAfter, TheHeldPartPaintsAfterTheFirstInALaterTurn) {
  TwoParts parts;
  PaintOrder order(parts.first, parts.held);
  PaintAfter(parts.held, parts.first, vmtest::kStateBoundMs);
  EXPECT_FALSE(parts.held->updatesEnabled());
  parts.held->update();
  parts.first->update();
  ASSERT_TRUE(vmtest::WaitForState([&] { return order.painted.contains(parts.held); }));
  ASSERT_FALSE(order.painted.isEmpty());
  EXPECT_EQ(order.painted.first(), parts.first);
  EXPECT_TRUE(parts.held->updatesEnabled());

  // Held already: a second hold leaves the first one's release alone.
  PaintAfter(parts.held, parts.first, vmtest::kStateBoundMs);
  PaintAfter(parts.held, parts.first, vmtest::kStateBoundMs);
  EXPECT_FALSE(parts.held->updatesEnabled());
  parts.first->update();
  EXPECT_TRUE(vmtest::WaitForState([&] { return parts.held->updatesEnabled(); }));
}

TEST(PaintAfter, AFirstPartThatNeverPaintsHoldsNoLongerThanItsTime) {
  TwoParts parts;
  QElapsedTimer clock;
  clock.start();
  PaintAfter(parts.held, parts.first, 100);
  ASSERT_FALSE(parts.held->updatesEnabled());
  ASSERT_TRUE(vmtest::WaitForState([&] { return parts.held->updatesEnabled(); }));
  // Held for its time, not let go in the next turn: a lower bound, which a
  // loaded machine only makes longer.
  EXPECT_GE(clock.elapsed(), 90);

  // The command's own work in the turn of the hold does not use its time up.
  PaintAfter(parts.held, parts.first, 100);
  QThread::msleep(150);
  QCoreApplication::processEvents();
  EXPECT_FALSE(parts.held->updatesEnabled()) << "let go in the command's next turn";
  ASSERT_TRUE(vmtest::WaitForState([&] { return parts.held->updatesEnabled(); }));

  // A part not shown is not held.
  parts.first->hide();
  PaintAfter(parts.held, parts.first, 100);
  EXPECT_TRUE(parts.held->updatesEnabled());
}
