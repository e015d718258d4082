#pragma once
// The one place the program reads today's date and the time of day, so
// tests can fix them (tests/support/TestClock.h). Reminders, logs and the
// calendars all ask here.

#include <QDate>
#include <QDateTime>

namespace vm {

class Clock {
 public:
  virtual ~Clock() = default;

  static QDateTime currentDateTime();  // local time
  static QDate currentDate();

 protected:
  Clock() = default;
  virtual QDateTime now() const;

  // Installs `clock` for every later call (nullptr: the system clock again)
  // and returns the one it replaces. The caller keeps ownership.
  static Clock* setInstance(Clock* clock);
};

}  // namespace vm
