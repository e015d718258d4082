// Creating and upgrading the schema, from each state a database can be in.
#include "core/database/DatabaseHelpers.h"
#include "core/database/Schema.h"
#include "core/users/LoginPassword.h"
#include "core/view/ViewIndexes.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Query.h"
#include "tests/support/TestDatabase.h"

using namespace vm;

namespace {

// The fixture starts from the plain engine test, not the installed one, so every test lays down
// its own starting tables with InstallTables, makeOldDatabase or a bare CREATE TABLE before it
// calls the schema steps.
class SchemaTest : public vmtest::EngineTest {
 protected:
  int count(const QString& sql) { return QueryScalar(db(), sql).toInt(); }
  QString version() { return QueryScalar(db(), QStringLiteral("SELECT VerNumber FROM DBVER")).toString(); }
  // Does what a program start does: CreateMissingTables returns the version it found, and
  // UpgradeDatabase is handed that string. The order matters, since the upgrade decides what to
  // add from the version read before any table was made.
  void startUp() { UpgradeDatabase(db(), CreateMissingTables(db())); }
  // The comparison ignores case because PostgreSQL folds unquoted identifiers such as IX_CLASS_PID
  // to lower case when it reports them.
  bool hasIndex(const QString& name) { return db().indexNames().contains(name, Qt::CaseInsensitive); }

  // A database as an older program left it: installer tables without the
  // columns added later, and a version row.
  void makeOldDatabase(const QString& ver, bool withUserTables) {
    // Only three customer columns: the upgrade must add the flag, range and owner columns that
    // OldDatabaseIsUpgradedWithoutSeeds reads back afterwards.
    db().execute(
        QStringLiteral("CREATE TABLE CLIENTINFO (ClientID nvarchar(50) NOT NULL primary key, ClientName "
                       "nvarchar(50) NULL, CnBirthday nvarchar(50) NULL)"));
    // CMID is 36 characters wide here; the upgrade is expected to widen it so that a 50-character
    // key fits.
    db().execute(QStringLiteral("CREATE TABLE CLIENTMAIN (CMID nvarchar(36) NULL, LastModifyDate datetime NULL)"));
    db().execute(
        QStringLiteral("CREATE TABLE CLASS (ID int NOT NULL primary key, PID int NULL, Caption nvarchar(50) "
                       "NULL, ClassSort int NULL, RCount int NULL)"));
    db().execute(
        QStringLiteral("CREATE TABLE CLASSRECORD (AUTOID int IDENTITY(1,1) NOT NULL primary key, CLASSID int "
                       "NULL, CID nvarchar(36) NULL)"));
    db().execute(QStringLiteral(
        "CREATE TABLE VIEWCFG (FieldID int IDENTITY(1,1) NOT NULL primary key, TableName nvarchar(50) NULL, "
        "OldFieldName nvarchar(50) NULL, DisplayName nvarchar(50) NULL, DefaultDisplayName nvarchar(50) NULL, "
        "ViewSort int NULL, DisplaySort int NULL, DisplayWidth int NULL, DisplayMinWidth int NULL, IsDisplay bit NULL, "
        "IsModify bit NULL, IsSeach bit NULL, SeachSort int NULL, IsSeachView bit NULL, IsFastInput bit NULL, "
        "InputSort int NULL, IsFastInputView bit NULL, InputWidth int NULL, DefaultInputWidth int NULL, InputHeight "
        "int NULL, InputClass int NULL, IsAgain bit NULL, AgainSort int NULL, IsAgainView bit NULL, IsExport bit NULL, "
        "IsExportView bit NULL, IsDetail bit NULL, IsLoad bit NULL, IsCard bit NULL)"));
    // The one field setting starts with IsModify = 1, so the test that finds it at 0 afterwards
    // shows the upgrade rewrote it rather than created it.
    db().execute(
        QStringLiteral("INSERT INTO VIEWCFG(TableName, OldFieldName, DisplayName, IsModify) "
                       "VALUES('CLIENTINFO', 'CnBirthday', '农历生日', 1)"));
    db().execute(
        QStringLiteral("CREATE TABLE XLOG (WriteDate datetime NULL, Operator nvarchar(50) NULL, Remark "
                       "ntext NULL)"));
    // The single old record the upgrade must keep, fill with default flags and leave without an
    // owner.
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName) VALUES('old', '老客户')"));
    // The group row gets RangeRefer and ImageIndex only from the upgrade; a test later counts it
    // with both at 0.
    db().execute(QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort) VALUES(1, 0, 'g', 1)"));
    db().execute(QStringLiteral("CREATE TABLE DBVER(VerNumber nvarchar(10) NOT NULL primary key)"));
    // With an empty `ver` the DBVER table exists but has no row, which CreateMissingTables reports
    // as "0".
    if (!ver.isEmpty()) db().execute(QStringLiteral("INSERT INTO DBVER(VerNumber) VALUES(?)"), {ver});
    // Whether Employee exists decides seeding: when CreateMissingTables has to create Employee it
    // also writes the seed rows, and when Employee is already there no seeds are written.
    if (withUserTables)
      db().execute(
          QStringLiteral("CREATE TABLE Employee (ID nvarchar(50) NOT NULL primary key, Name nvarchar(50) "
                         "NULL, DeptID nvarchar(50) NOT NULL, IsSystem bit NULL)"));
  }
};

TEST_P(SchemaTest, NewInstallationIsCreatedSeededAndMarkedCurrent) {
  InstallTables(db());
  // Right after InstallTables the creation step reports "0", and that same string is what the
  // upgrade receives.
  EXPECT_EQ(CreateMissingTables(db()), QStringLiteral("0"));
  UpgradeDatabase(db(), QStringLiteral("0"));

  for (const char* table : {"ATTACHMENT", "Dept", "Employee", "RightUser", "RightModule", "RightQuery", "RightCategory",
                            "RightGroup", "DICT", "DBVER"})
    EXPECT_TRUE(db().hasTable(QString::fromLatin1(table))) << table;
  EXPECT_EQ(version(), QStringLiteral("1.6"));
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Dept WHERE DeptName = '系统管理部'")), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Employee WHERE Name = '管理员' AND IsSystem = 1")), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM RightModule WHERE IsSystem = 1")), 1);
  // The 18 right categories each have a matching group row joined to a module, so both counts are
  // 18.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM RightCategory")), 18);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM RightGroup g JOIN RightModule m ON g.ModuleID = m.ModuleID")),
            18);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM RightCategory WHERE CategoryID = '134' AND CategoryCaption = "
                                 "'删除分组'")),
            1);

  Query admin(db());
  admin.open(
      QStringLiteral("SELECT u.UserPassWord, u.RangeRefer, u.IsForbid, e.Name FROM RightUser u JOIN Employee e "
                     "ON u.UserID = e.ID"));
  ASSERT_TRUE(admin.next());
  EXPECT_EQ(admin.integer(QStringLiteral("RangeRefer")), 100);
  EXPECT_EQ(admin.integer(QStringLiteral("IsForbid")), 0);
  // The seeded administrator's password is stored hashed and verifies against an empty password.
  EXPECT_TRUE(IsHashedLoginPassword(admin.text(QStringLiteral("UserPassWord"))));
  EXPECT_TRUE(VerifyLoginPassword(QString(), admin.text(QStringLiteral("UserPassWord"))));

  // Field settings of the user tables, and six customer fields kept out of imports.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE TableName = 'Employee'")), 12);
  // Six CLIENTINFO settings have IsLoad = 1; per the comment above, these are the customer fields
  // kept out of imports.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE TableName = 'CLIENTINFO' AND IsLoad = 1")), 6);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE OldFieldName = 'CnBirthday' AND IsModify = 0")),
            1);
}

TEST_P(SchemaTest, SecondStartChangesNothing) {
  InstallTables(db());
  startUp();
  // Joins the row counts in a fixed table order, for example "1,1,1,1,18,18,…", so any seed
  // written a second time shows up as a changed number.
  const auto snapshot = [&] {
    QStringList counts;
    for (const char* t :
         {"Dept", "Employee", "RightUser", "RightModule", "RightCategory", "RightGroup", "VIEWCFG", "DBVER"})
      counts << QString::number(CountRows(db(), QString::fromLatin1(t)));
    return counts.join(',');
  };
  const QString before = snapshot();
  // On a current database the creation step now reports "1.6", and running the upgrade on top of
  // that must leave every count as it was.
  EXPECT_EQ(CreateMissingTables(db()), QStringLiteral("1.6"));
  UpgradeDatabase(db(), QStringLiteral("1.6"));
  EXPECT_EQ(snapshot(), before);
}

// The schema step of every start makes an engine object that has gone
// missing, in the program's own database.
TEST_P(SchemaTest, StartUpRestoresAMissingEngineFunction) {
  InstallTables(db());
  startUp();
  // Only PostgreSQL gets its function dropped. On SQLite the second start must still provide a
  // day() that works.
  if (engine() == DbEngine::PostgreSQL) db().execute(QStringLiteral("DROP FUNCTION day(timestamp)"));
  startUp();
  db().execute(QStringLiteral("INSERT INTO XLOG(WriteDate, Operator) VALUES(?, 'x')"),
               {QDateTime(QDate(2014, 3, 9), QTime(10, 0))});
  // The row written at 10:00 on 9 March 2014 must give day 9 through the restored function.
  EXPECT_EQ(count(QStringLiteral("SELECT day(WriteDate) FROM XLOG")), 9);
}

TEST_P(SchemaTest, OldDatabaseIsUpgradedWithoutSeeds) {
  makeOldDatabase(QStringLiteral("1.5"), true);
  // An existing version row is returned as it stands ("1.5"), and the upgrade starts from it.
  const QString found = CreateMissingTables(db());
  EXPECT_EQ(found, QStringLiteral("1.5"));
  UpgradeDatabase(db(), found);
  EXPECT_EQ(version(), QStringLiteral("1.6"));
  // Employee existed: no seed rows even though RightCategory was just created.
  EXPECT_EQ(CountRows(db(), QStringLiteral("RightCategory")), 0);
  // No department is seeded either, because Employee already existed.
  EXPECT_EQ(CountRows(db(), QStringLiteral("Dept")), 0);
  // Added columns with their fills; the old record keeps no owner.
  Query q(db());
  q.open(QStringLiteral("SELECT IsRmBday, IsRmCnBday, IsPublic, RangeEdit, UserID, AutoID FROM CLIENTINFO"));
  ASSERT_TRUE(q.next());
  // Added flag columns come filled for old rows: the two reminder flags with 1, IsPublic and
  // RangeEdit with 0.
  EXPECT_EQ(q.integer(QStringLiteral("IsRmBday")), 1);
  EXPECT_EQ(q.integer(QStringLiteral("IsRmCnBday")), 1);
  EXPECT_EQ(q.integer(QStringLiteral("IsPublic")), 0);
  EXPECT_EQ(q.integer(QStringLiteral("RangeEdit")), 0);
  EXPECT_TRUE(q.value(QStringLiteral("UserID")).isNull());
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASS WHERE RangeRefer = 0 AND ImageIndex = 0")), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE OldFieldName IN ('RangeEdit', 'AutoID')")), 2);
  // The field setting written with IsModify = 1 by makeOldDatabase now reads 0.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE OldFieldName = 'CnBirthday' AND IsModify = 0")),
            1);
  // The widened key column takes 50 characters.
  const QString id50 = QString(50, QLatin1Char('x'));
  // CMID was nvarchar(36) in the old table, so this 50-character insert passes only if the upgrade
  // widened the column.
  EXPECT_NO_THROW(db().execute(QStringLiteral("INSERT INTO CLIENTMAIN(CMID) VALUES(?)"), {id50}));
}

TEST_P(SchemaTest, EmptyVersionTableCountsAsVersionZero) {
  makeOldDatabase(QString(), false);
  EXPECT_EQ(CreateMissingTables(db()), QStringLiteral("0"));
  // There is no Employee table when the version table is empty, so it is created and the 18
  // categories are seeded.
  EXPECT_EQ(CountRows(db(), QStringLiteral("RightCategory")), 18);  // Employee was created: seeded
  UpgradeDatabase(db(), QStringLiteral("0"));
  EXPECT_EQ(version(), QStringLiteral("1.6"));
}

// At the current version with no Employee table, only the missing DICT is made; Employee and
// ATTACHMENT stay absent.
TEST_P(SchemaTest, CurrentDatabaseWithoutDictGetsDictOnly) {
  makeOldDatabase(QStringLiteral("1.6"), false);
  EXPECT_EQ(CreateMissingTables(db()), QStringLiteral("1.6"));
  EXPECT_TRUE(db().hasTable(QStringLiteral("DICT")));
  EXPECT_FALSE(db().hasTable(QStringLiteral("Employee")));
  EXPECT_FALSE(db().hasTable(QStringLiteral("ATTACHMENT")));
}

TEST_P(SchemaTest, ExistingFlagColumnKeepsItsValues) {
  makeOldDatabase(QStringLiteral("1.5"), true);
  // The column already exists before the upgrade. The 'old' row is set to 1, and the row 'empty'
  // is left NULL.
  db().execute(QStringLiteral("ALTER TABLE CLIENTINFO ADD IsPublic bit NULL"));
  db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName) VALUES('empty', 'x')"));
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET IsPublic = 1 WHERE ClientID = 'old'"));
  UpgradeDatabase(db(), CreateMissingTables(db()));
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE IsPublic = 1")), 1);
  // The upgrade fills neither row, not even the NULL one, so an existing column keeps its values
  // exactly.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE IsPublic IS NULL")), 1);
}

TEST_P(SchemaTest, FailedCreationLeavesNothingHalfDone) {
  // VIEWCFG is missing, so seeding fails: nothing of the creation may stay.
  db().execute(QStringLiteral("CREATE TABLE CLIENTINFO (ClientID nvarchar(50) NOT NULL primary key)"));
  // Only a bare CLIENTINFO exists, so seeding the field settings fails and throws. The whole
  // creation, DBVER included, must be undone.
  EXPECT_THROW(CreateMissingTables(db()), DbError);
  EXPECT_FALSE(db().hasTable(QStringLiteral("Employee")));
  EXPECT_FALSE(db().hasTable(QStringLiteral("DBVER")));
}

TEST_P(SchemaTest, ViewIndexesAfterInstallAndAfterAStartThatFindsThemMissing) {
  InstallTables(db());
  startUp();
  // After an install and a start, every index in ViewIndexes exists, and a further
  // CreateMissingIndexes has none left to make.
  for (const TableIndex& ix : ViewIndexes()) EXPECT_TRUE(hasIndex(ix.name)) << ix.name.toStdString();
  EXPECT_EQ(CreateMissingIndexes(db()), 0) << "nothing left to make";

  // A current database made before the indexes existed gets them at its next start.
  for (const char* name : {"IX_CLIENTINFO_ClientSName_Key", "IX_CLASS_PID", "IX_CLASSRECORD_CID"})
    db().execute(QStringLiteral("DROP INDEX %1").arg(QString::fromLatin1(name)));
  EXPECT_FALSE(hasIndex(QStringLiteral("IX_CLIENTINFO_ClientSName_Key")));
  // A database of the sort indexes without the key has them replaced.
  db().execute(QStringLiteral("CREATE INDEX IX_CLIENTINFO_ClientSName ON CLIENTINFO (ClientSName)"));
  startUp();
  EXPECT_EQ(version(), QStringLiteral("1.6"));
  for (const TableIndex& ix : ViewIndexes()) EXPECT_TRUE(hasIndex(ix.name)) << ix.name.toStdString();
  for (const QString& old : SupersededIndexes()) EXPECT_FALSE(hasIndex(old)) << old.toStdString();
}

TEST_P(SchemaTest, OlderDatabaseGetsTheViewIndexesOfItsColumns) {
  makeOldDatabase(QStringLiteral("1.2"), true);  // a few customer columns, no indexes
  EXPECT_FALSE(hasIndex(QStringLiteral("IX_CLIENTINFO_ClientName_Key")));
  // For a version 1.2 database, the start makes the index of every column the old tables have and
  // leaves out the index of any column they lack, without an error.
  startUp();  // an index whose column the old table lacks is left out, not an error
  for (const char* name : {"IX_CLIENTINFO_ClientName_Key", "IX_CLASS_PID", "IX_CLASSRECORD_CLASSID",
                           "IX_CLASSRECORD_CID", "IX_CLIENTMAIN_CMID", "IX_ATTACHMENT_ClientID", "IX_Employee_DeptID"})
    EXPECT_TRUE(hasIndex(QString::fromLatin1(name))) << name;
  EXPECT_FALSE(hasIndex(QStringLiteral("IX_CLIENTINFO_ClientSName_Key"))) << "the old table has no such column";
  EXPECT_EQ(version(), QStringLiteral("1.6"));
  // The old customer's name survives the upgrade and the index creation.
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT ClientName FROM CLIENTINFO WHERE ClientID = 'old'")).toString(),
            QStringLiteral("老客户"));
}

// An index the engine refuses costs speed only: the start goes on and makes
// the others; the installer's own call says so.
TEST_P(SchemaTest, RefusedIndexDoesNotStopTheStart) {
  InstallTables(db());
  db().execute(QStringLiteral("DROP INDEX IX_CLASS_PID"));
  db().execute(QStringLiteral("DROP INDEX IX_CLIENTINFO_ClientName_Key"));
  // A table now holds the name IX_CLASS_PID, so the engine refuses that index. Meanwhile
  // IX_CLIENTINFO_ClientName_Key can still be made.
  db().execute(QStringLiteral("CREATE TABLE IX_CLASS_PID (x int NULL)"));  // takes the index's name
  EXPECT_NO_THROW(startUp());
  EXPECT_TRUE(hasIndex(QStringLiteral("IX_CLIENTINFO_ClientName_Key")));
  EXPECT_FALSE(hasIndex(QStringLiteral("IX_CLASS_PID")));
  EXPECT_EQ(version(), QStringLiteral("1.6"));
  // Without a list to collect refusals, CreateMissingIndexes throws on the refused index. With a
  // list, it returns 0 made and one entry that starts with the index name followed by ": ".
  EXPECT_THROW(CreateMissingIndexes(db()), DbError);
  QStringList refused;
  EXPECT_EQ(CreateMissingIndexes(db(), &refused), 0);
  ASSERT_EQ(refused.size(), 1);
  EXPECT_TRUE(refused[0].startsWith(QStringLiteral("IX_CLASS_PID: "))) << refused[0].toStdString();
}

VM_INSTANTIATE_ENGINE_TEST(SchemaTest);

TEST(DbVersionTest, ReadsVersionsWithAPointWhateverTheLocale) {
  const struct {
    const char* text;
    bool current;
  } cases[] = {{"1.6", true}, {"1.60", true}, {"1.7", true},  {"2", true},   {"1.5", false},
               {"0", false},  {"", false},    {"abc", false}, {"1,6", false}};
  QLocale::setDefault(QLocale(QLocale::German));
  for (const auto& c : cases) EXPECT_EQ(IsCurrentDbVersion(QString::fromLatin1(c.text)), c.current) << c.text;
  // The C locale is restored for the tests that follow. Because the checks above are EXPECTs, a
  // failing case does not skip this line.
  QLocale::setDefault(QLocale::c());
}

}  // namespace
