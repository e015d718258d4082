// The database helpers every window relies on, on each engine.
#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/database/Schema.h"
#include "core/view/CustomerQuery.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/TestDatabase.h"

#include <QRegularExpression>

using namespace vm;

namespace {

// Installs and upgrades the schema on the engine's database, then publishes a DataModule through
// the global DM, so helpers that take no connection argument (CheckRight, WriteOperationLog) reach
// the same database as db().
class DbHelpersTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    vmtest::EngineTest::SetUp();
    InstallTables(db());
    UpgradeDatabase(db(), CreateMissingTables(db()));
    m_dm = std::make_unique<DataModule>();
    // ADOCM would delete the fixture's connection when m_dm is destroyed; TearDown therefore
    // releases it without deleting, and must do so before m_dm goes.
    m_dm->ADOCM.reset(&db());  // borrowed: released in TearDown
    DM = m_dm.get();
  }
  void TearDown() override {
    (void)m_dm->ADOCM.release();
    // Clearing the global stops a later test from reaching this fixture's DataModule after it is
    // freed.
    DM = nullptr;
    vmtest::EngineTest::TearDown();
  }
  void addClient(const QString& id, const QString& name, const QString& mobile = {}) {
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, MobileTel) VALUES(?,?,?)"),
                 {id, name, mobile});
  }
  // The first RightModule row of the installed schema, the module the rights test expects to hold
  // rights 102 and 10.
  QString adminModule() { return QueryScalar(db(), QStringLiteral("SELECT ModuleID FROM RightModule")).toString(); }
  std::unique_ptr<DataModule> m_dm;
};

TEST_P(DbHelpersTest, ExecSqlReportsOnlyThroughItsResult) {
  MessageBoxHook boxes;
  // Whitespace-only SQL and a missing table both fail, and no message box may appear; the hook
  // records any box that would have been shown.
  EXPECT_FALSE(ExecSql(db(), QStringLiteral("  \t\r\n ")));
  EXPECT_FALSE(ExecSql(db(), QStringLiteral("DELETE FROM NOSUCHTABLE")));
  EXPECT_TRUE(ExecSql(db(), QStringLiteral("DELETE FROM XLOG")));
  QString msg;
  // On failure the message is a non-empty error text, never the success text; only a statement
  // that ran yields the success text.
  EXPECT_FALSE(ExecSqlWithMessage(db(), QStringLiteral("DELETE FROM NOSUCHTABLE"), msg));
  EXPECT_NE(msg, QStringLiteral("执行成功！"));
  EXPECT_FALSE(msg.isEmpty());
  EXPECT_TRUE(ExecSqlWithMessage(db(), QStringLiteral("DELETE FROM XLOG"), msg));
  EXPECT_EQ(msg, QStringLiteral("执行成功！"));
  EXPECT_TRUE(boxes.records().isEmpty());
}

TEST_P(DbHelpersTest, ExecSqlWithMessageRunningNothingIsNoSuccess) {
  MessageBoxHook boxes;
  // Null, empty, whitespace-only and control-character strings all run nothing, so a message
  // preset to the success text must be replaced by an error text each time.
  for (const QString& blank :
       {QString(), QStringLiteral(""), QStringLiteral("  \t\r\n "), QStringLiteral("\x01\x1f")}) {
    QString msg = QStringLiteral("执行成功！");
    EXPECT_FALSE(ExecSqlWithMessage(db(), blank, msg)) << blank.toStdString();
    EXPECT_NE(msg, QStringLiteral("执行成功！"));
    EXPECT_FALSE(msg.isEmpty());
  }
  EXPECT_TRUE(boxes.records().isEmpty());
}

TEST_P(DbHelpersTest, CountsAndDuplicateChecks) {
  // The apostrophe in O'Neil would break a statement built by pasting text, so these lookups also
  // check that values reach the database intact.
  addClient(QStringLiteral("A"), QStringLiteral("O'Neil"), QStringLiteral("13800138000"));
  addClient(QStringLiteral("B"), QStringLiteral("张三"));
  addClient(QStringLiteral("C"), QStringLiteral("张三"));

  EXPECT_TRUE(ValueExists(db(), QStringLiteral("CLIENTINFO"), QStringLiteral("ClientName"), QStringLiteral("O'Neil")));
  // The row being edited does not count as its own duplicate.
  EXPECT_FALSE(ValueExists(db(), QStringLiteral("CLIENTINFO"), QStringLiteral("ClientName"), QStringLiteral("O'Neil"),
                           QStringLiteral("ClientID"), QStringLiteral("A")));
  // An empty ExceptValue uses the short statement even with ExceptField given.
  EXPECT_TRUE(ValueExists(db(), QStringLiteral("CLIENTINFO"), QStringLiteral("ClientName"), QStringLiteral("O'Neil"),
                          QStringLiteral("ClientID"), QString()));
  // HasDuplicateValue is true only when the value appears more than once: O'Neil is in one row,
  // the same Chinese name in two.
  EXPECT_FALSE(
      HasDuplicateValue(db(), QStringLiteral("CLIENTINFO"), QStringLiteral("ClientName"), QStringLiteral("O'Neil")));
  EXPECT_TRUE(
      HasDuplicateValue(db(), QStringLiteral("CLIENTINFO"), QStringLiteral("ClientName"), QStringLiteral("张三")));
  EXPECT_EQ(CountRows(db(), QStringLiteral("CLIENTINFO")), 3);
  EXPECT_EQ(CountClientRecords(db()), 3);
  EXPECT_TRUE(
      KeyValueExists(db(), QStringLiteral("CLIENTINFO"), QStringLiteral("ClientID"), QStringLiteral("B"), false));
  // With the numeric flag set, a key that is not a number throws DbError instead of being matched.
  EXPECT_THROW(KeyValueExists(db(), QStringLiteral("CLASS"), QStringLiteral("ID"), QStringLiteral("1 OR 1=1"), true),
               DbError);
  db().execute(QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort) VALUES(7, 0, 'g', 1)"));
  EXPECT_TRUE(IntValueExists(db(), QStringLiteral("CLASS"), QStringLiteral("ID"), 7));
  EXPECT_FALSE(IntValueExists(db(), QStringLiteral("CLASS"), QStringLiteral("ID"), 8));
  EXPECT_TRUE(KeyValueExists(db(), QStringLiteral("CLASS"), QStringLiteral("ID"), QStringLiteral("7"), true));
  // The last argument excludes that key, so looking up 7 while excluding 7 finds no other row.
  EXPECT_FALSE(KeyValueExists(db(), QStringLiteral("CLASS"), QStringLiteral("ID"), QStringLiteral("7"), true,
                              QStringLiteral("7")));
  db().execute(QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort) VALUES(8, 0, 'g', 1)"));
  // Rows 7 and 8 share PID 0 and the caption 'g'; the pair is still found when the caption is
  // given as 'G', so the caption compares without case.
  EXPECT_TRUE(HasDuplicatePair(db(), QStringLiteral("CLASS"), QStringLiteral("PID"), 0, QStringLiteral("Caption"),
                               QStringLiteral("G")));
  EXPECT_THROW(CountRows(db(), QStringLiteral("NOSUCHTABLE")), DbError);
}

TEST_P(DbHelpersTest, PhoneNumberFoundInAnyNumberColumnOfAnotherRecord) {
  addClient(QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("13800138000"));
  // "38001" lies inside the stored mobile number, so the search matches part of a number; passing
  // the row's own ID "A" excludes it, and a quote in the search text just finds nothing.
  EXPECT_TRUE(PhoneNumberExists(db(), QStringLiteral("CLIENTINFO"), QStringLiteral("38001")));
  EXPECT_FALSE(PhoneNumberExists(db(), QStringLiteral("CLIENTINFO"), QStringLiteral("38001"), QStringLiteral("A")));
  EXPECT_FALSE(PhoneNumberExists(db(), QStringLiteral("CLIENTINFO"), QStringLiteral("999'")));
}

TEST_P(DbHelpersTest, RightsAndTheirRefusal) {
  const QString module = adminModule();
  MessageBoxHook boxes;
  // The admin module holds both rights, and with the message flag set no box appears while the
  // right is granted.
  EXPECT_TRUE(CheckRight(module, 102, true));
  EXPECT_TRUE(CheckRight(module, 10, true));
  EXPECT_TRUE(boxes.records().isEmpty());
  // A missing right with the message flag false is refused without a box.
  EXPECT_FALSE(CheckRight(module, 999, false));
  EXPECT_TRUE(boxes.records().isEmpty());
  // A module ID with quotes matches no right; the refusal shows exactly one information box with
  // an empty title.
  EXPECT_FALSE(CheckRight(QStringLiteral("x' OR '1'='1"), 102, true));
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("您无权进行此操作。"));
  EXPECT_EQ(boxes.records()[0].title, QString());
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Information);
  EXPECT_EQ(GetRightModuleName(db(), module), QStringLiteral("系统管理部"));
  // An unknown module yields an empty name, not an error.
  EXPECT_EQ(GetRightModuleName(db(), QStringLiteral("none")), QString());
}

TEST_P(DbHelpersTest, OperationLogLineCarriesUserAndRemark) {
  // Both the user name and the remark contain quotes and must be stored exactly; WriteDate must be
  // filled with a valid timestamp.
  CurrentUserName = QStringLiteral("管理'员");
  WriteOperationLog(QStringLiteral("删除了 'x'"));
  Query q(db());
  q.open(QStringLiteral("SELECT WriteDate, Operator, Remark FROM XLOG"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.text(QStringLiteral("Operator")), QStringLiteral("管理'员"));
  EXPECT_EQ(q.text(QStringLiteral("Remark")), QStringLiteral("删除了 'x'"));
  EXPECT_TRUE(q.value(QStringLiteral("WriteDate")).toDateTime().isValid());
  // CurrentUserName is a global, so it is cleared for the tests that follow.
  CurrentUserName.clear();
}

TEST_P(DbHelpersTest, UserInUseAndUpdateAllRows) {
  addClient(QStringLiteral("A"), QStringLiteral("a"));
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET UserID = 'U1'"));
  EXPECT_TRUE(UserIdInUse(db(), QStringLiteral("U1"), QStringLiteral("CLIENTINFO")));
  EXPECT_FALSE(UserIdInUse(db(), QStringLiteral("U2"), QStringLiteral("CLIENTINFO")));
  // UpdateAllRows sets the column on every row; with a single client the count afterwards is 1,
  // and an unknown column throws DbError.
  EXPECT_TRUE(UpdateAllRows(db(), QStringLiteral("CLIENTINFO"), QStringLiteral("IsSelect"), QStringLiteral("1")));
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE IsSelect = 1")).toInt(), 1);
  EXPECT_THROW(UpdateAllRows(db(), QStringLiteral("CLIENTINFO"), QStringLiteral("NoSuchColumn"), QStringLiteral("1")),
               DbError);
}

TEST_P(DbHelpersTest, UserFilterListsOwnThenVisibleOwners) {
  // No rows: the user's own term alone.
  EXPECT_EQ(BuildUserFilter(db(), QStringLiteral("M"), QStringLiteral("U1"), QStringLiteral("UserID")),
            QStringLiteral(" (UserID = 'U1') "));
  // U1 is the filtering user itself, so its RightQuery row must not add a second term; U9's row
  // belongs to module OTHER and must be left out.
  for (const char* user : {"U2", "U1", "U3"})
    db().execute(QStringLiteral("INSERT INTO RightQuery(QueryID, ModuleID, UserID) VALUES(?,?,?)"),
                 {NewGuidText(), QStringLiteral("M"), QString::fromLatin1(user)});
  db().execute(QStringLiteral("INSERT INTO RightQuery(QueryID, ModuleID, UserID) VALUES(?,?,?)"),
               {NewGuidText(), QStringLiteral("OTHER"), QStringLiteral("U9")});
  const QString filter = BuildUserFilter(db(), QStringLiteral("M"), QStringLiteral("U1"), QStringLiteral("UserID"));
  // The user's own term comes first, each further owner being appended as " or " plus a term of
  // the same shape.
  EXPECT_TRUE(filter.startsWith(QStringLiteral(" (UserID = 'U1') or  (UserID = '")));
  EXPECT_TRUE(filter.contains(QStringLiteral("(UserID = 'U2')")));
  EXPECT_TRUE(filter.contains(QStringLiteral("(UserID = 'U3')")));
  EXPECT_EQ(filter.count(QStringLiteral("'U1'")), 1);  // the user's own row is not repeated
  EXPECT_FALSE(filter.contains(QStringLiteral("U9")));
  EXPECT_TRUE(filter.endsWith(QStringLiteral(") ")));
  // The filter is a valid condition.
  EXPECT_NO_THROW(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE (%1)").arg(filter)));
}

VM_INSTANTIATE_ENGINE_TEST(DbHelpersTest);

// One hundred calls must each give upper-case hex in 8-4-4-4-12 groups with no braces, and all
// hundred must differ.
TEST(NewGuidTextTest, ThirtySixUpperCaseCharactersWithoutBraces) {
  static const QRegularExpression shape(
      QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
  QSet<QString> seen;
  for (int i = 0; i < 100; ++i) {
    const QString g = NewGuidText();
    EXPECT_TRUE(shape.match(g).hasMatch()) << g.toStdString();
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 100);
}

}  // namespace
