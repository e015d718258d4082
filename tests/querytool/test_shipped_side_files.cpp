// The side files we ship (data/dat, copied into the program folder by the
// build) and the built vofind started from the program folder.
#include "platform/files/AppPaths.h"
#include "platform/ui/MessageBox.h"
#include "querytool/areacode/AddressLookup.h"
#include "querytool/areacode/CodeTable.h"
#include "querytool/zipcode.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace vm {
namespace {

QString sourceDat() { return qEnvironmentVariable("VM_SOURCE_DIR") + QStringLiteral("/data/"); }
QString programFolder() { return qEnvironmentVariable("VM_PROGRAM_DIR") + u'/'; }

class ShippedSideFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFileInfo::exists(SideFilePath(SideFileKind::City, sourceDat()))) << "no data/dat/city.dat";
    m_city = std::make_unique<SideFile>(SideFilePath(SideFileKind::City, sourceDat()));
    m_city->open(QString::fromLatin1(kDefaultSideFilePassword));
    m_mob = std::make_unique<SideFile>(SideFilePath(SideFileKind::Mobile, sourceDat()));
    m_mob->open(QString::fromLatin1(kDefaultSideFilePassword));
  }
  std::unique_ptr<SideFile> m_city;
  std::unique_ptr<SideFile> m_mob;
};

TEST_F(ShippedSideFiles, CityTableCoversEveryProvinceWithAreaCodes) {
  const QList<CodeRow> rows = ListAllCodes(*m_city);
  ASSERT_GT(rows.size(), 3000);
  QSet<QString> provinces;
  QSet<int> ids;
  const QRegularExpression areaCode(QStringLiteral("^0[1-9][0-9]{1,2}$"));
  const QRegularExpression postalCode(QStringLiteral("^([0-9]{6})?$"));
  for (const CodeRow& row : rows) {
    provinces.insert(row.province);
    ids.insert(row.id);
    EXPECT_EQ(row.shortName.size(), 1) << row.city.toStdString();
    EXPECT_FALSE(row.area.isEmpty()) << row.city.toStdString();
    EXPECT_FALSE(row.city.isEmpty()) << row.area.toStdString();
    EXPECT_TRUE(areaCode.match(row.postcode).hasMatch()) << row.city.toStdString() << " " << row.postcode.toStdString();
    EXPECT_TRUE(postalCode.match(row.zonecode).hasMatch()) << row.city.toStdString();
  }
  EXPECT_EQ(provinces.size(), 31);
  EXPECT_EQ(ids.size(), rows.size());
  EXPECT_EQ(DistinctProvinces(*m_city).value(0), QStringLiteral("北京市"));
  EXPECT_TRUE(RegionsOfProvince(*m_city, QStringLiteral("浙江省")).contains(QStringLiteral("杭州市")));
  const QStringList hangzhou = CitiesOfRegion(*m_city, QStringLiteral("浙江省"), QStringLiteral("杭州市"));
  ASSERT_FALSE(hangzhou.isEmpty());
  EXPECT_EQ(hangzhou.first(), QStringLiteral("杭州市"));  // the region's own row comes first
  EXPECT_TRUE(hangzhou.contains(QStringLiteral("西湖区")));
}

TEST_F(ShippedSideFiles, KnownCodesAndNames) {
  for (const CodeRow& row : FuzzyFindCodes(*m_city, QStringLiteral("0571"))) {
    // Hangzhou's area code, or a postal code with the same digits (057150).
    if (!row.zonecode.contains(QStringLiteral("0571")))
      EXPECT_EQ(row.area, QStringLiteral("杭州市")) << row.city.toStdString();
  }
  const QList<CodeRow> hangzhou = FuzzyFindCodes(*m_city, QStringLiteral("杭州"));
  ASSERT_FALSE(hangzhou.isEmpty());
  EXPECT_EQ(hangzhou.first().postcode, QStringLiteral("0571"));
  struct Case {
    const char* code;
    const char* province;
    const char* area;
  } cases[] = {{"010", "北京市", "北京市"},  {"0595", "福建省", "泉州市"},
               {"0898", "海南省", "海口市"}, {"0979", "青海省", "海西蒙古族藏族自治州"},
               {"029", "陕西省", "咸阳市"},  {"0710", "湖北省", "襄阳市"}};
  for (const Case& c : cases) {
    const std::optional<PhoneArea> found = PhoneAreaOf(*m_city, QString::fromUtf8(c.code));
    ASSERT_TRUE(found) << c.code;
    EXPECT_EQ(found->province, QString::fromUtf8(c.province)) << c.code;
    EXPECT_TRUE(found->areas.contains(QString::fromUtf8(c.area))) << c.code;
  }
  EXPECT_EQ(AreaOfCity(*m_city, QStringLiteral("福建省"), QStringLiteral("晋江市")), QStringLiteral("泉州市"));
}

TEST_F(ShippedSideFiles, CitiesCarryTheirAreaAndPostalCodes) {
  struct Case {
    const char* area;
    const char* city;
    const char* areaCode;
    const char* postalCode;
  } cases[] = {
      {"北京市", "北京市", "010", "100000"},  {"上海市", "上海市", "021", "200000"},
      {"杭州市", "杭州市", "0571", "310000"}, {"广州市", "广州市", "020", "510000"},
      {"深圳市", "深圳市", "0755", "518000"}, {"重庆市", "重庆市", "023", "400000"},
      {"杭州市", "萧山区", "0571", "311200"}, {"泉州市", "晋江市", "0595", "362200"},
      {"哈密市", "哈密市", "0902", "839000"}, {"新星市", "新星市", "0902", "839000"},  // from the prefecture it lies in
      {"洛阳市", "偃师区", "0379", "471000"},  // no code of its own: its prefecture's
  };
  const QList<CodeRow> rows = ListAllCodes(*m_city);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.city);
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const CodeRow& r) {
      return r.area == QString::fromUtf8(c.area) && r.city == QString::fromUtf8(c.city);
    });
    ASSERT_NE(it, rows.end());
    EXPECT_EQ(it->postcode, QString::fromUtf8(c.areaCode));
    EXPECT_EQ(it->zonecode, QString::fromUtf8(c.postalCode));
    EXPECT_EQ(PostCodeOf(*m_city, QString::fromUtf8(c.area), QString::fromUtf8(c.city)),
              QString::fromUtf8(c.postalCode));
  }
}

TEST_F(ShippedSideFiles, NearlyEveryCountyHasASixDigitPostalCode) {
  const QRegularExpression postalCode(QStringLiteral("^[0-9]{6}$"));
  int counties = 0;
  int withCode = 0;
  for (const CodeRow& row : ListAllCodes(*m_city)) {
    if (row.city == row.area) continue;  // a prefecture's or municipality's own row
    ++counties;
    if (postalCode.match(row.zonecode).hasMatch()) ++withCode;
  }
  ASSERT_GT(counties, 2800);
  EXPECT_GE(withCode * 100, counties * 99) << withCode << " of " << counties;
}

TEST_F(ShippedSideFiles, SearchByPostalCodeFindsTheCity) {
  const QList<CodeRow> found = FuzzyFindCodes(*m_city, QStringLiteral("310000"));
  ASSERT_FALSE(found.isEmpty());
  QSet<QString> areas;
  for (const CodeRow& row : found) {
    EXPECT_TRUE(row.zonecode.contains(QStringLiteral("310000"))) << row.city.toStdString();
    areas.insert(row.area);
  }
  EXPECT_EQ(areas, QSet<QString>{QStringLiteral("杭州市")});
}

TEST_F(ShippedSideFiles, MobileBlocksAreOrderedAndDisjoint) {
  const SideFileRows overlaps = m_mob->select(QStringLiteral(
      "SELECT COUNT(*) FROM (SELECT haomaa, haomab, LAG(haomab) OVER (ORDER BY haomaa) AS previous FROM phone)"
      " WHERE haomaa <= previous OR haomab < haomaa OR haomaa < 1000000 OR haomab > 1999999"));
  EXPECT_EQ(overlaps.rows.first().value(0).toInt(), 0);
  struct Case {
    const char* prefix;
    const char* area;
    const char* type;
  } cases[] = {
      {"1380013", "北京 北京", "中国移动"}, {"1890571", "浙江 杭州", "中国电信"}, {"1595951", "福建 泉州", "中国移动"}};
  for (const Case& c : cases) {
    const std::optional<MobileBlock> block = FindMobileBlock(*m_mob, QString::fromUtf8(c.prefix));
    ASSERT_TRUE(block) << c.prefix;
    EXPECT_EQ(block->area, QString::fromUtf8(c.area));
    EXPECT_EQ(block->type, QString::fromUtf8(c.type));
  }
  EXPECT_FALSE(FindMobileBlock(*m_mob, QStringLiteral("1000000")));
}

TEST_F(ShippedSideFiles, MobileFileIsLockedAndLicencesLieBeside) {
  SideFile mob(SideFilePath(SideFileKind::Mobile, sourceDat()));
  EXPECT_THROW(mob.open(QStringLiteral("tarnblidogf")), DbError);
  for (const char* file : {"dat/city.dat.LICENSE", "dat/mob.dat.LICENSE"}) {
    EXPECT_TRUE(QFileInfo(sourceDat() + QString::fromLatin1(file)).size() > 500) << file;
  }
}

// The window on the program folder that the build lays out.
TEST(ShippedProgramFolder, WindowFindsCodesAndMobileNumbers) {
  SetProgramFolderOverride(programFolder());
  MessageBoxHook boxes;
  {
    TfrmZipcode form;
    ASSERT_FALSE(form.endRequested());
    form.edtFind->setText(QStringLiteral("0571"));
    QTest::mouseClick(form.btnFind, Qt::LeftButton);
    EXPECT_GT(form.Qry->rowCount(), 10);
    form.edtFind->setText(QStringLiteral("310000"));
    QTest::mouseClick(form.btnFind, Qt::LeftButton);
    ASSERT_GT(form.Qry->rowCount(), 0);
    for (int r = 0; r < form.Qry->rowCount(); ++r) {
      EXPECT_EQ(form.Qry->index(r, 2).data().toString(), QStringLiteral("杭州市")) << r;  // the region column
    }
    form.edtFind->setText(QStringLiteral("13800138000"));
    QTest::mouseClick(form.btnFind, Qt::LeftButton);
    EXPECT_EQ(form.MobCityEdit->text(), QStringLiteral("城 市 : 北京 北京"));
    EXPECT_EQ(form.MobClassEdit->text(), QStringLiteral("卡 型 : 中国移动"));
  }
  SetProgramFolderOverride(QString());
  EXPECT_TRUE(boxes.records().isEmpty());
}

// The built program starts in the program folder the build lays out and
// stays up (a smoke test: the window's own tests cover what it does).
TEST(ShippedProgramFolder, VofindStartsAndStaysUp) {
  const QString program = programFolder() + QStringLiteral("vofind");
  ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(QDir::tempPath());  // the folder comes from the program's own path
  process.start(program, {});
  ASSERT_TRUE(process.waitForStarted(10000));
  EXPECT_FALSE(process.waitForFinished(1500)) << process.readAllStandardError().toStdString();
  process.kill();
  process.waitForFinished(5000);
}

}  // namespace
}  // namespace vm
