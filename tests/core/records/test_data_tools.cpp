// The statements behind the main window's data tools, on every engine: the
// duplicate finder (view, count, view limit, quotes, stops), the lunar and
// region fills, and the bulk changes.
#include "core/database/DatabaseHelpers.h"
#include "core/records/AreaConversion.h"
#include "core/records/DataCleanup.h"
#include "core/reminders/LunarFill.h"
#include "core/view/DuplicateCheck.h"
#include "platform/database/Query.h"
#include "platform/database/StatementStop.h"
#include "platform/database/Transaction.h"
#include "querytool/areacode/SideFile.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace vm;

namespace {

// Each test starts from an installed database on each engine instantiated at the end of the
// namespace. The helpers insert customers and read values back by key.
class DataToolsStoreTest : public vmtest::InstalledEngineTest {
 protected:
  // Inserts one customer named 客户 with one field set; a non-zero group puts it in that group.
  // Returns the new ClientID.
  QString add(const QString& field, const QVariant& value, int group = 0) {
    vmtest::CustomerBuilder b(db());
    b.name(QStringLiteral("客户")).field(field, value);
    if (group) b.inGroup(group);
    return b.insert();
  }
  // The field name is pasted into the statement; only the key is bound.
  QVariant stored(const QString& id, const QString& field) {
    return QueryScalar(db(), QStringLiteral("SELECT %1 FROM CLIENTINFO WHERE ClientID = ?").arg(field), {id});
  }
  // The records the finder's view shows, by key; read on a connection of
  // its own, as the grid reads it.
  QStringList shown(const QString& field, const QString& viewSql = {}) {
    // Opens a second Database from the same settings. On failure the test records it and returns
    // an empty list, so later checks fail instead of dereferencing null.
    std::unique_ptr<Database> reader = Database::open(db().settings());
    EXPECT_TRUE(reader);
    if (!reader) return {};
    QStringList ids;
    Query q(*reader);
    q.open(DuplicateRecordsSql(field, viewSql));
    while (q.next()) ids << q.text(QStringLiteral("ClientID"));
    ids.sort();
    return ids;
  }
  // The argument is pasted after FROM, so callers count a filtered set by passing text of the form
  // TABLE WHERE ....
  int rows(const QString& table) {
    return QueryScalar(db(), QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt();
  }
};

// ------------------------------------------------------------ duplicates

TEST_P(DataToolsStoreTest, DuplicatesAreShownAndCountedPerRecord) {
  // Each case inserts one record per value and names, by index, the records the finder must mark
  // and count.
  struct Case {
    const char* label;
    QString field;
    QList<QVariant> values;  // one record each
    QList<int> duplicates;   // indexes of the records to be marked
  } cases[] = {
      {"three and two alike among ten",
       QStringLiteral("ClientName"),
       {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("张三"), QStringLiteral("王五"),
        QStringLiteral("李四"), QStringLiteral("赵六"), QStringLiteral("张三"), QStringLiteral("孙七"),
        QStringLiteral("周八"), QStringLiteral("吴九")},
       {0, 1, 2, 4, 6}},
      {"quotes and case",
       QStringLiteral("COName"),
       {QStringLiteral("O'Neil & Co"), QStringLiteral("o'neil & co"), QStringLiteral("O'Neil"), QStringLiteral("'")},
       {0, 1}},
      {"empty and missing values are no duplicates",
       QStringLiteral("MobileTel"),
       {QString(""), QString(""), QVariant(), QVariant(), QStringLiteral("13900001111"), QStringLiteral("13900001111")},
       {4, 5}},
      {"nothing alike", QStringLiteral("Email"), {QStringLiteral("a@x.com"), QStringLiteral("b@x.com")}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from an empty customer table.
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    QStringList ids;
    for (const QVariant& v : c.values) ids << add(c.field, v);
    // The shared mark column of stored databases plays no part.
    const QString stale = add(QStringLiteral("COTel"), QStringLiteral("1"));
    db().execute(QStringLiteral("UPDATE CLIENTINFO SET IsSelect = 1 WHERE ClientID = ?"), {stale});

    // With no view statement the whole table is checked.
    const DuplicateCheckResult r = CheckDuplicates(db(), c.field, QString());
    EXPECT_FALSE(r.stopped);
    QStringList expected;
    for (int i : c.duplicates) expected << ids[i];
    expected.sort();
    EXPECT_EQ(shown(c.field), expected);
    // The count is per record, not per name: the first case marks 0, 2, 6 and 1, 4, so five.
    // Matching ignores case and copes with quotes, while empty and missing values never pair up.
    EXPECT_EQ(r.count, c.duplicates.size());
  }
}

TEST_P(DataToolsStoreTest, AViewLimitsTheCheckToItsRecords) {
  // Two records named 张三 inside the group and one outside; one named 李四 inside and one outside.
  const int group = vmtest::GroupBuilder(db()).caption(QStringLiteral("客户")).insert();
  const QString inA = add(QStringLiteral("ClientName"), QStringLiteral("张三"), group);
  const QString inB = add(QStringLiteral("ClientName"), QStringLiteral("张三"), group);
  add(QStringLiteral("ClientName"), QStringLiteral("张三"));
  add(QStringLiteral("ClientName"), QStringLiteral("李四"), group);
  add(QStringLiteral("ClientName"), QStringLiteral("李四"));
  // The shape of a group node's statement.
  const QString view =
      QStringLiteral(
          "SELECT CI.* FROM CLIENTINFO AS CI,(SELECT C.CID FROM CLASSRECORD AS C WHERE C.CLASSID = %1) "
          "AS T WHERE CI.ClientID = T.CID")
          .arg(group);
  // Only records inside the view pair up. The copy outside does not make the group's single 李四 a
  // duplicate.
  const DuplicateCheckResult r = CheckDuplicates(db(), QStringLiteral("ClientName"), view);
  QStringList expected{inA, inB};
  expected.sort();
  EXPECT_EQ(shown(QStringLiteral("ClientName"), view), expected);
  EXPECT_EQ(r.count, 2);
}

TEST_P(DataToolsStoreTest, AStopGivesNoCount) {
  // 600 records named 客户0 to 客户299, each name twice, so reading and marking both take several
  // steps.
  for (int i = 0; i < 600; ++i) add(QStringLiteral("ClientName"), QStringLiteral("客户%1").arg(i % 300));

  for (DuplicateStage stopAt : {DuplicateStage::Reading, DuplicateStage::Marking}) {
    SCOPED_TRACE(stopAt == DuplicateStage::Reading ? "while the list is built" : "while marking");
    QList<DuplicateStage> seen;
    int lastDone = -1;
    const DuplicateCheckResult r =
        CheckDuplicates(db(), QStringLiteral("ClientName"), QString(), [&](DuplicateStage stage, int done, int total) {
          seen << stage;
          EXPECT_LE(done, total);
          if (stage == stopAt) {
            lastDone = done;
            return done == 0;  // stops at the first step after the start
          }
          return true;
        });
    // A stopped run reports no count. No stage is reported after the one the run stopped in.
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.count, 0);
    EXPECT_GT(lastDone, 0) << "stopped between rows, not at the end";
    EXPECT_EQ(seen.last(), stopAt);
  }
  // Run to its end, every record counts and shows: each name occurs twice.
  EXPECT_EQ(CheckDuplicates(db(), QStringLiteral("ClientName"), QString()).count, 600);
  EXPECT_EQ(shown(QStringLiteral("ClientName")).size(), 600);
}

TEST_P(DataToolsStoreTest, StatementsRunBetweenTheStepsDoNotEndTheRead) {
  // 600 records, each name twice: the read spans several steps, and the
  // main window's timers run their counts on the shared connection between
  // them.
  for (int i = 0; i < 600; ++i) add(QStringLiteral("ClientName"), QStringLiteral("客户%1").arg(i % 300));
  int interleaved = 0;
  const DuplicateCheckResult r =
      CheckDuplicates(db(), QStringLiteral("ClientName"), QString(), [&](DuplicateStage stage, int done, int) {
        // Runs a count on the shared connection between reading steps. The check must keep its
        // place and still read every record.
        if (stage == DuplicateStage::Reading && done > 0) {
          QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CONTACT"));
          ++interleaved;
        }
        return true;
      });
  // At least two such interleavings show that the read spanned steps with statements run between
  // them.
  EXPECT_GE(interleaved, 2);
  EXPECT_EQ(r.count, 600) << "every record was read";
}

TEST_P(DataToolsStoreTest, OnlyTheSevenFieldsAreChecked) {
  // Each of the seven allowed fields runs without throwing.
  for (const char* field : {"ClientName", "MobileTel", "COTel", "Email", "COName", "HomeAddress", "COAddress"})
    EXPECT_NO_THROW(CheckDuplicates(db(), QString::fromLatin1(field), QString())) << field;
  // Any other field text throws std::invalid_argument, whether it is statement-shaped or a real
  // column like UserID.
  EXPECT_THROW(CheckDuplicates(db(), QStringLiteral("ClientName FROM CLIENTINFO; DELETE"), QString()),
               std::invalid_argument);
  EXPECT_THROW(CheckDuplicates(db(), QStringLiteral("UserID"), QString()), std::invalid_argument);
}

// ----------------------------------------------------------------- lunar

TEST_P(DataToolsStoreTest, LunarFillWritesOnlyMissingTextsItCanMake) {
  // A birthday without lunar text; this is the only record written.
  const QString missing = add(QStringLiteral("Birthday"), QDate(1980, 2, 16));
  // This record already has lunar text. It is left as it is and never passed to the converter.
  const QString kept = vmtest::CustomerBuilder(db())
                           .field(QStringLiteral("Birthday"), QDate(1981, 3, 1))
                           .field(QStringLiteral("CnBirthday"), QStringLiteral("旧文字"))
                           .insert();
  // No birthday, so the converter is never asked about it.
  const QString noBirthday = add(QStringLiteral("COTel"), QStringLiteral("1"));
  // The converter gives empty text for years before 1900, so nothing is written here.
  const QString outOfTable = add(QStringLiteral("Birthday"), QDate(1899, 12, 31));
  QList<QDate> asked;
  QList<QPair<int, int>> steps;
  const StepsOutcome out = FillLunarBirthdays(
      db(),
      [&asked](const QDate& d) {
        asked << d;
        // The test converter gives empty text before 1900, and otherwise a marker plus the ISO
        // date, e.g. 1980-02-16 gives 农历1980-02-16.
        return d.year() < 1900 ? QString() : QStringLiteral("农历") + d.toString(Qt::ISODate);
      },
      [&steps](int done, int total) {
        steps.append({done, total});
      });
  EXPECT_TRUE(out.ok()) << out.error.toStdString();
  EXPECT_EQ(out.written, 1);
  EXPECT_EQ(stored(missing, QStringLiteral("CnBirthday")).toString(), QStringLiteral("农历1980-02-16"));
  EXPECT_EQ(stored(kept, QStringLiteral("CnBirthday")).toString(), QStringLiteral("旧文字"));
  EXPECT_TRUE(stored(noBirthday, QStringLiteral("CnBirthday")).isNull());
  EXPECT_TRUE(stored(outOfTable, QStringLiteral("CnBirthday")).isNull());
  std::sort(asked.begin(), asked.end());
  // Exactly the two records with a birthday and no lunar text reached the converter.
  EXPECT_EQ(asked, (QList<QDate>{QDate(1899, 12, 31), QDate(1980, 2, 16)}));
  ASSERT_FALSE(steps.isEmpty());
  // Progress opens at 0 and ends with done equal to a non-zero total.
  EXPECT_EQ(steps.first().first, 0);
  EXPECT_GT(steps.last().second, 0);
  EXPECT_EQ(steps.last().first, steps.last().second) << "the last report says all is done";
}

// ----------------------------------------------------------------- areas

class AreaConversionTest : public DataToolsStoreTest {
 protected:
  // Builds a small SQLite city file. It holds two rows for one province and city with different
  // areas, one row elsewhere, and one row with an empty area.
  void SetUp() override {
    DataToolsStoreTest::SetUp();
    // There is nothing to build when the base setup failed or skipped this engine.
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(m_dir.isValid());
    const QString path = m_dir.filePath(QStringLiteral("city.dat"));
    {
      // The named connection lives in this block, so its handles are gone before removeDatabase.
      // Qt warns when a connection still in use is removed.
      auto file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("city-fixture"));
      file.setDatabaseName(path);
      ASSERT_TRUE(file.open());
      QSqlQuery q(file);
      ASSERT_TRUE(
          q.exec(QStringLiteral("CREATE TABLE code (ID INTEGER PRIMARY KEY, short TEXT, province TEXT, "
                                "area TEXT, city TEXT, postcode TEXT, zonecode TEXT, Taxis INTEGER)")));
      ASSERT_TRUE(
          q.exec(QStringLiteral("INSERT INTO code(ID,province,area,city) VALUES "
                                "(1,'广东省','珠三角','深圳市'),(2,'广东省','粤东','深圳市'),"
                                "(3,'北京市','北京市','东城区'),(4,'测试省','','空区市')")));
      file.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("city-fixture"));
    // The side file opens the finished file on its own.
    city = std::make_unique<SideFile>(path);
    city->open(QStringLiteral("any"));
  }
  void TearDown() override {
    // Releases the side file before the base fixture's teardown runs.
    city.reset();
    DataToolsStoreTest::TearDown();
  }
  std::unique_ptr<SideFile> city;

 private:
  QTemporaryDir m_dir;
};

TEST_P(AreaConversionTest, LookupTellsAMissingRowFromAnEmptyRegion) {
  // Of the two matching rows, the area of the lower ID comes back.
  EXPECT_EQ(LookupArea(*city, QStringLiteral("广东省"), QStringLiteral("深圳市")), QStringLiteral("珠三角"));
  // A row with an empty area gives an empty string, while a missing row gives nullopt. Quotes in
  // the keys do not break the lookup.
  EXPECT_EQ(LookupArea(*city, QStringLiteral("测试省"), QStringLiteral("空区市")), QString(""));
  EXPECT_EQ(LookupArea(*city, QStringLiteral("广东省"), QStringLiteral("东城区")), std::nullopt);
  EXPECT_EQ(LookupArea(*city, QStringLiteral("O'Neil"), QStringLiteral("'")), std::nullopt);
}

TEST_P(AreaConversionTest, EachAddressIsFilledClearedOrKept) {
  // One address at a time, company (CO) then home. The country becomes the area when the province
  // and city row is found. An empty lookup (empty area or no row) still counts as filled. A
  // missing province or city clears the country, and a country other than 中国 stays.
  struct Case {
    const char* label;
    QString province, city, country;
    QString expected;
    int filled, cleared;
  } cases[] = {
      {"filled from the first row", QStringLiteral("广东省"), QStringLiteral("深圳市"), QStringLiteral("中国"),
       QStringLiteral("珠三角"), 1, 0},
      {"row with an empty region", QStringLiteral("测试省"), QStringLiteral("空区市"), QStringLiteral("中国"),
       QString(""), 1, 0},
      {"no city: cleared", QStringLiteral("广东省"), QString(""), QStringLiteral("中国"), QString(""), 0, 1},
      {"no province: cleared", QString(""), QStringLiteral("深圳市"), QStringLiteral("中国"), QString(""), 0, 1},
      {"row missing: the empty lookup, counted", QStringLiteral("广东省"), QStringLiteral("东城区"),
       QStringLiteral("中国"), QString(""), 1, 0},
      {"another country: untouched", QStringLiteral("广东省"), QStringLiteral("深圳市"), QStringLiteral("美国"),
       QStringLiteral("美国"), 0, 0},
  };
  for (const bool home : {false, true}) {
    const QString prefix = home ? QStringLiteral("Home") : QStringLiteral("CO");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (home ? " (home)" : " (company)"));
      db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
      const QString id = vmtest::CustomerBuilder(db())
                             .field(prefix + QStringLiteral("Province"), c.province)
                             .field(prefix + QStringLiteral("City"), c.city)
                             .field(prefix + QStringLiteral("Country"), c.country)
                             .insert();
      const AreaOutcome out = ConvertCountryToArea(db(), *city);
      EXPECT_TRUE(out.ok()) << out.error.toStdString();
      EXPECT_EQ(out.filled, c.filled);
      EXPECT_EQ(out.cleared, c.cleared);
      const QVariant value = stored(id, prefix + QStringLiteral("Country"));
      // The country is never left NULL, whichever way the record went.
      EXPECT_FALSE(value.isNull());
      EXPECT_EQ(value.toString(), c.expected);
    }
  }
}

TEST_P(AreaConversionTest, BothAddressesOfManyRecordsAreCounted) {
  QStringList ids;
  // kFillRowsPerTransaction + 3 records need two transactions, hence two progress calls.
  for (int i = 0; i < kFillRowsPerTransaction + 3; ++i)
    ids << vmtest::CustomerBuilder(db())
               .field(QStringLiteral("COProvince"), QStringLiteral("北京市"))
               .field(QStringLiteral("COCity"), QStringLiteral("东城区"))
               .field(QStringLiteral("COCountry"), QStringLiteral("中国"))
               .field(QStringLiteral("HomeCountry"), QStringLiteral("中国"))
               .insert();
  int calls = 0;
  const AreaOutcome out = ConvertCountryToArea(db(), *city, [&calls](int, int) { ++calls; });
  EXPECT_TRUE(out.ok());
  // Every company address finds its 北京市 row and is filled. Every home address has a country but no
  // province or city, so it is cleared.
  EXPECT_EQ(out.filled, ids.size());
  EXPECT_EQ(out.cleared, ids.size());
  EXPECT_EQ(calls, 2);  // one per transaction
  EXPECT_EQ(rows(QStringLiteral("CLIENTINFO WHERE COCountry = '北京市' AND HomeCountry = ''")), ids.size());
}

// ------------------------------------------------------------ bulk changes

TEST_P(DataToolsStoreTest, DeleteAllRecordsEmptiesTheFiveTablesOrNone) {
  // One group of three customers, each with a contact and an attachment.
  const int group = vmtest::GroupBuilder(db()).insert();
  for (int i = 0; i < 3; ++i) {
    const QString id = vmtest::CustomerBuilder(db()).name(QStringLiteral("客户")).inGroup(group).insert();
    db().execute(QStringLiteral("INSERT INTO CONTACT(ContactID, ClientID) VALUES(?, ?)"), {NewGuidText(), id});
    db().execute(QStringLiteral("INSERT INTO ATTACHMENT(ClientID) VALUES(?)"), {id});
  }
  // The count the tree shows for the group until it is opened again.
  db().execute(QStringLiteral("UPDATE CLASS SET RCount = 3 WHERE ID = ?"), {group});
  // Row counts of each of AllRecordTables, then the group's stored RCount: six numbers in all.
  const auto counts = [this, group] {
    QList<int> n;
    for (const QString& t : AllRecordTables()) n << rows(t);
    n << QueryScalar(db(), QStringLiteral("SELECT RCount FROM CLASS WHERE ID = ?"), {group}).toInt();
    return n;
  };
  ASSERT_EQ(counts(), (QList<int>{3, 3, 3, 3, 3, 3}));

  // The last table refuses: the deletes before it are undone.
  db().execute(QStringLiteral("ALTER TABLE ATTACHMENT RENAME TO ATTACHMENT_AWAY"));
  EXPECT_THROW(DeleteAllRecords(db()), DbError);
  db().execute(QStringLiteral("ALTER TABLE ATTACHMENT_AWAY RENAME TO ATTACHMENT"));
  // The error from the renamed table rolls back every earlier delete, RCount included.
  EXPECT_EQ(counts(), (QList<int>{3, 3, 3, 3, 3, 3}));

  // A stop after any table's delete undoes them all.
  for (int stopAfter = 0; stopAfter <= AllRecordTables().size(); ++stopAfter) {
    SCOPED_TRACE(stopAfter);
    StatementStop stop;
    if (stopAfter == 0) stop.request(nullptr);
    QList<int> steps;
    EXPECT_FALSE(DeleteAllRecords(
        db(),
        [&](int done, int total) {
          steps << done;
          // Progress is counted in hundredths of a table, so five tables make 500.
          EXPECT_EQ(total, AllRecordTables().size() * 100);
          if (done == stopAfter * 100) stop.request(nullptr);
        },
        &stop));
    EXPECT_EQ(steps.size(), stopAfter);
    EXPECT_EQ(counts(), (QList<int>{3, 3, 3, 3, 3, 3}));
  }

  QList<int> steps;
  EXPECT_TRUE(DeleteAllRecords(db(), [&](int done, int) { steps << done; }));
  // In hundredths of a table; on the window's thread no word comes while
  // a table's rows go.
  EXPECT_EQ(steps, (QList<int>{100, 200, 300, 400, 500}));
  EXPECT_EQ(counts(), (QList<int>{0, 0, 0, 0, 0, 0})) << "the group's stored count goes with its records";
  EXPECT_EQ(rows(QStringLiteral("CLASS")), 1) << "the groups stay";
}

TEST_P(DataToolsStoreTest, NamelessRecordsAreThoseWithoutAnyName) {
  // An empty table has no nameless records.
  EXPECT_TRUE(NamelessClientIds(db()).isEmpty());
  const QString empty = vmtest::CustomerBuilder(db()).name(QString("")).insert();
  // A record that never had a name counts as nameless, just like one with an empty name.
  const QString null = vmtest::CustomerBuilder(db()).field(QStringLiteral("COTel"), QStringLiteral("1")).insert();
  vmtest::CustomerBuilder(db()).name(QStringLiteral("张三")).insert();
  QStringList ids = NamelessClientIds(db());
  ids.sort();
  QStringList expected{empty, null};
  expected.sort();
  EXPECT_EQ(ids, expected);
  // The caption of the name field in the installed schema.
  EXPECT_EQ(NameFieldCaption(db()), QStringLiteral("姓名"));
}

TEST_P(DataToolsStoreTest, TextColoursAndThePublicFlagChangeTheRecordsMeant) {
  QStringList ids;
  // 1203 records with TextColor 255; clearing sets every one of them to 16777215.
  for (int i = 0; i < 1203; ++i) ids << add(QStringLiteral("TextColor"), 255);
  ClearTextColors(db());
  EXPECT_EQ(rows(QStringLiteral("CLIENTINFO WHERE TextColor = 16777215")), ids.size());

  // More keys than one IN list holds.
  const QStringList chosen = ids.mid(0, 1201);
  // 1201 keys: the first 1201 records become public and the last two stay not public.
  SetPublicFlag(db(), chosen, true);
  EXPECT_EQ(rows(QStringLiteral("CLIENTINFO WHERE IsPublic = 1")), chosen.size());
  EXPECT_EQ(stored(ids.last(), QStringLiteral("IsPublic")).toInt(), 0);
  // Only the real key is changed. A key holding a quote matches nothing and breaks nothing, and
  // ids[1] stays public.
  SetPublicFlag(db(), {ids[0], QStringLiteral("O'Neil")}, false);
  EXPECT_EQ(stored(ids[0], QStringLiteral("IsPublic")).toInt(), 0);
  EXPECT_EQ(stored(ids[1], QStringLiteral("IsPublic")).toInt(), 1);
}

VM_INSTANTIATE_ENGINE_TEST(DataToolsStoreTest);
VM_INSTANTIATE_ENGINE_TEST(AreaConversionTest);

}  // namespace
