// A customer record as a whole: deleting it with its rows, reading its name
// and mobile, the display form of names, pinyin initials and lunar birthdays.
#include "core/app/PersonName.h"
#include "core/database/Schema.h"
#include "core/records/CustomerRecords.h"
#include "core/records/PinyinCode.h"
#include "core/reminders/LunarBirthday.h"
#include "core/users/Session.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Query.h"
#include "platform/text/Gbk.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestDatabase.h"

#include <QMap>

using namespace vm;

namespace {

// Fixture shared by the record tests and, through LunarReminderTest, the lunar reminder tests;
// each test runs once per engine via VM_INSTANTIATE_ENGINE_TEST.
class ClientRecordsTest : public vmtest::EngineTest {
 protected:
  // The base SetUp runs before db() is used; then the tables are installed and the result of
  // CreateMissingTables is handed to UpgradeDatabase, so CLIENTINFO, CLASSRECORD, CLIENTMAIN,
  // CONTACT and ATTACHMENT all exist before any insert.
  void SetUp() override {
    vmtest::EngineTest::SetUp();
    InstallTables(db());
    UpgradeDatabase(db(), CreateMissingTables(db()));
  }
  int count(const QString& sql) { return QueryScalar(db(), sql).toInt(); }

  // A record with a row in every table that belongs to it.
  void addFullRecord(const QString& id, int tag) {
    // ClientName repeats the id, and the tag makes each record's ContactID distinct (k1, k2), so
    // two full records can sit side by side in one test.
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName) VALUES(?, ?)"), {id, id});
    db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(1, ?)"), {id});
    db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(2, ?)"), {id});
    db().execute(QStringLiteral("INSERT INTO CLIENTMAIN(CMID, FaceIndex) VALUES(?, 0)"), {id});
    db().execute(QStringLiteral("INSERT INTO CONTACT(ContactID, ClientID) VALUES(?, ?)"),
                 {QStringLiteral("k%1").arg(tag), id});
    db().execute(QStringLiteral("INSERT INTO ATTACHMENT(ClientID, Title) VALUES(?, 't')"), {id});
  }
  // Rows of the record per table, read on conn.
  QMap<QString, int> rowsOf(Database& conn, const QString& id) {
    // The id reaches the SQL text through SqlQuote, not as a bound parameter, which is why the
    // delete test can use an id holding an apostrophe.
    const QString quoted = SqlQuote(id);
    QMap<QString, int> rows;
    const char* tables[][2] = {{"CLASSRECORD", "CID"},
                               {"CLIENTMAIN", "CMID"},
                               {"CLIENTINFO", "ClientID"},
                               {"CONTACT", "ClientID"},
                               {"ATTACHMENT", "ClientID"}};
    // Every table gets an entry even when its count is 0, so the result compares equal to none()
    // or full(), which both name all five tables.
    for (auto& t : tables)
      rows[QString::fromLatin1(t[0])] =
          QueryScalar(conn, QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = '%3'")
                                .arg(QString::fromLatin1(t[0]), QString::fromLatin1(t[1]), quoted))
              .toInt();
    return rows;
  }
  // Counts on the fixture's own connection; the overload above takes another one to see only
  // committed rows.
  QMap<QString, int> rowsOf(const QString& id) { return rowsOf(db(), id); }
  // Matches addFullRecord: two CLASSRECORD rows (classes 1 and 2) and one row in each other table.
  static QMap<QString, int> full() {
    return {{"CLASSRECORD", 2}, {"CLIENTMAIN", 1}, {"CLIENTINFO", 1}, {"CONTACT", 1}, {"ATTACHMENT", 1}};
  }
  static QMap<QString, int> none() {
    return {{"CLASSRECORD", 0}, {"CLIENTMAIN", 0}, {"CLIENTINFO", 0}, {"CONTACT", 0}, {"ATTACHMENT", 0}};
  }
};

// The record with the apostrophe in its id must vanish from every table while the neighbour
// "other" keeps all its rows; the cloned connection shows the delete was committed.
TEST_P(ClientRecordsTest, DeleteRemovesTheRecordAndEverythingOfIt) {
  const QString id = QStringLiteral("a'1");
  addFullRecord(id, 1);
  addFullRecord(QStringLiteral("other"), 2);
  DeleteClientRecords(db(), id);
  EXPECT_EQ(rowsOf(id), none());
  EXPECT_EQ(rowsOf(*db().clone(), id), none());  // committed
  EXPECT_EQ(rowsOf(QStringLiteral("other")), full());
}

// DeleteClientLinks clears the four linked tables but leaves the CLIENTINFO row itself.
TEST_P(ClientRecordsTest, DeleteLinksKeepsTheRecordRow) {
  addFullRecord(QStringLiteral("new"), 1);
  DeleteClientLinks(db(), QStringLiteral("new"));
  QMap<QString, int> expected = none();
  expected[QStringLiteral("CLIENTINFO")] = 1;
  EXPECT_EQ(rowsOf(QStringLiteral("new")), expected);
}

// Both delete functions are tried on the same record; the second try only means something because
// the first left every row in place.
TEST_P(ClientRecordsTest, DeleteIsAllOrNothing) {
  addFullRecord(QStringLiteral("c1"), 1);
  // The last of the five deletes fails.
  db().execute(QStringLiteral("DROP TABLE ATTACHMENT"));
  for (bool withRecord : {true, false}) {
    EXPECT_THROW(
        withRecord ? DeleteClientRecords(db(), QStringLiteral("c1")) : DeleteClientLinks(db(), QStringLiteral("c1")),
        DbError);
    auto other = db().clone();
    for (Database* conn : {&db(), other.get()}) {
      // ATTACHMENT is not counted here because it was dropped; the four remaining tables must
      // still hold c1's rows on both connections, so the earlier deletes were undone.
      EXPECT_EQ(QueryScalar(*conn, QStringLiteral("SELECT count(*) FROM CLASSRECORD WHERE CID = 'c1'")).toInt(), 2);
      EXPECT_EQ(QueryScalar(*conn, QStringLiteral("SELECT count(*) FROM CLIENTMAIN WHERE CMID = 'c1'")).toInt(), 1);
      EXPECT_EQ(QueryScalar(*conn, QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClientID = 'c1'")).toInt(), 1);
      EXPECT_EQ(QueryScalar(*conn, QStringLiteral("SELECT count(*) FROM CONTACT WHERE ClientID = 'c1'")).toInt(), 1);
    }
  }
}

// Stored values carry spaces around them and are expected back trimmed; 'o''k' in the SQL stores
// the id o'k.
TEST_P(ClientRecordsTest, ClientNameAndMobile) {
  db().execute(
      QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, MobileTel) VALUES('c1', ' 张三 ', "
                     "' 13800000000 ')"));
  db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName) VALUES('o''k', 'Tom')"));
  struct Case {
    const char* id;
    bool found;
    const char* name;
    const char* mobile;
  };
  // For a missing id, or one shaped like an injected condition, the call returns false and must
  // leave name and mobile as the "unchanged" text they held.
  const Case cases[] = {
      {"c1", true, "张三", "13800000000"},
      {"o'k", true, "Tom", ""},  // no mobile: empty
      {"missing", false, "unchanged", "unchanged"},
      {"c1' OR '1'='1", false, "unchanged", "unchanged"},
  };
  Session admin;
  admin.IsSystem = true;  // reads any record
  for (const Case& c : cases) {
    QString name = QStringLiteral("unchanged");
    QString mobile = QStringLiteral("unchanged");
    EXPECT_EQ(GetClientNameMobile(db(), admin, QString::fromUtf8(c.id), name, mobile), c.found) << c.id;
    EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.id;
    EXPECT_EQ(mobile, QString::fromUtf8(c.mobile)) << c.id;
  }
}

// Lunar birthdays around the lunar new year 2024 (2024-02-10 is 正月初一;
// 2024-02-08 is 腊月廿九, 2024-02-09 腊月三十).
class LunarReminderTest : public ClientRecordsTest {
 protected:
  // cnBirthday is a QVariant so a SQL NULL can be stored; remind is written as 1 or 0.
  void addBirthday(const QString& id, const QVariant& cnBirthday, bool remind) {
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, CnBirthday, IsRmCnBday) VALUES(?,?,?)"),
                 {id, cnBirthday, remind ? 1 : 0});
  }
  // With today 2024-02-08, eve falls on today, leap folds to 正月初一 two days ahead, second is three
  // days ahead, off has reminders off, and null, short and later should not be due within a few
  // days.
  void buildFixture() {
    addBirthday(QStringLiteral("eve"), QStringLiteral("甲子(1984)腊月廿九"), true);
    addBirthday(QStringLiteral("second"), QStringLiteral("(1990)正月初二"), true);
    addBirthday(QStringLiteral("off"), QStringLiteral("(1990)正月初一"), false);
    addBirthday(QStringLiteral("leap"), QStringLiteral("乙丑(1985)闰正初一"), true);
    addBirthday(QStringLiteral("null"), QVariant(QMetaType(QMetaType::QString)), true);
    addBirthday(QStringLiteral("later"), QStringLiteral("(2000)三月初一"), true);
    addBirthday(QStringLiteral("short"), QStringLiteral("x"), true);
    // An existing companion row is updated, a missing one added.
    db().execute(QStringLiteral("INSERT INTO CLIENTMAIN(CMID, IsCnday, FaceIndex) VALUES('second', 0, 9)"));
  }
  // CMID -> FaceIndex of the rows marked with IsCnday = 1.
  QMap<QString, int> marked() {
    // Only rows with IsCnday = 1 are read, so records left unmarked do not appear at all.
    QMap<QString, int> rows;
    Query q(db());
    q.open(QStringLiteral("SELECT CMID, FaceIndex FROM CLIENTMAIN WHERE IsCnday = 1"));
    while (q.next()) rows[q.text(QStringLiteral("CMID"))] = q.integer(QStringLiteral("FaceIndex"));
    return rows;
  }
  const QDate today = QDate(2024, 2, 8);
};

// In the expectations FaceIndex holds the days ahead: eve 0, leap 2, second 3, the last
// overwriting the 9 of its existing row; the count proves no second row was added for it.
TEST_P(LunarReminderTest, MarksBirthdaysWithinTheDays) {
  buildFixture();
  EXPECT_EQ(UpdateLunarBirthdayReminders(db(), 3, today), 3);
  EXPECT_EQ(marked(), (QMap<QString, int>{{"eve", 0}, {"leap", 2}, {"second", 3}}));
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLIENTMAIN WHERE CMID = 'second'")), 1);
}

// With no days ahead only the birthday falling on 2024-02-08 itself is marked.
TEST_P(LunarReminderTest, ZeroDaysMarksOnlyToday) {
  buildFixture();
  EXPECT_EQ(UpdateLunarBirthdayReminders(db(), 0, today), 1);
  EXPECT_EQ(marked(), (QMap<QString, int>{{"eve", 0}}));
}

// Each rejected value must return 0 and mark nothing, so the loop can reuse the same fixture for
// all three.
TEST_P(LunarReminderTest, DaysOutsideTheRangeDoNothing) {
  buildFixture();
  for (int days : {-1, 51, 400}) {
    EXPECT_EQ(UpdateLunarBirthdayReminders(db(), days, today), 0) << days;
    EXPECT_TRUE(marked().isEmpty()) << days;
  }
  // 50 is still taken; 三月初一 (2024-04-09) lies 61 days ahead.
  EXPECT_EQ(UpdateLunarBirthdayReminders(db(), 50, today), 3);
}

// Without an explicit day the reminders count from the program's clock: the
// same fixture on the same day, and nothing due a month later.
TEST_P(LunarReminderTest, CountsFromTheProgramClock) {
  // The marks of the first run are cleared before the second, otherwise marked() would still show
  // them. Thirty days on, 2024-03-09, the window ends 03-12, well before later's 04-09.
  buildFixture();
  {
    vmtest::TestClock clock(today);
    EXPECT_EQ(UpdateLunarBirthdayReminders(db(), 3), 3);
    EXPECT_EQ(marked(), (QMap<QString, int>{{"eve", 0}, {"leap", 2}, {"second", 3}}));
  }
  db().execute(QStringLiteral("UPDATE CLIENTMAIN SET IsCnday = 0, FaceIndex = 0"));
  vmtest::TestClock later(today.addDays(30));
  EXPECT_EQ(UpdateLunarBirthdayReminders(db(), 3), 0);
  EXPECT_TRUE(marked().isEmpty());
}

// A five-day window from 2100-12-28 runs into 2101, where LunarDateText gives empty text; a stored
// empty birthday must still not count as due.
TEST_P(LunarReminderTest, DatesOutsideTheLunarTableMarkNothing) {
  addBirthday(QStringLiteral("empty"), QString(), true);
  EXPECT_EQ(UpdateLunarBirthdayReminders(db(), 5, QDate(2100, 12, 28)), 0);
  EXPECT_TRUE(marked().isEmpty());
}

VM_INSTANTIATE_ENGINE_TEST(ClientRecordsTest);
VM_INSTANTIATE_ENGINE_TEST(LunarReminderTest);

// 2023 had a leap second month and 2020 a leap fourth; both read as the plain month. Dates before
// 1900, after 2100 and the invalid QDate give empty text.
TEST(LunarDateText, MonthAndDayNames) {
  struct Case {
    QDate date;
    const char* expected;
  };
  const Case cases[] = {
      {{2024, 2, 10}, "正月初一"}, {{2024, 2, 9}, "腊月三十"},   {{2025, 1, 28}, "腊月廿九"},
      {{2024, 9, 17}, "八月十五"}, {{2023, 11, 13}, "十月初一"}, {{2023, 12, 13}, "冬月初一"},
      {{2023, 2, 20}, "二月初一"}, {{2023, 3, 22}, "二月初一"},  // the leap second month reads like the second
      {{2020, 5, 23}, "四月初一"},                               // leap fourth month
      {{1899, 12, 31}, ""},        {{2101, 1, 1}, ""},           {{}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LunarDateText(c.date), QString::fromUtf8(c.expected)) << c.date.toString(Qt::ISODate).toStdString();
}

// Only the last four characters are kept; a leading 闰 plus month name becomes the month with 月,
// e.g. 闰四初五 becomes 四月初五.
TEST(LunarBirthdayKey, LastFourCharactersWithLeapMonthsFolded) {
  struct Case {
    const char* stored;
    const char* key;
  };
  const Case cases[] = {
      {"甲子(1984)正月初一", "正月初一"},
      {"(1990)腊月三十", "腊月三十"},
      {"冬月廿二", "冬月廿二"},
      {"乙丑(1985)闰四初五", "四月初五"},
      {"闰冬十一", "冬月十一"},
      {"月初一", "月初一"},  // shorter texts are used whole
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LunarBirthdayKey(QString::fromUtf8(c.stored)), QString::fromUtf8(c.key)) << c.stored;
}

// Two CJK characters get two U+3000 spaces between them, three get single ASCII spaces, four are
// left alone, and Latin names shorter than seven characters are padded with trailing spaces (Tom
// gains four); mixed names are unchanged.
TEST(PadPersonName, LaysNamesOutForLists) {
  const QString ideographicSpaces(2, QChar(0x3000));
  struct Case {
    QString name;
    QString expected;
  };
  const Case cases[] = {
      {QString(), QString()},
      {QStringLiteral("李"), QStringLiteral("李      ")},
      {QStringLiteral("张三"), QStringLiteral("张") + ideographicSpaces + QStringLiteral("三")},
      {QStringLiteral("王小明"), QStringLiteral("王 小 明")},
      {QStringLiteral("欧阳小明"), QStringLiteral("欧阳小明")},
      {QStringLiteral("Tom"), QStringLiteral("Tom    ")},
      {QStringLiteral("A"), QStringLiteral("A      ")},
      {QStringLiteral("Johnson"), QStringLiteral("Johnson")},
      {QStringLiteral("Jonathan"), QStringLiteral("Jonathan")},
      {QStringLiteral("张A"), QStringLiteral("张A")},  // mixed widths
      {QStringLiteral("Tom张三"), QStringLiteral("Tom张三")},
      {QStringLiteral("电话："), QStringLiteral("电 话 ：")},  // full-width colon is double-byte
  };
  // In GBK 张 takes the first two bytes, so mid(2, 4) covers exactly the two ideographic spaces
  // that follow it.
  for (const Case& c : cases) EXPECT_EQ(PadPersonName(c.name), c.expected) << c.name.toStdString();
  // The two spaces are GBK A1 A1 each.
  EXPECT_EQ(ToGbk(PadPersonName(QStringLiteral("张三"))).mid(2, 4), QByteArray("\xA1\xA1\xA1\xA1"));
}

// In these cases kind 3 gives initials and kind 1 whole syllables; 曾单解仇朴 checks surname readings,
// 吕 gives LV, and Latin text comes back upper-cased.
TEST(GetPinyinCode, InitialsAndSyllablesThroughTheLibrary) {
  struct Case {
    const char* text;
    int kind;
    const char* expected;
  };
  const Case cases[] = {
      {"张三", 3, "ZS"}, {"曾单解仇朴", 3, "ZSXQP"}, {"吕", 1, "LV"}, {"中国", 1, "ZHONGGUO"},
      {"", 3, ""},       {"Tom", 3, "TOM"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetPinyinCode(QString::fromUtf8(c.text), c.kind), QString::fromUtf8(c.expected)) << c.text;
  // The result is copied: a later call does not change an earlier result.
  const QString first = GetPinyinCode(QStringLiteral("张三"), 3);
  // The result is discarded; the call only has to run between taking first and checking it.
  GetPinyinCode(QStringLiteral("中华人民共和国"), 1);
  EXPECT_EQ(first, QStringLiteral("ZS"));
}

}  // namespace
