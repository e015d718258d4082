// The solar terms of 1900-2100 against a list computed by an independent
// method (platform/lunar/tools/solar_terms_reference.py: ERFA's fit to a JPL
// ephemeris with IAU 2006/2000A precession-nutation), and against published
// instants.
#include "platform/lunar/SolarTerms.h"

#include <QFile>
#include <QTextStream>
#include <QTimeZone>

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

using namespace vm::lunar;

namespace {

struct ReferenceTerm {
  int year = 0;
  int term = 0;
  QString name;
  QDate date;
  double seconds = 0;  // Beijing time of day, to a tenth of a second
  bool borderline = false;
};

std::vector<ReferenceTerm> LoadReference() {
  QFile file(qEnvironmentVariable("VM_SOURCE_DIR") + QStringLiteral("/tests/platform/data/solar-terms.tsv"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  std::vector<ReferenceTerm> terms;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    const QStringList f = line.split(u'\t');
    if (f.size() < 5) return {};
    const QStringList hms = f[4].split(u':');
    if (hms.size() != 3) return {};
    ReferenceTerm t;
    t.year = f[0].toInt();
    t.term = f[1].toInt();
    t.name = f[2];
    t.date = QDate::fromString(f[3], Qt::ISODate);
    t.seconds = hms[0].toInt() * 3600 + hms[1].toInt() * 60 + hms[2].toDouble();
    t.borderline = f.size() > 5 && f[5] == u"borderline";
    terms.push_back(t);
  }
  return terms;
}

// Terms that fall within ten seconds of midnight: their day is only as sure
// as TT - UT of their year, so they are named here and must be marked in the
// list; the program still has to give the list's day.
const std::set<std::pair<int, int>> kBorderline = {
    {1951, 23},  // 冬至 at 00:00:01 on 23 December
    {1979, 1},   // 大寒 at 23:59:55 on 20 January
};

// Term names in the year's order (0 = 小寒), through the spring-first names.
QString YearOrderName(int term) { return SolarTermName((term + 22) % 24); }

TEST(SolarTermList, EveryTermOf1900To2100OnTheReferenceDayWithinTwoSeconds) {
  const std::vector<ReferenceTerm> reference = LoadReference();
  ASSERT_EQ(reference.size(), 201u * 24u) << "tests/platform/data/solar-terms.tsv missing or damaged";
  const QTimeZone beijing(8 * 3600);
  double worst = 0;
  std::set<std::pair<int, int>> markedBorderline;
  for (const ReferenceTerm& r : reference) {
    const bool borderline = kBorderline.count({r.year, r.term}) > 0;
    SCOPED_TRACE(QStringLiteral("%1 %2%3").arg(r.year).arg(r.name, borderline ? u" (borderline)" : u"").toStdString());
    if (r.borderline) markedBorderline.insert({r.year, r.term});
    ASSERT_EQ(YearOrderName(r.term), r.name);

    const QDateTime computed = SolarTermTime(r.year, r.term);
    ASSERT_TRUE(computed.isValid());
    const QDateTime expected(r.date, QTime(0, 0), beijing);
    const double difference = expected.secsTo(computed) - r.seconds;
    worst = std::max(worst, std::abs(difference));
    EXPECT_LE(std::abs(difference), 2.0) << "computed " << computed.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(SolarTermDate(r.year, r.term), r.date);
    EXPECT_EQ(SolarTermOfDate(r.date), r.term);
  }
  EXPECT_EQ(markedBorderline, kBorderline) << "the list's borderline marks and the named ones differ";
  RecordProperty("worst_difference_seconds", std::to_string(worst));
}

TEST(SolarTermList, BorderlineTermsKeepTheirDays) {
  // Named separately so that a change of TT - UT that moves one of them
  // shows up by name.
  EXPECT_EQ(SolarTermDate(1951, 23), QDate(1951, 12, 23));
  EXPECT_EQ(SolarTermOfDate(QDate(1951, 12, 22)), -1);
  EXPECT_EQ(SolarTermDate(1979, 1), QDate(1979, 1, 20));
  EXPECT_EQ(SolarTermOfDate(QDate(1979, 1, 21)), -1);
}

// Instants published to the second from JPL-based computations and the
// Chinese almanac. (News reports of 2017-2024 that give seconds, such as 立春
// 2024 at 16:26:53, run up to 14 s early: their TT - UT is an old forecast of
// about 83 s where 69.2 s is observed, so they serve only to the minute.)
TEST(SolarTermList, PublishedInstantsToTheSecond) {
  struct Case {
    int year, term;
    QDateTime published;
    const char* what;
  };
  const QTimeZone beijing(8 * 3600);
  const QTimeZone utc(0);
  const Case cases[] = {
      {2000, 5, QDateTime(QDate(2000, 3, 20), QTime(15, 35, 15), beijing), "春分 2000, Beijing time"},
      {2017, 17, QDateTime(QDate(2017, 9, 22), QTime(20, 1, 48), utc), "September equinox 2017, UTC"},
      {2024, 17, QDateTime(QDate(2024, 9, 22), QTime(12, 43, 40, 820), utc), "September equinox 2024, UTC"},
      {2025, 5, QDateTime(QDate(2025, 3, 20), QTime(9, 1, 29), utc), "March equinox 2025, UTC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QDateTime computed = SolarTermTime(c.year, c.term);
    EXPECT_LE(std::abs(computed.msecsTo(c.published)), 2000) << computed.toString(Qt::ISODate).toStdString();
  }
}

}  // namespace
