#pragma once
// Nutation in longitude after the IAU 2000B model (77 luni-solar terms, within
// a milliarc second of the full IAU 2000A series over 1995-2050 and a few
// milliarc seconds over 1900-2100). The four-term approximation it replaces
// was out by up to 0.3", some seven seconds of a solar term.

namespace vm::lunar {

// Nutation in longitude in arc seconds at `T` Julian centuries of TT from J2000.
double NutationInLongitude(double T);

}  // namespace vm::lunar
