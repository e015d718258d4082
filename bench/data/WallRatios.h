#pragma once
// Wall-clock figures of a benchmark program, kept by name, and the ratio of
// a measured figure to its yardstick printed beside both. Google
// Benchmark's own rates are per CPU second of the calling thread, which
// says nothing of work done by the engine's server or a worker thread.

#include <QElapsedTimer>
#include <QMap>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vm {

inline QMap<QString, std::vector<double>>& WallTimes() {
  static QMap<QString, std::vector<double>> times;
  return times;
}

// Adds the time from its making to its end to the figures of `name`.
class WallTimer {
 public:
  explicit WallTimer(QString name) : m_name(std::move(name)) { m_clock.start(); }
  ~WallTimer() { WallTimes()[m_name].push_back(m_clock.nsecsElapsed() / 1e6); }
  WallTimer(const WallTimer&) = delete;
  WallTimer& operator=(const WallTimer&) = delete;

 private:
  QString m_name;
  QElapsedTimer m_clock;
};

// The median of the figures of `name` in ms; -1 without any.
inline double MedianWallMs(const QString& name) {
  std::vector<double> v = WallTimes().value(name);
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// "measured X ms, yardstick Y ms, ratio R (goal G: met/not met)".
inline void PrintWallRatio(const QString& measured, const QString& yardstick, double goal) {
  const double m = MedianWallMs(measured), y = MedianWallMs(yardstick);
  if (m < 0 || y < 0) return;
  const double ratio = m / std::max(y, 0.001);
  std::printf("%-40s %10.1f ms | %-40s %10.1f ms | ratio %6.2f (goal <= %.2f: %s)\n", qPrintable(measured), m,
              qPrintable(yardstick), y, ratio, goal, ratio <= goal ? "met" : "not met");
  std::fflush(stdout);
}

}  // namespace vm
