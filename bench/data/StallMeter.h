#pragma once
// How long the GUI thread went without running its event loop: the gaps
// between ticks of a 2 ms timer, the longest of them.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace vm {

// The longest gap between ticks of a 2 ms timer on the GUI thread.
class StallMeter {
 public:
  StallMeter() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(2);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const qint64 now = m_clock.nsecsElapsed();
      if (now - m_last > m_longest) {
        m_longest = now - m_last;
        m_longestEnd = now;
      }
      m_last = now;
    });
  }
  void start() {
    m_clock.start();
    m_last = 0;
    m_longest = 0;
    m_longestEnd = 0;
    m_timer.start();
  }
  // When the longest gap ended (now, for the one still open), since start().
  double longestEndMs() const {
    const qint64 now = m_clock.nsecsElapsed();
    return (now - m_last > m_longest ? now : m_longestEnd) / 1e6;
  }
  // The longest gap so far, the one still open included.
  double longestMs() const { return std::max(m_longest, m_clock.nsecsElapsed() - m_last) / 1e6; }
  double stopMs() {
    m_timer.stop();
    return longestMs();
  }

 private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
  qint64 m_longest = 0;
  qint64 m_longestEnd = 0;
};

}  // namespace vm
