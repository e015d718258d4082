#pragma once
// TT - UT in seconds, which turns the ephemeris instant of a solar term into
// civil time.

namespace vm::lunar {

// For a decimal year of 1900-2100:
// * before 2005, the polynomials of Espenak and Meeus (NASA, 2006), fitted to
//   the observed values;
// * 2005-2025, the yearly values observed by the IERS, interpolated; the
//   polynomial of Espenak and Meeus for these years was a forecast that ran
//   five seconds high by 2024;
// * later, the same forecast polynomial moved down to meet the last observed
//   value, the difference fading out by 2050, where their long-term parabola
//   takes over.
double DeltaTSeconds(double decimalYear);

}  // namespace vm::lunar
