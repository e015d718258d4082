#include "platform/lunar/SolarTerms.h"

#include "platform/lunar/DeltaT.h"
#include "platform/lunar/SunPosition.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTimeZone>

#include <array>
#include <cmath>

namespace vm::lunar {
namespace {

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2100;
constexpr qint64 kMsPerDay = 86400000;
constexpr int kBeijingOffsetSeconds = 8 * 3600;

// Julian ephemeris day at which the apparent longitude reaches term `term`.
double TermJde(int year, int term) {
  const double target = std::fmod(285.0 + 15.0 * term, 360.0);
  double jde = double(QDate(year, 1, 6).toJulianDay()) - 0.5 + term * 15.2184;
  for (int i = 0; i < 20; ++i) {
    double diff = target - SunApparentLongitude(jde);
    diff = std::remainder(diff, 360.0);
    jde += diff * 365.2422 / 360.0;
    if (std::abs(diff) < 1e-8) break;
  }
  return jde;
}

// The instant as milliseconds of Beijing local time counted from the start of
// Julian day number 0.
qint64 TermLocalMs(int year, int term) {
  const double jde = TermJde(year, term);
  const double decimalYear = 2000.0 + (jde - 2451545.0) / 365.25;
  const double jdBeijing = jde - DeltaTSeconds(decimalYear) / 86400.0 + 8.0 / 24.0;
  const double civil = jdBeijing + 0.5;                                       // days counted from midnight
  const qint64 ms = qint64(std::llround(civil * kMsPerDay / 1000.0)) * 1000;  // to the second
  return ms;
}

// Computed once per year; a copy leaves the caller independent of later
// insertions by other threads.
std::array<qint64, 24> YearTerms(int year) {
  static QMutex mutex;
  static QHash<int, std::array<qint64, 24>> cache;
  QMutexLocker lock(&mutex);
  auto it = cache.find(year);
  if (it == cache.end()) {
    std::array<qint64, 24> terms{};
    for (int term = 0; term < 24; ++term) terms[term] = TermLocalMs(year, term);
    it = cache.insert(year, terms);
  }
  return it.value();
}

bool InRange(int year, int term) { return year >= kFirstYear && year <= kLastYear && term >= 0 && term < 24; }

}  // namespace

QDateTime SolarTermTime(int year, int term) {
  if (!InRange(year, term)) return {};
  const qint64 ms = YearTerms(year)[term];
  const QDate date = QDate::fromJulianDay(ms / kMsPerDay);
  const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms % kMsPerDay));
  return QDateTime(date, time, QTimeZone(kBeijingOffsetSeconds));
}

QDate SolarTermDate(int year, int term) {
  if (!InRange(year, term)) return {};
  return QDate::fromJulianDay(YearTerms(year)[term] / kMsPerDay);
}

QString SolarTermName(int indexFromSpring) {
  static const char16_t* const kNames[24] = {u"立春", u"雨水", u"惊蛰", u"春分", u"清明", u"谷雨", u"立夏", u"小满",
                                             u"芒种", u"夏至", u"小暑", u"大暑", u"立秋", u"处暑", u"白露", u"秋分",
                                             u"寒露", u"霜降", u"立冬", u"小雪", u"大雪", u"冬至", u"小寒", u"大寒"};
  if (indexFromSpring < 0 || indexFromSpring >= 24) return {};
  return QString::fromUtf16(kNames[indexFromSpring]);
}

int SolarTermOfDate(const QDate& date) {
  if (!date.isValid() || date.year() < kFirstYear || date.year() > kLastYear) return -1;
  for (int term = 2 * date.month() - 2; term <= 2 * date.month() - 1; ++term)
    if (SolarTermDate(date.year(), term) == date) return term;
  return -1;
}

}  // namespace vm::lunar
