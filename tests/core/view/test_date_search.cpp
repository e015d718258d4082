// The advanced search by date: the rows of every mode on every date column
// over one small fixture on each engine (a birthday on 29 February, dates
// with a time of day, a period across a year end, levels and owners), the
// statements nested by the pinyin tabs and the in-group key-word search,
// and the years the year box offers.

#include "core/users/Session.h"
#include "core/view/CustomerQuery.h"
#include "core/view/DateSearch.h"
#include "platform/database/Query.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/SessionScope.h"

#include <set>

using namespace vm;
using vmtest::CustomerBuilder;
using vmtest::UserBuilder;

namespace {

using Rows = std::set<QString>;

// Hours and minutes default to 0, so at(y, m, d) is midnight.
QDateTime at(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// Only the start date is set; period builds on this and adds the end.
DateSearch day(const QString& field, QDate d) {
  DateSearch s;
  s.mode = DateSearchMode::Day;
  s.field = field;
  s.start = d;
  return s;
}
DateSearch period(const QString& field, QDate from, QDate to) {
  DateSearch s = day(field, from);
  s.mode = DateSearchMode::Period;
  s.end = to;
  return s;
}
// Month mode carries a year and a month number and no date.
DateSearch month(const QString& field, int y, int m) {
  DateSearch s;
  s.mode = DateSearchMode::Month;
  s.field = field;
  s.year = y;
  s.month = m;
  return s;
}
DateSearch year(const QString& field, int y) {
  DateSearch s;
  s.mode = DateSearchMode::Year;
  s.field = field;
  s.year = y;
  return s;
}
// All mode carries no date values, only the column.
DateSearch allTime(const QString& field) {
  DateSearch s;
  s.mode = DateSearchMode::All;
  s.field = field;
  return s;
}

class DateSearchTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    // Returns before inserting anything when the base setup failed or this engine was skipped.
    if (HasFatalFailure() || IsSkipped()) return;
    // The builder returns the new user's ID, which serves as the owner of the records and in the
    // viewer's filter.
    e1 = UserBuilder(db()).name(QStringLiteral("王一")).insert();
    e2 = UserBuilder(db()).name(QStringLiteral("李二")).insert();
    e3 = UserBuilder(db()).name(QStringLiteral("赵三")).insert();
    // a: registered late on New Year's Eve, born on 29 February.
    add("a", "ZA", e1, 0, at(2023, 12, 31, 23, 30), at(2024, 2, 29), at(2024, 1, 1, 9));
    // b: registered on New Year's Day in the morning, anniversary on New Year's Eve.
    add("b", "LB", e2, 0, at(2024, 1, 1, 8), at(2000, 2, 29), at(2023, 12, 31, 18));
    // c has no anniversary, so only "all time" lists it for ComDay.
    add("c", "ZC", e1, 0, at(2024, 5, 15, 10), at(1990, 5, 15), QVariant());
    add("d", "ZD", e1, 5, at(2024, 5, 15), at(1990, 5, 20), at(2024, 1, 1));  // above the viewer's level
    add("e", "ZE", e3, 0, at(2024, 5, 15), at(1990, 5, 15), at(2024, 1, 1));  // an owner the viewer may not see
    add("f", "ZF", e1, 0, QVariant(), QVariant(), QVariant());                // nothing dated
  }

  // A QVariant() date leaves that column unset; the initials go to ClientSName, which the
  // pinyin-tab test filters on.
  void add(const char* name, const char* initials, const QString& owner, int range, const QVariant& input,
           const QVariant& birthday, const QVariant& comDay) {
    CustomerBuilder b(db());
    b.id(QString::fromLatin1(name)).name(QString::fromLatin1(name)).owner(owner).range(range);
    b.field(QStringLiteral("ClientSName"), QString::fromLatin1(initials));
    const std::pair<const char*, QVariant> dates[] = {{"InputDate", input}, {"Birthday", birthday}, {"ComDay", comDay}};
    for (const auto& [column, value] : dates)
      if (value.isValid()) b.field(QLatin1String(column), value);
    b.insert();
  }

  // A user who sees e1's and e2's records below level 3.
  Session viewer() const {
    return vmtest::ViewerSession(3, QStringLiteral(" (UserID = '%1') or  (UserID = '%2') ").arg(e1, e2));
  }

  Rows rows(const QString& sql) {
    Rows ids;
    Query q(db());
    q.open(sql);
    while (q.next()) ids.insert(q.text(QStringLiteral("ClientID")));
    return ids;
  }

  QString e1, e2, e3;
};

const QString kInput = QStringLiteral("InputDate");
const QString kBirthday = QStringLiteral("Birthday");
const QString kComDay = QStringLiteral("ComDay");

TEST_P(DateSearchTest, EveryModeOnEveryDateColumnFindsExactlyItsRecords) {
  struct Case {
    const char* what;
    DateSearch search;
    Rows expected;
  };
  // Traced: d (level 5) and e (e3's) fall out of every mode, which is why 1990-05-20 finds
  // nothing; "all time" still lists f, so All mode sets no condition on the column, and a period
  // whose end precedes its start returns nothing.
  const Case cases[] = {
      {"day, registered late in the evening", day(kInput, QDate(2023, 12, 31)), {"a"}},
      {"day, registered in the morning", day(kInput, QDate(2024, 1, 1)), {"b"}},
      {"day, born on 29 February", day(kBirthday, QDate(2024, 2, 29)), {"a"}},
      {"day, a birthday seen by nobody else", day(kBirthday, QDate(1990, 5, 20)), {}},
      {"day, anniversary with a time of day", day(kComDay, QDate(2023, 12, 31)), {"b"}},
      {"month, registrations in May", month(kInput, 2024, 5), {"c"}},
      {"month, registrations in January", month(kInput, 2024, 1), {"b"}},
      {"month, February of a leap year", month(kBirthday, 2000, 2), {"b"}},
      {"month, births in May", month(kBirthday, 1990, 5), {"c"}},
      {"month, anniversaries in January", month(kComDay, 2024, 1), {"a"}},
      {"year, registrations", year(kInput, 2024), {"b", "c"}},
      {"year, registrations the year before", year(kInput, 2023), {"a"}},
      {"year, births", year(kBirthday, 1990), {"c"}},
      {"year, anniversaries", year(kComDay, 2023), {"b"}},
      {"period across the year end, both ends", period(kInput, QDate(2023, 12, 31), QDate(2024, 1, 1)), {"a", "b"}},
      {"period of one day", period(kInput, QDate(2024, 5, 15), QDate(2024, 5, 15)), {"c"}},
      {"period ending on 29 February", period(kBirthday, QDate(2000, 2, 29), QDate(2024, 2, 29)), {"a", "b"}},
      {"period of anniversaries", period(kComDay, QDate(2023, 12, 31), QDate(2024, 1, 1)), {"a", "b"}},
      {"period the wrong way round", period(kComDay, QDate(2024, 1, 1), QDate(2023, 12, 31)), {}},
      {"all time, registrations", allTime(kInput), {"a", "b", "c", "f"}},
      {"all time, births", allTime(kBirthday), {"a", "b", "c", "f"}},
      {"all time, anniversaries", allTime(kComDay), {"a", "b", "c", "f"}},
  };
  for (const Case& c : cases) {
    const QString sql = DateSearchStatement(c.search, viewer());
    ASSERT_FALSE(sql.isEmpty()) << c.what;
    // On failure the generated statement is printed after the case name.
    EXPECT_EQ(rows(sql), c.expected) << c.what << "\n" << sql.toStdString();
  }
}

TEST_P(DateSearchTest, TheViewLevelAndTheOwnerFilterBothApply) {
  const DateSearch births = month(kBirthday, 1990, 5);
  EXPECT_EQ(rows(DateSearchStatement(births, viewer())), (Rows{"c"}));
  // Without an owner filter (a user whose filter is empty) only the level holds.
  EXPECT_EQ(rows(DateSearchStatement(births, vmtest::ViewerSession(3, QString()))), (Rows{"c", "e"}));
  EXPECT_EQ(rows(DateSearchStatement(births, vmtest::ViewerSession(9, QString()))), (Rows{"c", "d", "e"}));
  // Nothing below level 0.
  EXPECT_EQ(rows(DateSearchStatement(births, vmtest::ViewerSession(0, QString()))), Rows{});
}

TEST_P(DateSearchTest, TheResultNestsInThePinyinTabsAndTheSearchInsideTheView) {
  const QString sql = DateSearchStatement(year(kInput, 2024), viewer());
  // The statement is nested as an inner query by the calls below, so it must carry no ordering of
  // its own.
  ASSERT_FALSE(sql.contains(QStringLiteral("ORDER BY"), Qt::CaseInsensitive));
  const QString orderBy = BuildOrderBy(QStringLiteral("ClientSName ASC /ClientName DESC"));
  // Of the 2024 registrations b (LB) and c (ZC), the Z tab keeps only c and All keeps both.
  EXPECT_EQ(rows(InitialFilterStatement(sql, QStringLiteral("Z"), orderBy)), (Rows{"c"}));
  EXPECT_EQ(rows(InitialFilterStatement(sql, QStringLiteral("All"), orderBy)), (Rows{"b", "c"}));

  KeywordSearch search;
  search.keyword = QStringLiteral("c");
  search.fields = ReadSearchFields(db());
  ASSERT_FALSE(search.fields.isEmpty());
  // With insideNode set, the key-word search runs over nodeSql's rows instead of the whole table.
  search.insideNode = true;
  search.nodeSql = sql;
  search.orderBy = orderBy;
  const Session user = viewer();
  EXPECT_EQ(rows(KeywordStatement(search, user)), (Rows{"c"}));
  search.keyword = QStringLiteral("a");  // a matches the key word but is not in the result
  EXPECT_EQ(rows(KeywordStatement(search, user)), Rows{});
}

TEST(DateSearchStatement, NeedsItsValuesAndADateColumn) {
  // The doubled apostrophe in the filter must reach the statement unchanged.
  const Session s = vmtest::ViewerSession(3, QStringLiteral(" (UserID = 'u''1') "));
  struct Case {
    const char* what;
    DateSearch search;
  };
  // Each case lacks a value its mode needs or names something other than a bare date column; each
  // must produce an empty statement, not partial SQL.
  const Case incomplete[] = {
      {"day without a date", day(kInput, QDate())},
      {"period without its end", period(kInput, QDate(2024, 1, 1), QDate())},
      {"period without its start", period(kInput, QDate(), QDate(2024, 1, 1))},
      {"month without a month", month(kInput, 2024, 0)},
      {"month 13", month(kInput, 2024, 13)},
      {"month without a year", month(kInput, 0, 5)},
      {"year without a year", year(kInput, 0)},
      {"not a date column", day(QStringLiteral("ClientName"), QDate(2024, 1, 1))},
      {"a column with more after it", allTime(QStringLiteral("InputDate) or (1=1"))},
  };
  for (const Case& c : incomplete) EXPECT_TRUE(DateSearchStatement(c.search, s).isEmpty()) << c.what;

  // Day becomes a half-open range from the date to the next day, so 2024-02-29 ends before
  // 2024-03-01 and a time of day on the date still matches.
  EXPECT_EQ(DateSearchStatement(day(kBirthday, QDate(2024, 2, 29)), s),
            QStringLiteral("SELECT * FROM CLIENTINFO where (RangeEdit < 3) and ( (UserID = 'u''1') ) and (Birthday >= "
                           "'2024-02-29') and (Birthday < '2024-03-01')"));
  // A filter of blanks adds no owner clause, and Month compares year() and month() of the column.
  EXPECT_EQ(
      DateSearchStatement(month(kComDay, 2024, 12), vmtest::ViewerSession(2, QStringLiteral("  "))),
      QStringLiteral("SELECT * FROM CLIENTINFO where (RangeEdit < 2) and year(ComDay)=2024 and month(ComDay)=12"));
  // Indexes 0 to 2 each give a column; 3 and -1 fall outside and give an empty name.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(DateSearchField(i).isEmpty());
  EXPECT_EQ(DateSearchField(1), kBirthday);
  EXPECT_TRUE(DateSearchField(3).isEmpty());
  EXPECT_TRUE(DateSearchField(-1).isEmpty());
}

TEST(DateListYears, FromTheFirstYearByWholeYearsBetween) {
  const QDate today(2026, 12, 13);
  struct Case {
    const char* what;
    QDate first, last;
    QStringList expected;
  };
  // Traced: 2020-03-10 to 2023-06-20 is three whole years and lists 2020 through 2024; 2020-01-02
  // to 2023-01-01 is 1095 days, about 2.998 years, two whole years, so that list ends at 2023.
  const Case cases[] = {
      {"March to June three years later",
       QDate(2020, 3, 10),
       QDate(2023, 6, 20),
       {"2020", "2021", "2022", "2023", "2024"}},
      {"less than a year apart", QDate(2025, 1, 1), QDate(2025, 12, 31), {"2025", "2026"}},
      {"one dated day", QDate(2019, 7, 1), QDate(2019, 7, 1), {"2019"}},
      {"nothing dated", QDate(), QDate(), {"2026"}},
      {"before the floor", QDate(1899, 5, 1), QDate(1901, 5, 1), {"1900", "1901"}},
      // The last date counts as today: 346 days, not four years.
      {"after today", QDate(2026, 1, 1), QDate(2030, 1, 1), {"2026", "2027"}},
      // 365.25 days a year: 2020-01-01 to 2023-01-01 is 1096 days, three years.
      {"three years to the day", QDate(2020, 1, 1), QDate(2023, 1, 1), {"2020", "2021", "2022", "2023", "2024"}},
      {"a day short of three years", QDate(2020, 1, 2), QDate(2023, 1, 1), {"2020", "2021", "2022", "2023"}},
  };
  for (const Case& c : cases) EXPECT_EQ(DateListYears(c.first, c.last, today), c.expected) << c.what;
}

TEST_P(DateSearchTest, TheYearListSkipsUndatedRecordsAtBothEnds) {
  const QDate today(2026, 12, 13);
  // Registrations 2023-12-31 .. 2024-05-15 of the records the viewer sees
  // (d and e are not his), f has none.
  EXPECT_EQ(FillDateLists(db(), viewer(), kInput, today), (QStringList{"2023", "2024"}));
  // Births 1990-05-15 .. 2024-02-29: 33.8 years.
  QStringList births;
  // 33 whole years from 1990 lists 1990 through 2024.
  for (int y = 1990; y <= 2024; ++y) births << QString::number(y);
  EXPECT_EQ(FillDateLists(db(), viewer(), kBirthday, today), births);
  // Anniversaries 2023-12-31 18:00 .. 2024-01-01 09:00.
  EXPECT_EQ(FillDateLists(db(), viewer(), kComDay, today), (QStringList{"2023", "2024"}));
  // An unknown column reads nothing.
  EXPECT_EQ(FillDateLists(db(), viewer(), QStringLiteral("ClientName"), today), QStringList{"2026"});

  // With no dated anniversary left, only today's year is offered.
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET ComDay = NULL"));
  EXPECT_EQ(FillDateLists(db(), viewer(), kComDay, today), QStringList{"2026"});
  // A record dated before the floor starts the list at 1900.
  CustomerBuilder(db()).owner(e1).field(kComDay, at(1850, 1, 1)).insert();
  CustomerBuilder(db()).owner(e1).field(kComDay, at(1902, 3, 1)).insert();
  EXPECT_EQ(FillDateLists(db(), viewer(), kComDay, today), (QStringList{"1900", "1901", "1902"}));
}

// Creates the DateSearchTest cases for each engine the macro lists.
VM_INSTANTIATE_ENGINE_TEST(DateSearchTest);

}  // namespace
