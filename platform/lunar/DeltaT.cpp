#include "platform/lunar/DeltaT.h"

#include <cmath>
#include <iterator>

namespace vm::lunar {
namespace {

constexpr int kFirstObservedYear = 2005;
// TT - UT1 on 1 January of 2005, 2006, ... 2025.
constexpr double kObserved[] = {64.69, 64.85, 65.15, 65.46, 65.78, 66.07, 66.32, 66.60, 66.91, 67.28, 67.64,
                                68.10, 68.59, 68.97, 69.22, 69.36, 69.36, 69.29, 69.20, 69.18, 69.14};
constexpr int kLastObservedYear = kFirstObservedYear + int(std::size(kObserved)) - 1;

double ForecastFrom2005(double y) {
  const double t = y - 2000;
  return 62.92 + 0.32217 * t + 0.005589 * t * t;
}

}  // namespace

double DeltaTSeconds(double y) {
  if (y < 1920) {
    const double t = y - 1900;
    return -2.79 + 1.494119 * t - 0.0598939 * t * t + 0.0061966 * t * t * t - 0.000197 * t * t * t * t;
  }
  if (y < 1941) {
    const double t = y - 1920;
    return 21.20 + 0.84493 * t - 0.076100 * t * t + 0.0020936 * t * t * t;
  }
  if (y < 1961) {
    const double t = y - 1950;
    return 29.07 + 0.407 * t - t * t / 233 + t * t * t / 2547;
  }
  if (y < 1986) {
    const double t = y - 1975;
    return 45.45 + 1.067 * t - t * t / 260 - t * t * t / 718;
  }
  if (y < kFirstObservedYear) {
    const double t = y - 2000;
    return 63.86 + 0.3345 * t - 0.060374 * t * t + 0.0017275 * t * t * t + 0.000651814 * t * t * t * t +
           0.00002373599 * t * t * t * t * t;
  }
  if (y < kLastObservedYear) {
    const int i = int(std::floor(y)) - kFirstObservedYear;
    const double f = y - std::floor(y);
    return kObserved[i] + f * (kObserved[i + 1] - kObserved[i]);
  }
  if (y < 2050) {
    const double shift = kObserved[std::size(kObserved) - 1] - ForecastFrom2005(kLastObservedYear);
    return ForecastFrom2005(y) + shift * (2050 - y) / (2050 - kLastObservedYear);
  }
  const double u = (y - 1820) / 100;
  return -20 + 32 * u * u - 0.5628 * (2150 - y);
}

}  // namespace vm::lunar
