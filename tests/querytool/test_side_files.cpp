// The side-file layer: read-only shared connections, the password setting and
// lock, and the queries of the query tool and the main program's lookups.
#include "SideFileFixture.h"

#include "querytool/areacode/AddressLookup.h"
#include "querytool/areacode/CodeTable.h"
#include "querytool/areacode/MobileBlocks.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>

namespace vm {
namespace {

using test::SideFileFolder;

QStringList cities(const QList<CodeRow>& rows) {
  QStringList names;
  for (const CodeRow& row : rows) names << row.city;
  return names;
}

// ---------------------------------------------------------------- opening

TEST(SideFileOpen, ReadsButNeverWrites) {
  SideFileFolder folder;
  SideFile city(folder.cityPath());
  city.open(QString());
  EXPECT_EQ(city.select(QStringLiteral("SELECT COUNT(*) FROM code")).rows.first().value(0).toInt(),
            int(std::size(test::kCityRows)));
  EXPECT_THROW(city.select(QStringLiteral("UPDATE code SET city = 'x'")), DbError);
  EXPECT_THROW(city.select(QStringLiteral("CREATE TABLE t (a)")), DbError);
}

TEST(SideFileOpen, MissingOrDamagedFileThrows) {
  SideFileFolder folder(false, false);
  SideFile missing(folder.cityPath());
  EXPECT_THROW(missing.open(QString()), DbError);
  EXPECT_FALSE(missing.isOpen());
  EXPECT_FALSE(QFile::exists(folder.cityPath())) << "opening must not create the file";

  QFile garbage(folder.mobilePath());
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
  garbage.write(QByteArray(4096, 'x'));
  garbage.close();
  SideFile damaged(folder.mobilePath());
  EXPECT_THROW(damaged.open(QString::fromLatin1(test::kFixturePassword)), DbError);
  EXPECT_FALSE(damaged.isOpen());
}

TEST(SideFileOpen, PasswordLockChecksThePassword) {
  SideFileFolder folder;
  SideFile mob(folder.mobilePath());
  try {
    mob.open(QStringLiteral("wrong"));
    FAIL() << "a wrong password opened the file";
  } catch (const DbError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("不是有效的密码。"));
  }
  EXPECT_FALSE(mob.isOpen());
  EXPECT_THROW(mob.select(QStringLiteral("SELECT * FROM phone")), DbError);
  mob.open(QString::fromLatin1(test::kFixturePassword));
  EXPECT_TRUE(mob.isOpen());

  // city.dat has no lock: it opens with or without a password.
  SideFile city(folder.cityPath());
  EXPECT_NO_THROW(city.open(QStringLiteral("anything")));
  EXPECT_NO_THROW(city.open(QString()));
}

TEST(SideFileOpen, PasswordComesFromConfigWithTheBuiltInDefault) {
  SideFileFolder folder;
  EXPECT_EQ(SideFilePassword(folder.folder()), QStringLiteral("tarnblidoge"));
  EXPECT_NO_THROW(OpenSideFile(SideFileKind::Mobile, folder.folder()));

  folder.writeConfig("[Others]\r\nIsViewSplash=1\r\n[SideFiles]\r\nPassword=other\r\n");
  EXPECT_EQ(SideFilePassword(folder.folder()), QStringLiteral("other"));
  EXPECT_THROW(OpenSideFile(SideFileKind::Mobile, folder.folder()), DbError);
  EXPECT_NO_THROW(OpenSideFile(SideFileKind::City, folder.folder()));

  test::WriteMobileFile(folder.folder() + QStringLiteral("dat/mob2.dat"), QStringLiteral("other"));
  SideFile relocked(folder.folder() + QStringLiteral("dat/mob2.dat"));
  EXPECT_NO_THROW(relocked.open(SideFilePassword(folder.folder())));
}

TEST(SideFileOpen, PathsLieInTheProgramFolder) {
  SideFileFolder folder;
  EXPECT_EQ(SideFilePath(SideFileKind::City), folder.folder() + QStringLiteral("dat/city.dat"));
  EXPECT_EQ(SideFilePath(SideFileKind::Mobile), folder.folder() + QStringLiteral("dat/mob.dat"));
  EXPECT_TRUE(SideFileExists(SideFileKind::City));
  QFile::remove(folder.mobilePath());
  EXPECT_FALSE(SideFileExists(SideFileKind::Mobile));
}

// A reader never keeps another program from the file: while our connection
// is open (and between its queries) a writer gets its write lock at once.
TEST(SideFileOpen, OpenReaderDoesNotBlockAWriter) {
  SideFileFolder folder;
  SideFile reader(folder.cityPath());
  reader.open(QString());
  ASSERT_FALSE(ListAllCodes(reader).isEmpty());

  const QString name = QStringLiteral("writer_beside_reader");
  {
    QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    writer.setDatabaseName(folder.cityPath());
    writer.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    ASSERT_TRUE(writer.open());
    QSqlQuery update(writer);
    EXPECT_TRUE(update.exec(QStringLiteral("UPDATE code SET zonecode = '999999' WHERE ID = 1")))
        << update.lastError().text().toStdString();
    writer.close();
  }
  QSqlDatabase::removeDatabase(name);
  EXPECT_EQ(FuzzyFindCodes(reader, QStringLiteral("999999")).size(), 1);
}

// One connection per object and thread: two readers on one thread and one on
// a worker read the same file side by side.
TEST(SideFileOpen, ReadersOnSeveralThreads) {
  SideFileFolder folder;
  SideFile first(folder.cityPath());
  SideFile second(folder.cityPath());
  first.open(QString());
  second.open(QString());
  std::atomic<int> workerRows{-1};
  QThread* worker = QThread::create([&] {
    SideFile own(folder.cityPath());
    own.open(QString());
    workerRows = int(ListAllCodes(own).size());
  });
  worker->start();
  EXPECT_EQ(ListAllCodes(first).size(), ListAllCodes(second).size());
  ASSERT_TRUE(worker->wait(10000));
  delete worker;
  EXPECT_EQ(workerRows.load(), int(std::size(test::kCityRows)));
}

// ------------------------------------------------------- the query tool

TEST(CodeTable, ListsEverythingByProvince) {
  SideFileFolder folder;
  SideFile city(folder.cityPath());
  city.open(QString());
  const QList<CodeRow> rows = ListAllCodes(city);
  ASSERT_EQ(rows.size(), int(std::size(test::kCityRows)));
  for (int i = 1; i < rows.size(); ++i) EXPECT_LE(rows[i - 1].province, rows[i].province) << i;
  const CodeRow& hangzhou = *std::find_if(rows.begin(), rows.end(), [](const CodeRow& r) { return r.id == 1; });
  EXPECT_EQ(hangzhou.shortName, QStringLiteral("浙"));
  EXPECT_EQ(hangzhou.area, QStringLiteral("杭州市"));
  EXPECT_EQ(hangzhou.postcode, QStringLiteral("0571"));
  EXPECT_EQ(hangzhou.zonecode, QStringLiteral("310000"));
}

struct FuzzyCase {
  const char* text;
  QStringList cities;  // expected, ordered by short name then ID
};

TEST(CodeTable, FuzzySearchMatchesEachSearchedColumn) {
  SideFileFolder folder;
  SideFile city(folder.cityPath());
  city.open(QString());
  const FuzzyCase cases[] = {
      {"0571", {"杭州市", "西湖区", "上城区"}},  // area code
      {"杭州", {"杭州市"}},                      // city (the region column is not searched)
      {"福建", {"泉州市", "晋江市"}},            // province
      {"湘", {"长沙市", "株洲市"}},              // short name
      {"31001", {"西湖区"}},                     // postal code
      {"059", {"泉州市", "晋江市"}},             // part of a code
      {"central", {"Central"}},                  // ASCII letters in either case
      {"HONG", {"Central"}},
      {" 杭州", {}},         // a leading blank stays in the pattern
      {"99%", {"Central"}},  // '%' is searched for itself
      {"9%", {"Central"}},
      {"%", {"Central"}},
      {"_", {"Central"}},  // and so is '_'
      {"1_0", {}},
      {"\"", {}},  // a double quote is just a character
      {"'", {}},
      {"\\", {}},
      {"不存在", {}},
  };
  for (const FuzzyCase& c : cases) {
    EXPECT_EQ(cities(FuzzyFindCodes(city, QString::fromUtf8(c.text))), c.cities) << c.text;
  }
}

TEST(CodeTable, LikePatternEscapesWildcards) {
  EXPECT_EQ(LikeContainsPattern(QStringLiteral("ab")), QStringLiteral("%ab%"));
  EXPECT_EQ(LikeContainsPattern(QStringLiteral("5%_\\\"")), QStringLiteral("%5\\%\\_\\\\\"%"));
}

struct PrefixCase {
  const char* text;
  bool ok;
  qint64 value;
};

TEST(MobileBlocks, ParsesSevenDigitPrefixes) {
  const PrefixCase cases[] = {
      {"1380013", true, 1380013}, {"0000000", true, 0},  {"138001", false, 0},         {"13800138", false, 0},
      {"138a013", false, 0},      {"138 013", false, 0}, {"１３８００１３", false, 0}, {"-138001", false, 0},
  };
  for (const PrefixCase& c : cases) {
    qint64 value = -1;
    EXPECT_EQ(ParseMobilePrefix(QString::fromUtf8(c.text), &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(MobileBlocks, FindsTheBlockHoldingThePrefix) {
  SideFileFolder folder;
  SideFile mob(folder.mobilePath());
  mob.open(QString::fromLatin1(test::kFixturePassword));
  struct Case {
    qint64 prefix;
    const char* area;  // nullptr: no block
  } cases[] = {
      {1380010, "北京 北京"}, {1380015, "北京 北京"}, {1380019, "北京 北京"}, {1380009, nullptr},
      {1380020, nullptr},     {1390595, "福建 泉州"}, {1890580, "浙江 杭州"}, {1999999, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<MobileBlock> block = FindMobileBlock(mob, c.prefix);
    ASSERT_EQ(block.has_value(), c.area != nullptr) << c.prefix;
    if (block) {
      EXPECT_EQ(block->area, QString::fromUtf8(c.area)) << c.prefix;
    }
  }
  const std::optional<MobileBlock> beijing = FindMobileBlock(mob, QStringLiteral("1380013"));
  ASSERT_TRUE(beijing);
  EXPECT_EQ(beijing->type, QStringLiteral("中国移动"));
  EXPECT_EQ(beijing->first, 1380010);
  EXPECT_EQ(beijing->last, 1380019);
  EXPECT_THROW(FindMobileBlock(mob, QStringLiteral("13a0013")), DbError);
}

// ------------------------------------------- the main program's lookups

TEST(AddressLookup, ProvinceRegionAndCityLists) {
  SideFileFolder folder;
  const auto city = OpenSideFile(SideFileKind::City);
  EXPECT_EQ(DistinctProvinces(*city),
            (QStringList{"浙江省", "福建省", "北京市", "湖南省", "Hong Kong"}));  // table order, once each
  EXPECT_EQ(RegionsOfProvince(*city, QStringLiteral("浙江省")), (QStringList{"杭州市", "宁波市"}));
  EXPECT_EQ(RegionsOfProvince(*city, QStringLiteral("无")), QStringList());
  EXPECT_EQ(CitiesOfRegion(*city, QStringLiteral("浙江省"), QStringLiteral("杭州市")),
            (QStringList{"杭州市", "上城区", "西湖区"}));  // Taxis order
  EXPECT_EQ(CitiesOfRegion(*city, QStringLiteral("福建省"), QStringLiteral("杭州市")), QStringList());
}

TEST(AddressLookup, PostCodeAndRegionOfACity) {
  SideFileFolder folder;
  const auto city = OpenSideFile(SideFileKind::City);
  EXPECT_EQ(PostCodeOf(*city, QStringLiteral("杭州市"), QStringLiteral("西湖区")), QStringLiteral("310013"));
  EXPECT_EQ(PostCodeOf(*city, QStringLiteral("泉州市"), QStringLiteral("晋江市")), QString(""));  // row, no code
  EXPECT_EQ(PostCodeOf(*city, QStringLiteral("宁波市"), QStringLiteral("西湖区")), std::nullopt);
  EXPECT_EQ(AreaOfCity(*city, QStringLiteral("福建省"), QStringLiteral("晋江市")), QStringLiteral("泉州市"));
  EXPECT_EQ(AreaOfCity(*city, QStringLiteral("浙江省"), QStringLiteral("晋江市")), QString());
  // Values are bound, so a quote is only a character.
  EXPECT_EQ(AreaOfCity(*city, QStringLiteral("福建省' OR '1'='1"), QStringLiteral("x")), QString());
}

TEST(AddressLookup, PhoneAreaCollectsTheRegionsOfACode) {
  SideFileFolder folder;
  const auto city = OpenSideFile(SideFileKind::City);
  const std::optional<PhoneArea> changsha = PhoneAreaOf(*city, QStringLiteral("0731"));
  ASSERT_TRUE(changsha);
  EXPECT_EQ(changsha->province, QStringLiteral("湖南省"));
  EXPECT_EQ(changsha->areas, (QStringList{"长沙市", "株洲市"}));
  const std::optional<PhoneArea> hangzhou = PhoneAreaOf(*city, QStringLiteral("0571"));
  ASSERT_TRUE(hangzhou);
  EXPECT_EQ(hangzhou->areas, QStringList{"杭州市"});                   // three rows, one region
  EXPECT_EQ(PhoneAreaOf(*city, QStringLiteral("057")), std::nullopt);  // exact code, not a part
}

}  // namespace
}  // namespace vm
