// The opt-in stall log names what held the window's thread: a stall's line
// gives the event that took the longest inside it, with its receiver, also
// when quick events came before it in the same stall or it was a paint
// inside the window's update.
#include "platform/system/StallLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A widget whose painting takes `ms`.
class SlowPaint : public QWidget {
 public:
  int ms = 0;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QThread::msleep(ms);
    ++paints;
  }
};

// The loop turning for `ms`, the meter ticking meanwhile: its length
// matters to nothing (a longer spin only adds lines naming no receiver
// under test).
void Spin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QStringList Lines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(StallLog, AStallsLineNamesTheEventThatTookItsTime) {
  // The stalls are the thing measured, not waits: each holds the thread
  // 90 ms, over the meter's 50 ms, and a loaded machine only makes them
  // longer, so the lower bounds below cannot fail a sound meter.
  const struct {
    const char* what;
    const char* event;     // the event the line must name
    const char* receiver;  // and its receiver
    std::function<void(QObject* slow, SlowPaint* widget)> stall;
  } cases[] = {
      {"a queued call", "MetaCall", "QObject/slowWork",
       [](QObject* slow, SlowPaint*) {
         QMetaObject::invokeMethod(
             slow, [] { QThread::msleep(90); }, Qt::QueuedConnection);
       }},
      {"quick calls before the slow one", "MetaCall", "QObject/slowWork",
       [](QObject* slow, SlowPaint*) {
         QObject* quick = new QObject(slow);
         quick->setObjectName(QStringLiteral("quickWork"));
         for (int i = 0; i < 20; ++i)
           QMetaObject::invokeMethod(
               quick, [] { QThread::msleep(1); }, Qt::QueuedConnection);
         QMetaObject::invokeMethod(
             slow, [] { QThread::msleep(90); }, Qt::QueuedConnection);
       }},
      {"a paint inside the window's update", "Paint", "QWidget/slowPaint",  // no Q_OBJECT of its own
       [](QObject*, SlowPaint* widget) {
         widget->ms = 90;
         widget->update();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stalls.log"));
    auto widget = std::make_unique<SlowPaint>();
    widget->setObjectName(QStringLiteral("slowPaint"));
    widget->resize(100, 100);
    widget->show();
    // Shown and painted once, quickly.
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget->paints > 0; }, 60000));
    QObject slow;
    slow.setObjectName(QStringLiteral("slowWork"));
    std::unique_ptr<QObject> log(vm::StartStallLog(path, nullptr));
    Spin(20);
    c.stall(&slow, widget.get());
    // The meter writes a stall's line at its first tick after it (a line
    // that never names the receiver fails below once the bound has passed).
    (void)QTest::qWaitFor([&] { return Lines(path).join(QLatin1Char('\n')).contains(QLatin1String(c.receiver)); },
                          60000);
    log.reset();
    const QStringList lines = Lines(path);
    bool named = false;
    for (const QString& line : lines) {
      const QStringList f = line.split(QLatin1Char(' '));
      ASSERT_GE(f.size(), 5) << qPrintable(line);
      if (f[3] != QLatin1String(c.event) || f[4] != QLatin1String(c.receiver)) continue;
      named = true;
      EXPECT_GE(f[1].toDouble(), 85.0) << qPrintable(line);  // the gap
      EXPECT_GE(f[2].toDouble(), 85.0) << qPrintable(line);  // the event's share of it
    }
    EXPECT_TRUE(named) << qPrintable(lines.join(QLatin1Char('\n')));
  }
}

}  // namespace
