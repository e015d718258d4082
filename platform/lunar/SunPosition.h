#pragma once
// The sun's apparent geocentric longitude (true equinox and ecliptic of date),
// good to about 0.05" over 1900-2100, so that the instants of the solar terms
// come within about a second of an accurate ephemeris: the complete VSOP87B
// series of the Earth, the IAU 2006 precession of the ecliptic, IAU 2000B
// nutation, and light time with aberration.

namespace vm::lunar {

// Apparent longitude in degrees [0, 360) at Julian ephemeris day `jde` (TT).
double SunApparentLongitude(double jde);

}  // namespace vm::lunar
