#include "platform/lunar/SunPosition.h"

#include "platform/lunar/Nutation.h"
#include "platform/lunar/Vsop87Earth.h"

#include <cmath>
#include <numbers>

namespace vm::lunar {
namespace {

constexpr double kJ2000 = 2451545.0;
constexpr double kArcSecond = std::numbers::pi / 180.0 / 3600.0;
// Light time for one astronomical unit, in days.
constexpr double kLightDaysPerAu = 0.0057755183;
// VSOP87's dynamical equinox of J2000 lies 0.09033" from the FK5 one.
constexpr double kFk5Correction = -0.09033 * kArcSecond;

// Precession of the ecliptic from J2000 to the date (IAU 2006, Capitaine et
// al. 2003), T in Julian centuries: the general precession in longitude p,
// the inclination pi of the ecliptic of date on that of J2000 and the
// longitude Pi of its ascending node, all in radians.
struct EclipticPrecession {
  double p, pi, Pi;
};

EclipticPrecession PrecessionAngles(double T) {
  const double p = (5028.796195 + (1.1054348 + (0.00007964 + (-0.000023857 - 0.0000000383 * T) * T) * T) * T) * T;
  const double pi = (46.998973 + (-0.0334926 + (-0.00012559 + (0.000000113 - 0.0000000022 * T) * T) * T) * T) * T;
  const double Pi =
      629546.7936 + (-867.95758 + (0.157992 + (-0.0005371 + (-0.00004797 + 0.000000072 * T) * T) * T) * T) * T;
  return {p * kArcSecond, pi * kArcSecond, Pi * kArcSecond};
}

}  // namespace

double SunApparentLongitude(double jde) {
  const double tau = (jde - kJ2000) / 365250.0;
  // The sun is seen where the Earth's direction from it pointed one light
  // time ago; this covers the annual aberration too, since only the Earth's
  // motion relative to the sun shifts the sun's image.
  const double lightTime = kLightDaysPerAu * vsop87::EarthRadius(tau);
  const double earth = vsop87::EarthLongitude(tau - lightTime / 365250.0);
  const double lambda2000 = earth + std::numbers::pi + kFk5Correction;

  // From the ecliptic and equinox of J2000 to those of the date; the sun's
  // latitude (under 1") changes the result by far less than a milliarc second.
  const double T = (jde - kJ2000) / 36525.0;
  const EclipticPrecession e = PrecessionAngles(T);
  const double lambda =
      e.p + e.Pi - std::atan2(std::cos(e.pi) * std::sin(e.Pi - lambda2000), std::cos(e.Pi - lambda2000));

  double degrees = (lambda + NutationInLongitude(T) * kArcSecond) * 180.0 / std::numbers::pi;
  degrees = std::fmod(degrees, 360.0);
  return degrees < 0 ? degrees + 360.0 : degrees;
}

}  // namespace vm::lunar
