#pragma once
// Small side files for the tests: a temporary program folder with
// dat/city.dat and dat/mob.dat written through a writable connection of our
// own, laid out as the shipped files are.

#include "platform/files/AppPaths.h"
#include "querytool/areacode/SideFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vm::test {

struct CityFixtureRow {
  int id;
  const char* shortName;
  const char* province;
  const char* area;
  const char* city;
  const char* postcode;
  const char* zonecode;
  int taxis;
};

// Table order differs from province order on purpose, and two regions share
// an area code so the telephone-area lookup collects both.
inline const CityFixtureRow kCityRows[] = {
    {1, "浙", "浙江省", "杭州市", "杭州市", "0571", "310000", 0},
    {2, "浙", "浙江省", "杭州市", "西湖区", "0571", "310013", 2},
    {3, "浙", "浙江省", "杭州市", "上城区", "0571", "310002", 1},
    {4, "浙", "浙江省", "宁波市", "宁波市", "0574", "315000", 0},
    {5, "闽", "福建省", "泉州市", "泉州市", "0595", "362000", 0},
    {6, "闽", "福建省", "泉州市", "晋江市", "0595", "", 1},
    {7, "京", "北京市", "北京市", "北京市", "010", "100000", 0},
    {8, "湘", "湖南省", "长沙市", "长沙市", "0731", "410000", 0},
    {9, "湘", "湖南省", "株洲市", "株洲市", "0731", "412000", 0},
    {10, "港", "Hong Kong", "HK Island", "Central", "852", "99%_x", 0},
};

struct MobileFixtureRow {
  qint64 first;
  qint64 last;
  const char* area;
  const char* type;
};

inline const MobileFixtureRow kMobileRows[] = {
    {1380010, 1380019, "北京 北京", "中国移动"},
    {1390595, 1390595, "福建 泉州", "中国移动"},
    {1890571, 1890580, "浙江 杭州", "中国电信"},
};

inline const char* const kFixturePassword = "tarnblidoge";

// Runs statements on a writable connection of its own and closes it.
inline void WriteSqlite(const QString& path, const QStringList& statements, const QList<QVariantList>& params = {}) {
  const QString name = QStringLiteral("fixture_writer_%1").arg(reinterpret_cast<quintptr>(&statements));
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    for (int i = 0; i < statements.size(); ++i) {
      QSqlQuery query(db);
      ASSERT_TRUE(query.prepare(statements[i])) << query.lastError().text().toStdString();
      for (const QVariant& v : params.value(i)) query.addBindValue(v);
      ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString() << " in " << statements[i].toStdString();
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
}

inline void WriteCityFile(const QString& path) {
  QStringList statements{
      QStringLiteral("CREATE TABLE code (ID INTEGER PRIMARY KEY, short TEXT, province TEXT, area TEXT, city TEXT,"
                     " postcode TEXT, zonecode TEXT, Taxis INTEGER)")};
  QList<QVariantList> params{{}};
  for (const CityFixtureRow& r : kCityRows) {
    statements << QStringLiteral("INSERT INTO code VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    params << QVariantList{r.id,
                           QString::fromUtf8(r.shortName),
                           QString::fromUtf8(r.province),
                           QString::fromUtf8(r.area),
                           QString::fromUtf8(r.city),
                           QString::fromUtf8(r.postcode),
                           QString::fromUtf8(r.zonecode),
                           r.taxis};
  }
  WriteSqlite(path, statements, params);
}

// mob.dat with its password lock (salted SHA-256 of the password).
inline void WriteMobileFile(const QString& path, const QString& password = QString::fromLatin1(kFixturePassword)) {
  const QString salt = QStringLiteral("0123456789abcdef");
  const QString hash =
      QString::fromLatin1(QCryptographicHash::hash((salt + password).toUtf8(), QCryptographicHash::Sha256).toHex());
  QStringList statements{
      QStringLiteral("CREATE TABLE phone (haomaa INTEGER, haomab INTEGER, area TEXT, type TEXT)"),
      QStringLiteral("CREATE TABLE sidefile_lock (salt TEXT, hash TEXT)"),
      QStringLiteral("INSERT INTO sidefile_lock VALUES (?, ?)"),
  };
  QList<QVariantList> params{{}, {}, {salt, hash}};
  for (const MobileFixtureRow& r : kMobileRows) {
    statements << QStringLiteral("INSERT INTO phone VALUES (?, ?, ?, ?)");
    params << QVariantList{r.first, r.last, QString::fromUtf8(r.area), QString::fromUtf8(r.type)};
  }
  WriteSqlite(path, statements, params);
}

// A temporary program folder with both side files; the program folder
// override points at it while the fixture lives.
class SideFileFolder {
 public:
  explicit SideFileFolder(bool withCity = true, bool withMobile = true) {
    QDir(m_dir.path()).mkpath(QStringLiteral("dat"));
    if (withCity) WriteCityFile(cityPath());
    if (withMobile) WriteMobileFile(mobilePath());
    SetProgramFolderOverride(m_dir.path());
  }
  ~SideFileFolder() { SetProgramFolderOverride(QString()); }

  QString folder() const { return m_dir.path() + u'/'; }
  QString cityPath() const { return SideFilePath(SideFileKind::City, folder()); }
  QString mobilePath() const { return SideFilePath(SideFileKind::Mobile, folder()); }

  void writeConfig(const QByteArray& text) const {
    QFile file(folder() + QStringLiteral("Config.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

 private:
  QTemporaryDir m_dir;
};

}  // namespace vm::test
