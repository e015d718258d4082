#include "tests/support/TestClock.h"

namespace vmtest {

TestClock::TestClock(const QDateTime& start) : m_time(start), m_previous(setInstance(this)) {}

TestClock::~TestClock() { setInstance(m_previous); }

}  // namespace vmtest
