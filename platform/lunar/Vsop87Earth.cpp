#include "platform/lunar/Vsop87Earth.h"

#include <cmath>

namespace vm::lunar::vsop87 {
namespace {

double Evaluate(const Series (&series)[6], double tau) {
  // Horner over the powers of tau, the smallest terms of each series first.
  double total = 0;
  for (int power = 5; power >= 0; --power) {
    const Series& s = series[power];
    double sum = 0;
    for (std::size_t i = s.count; i-- > 0;) {
      const Term& t = s.terms[i];
      sum += t.amplitude * std::cos(t.phase + t.frequency * tau);
    }
    total = total * tau + sum;
  }
  return total;
}

}  // namespace

double EarthLongitude(double tau) { return Evaluate(kLongitudeSeries, tau); }

double EarthRadius(double tau) { return Evaluate(kRadiusSeries, tau); }

}  // namespace vm::lunar::vsop87
