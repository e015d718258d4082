#!/usr/bin/python3
"""Reference list of the 24 solar terms of 1900-2100 for the lunar tests.

Computes every term instant by a method that shares nothing with the C++ code
in platform/lunar but the definition and the model of TT - UT:

  * the Earth's position and velocity from ERFA's epv00 (a fit to the JPL
    ephemeris DE405, good to a few km over 1900-2100; the C++ code uses the
    VSOP87 series);
  * the sun's apparent direction by the rigorous route: light time from the
    barycentric positions and relativistic aberration for the Earth's
    barycentric velocity (the C++ code uses the retarded heliocentric
    longitude);
  * the true equator and equinox of date through the IAU 2006/2000A
    precession-nutation matrix, then the ecliptic of date through the true
    obliquity (the C++ code precesses the ecliptic with the IAU 2006 angles and
    adds IAU 2000B nutation in longitude).

TT - UT is the model the program documents in platform/lunar/DeltaT.h,
written again here: Espenak-Meeus polynomials before 2005, the observed yearly
values 2005-2025, then their forecast moved down to the last observed value.

Output (tab-separated, one line per term, in year order):
  year  term  name  date  time
where term 0 is 小寒 ... 23 冬至, date and time are Beijing time (UTC+8) with
the time to a tenth of a second, and `name` is the term's Chinese name. A
trailing column `borderline` marks terms less than BORDERLINE_SECONDS from
midnight, whose day a small error in TT - UT or in the ephemeris could move.

Needs Debian's python3-erfa (and python3-numpy). Usage:
  platform/lunar/tools/solar_terms_reference.py > tests/platform/data/solar-terms.tsv
"""

import datetime
import math
import sys
import warnings

import erfa
import numpy as np

FIRST_YEAR, LAST_YEAR = 1900, 2100
BORDERLINE_SECONDS = 10.0
J2000 = 2451545.0
AU_PER_DAY_LIGHT = 173.1446326846693  # speed of light in au per day
NAMES = ["小寒", "大寒", "立春", "雨水", "惊蛰", "春分", "清明", "谷雨", "立夏", "小满", "芒种", "夏至",
         "小暑", "大暑", "立秋", "处暑", "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至"]

# epv00 warns past 100 years from J2000 (the last weeks of 2100); its error
# grows slowly there and stays far below a second of a solar term.
warnings.filterwarnings("ignore", category=erfa.ErfaWarning)


def apparent_longitude(jd_tt):
    """Apparent geocentric ecliptic longitude of the sun in degrees."""
    d1, d2 = J2000, jd_tt - J2000
    helio, bary = erfa.epv00(d1, d2)
    earth_pos, earth_vel = bary[0], bary[1]
    sun_pos = bary[0] - helio[0]
    sun_vel = bary[1] - helio[1]
    to_sun = sun_pos - earth_pos
    for _ in range(3):  # the sun where it was when the light left it
        light_time = np.linalg.norm(to_sun) / AU_PER_DAY_LIGHT
        to_sun = sun_pos - sun_vel * light_time - earth_pos
    distance = np.linalg.norm(to_sun)
    v = earth_vel / AU_PER_DAY_LIGHT
    apparent = erfa.ab(to_sun / distance, v, distance, math.sqrt(1.0 - v @ v))
    true_of_date = erfa.pnm06a(d1, d2) @ apparent
    _, deps = erfa.nut06a(d1, d2)
    eps = erfa.obl06(d1, d2) + deps
    y = math.cos(eps) * true_of_date[1] + math.sin(eps) * true_of_date[2]
    return math.degrees(math.atan2(y, true_of_date[0])) % 360.0


def term_instant(year, term):
    """TT Julian day at which the sun reaches the term's longitude."""
    target = (285.0 + 15.0 * term) % 360.0
    jd = datetime.date(year, 1, 6).toordinal() + 1721424.5 + 15.2 * term
    for _ in range(50):
        step = (target - apparent_longitude(jd) + 180.0) % 360.0 - 180.0
        jd += step / 360.0 * 365.2422
        if abs(step) < 1e-9:
            return jd
    raise RuntimeError(f"no convergence for {year} term {term}")


OBSERVED_FROM = 2005
OBSERVED = [64.69, 64.85, 65.15, 65.46, 65.78, 66.07, 66.32, 66.60, 66.91, 67.28, 67.64,
            68.10, 68.59, 68.97, 69.22, 69.36, 69.36, 69.29, 69.20, 69.18, 69.14]
OBSERVED_TO = OBSERVED_FROM + len(OBSERVED) - 1


def forecast(y):
    t = y - 2000.0
    return 62.92 + 0.32217 * t + 0.005589 * t ** 2


def delta_t(y):
    """TT - UT in seconds for a decimal year."""
    if y < 1920:
        t = y - 1900
        return -2.79 + 1.494119 * t - 0.0598939 * t ** 2 + 0.0061966 * t ** 3 - 0.000197 * t ** 4
    if y < 1941:
        t = y - 1920
        return 21.20 + 0.84493 * t - 0.076100 * t ** 2 + 0.0020936 * t ** 3
    if y < 1961:
        t = y - 1950
        return 29.07 + 0.407 * t - t ** 2 / 233 + t ** 3 / 2547
    if y < 1986:
        t = y - 1975
        return 45.45 + 1.067 * t - t ** 2 / 260 - t ** 3 / 718
    if y < OBSERVED_FROM:
        t = y - 2000
        return (63.86 + 0.3345 * t - 0.060374 * t ** 2 + 0.0017275 * t ** 3 + 0.000651814 * t ** 4
                + 0.00002373599 * t ** 5)
    if y < OBSERVED_TO:
        i = int(math.floor(y)) - OBSERVED_FROM
        f = y - math.floor(y)
        return OBSERVED[i] + f * (OBSERVED[i + 1] - OBSERVED[i])
    if y < 2050:
        shift = OBSERVED[-1] - forecast(OBSERVED_TO)
        return forecast(y) + shift * (2050 - y) / (2050 - OBSERVED_TO)
    u = (y - 1820) / 100
    return -20 + 32 * u ** 2 - 0.5628 * (2150 - y)


def beijing_time(jd_tt):
    decimal_year = 2000.0 + (jd_tt - J2000) / 365.25
    jd_beijing = jd_tt - delta_t(decimal_year) / 86400.0 + 8.0 / 24.0
    days = jd_beijing + 0.5  # civil days counted from midnight
    day = math.floor(days)
    seconds = (days - day) * 86400.0
    return datetime.date.fromordinal(day - 1721425), seconds


def main():
    out = sys.stdout
    out.write("# year\tterm\tname\tdate (Beijing)\ttime (Beijing)\tborderline\n")
    for year in range(FIRST_YEAR, LAST_YEAR + 1):
        for term in range(24):
            date, seconds = beijing_time(term_instant(year, term))
            tenths = int(round(seconds * 10))
            if tenths >= 864000:  # rounding reached midnight
                date, tenths = date + datetime.timedelta(days=1), tenths - 864000
            h, rest = divmod(tenths, 36000)
            m, rest = divmod(rest, 600)
            near = min(seconds, 86400.0 - seconds) < BORDERLINE_SECONDS
            out.write(f"{year}\t{term}\t{NAMES[term]}\t{date.isoformat()}\t"
                      f"{h:02d}:{m:02d}:{rest / 10:04.1f}" + ("\tborderline" if near else "") + "\n")


if __name__ == "__main__":
    main()
