#pragma once
// The sun's apparent geocentric longitude, enough for the instants of the
// solar terms to within about half a minute over 1900-2100: the abbreviated
// VSOP87 series of the Earth, the FK5 correction, the main terms of nutation
// and the annual aberration.

namespace vm::lunar {

// Apparent longitude in degrees [0, 360) at Julian ephemeris day `jde` (TT).
double SunApparentLongitude(double jde);

// TT - UT in seconds for a decimal year (observed values fitted by
// polynomials up to now, the usual long-term parabola after 2050).
double DeltaTSeconds(double decimalYear);

}  // namespace vm::lunar
