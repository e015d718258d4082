// The installer on each engine: tables, field settings and dbset.ini.
#include "core/DbSettings.h"
#include "core/PasswordScramble.h"
#include "core/Schema.h"
#include "initdb/Installer.h"
#include "initdb/InstallerSchema.h"
#include "platform/IniFile.h"
#include "platform/Query.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

using namespace vm;

namespace {

class InstallTablesTest : public vmtest::EngineTest {};

TEST_P(InstallTablesTest, LeavesTheTablesTheProgramNeedsAndIsRepeatable) {
  InstallTables(db());
  for (const char* t : {"CLIENTINFO", "CLIENTMAIN", "CONTACT", "CLASS", "CLASSRECORD", "VIEWCFG", "XLOG"})
    EXPECT_TRUE(db().hasTable(QString::fromLatin1(t))) << t;
  const int fields = ClientFields().size() + 2;  // and the owner's name and department
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE TableName = 'CLIENTINFO'")).toInt(),
            fields);
  InstallTables(db());  // a second run adds nothing
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM VIEWCFG")).toInt(), fields);

  // Every field row names a real column, and the grid has columns to show.
  Query cols(db());
  cols.open(QStringLiteral("SELECT * FROM CLIENTINFO WHERE 1 = 0"));
  Query cfg(db());
  cfg.open(QStringLiteral("SELECT OldFieldName FROM VIEWCFG WHERE TableName = 'CLIENTINFO'"));
  while (cfg.next()) {
    const QString field = cfg.text(QStringLiteral("OldFieldName"));
    if (field == QLatin1String("Name") || field == QLatin1String("DeptName")) continue;  // from the view's joins
    EXPECT_GE(cols.columnIndex(field), 0) << field.toStdString();
  }
  // Every grid column has its place, so the order is the same on every engine.
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE IsDisplay = 1 AND DisplaySort IS NULL"))
                .toInt(),
            0);
  EXPECT_GE(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE IsDisplay = 1")).toInt(), 5);
  EXPECT_GE(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE IsSeach = 1")).toInt(), 3);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT InputClass FROM VIEWCFG WHERE OldFieldName = 'Birthday'")).toInt(), 3);

  // The program's own start then completes it.
  UpgradeDatabase(db(), CreateMissingTables(db()));
  db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(1, 'x')"));
  EXPECT_GT(QueryScalar(db(), QStringLiteral("SELECT AUTOID FROM CLASSRECORD")).toInt(), 0);
}

VM_INSTANTIATE_ENGINE_TEST(InstallTablesTest);

TEST(InstallerTest, DefaultMakesTheEmbeddedDatabaseAndItsSettings) {
  QTemporaryDir dir;
  InstallOptions o;
  o.programFolder = dir.path();
  QString error;
  ASSERT_TRUE(RunInstaller(o, &error)) << error.toStdString();
  const IniFile ini(dir.filePath(QStringLiteral("dbset.ini")));
  EXPECT_EQ(ini.readString(QStringLiteral("Login"), QStringLiteral("Engine")), QStringLiteral("SQLite"));
  EXPECT_EQ(ini.readString(QStringLiteral("Login"), QStringLiteral("DBName")), QStringLiteral("Vomark.db"));
  EXPECT_EQ(ini.readString(QStringLiteral("Login"), QStringLiteral("NotView")), QStringLiteral("True"));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Vomark.db"))));
}

TEST(InstallerTest, PostgresTargetCreatesTheDatabaseAndStoresTheScrambledPassword) {
  ConnectionSettings pg;
  if (!vmtest::PostgresSettings(QStringLiteral("postgres"), &pg)) {
    ASSERT_NE(qEnvironmentVariable("CI"), QStringLiteral("true")) << "PostgreSQL is required in CI";
    GTEST_SKIP() << "VOMARK_TEST_PG not set";
  }
  SetPasswordKeyOverride(DefaultPasswordKey());
  QTemporaryDir dir;
  InstallOptions o;
  o.programFolder = dir.path();
  o.engine = DbEngine::PostgreSQL;
  o.server = pg.server;
  o.port = pg.port;
  o.user = pg.user;
  o.password = pg.password;  // the test role's own: host connections need it
  o.database = QStringLiteral("VmtInstall_%1").arg(QCoreApplication::applicationPid());  // mixed case
  QString error;
  ASSERT_TRUE(RunInstaller(o, &error)) << error.toStdString();
  const DbSettingsFile f = ReadDbSettings(DbSettingsPath(dir.path()));
  EXPECT_EQ(f.engine, QStringLiteral("PostgreSQL"));
  EXPECT_EQ(f.dbName, QStringLiteral("vmtinstall_%1").arg(QCoreApplication::applicationPid()));
  EXPECT_EQ(f.loginType, QStringLiteral("False"));
  EXPECT_EQ(DecodePassword(f.password), pg.password);
  EXPECT_NE(f.password, pg.password);
  {
    auto db = Database::open(ToConnectionSettings(f, dir.path()), &error);
    ASSERT_TRUE(db) << error.toStdString();
    EXPECT_TRUE(db->hasTable(QStringLiteral("VIEWCFG")));
  }
  o.database = QStringLiteral("bad; DROP DATABASE postgres");
  EXPECT_FALSE(RunInstaller(o, &error));
  auto admin = Database::open(pg);
  admin->execute(QStringLiteral("DROP DATABASE IF EXISTS vmtinstall_%1 WITH (FORCE)").arg(QCoreApplication::applicationPid()));
  SetPasswordKeyOverride({});
}

// A role that owns its database and may create nothing else: the installer
// completes that database and makes nothing in the maintenance database.
TEST(InstallerTest, PostgresDatabaseOwnedByTheRoleIsCompletedInPlace) {
  vmtest::TempDatabase temp(DbEngine::PostgreSQL, false);
  if (!temp.ok()) {
    ASSERT_NE(qEnvironmentVariable("CI"), QStringLiteral("true")) << temp.error().toStdString();
    GTEST_SKIP() << "VOMARK_TEST_PG not set";
  }
  const ConnectionSettings& pg = temp.settings();
  SetPasswordKeyOverride(DefaultPasswordKey());
  QTemporaryDir dir;
  InstallOptions o;
  o.programFolder = dir.path();
  o.engine = DbEngine::PostgreSQL;
  o.server = pg.server;
  o.port = pg.port;
  o.user = pg.user;
  o.password = pg.password;
  o.database = pg.database;
  QString error;
  EXPECT_TRUE(RunInstaller(o, &error)) << error.toStdString();
  SetPasswordKeyOverride({});
  EXPECT_TRUE(temp.db().hasTable(QStringLiteral("CLIENTINFO")));
  EXPECT_TRUE(QueryScalar(temp.db(), QStringLiteral("SELECT to_regtype('citext') IS NOT NULL")).toBool());
  EXPECT_EQ(QueryScalar(temp.db(), QStringLiteral("SELECT len('ab  ')")).toInt(), 2);

  ConnectionSettings maintenance = pg;
  maintenance.database = QStringLiteral("postgres");
  auto admin = Database::open(maintenance, &error);
  ASSERT_TRUE(admin) << error.toStdString();
  EXPECT_FALSE(QueryScalar(*admin, QStringLiteral("SELECT to_regtype('citext') IS NOT NULL")).toBool());
  EXPECT_FALSE(QueryScalar(*admin, QStringLiteral("SELECT to_regprocedure('len(text)') IS NOT NULL")).toBool());
}

TEST(InstallerTest, CommandLineOptions) {
  InstallOptions o;
  QString error;
  EXPECT_TRUE(ParseInstallOptions({QStringLiteral("--engine"), QStringLiteral("postgresql"), QStringLiteral("--port"),
                                   QStringLiteral("5433"), QStringLiteral("--os-login")},
                                  &o, &error));
  EXPECT_EQ(o.engine, DbEngine::PostgreSQL);
  EXPECT_EQ(o.port, 5433);
  EXPECT_TRUE(o.osLogin);
  EXPECT_FALSE(ParseInstallOptions({QStringLiteral("--engine"), QStringLiteral("oracle")}, &o, &error));
  EXPECT_FALSE(ParseInstallOptions({QStringLiteral("--bogus")}, &o, &error));
}

}  // namespace
