// PostgreSQL as its users run it: a normal role with a password that owns
// its database. Opening a connection creates nothing anywhere; the engine
// objects are made once, where missing, and never over someone else's; and
// a legacy standard_conforming_strings = off cannot turn a quoted value
// into SQL.
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/sql/EngineFunctions.h"
#include "tests/support/TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>

using vm::ConnectionSettings;
using vm::Database;
using vm::DbEngine;
using vm::Query;
using vm::QueryScalar;
using vm::SqlQuote;

namespace {

const char* const kSignatures[] = {"year(timestamp)", "month(timestamp)", "day(timestamp)", "len(text)", "getdate()"};

// Each test first runs VM_REQUIRE_POSTGRES with the maintenance database's name and settings to
// fill in. The cases then work on a fresh temporary database, so what one test creates or drops is
// not seen by the next.
class PostgresSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConnectionSettings s;
    VM_REQUIRE_POSTGRES(QStringLiteral("postgres"), &s);
  }

  // A database with nothing of the program's in it.
  static std::unique_ptr<vmtest::TempDatabase> bare() {
    return std::make_unique<vmtest::TempDatabase>(DbEngine::PostgreSQL, false);
  }
  // Runs the statement through a plain QSqlQuery on the connection's handle, not through
  // Database::execute. The fixture can then create, comment or drop functions exactly as written.
  // A failure reports the driver's text followed by the statement.
  static void raw(Database& db, const QString& sql) {
    QSqlQuery q(db.handle());
    ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
  }
  static bool hasCitext(Database& db) {
    // to_regtype yields NULL for an unknown type instead of raising an error, so a database
    // without citext answers false.
    return QueryScalar(db, QStringLiteral("SELECT to_regtype('citext') IS NOT NULL")).toBool();
  }
  // Each helper function's comment, "-" when the search path finds none.
  static QStringList functionNotes(Database& db) {
    // Each signature is bound twice, once per placeholder. A function with a comment gives that
    // comment. One that exists without a comment gives "". One the search path cannot find gives
    // "-". The list follows kSignatures' order, so for example the third entry is always day.
    QStringList notes;
    for (const char* sig : kSignatures)
      notes << QueryScalar(db,
                           QStringLiteral("SELECT coalesce(obj_description(to_regprocedure(?), 'pg_proc'), "
                                          "CASE WHEN to_regprocedure(?) IS NULL THEN '-' ELSE '' END)"),
                           {QString::fromLatin1(sig), QString::fromLatin1(sig)})
                   .toString();
    return notes;
  }
  // Row versions of the helper functions: they change when one is replaced.
  static QString functionVersions(Database& db) {
    // Each entry is oid:xmin. A dropped and recreated function gets a new oid, and a replaced one
    // gets a new xmin. Ordering by oid makes two readings comparable as plain strings.
    return QueryScalar(db, QStringLiteral("SELECT string_agg(p.oid::text || ':' || p.xmin::text, ',' ORDER BY p.oid) "
                                          "FROM pg_proc p WHERE p.proname IN ('year','month','day','len','getdate')"))
        .toString();
  }
};

TEST_F(PostgresSetupTest, TheTestServerIsSetUpAsCustomersRunIt) {
  auto temp = bare();
  ASSERT_TRUE(temp->ok()) << temp->error().toStdString();
  Database& db = temp->db();
  Query q(db);
  q.open(
      QStringLiteral("SELECT r.rolsuper, d.datdba = r.oid AS owner FROM pg_roles r, pg_database d "
                     "WHERE r.rolname = current_user AND d.datname = current_database()"));
  ASSERT_TRUE(q.next());
  // rolsuper must be false and datdba must equal the role's oid.
  EXPECT_FALSE(q.value(0).toBool()) << "the tests must connect as a normal role";
  EXPECT_TRUE(q.value(1).toBool()) << "the role owns the databases it tests";
  ConnectionSettings wrong = temp->settings();
  // One extra character is enough: opening must fail with a null result rather than fall back to a
  // login without a password.
  wrong.password += QStringLiteral("x");
  QString error;
  EXPECT_EQ(Database::open(wrong, &error), nullptr) << "host connections must need the password";
}

TEST_F(PostgresSetupTest, OpeningCreatesNothingNotEvenInTheMaintenanceDatabase) {
  auto temp = bare();
  ASSERT_TRUE(temp->ok()) << temp->error().toStdString();
  EXPECT_FALSE(hasCitext(temp->db()));
  // Five "-", one per signature: nothing was created by opening the connection.
  EXPECT_EQ(functionNotes(temp->db()), QStringList(std::size(kSignatures), QStringLiteral("-")));
  auto clone = temp->db().clone();
  ASSERT_TRUE(clone);
  EXPECT_FALSE(hasCitext(*clone));

  // What "测试连接" opens.
  ConnectionSettings maintenance;
  // The maintenance database is checked as well. The count also covers vm_functions_v1, so neither
  // the helpers nor that name may appear there.
  ASSERT_TRUE(vmtest::PostgresSettings(QStringLiteral("postgres"), &maintenance));
  QString error;
  auto db = Database::open(maintenance, &error);
  ASSERT_TRUE(db) << error.toStdString();
  EXPECT_FALSE(hasCitext(*db));
  EXPECT_EQ(QueryScalar(*db, QStringLiteral("SELECT count(*) FROM pg_proc WHERE proname IN "
                                            "('year','month','day','len','getdate','vm_functions_v1')"))
                .toInt(),
            0);
}

TEST_F(PostgresSetupTest, EngineObjectsAreCreatedOnceAndOnlyWhereMissing) {
  auto temp = bare();
  ASSERT_TRUE(temp->ok()) << temp->error().toStdString();
  Database& db = temp->db();
  db.ensureEngineObjects();
  EXPECT_TRUE(hasCitext(db));
  EXPECT_EQ(functionNotes(db), QStringList(std::size(kSignatures), QString::fromLatin1(vm::kEngineFunctionMarker)));
  // Worked value: 2014*10000 + 3*100 + 9 = 20140309. len('ab  ') adds 2, so the trailing spaces
  // are not counted, giving 20140311.
  EXPECT_EQ(QueryScalar(db, QStringLiteral("SELECT year(CAST('2014-03-09' AS timestamp)) * 10000 + "
                                           "month(CAST('2014-03-09' AS timestamp)) * 100 + "
                                           "day(CAST('2014-03-09' AS timestamp)) + len('ab  ')"))
                .toInt(),
            20140311);

  // A second run finds everything and changes nothing.
  const QString before = functionVersions(db);
  db.ensureEngineObjects();
  EXPECT_EQ(functionVersions(db), before);

  // One gone: only that one is made again.
  raw(db, QStringLiteral("DROP FUNCTION day(timestamp)"));
  db.ensureEngineObjects();
  EXPECT_EQ(QueryScalar(db, QStringLiteral("SELECT day(CAST('2014-03-09' AS timestamp))")).toInt(), 9);
  // There are five oid:xmin entries before and after. The recreated day has a new oid, so exactly
  // four entries match the earlier reading.
  const QStringList kept = before.split(',');
  const QStringList now = functionVersions(db).split(',');
  EXPECT_EQ(now.size(), kept.size());
  int unchanged = 0;
  for (const QString& v : now) unchanged += kept.contains(v) ? 1 : 0;
  EXPECT_EQ(unchanged, kept.size() - 1);
}

TEST_F(PostgresSetupTest, SomeoneElsesFunctionOfTheSameNameIsLeftAlone) {
  auto temp = bare();
  ASSERT_TRUE(temp->ok()) << temp->error().toStdString();
  Database& db = temp->db();
  // This len has the comment 'theirs' and returns 42. This month has no comment at all. Neither
  // may be replaced.
  raw(db, QStringLiteral("CREATE FUNCTION len(text) RETURNS integer AS $$ SELECT 42 $$ LANGUAGE sql"));
  raw(db, QStringLiteral("COMMENT ON FUNCTION len(text) IS 'theirs'"));
  raw(db, QStringLiteral("CREATE FUNCTION month(timestamp) RETURNS integer AS $$ SELECT 0 $$ LANGUAGE sql"));
  // An older one of the program's own is brought up to date.
  raw(db, QStringLiteral("CREATE FUNCTION year(timestamp) RETURNS integer AS $$ SELECT -1 $$ LANGUAGE sql"));
  // This comment marks year as an older copy of the program's own, so ensureEngineObjects rewrites
  // it. The -1 body becomes the real one, which gives 2014.
  raw(db, QStringLiteral("COMMENT ON FUNCTION year(timestamp) IS 'vomarkcrm engine function 0'"));

  db.ensureEngineObjects();
  EXPECT_EQ(QueryScalar(db, QStringLiteral("SELECT len('abc')")).toInt(), 42);
  EXPECT_EQ(QueryScalar(db, QStringLiteral("SELECT month(CAST('2014-03-09' AS timestamp))")).toInt(), 0);
  EXPECT_EQ(QueryScalar(db, QStringLiteral("SELECT year(CAST('2014-03-09' AS timestamp))")).toInt(), 2014);
  const QString ours = QString::fromLatin1(vm::kEngineFunctionMarker);
  // The list is in kSignatures order. year was updated, so it carries the marker. month has no
  // comment, so it gives "". day is the program's own. len keeps "theirs". getdate was newly made
  // with the marker.
  EXPECT_EQ(functionNotes(db), (QStringList{ours, QString(), ours, QStringLiteral("theirs"), ours}));
}

// The payload typed into the key-word box that showed every customer, and
// one whose stacked statement renamed every group, on a database whose
// default is the legacy setting.
TEST_F(PostgresSetupTest, QuotedValuesStayInertWithLegacyStringSetting) {
  auto temp = bare();
  ASSERT_TRUE(temp->ok()) << temp->error().toStdString();
  // ALTER DATABASE ... SET applies only to sessions opened afterwards, which is why the plain
  // connection below is opened after this call.
  temp->db().execute(
      QStringLiteral("ALTER DATABASE %1 SET standard_conforming_strings = off").arg(temp->settings().database));

  // The fixture is real: a plain connection gets the legacy setting.
  {
    const ConnectionSettings& s = temp->settings();
    // A named connection keeps Qt's default connection untouched. The query and the handle go out
    // of scope with the block before removeDatabase runs.
    QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("plain-legacy"));
    plain.setHostName(s.server);
    plain.setPort(s.port);
    plain.setDatabaseName(s.database);
    plain.setUserName(s.user);
    plain.setPassword(s.password);
    ASSERT_TRUE(plain.open()) << plain.lastError().text().toStdString();
    QSqlQuery q(plain);
    ASSERT_TRUE(q.exec(QStringLiteral("SHOW standard_conforming_strings")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("off"));
  }
  QSqlDatabase::removeDatabase(QStringLiteral("plain-legacy"));

  QString error;
  auto db = Database::open(temp->settings(), &error);
  ASSERT_TRUE(db) << error.toStdString();
  // The program's own connection reports "on" even though the database default is "off".
  EXPECT_EQ(QueryScalar(*db, QStringLiteral("SHOW standard_conforming_strings")).toString(), QStringLiteral("on"));
  db->ensureEngineObjects();
  db->execute(
      QStringLiteral("CREATE TABLE CLIENTINFO (ClientID nvarchar(50) NOT NULL primary key, "
                     "ClientName nvarchar(50) NULL, COName nvarchar(100) NULL)"));
  db->execute(QStringLiteral("CREATE TABLE CLASS (ID int NOT NULL primary key, Caption nvarchar(100) NULL)"));
  for (int i = 1; i <= 3; ++i) {
    db->execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, COName) VALUES(?, ?, 'co')"),
                {QStringLiteral("c%1").arg(i), QStringLiteral("客户%1").arg(i)});
    db->execute(QStringLiteral("INSERT INTO CLASS(ID, Caption) VALUES(?, ?)"), {i, QStringLiteral("组%1").arg(i)});
  }

  // A backslash before the quote is what legacy string handling could read as an escaped quote.
  // That would end the literal and let "OR(1=1)" through.
  const QString search = QStringLiteral("\\'))OR(1=1)--");
  const QString q = SqlQuote(search);
  const QString where = QStringLiteral("((ClientName LIKE '%") + q + QStringLiteral("%') OR (COName LIKE '%") + q +
                        QStringLiteral("%'))");
  // 0, not 3: the quoted text is compared as a literal, and none of the three names contain it.
  EXPECT_EQ(QueryScalar(*db, QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ") + where).toInt(), 0);
  // The same text as a customer's name is found as itself, backslash and all.
  db->execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName) VALUES('c4', '%1')").arg(SqlQuote(search)));
  EXPECT_EQ(QueryScalar(*db, QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE ") + where).toString(),
            QStringLiteral("c4"));
  EXPECT_EQ(QueryScalar(*db, QStringLiteral("SELECT ClientName FROM CLIENTINFO WHERE ClientID = 'c4'")).toString(),
            search);

  // If the quote ended the literal, the stacked UPDATE would set every caption to CHR(88).
  const QString rename = QStringLiteral("\\'; UPDATE CLASS SET Caption = CHR(88); --");
  db->execute(QStringLiteral("UPDATE CLASS SET Caption = '%1' WHERE ID = 1").arg(SqlQuote(rename)));
  EXPECT_EQ(QueryScalar(*db, QStringLiteral("SELECT Caption FROM CLASS WHERE ID = 1")).toString(), rename);
  // Only ID 1 changed, so the other two captions still start with 组.
  EXPECT_EQ(QueryScalar(*db, QStringLiteral("SELECT count(*) FROM CLASS WHERE Caption LIKE '组%'")).toInt(), 2);

  // Bound texts keep their backslashes too (the driver escapes for the
  // setting it found at connect time).
  db->execute(QStringLiteral("UPDATE CLASS SET Caption = ? WHERE ID = 2"), {QStringLiteral("a\\b\\'c")});
  EXPECT_EQ(QueryScalar(*db, QStringLiteral("SELECT Caption FROM CLASS WHERE ID = 2")).toString(),
            QStringLiteral("a\\b\\'c"));
  EXPECT_EQ(
      QueryScalar(*db, QStringLiteral("SELECT count(*) FROM CLASS WHERE Caption = ?"), {QStringLiteral("a\\b\\'c")})
          .toInt(),
      1);
}

}  // namespace
