#pragma once
// The Earth's heliocentric longitude and distance from the complete VSOP87B
// series (J2000 dynamical ecliptic and equinox). The abridged series of the
// textbooks leave out terms worth a few tenths of an arc second, which at the
// sun's pace of one arc second in 24 seconds moves a solar term by several
// seconds; the complete series costs about two thousand cosines per call.

#include <cstddef>

namespace vm::lunar::vsop87 {

struct Term {
  double amplitude;
  double phase;
  double frequency;
};

struct Series {
  const Term* terms;
  std::size_t count;
};

extern const Series kLongitudeSeries[6];
extern const Series kRadiusSeries[6];

// Heliocentric ecliptic longitude in radians (not reduced to one turn) at
// `tau` Julian millennia of TT from J2000.
double EarthLongitude(double tau);

// Distance from the sun in astronomical units.
double EarthRadius(double tau);

}  // namespace vm::lunar::vsop87
