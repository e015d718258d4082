#pragma once
// A settable clock for tests: while one lives, Clock answers with its time.

#include "platform/system/Clock.h"

namespace vmtest {

class TestClock : public vm::Clock {
 public:
  explicit TestClock(const QDateTime& start);
  explicit TestClock(const QDate& day) : TestClock(day.startOfDay().addSecs(9 * 3600)) {}
  ~TestClock() override;
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  void set(const QDateTime& time) { m_time = time; }
  void advanceSeconds(qint64 seconds) { m_time = m_time.addSecs(seconds); }
  void advanceDays(int days) { m_time = m_time.addDays(days); }

 protected:
  QDateTime now() const override { return m_time; }

 private:
  QDateTime m_time;
  vm::Clock* m_previous;
};

}  // namespace vmtest
