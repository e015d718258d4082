// Logins and their passwords, and the operation log's statements, on every
// engine.
#include "core/database/DatabaseHelpers.h"
#include "core/rights/OperationLog.h"
#include "core/rights/RightsGroups.h"
#include "core/users/LoginAuth.h"
#include "core/users/LoginPassword.h"
#include "core/users/LoginStore.h"
#include "core/users/PasswordScramble.h"
#include "platform/database/Query.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"

#include <gtest/gtest.h>

using namespace vm;
using vmtest::UserBuilder;

namespace {

// Every test gets a fixed password key, the system administrator's ids, a rights group holding
// rights 102 and 14, and a clerk login in that group with range 100.
class LoginStoreTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    // Fixes the key used by EncodePassword, so the older scrambled values written by the tests
    // decode the same way the store decodes them.
    SetPasswordKeyOverride(DefaultPasswordKey());
    // The employee flagged IsSystem is the acting administrator. The rights module flagged
    // IsSystem is the administrators' group.
    m_admin = QueryScalar(db(), QStringLiteral("SELECT ID FROM Employee WHERE IsSystem = 1")).toString();
    m_adminGroup = QueryScalar(db(), QStringLiteral("SELECT ModuleID FROM RightModule WHERE IsSystem = 1")).toString();
    m_sales = vmtest::AddRightsGroup(db(), QStringLiteral("销售组"), {102, 14});
    // Not an administrator, but may open the rights window (14).
    m_clerkActor = UserBuilder(db()).name(QStringLiteral("权限员")).rightsGroup(m_sales).range(100).insert();
  }
  // Who makes the change: an administrator or the clerk.
  QString actor(bool administrator) const { return administrator ? m_admin : m_clerkActor; }
  // The key override is set back before the base class tears the database down, so other tests do
  // not inherit it.
  void TearDown() override {
    SetPasswordKeyOverride({});
    vmtest::InstalledEngineTest::TearDown();
  }
  QString stored(const QString& id) {
    return QueryScalar(db(), QStringLiteral("SELECT UserPassWord FROM RightUser WHERE UserID = ?"), {id}).toString();
  }
  // Writes the stored password column directly, so a test can plant a hash, an older scrambled
  // value or a null without going through the store.
  void setStored(const QString& id, const QVariant& value) {
    db().execute(QStringLiteral("UPDATE RightUser SET UserPassWord = ? WHERE UserID = ?"), {value, id});
  }
  QVariant loginField(const QString& id, const QString& field) {
    // The column name is spliced into the SQL text with arg. Only the tests' own fixed column
    // names are passed here.
    return QueryScalar(db(), QStringLiteral("SELECT %1 FROM RightUser WHERE UserID = ?").arg(field), {id});
  }
  // With no login row the query yields an invalid value, so validity means that a RightUser row
  // exists.
  bool hasLogin(const QString& id) { return loginField(id, QStringLiteral("UserID")).isValid(); }
  // Creates an employee without a login, in the first department the query returns.
  QString employee(const QString& name) {
    const QString id = NewGuidText();
    const QString dept = QueryScalar(db(), QStringLiteral("SELECT DeptID FROM Dept")).toString();
    db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES(?, ?, ?)"), {id, name, dept});
    return id;
  }

  QString m_admin, m_adminGroup, m_sales, m_clerkActor;
};

TEST_P(LoginStoreTest, OldPasswordCheckAcrossStoredForms) {
  const QString user = UserBuilder(db()).name(QStringLiteral("李四")).rightsGroup(m_sales).insert();
  // Each case plants a stored form, types a password and states whether it should match.
  const struct {
    const char* what;
    QVariant stored;
    QString typed;
    bool matches;
  } cases[] = {
      {"hash, right", HashLoginPassword(QStringLiteral("Secret")), QStringLiteral("Secret"), true},
      {"hash, wrong", HashLoginPassword(QStringLiteral("Secret")), QStringLiteral("secret"), false},
      {"hash, blanks around typed", HashLoginPassword(QStringLiteral("Secret")), QStringLiteral(" Secret\t"), true},
      {"hash of empty, empty typed", HashLoginPassword(QString()), QString(), true},
      {"hash of empty, text typed", HashLoginPassword(QString()), QStringLiteral("x"), false},
      {"null (new login), empty typed", QVariant(QMetaType(QMetaType::QString)), QString(), true},
      {"null (new login), text typed", QVariant(QMetaType(QMetaType::QString)), QStringLiteral("x"), false},
      {"legacy, right", EncodePassword(QStringLiteral("abc")), QStringLiteral("abc"), true},
      {"legacy, wrong", EncodePassword(QStringLiteral("abc")), QStringLiteral("abd"), false},
  };
  // The same login is reused throughout. Each case overwrites the stored value left by the one
  // before.
  for (const auto& c : cases) {
    setStored(user, c.stored);
    EXPECT_EQ(LoginPasswordMatches(db(), user, c.typed), c.matches) << c.what;
  }
  // An unknown user never matches, not even with the empty password that matches a null stored
  // value.
  EXPECT_FALSE(LoginPasswordMatches(db(), QStringLiteral("NO-SUCH-USER"), QString()));
}

TEST_P(LoginStoreTest, ChangedPasswordIsStoredHashedAndTrimmed) {
  const QString user = UserBuilder(db()).name(QStringLiteral("张三")).rightsGroup(m_sales).insert();
  // Starting from the older scrambled form shows that a change replaces it rather than keeping the
  // old format.
  setStored(user, EncodePassword(QStringLiteral("abc")));  // the older scrambled form

  QString error;
  // No old password is given, and the administrator acts. The blanks around the new text are
  // dropped before hashing.
  ASSERT_TRUE(ChangeLoginPassword(db(), user, std::nullopt, QStringLiteral("  新密码1 "), m_admin, &error))
      << error.toStdString();
  const QString now = stored(user);
  EXPECT_TRUE(IsHashedLoginPassword(now)) << now.toStdString();
  EXPECT_FALSE(now.contains(QStringLiteral("新密码1")));
  // The previous password no longer matches once the hash replaces it.
  EXPECT_FALSE(LoginPasswordMatches(db(), user, QStringLiteral("abc")));
  // Stored as the login window will read it: trimmed.
  EXPECT_TRUE(VerifyLoginPassword(QStringLiteral("新密码1"), now));
  LoginAccount account;
  // AuthenticateLogin checks the new hash the way a login does.
  EXPECT_TRUE(AuthenticateLogin(db(), user, QStringLiteral("新密码1"), &account));

  // An empty new password is allowed and logs in with an empty box.
  ASSERT_TRUE(ChangeLoginPassword(db(), user, std::nullopt, QString(), m_admin, &error));
  EXPECT_TRUE(IsHashedLoginPassword(stored(user)));
  EXPECT_TRUE(AuthenticateLogin(db(), user, QString(), &account));

  // An unknown user makes the change fail and fills error.
  EXPECT_FALSE(
      ChangeLoginPassword(db(), QStringLiteral("NO-SUCH-USER"), std::nullopt, QStringLiteral("x"), m_admin, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST_P(LoginStoreTest, AddingLogins) {
  const QString wang = employee(QStringLiteral("王五"));
  QString error;
  // The clerk adds logins for whom he sees.
  ASSERT_TRUE(ApplyQueryRights(db(), m_admin, m_sales, {wang}, &error)) << error.toStdString();
  // A new login: no password, the values given.
  ASSERT_TRUE(AddLogin(db(), {wang, {}, m_sales, true, 40}, actor(false), &error)) << error.toStdString();
  EXPECT_TRUE(loginField(wang, QStringLiteral("UserPassWord")).isNull());
  EXPECT_EQ(loginField(wang, QStringLiteral("RangeRefer")).toInt(), 40);
  EXPECT_EQ(loginField(wang, QStringLiteral("IsForbid")).toInt(), 1);
  // A new login's null password matches an empty typed one.
  EXPECT_TRUE(LoginPasswordMatches(db(), wang, QString()));

  // A second login for the same employee.
  EXPECT_FALSE(AddLogin(db(), {wang, {}, m_sales, false, 100}, actor(true), &error));
  EXPECT_EQ(error, kLoginExistsMessage);

  // Into the administrators' group: administrators only.
  const QString zhao = employee(QStringLiteral("赵六"));
  // The clerk is refused, and the check that follows shows that no row was written.
  EXPECT_FALSE(AddLogin(db(), {zhao, {}, m_adminGroup, false, 100}, actor(false), &error));
  EXPECT_EQ(error, kAdminOnlyMessage);
  EXPECT_FALSE(hasLogin(zhao));
  EXPECT_TRUE(AddLogin(db(), {zhao, {}, m_adminGroup, false, 100}, actor(true), &error));
  // Joining the administrators' group makes IsSystemUser true for the employee.
  EXPECT_TRUE(IsSystemUser(db(), zhao));
}

// Edits and deletes by who does them and whose login it is.
TEST_P(LoginStoreTest, EditAndDeleteRulesByUserKind) {
  const QString clerk = UserBuilder(db()).name(QStringLiteral("职员")).rightsGroup(m_sales).insert();
  const QString clerk2 = UserBuilder(db()).name(QStringLiteral("职员二")).rightsGroup(m_sales).insert();
  const QString admin2 = UserBuilder(db()).name(QStringLiteral("副管理员")).rightsGroup(m_adminGroup).insert();
  // m_admin is the system default user, also an administrator. The clerk
  // sees both clerks' records, so their logins are within his rights.
  QString setupError;
  // The administrator grants the sales group sight of both clerks' records.
  ASSERT_TRUE(ApplyQueryRights(db(), m_admin, m_sales, {clerk, clerk2}, &setupError)) << setupError.toStdString();

  // Each Op builds a different UpdateLogin payload, or calls DeleteLogin, in the switch below.
  enum Op { Edit, Stop, ToAdmin, ToSales, Delete };
  const struct {
    const char* what;
    QString user;
    Op op;
    bool actorIsSystem;
    QString message;  // empty: allowed
  } cases[] = {
      {"clerk edits a clerk", clerk, Edit, false, {}},
      {"clerk stops a clerk", clerk, Stop, false, {}},
      {"clerk moves a clerk into the administrators", clerk, ToAdmin, false, kAdminOnlyMessage},
      {"clerk edits an administrator", admin2, Edit, false, kAdminOnlyMessage},
      {"clerk deletes an administrator", admin2, Delete, false, kAdminOnlyMessage},
      {"administrator edits the system user", m_admin, Edit, true, kSystemUserMessage},
      {"administrator deletes the system user", m_admin, Delete, true, kSystemUserMessage},
      {"administrator moves an administrator out", admin2, ToSales, true, {}},
      {"administrator moves a clerk in", clerk2, ToAdmin, true, {}},
      {"administrator deletes a clerk", clerk, Delete, true, {}},
  };
  // The cases run in order on the same rows. The final checks depend on the last three: admin2
  // moved out, clerk2 moved in, clerk deleted.
  for (const auto& c : cases) {
    QString error;
    bool ok = false;
    switch (c.op) {
      case Edit:
        // Keeps the login's current group and changes only the range, to 77. A refused edit
        // therefore leaves the range at 100.
        ok = UpdateLogin(db(),
                         {c.user, c.user, loginField(c.user, QStringLiteral("RightModuleID")).toString(), false, 77},
                         actor(c.actorIsSystem), &error);
        break;
      case Stop:
        // Stop keeps the login in the sales group and sets its stopped flag.
        ok = UpdateLogin(db(), {c.user, c.user, m_sales, true, 100}, actor(c.actorIsSystem), &error);
        break;
      case ToAdmin:
        ok = UpdateLogin(db(), {c.user, c.user, m_adminGroup, false, 100}, actor(c.actorIsSystem), &error);
        break;
      case ToSales:
        ok = UpdateLogin(db(), {c.user, c.user, m_sales, false, 100}, actor(c.actorIsSystem), &error);
        break;
      case Delete:
        ok = DeleteLogin(db(), c.user, actor(c.actorIsSystem), &error);
        break;
    }
    // Success is expected exactly when the case names no message. The message itself is compared
    // only for refusals.
    EXPECT_EQ(ok, c.message.isEmpty()) << c.what << ": " << error.toStdString();
    if (!c.message.isEmpty()) {
      EXPECT_EQ(error, c.message) << c.what;
    }
  }
  EXPECT_FALSE(hasLogin(clerk));
  EXPECT_TRUE(IsSystemUser(db(), clerk2));
  EXPECT_FALSE(IsSystemUser(db(), admin2));
  // Refused changes left the rows as they were.
  EXPECT_TRUE(hasLogin(m_admin));
  // The refused edit of the system user did not apply its range of 77.
  EXPECT_EQ(loginField(m_admin, QStringLiteral("RangeRefer")).toInt(), 100);
}

TEST_P(LoginStoreTest, LastAdministratorAndLastLoginStay) {
  QString error;
  const QString admin2 = UserBuilder(db()).name(QStringLiteral("副管理员")).rightsGroup(m_adminGroup).insert();
  // The system default user cannot be touched, so admin2 is not the last
  // one while m_admin can log in; stop m_admin to make admin2 the last.
  db().execute(QStringLiteral("UPDATE RightUser SET IsForbid = 1 WHERE UserID = ?"), {m_admin});

  // Stopping admin2 and moving it to the sales group would each leave no active administrator.
  EXPECT_FALSE(UpdateLogin(db(), {admin2, admin2, m_adminGroup, true, 100}, actor(true), &error));
  EXPECT_EQ(error, kKeepOneAdminMessage);
  EXPECT_FALSE(UpdateLogin(db(), {admin2, admin2, m_sales, false, 100}, actor(true), &error));
  EXPECT_EQ(error, kKeepOneAdminMessage);
  // This clerk becomes the single login kept at the end of the test.
  const QString clerk = UserBuilder(db()).name(QStringLiteral("职员")).rightsGroup(m_sales).insert();
  EXPECT_FALSE(DeleteLogin(db(), admin2, actor(true), &error));
  EXPECT_EQ(error, kKeepOneAdminMessage);
  // The refused stop left admin2 active.
  EXPECT_EQ(loginField(admin2, QStringLiteral("IsForbid")).toInt(), 0);
  // Editing the last one in other ways is fine.
  EXPECT_TRUE(UpdateLogin(db(), {admin2, admin2, m_adminGroup, false, 55}, actor(true), &error)) << error.toStdString();

  // The only login left cannot go, whoever it is.
  db().execute(QStringLiteral("DELETE FROM RightUser WHERE UserID <> ?"), {clerk});
  // Refused with the only-login message even though an administrator is named as the actor.
  EXPECT_FALSE(DeleteLogin(db(), clerk, actor(true), &error));
  EXPECT_EQ(error, kOnlyLoginMessage);
  EXPECT_TRUE(hasLogin(clerk));
}

TEST_P(LoginStoreTest, DialogListsSkipUnnamedRows) {
  // A department and a rights group with empty names must be left out of the dialog choices.
  db().execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('D-BLANK', '')"));
  db().execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('D-X', 'X部')"));
  db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES('E-1', '甲', 'D-X')"));
  db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES('E-2', '乙', 'D-X')"));
  db().execute(QStringLiteral("INSERT INTO RightModule(ModuleID, ModuleName, IsSystem) VALUES('M-BLANK', '', 0)"));
  QStringList depts, groups, people;
  for (const auto& d : DepartmentChoices(db())) depts << d.id;
  for (const auto& g : RightsGroupChoices(db())) groups << g.id;
  for (const auto& e : EmployeesOfDepartment(db(), QStringLiteral("D-X"))) people << e.name;
  EXPECT_TRUE(depts.contains(QStringLiteral("D-X")));
  EXPECT_FALSE(depts.contains(QStringLiteral("D-BLANK")));
  EXPECT_TRUE(groups.contains(m_sales));
  EXPECT_FALSE(groups.contains(QStringLiteral("M-BLANK")));
  // Sorting makes the check independent of the order EmployeesOfDepartment returns the names in.
  people.sort();
  EXPECT_EQ(people, (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
}

// ---- operation log ----------------------------------------------------------

class OperationLogTest : public vmtest::InstalledEngineTest {
 protected:
  // The log is emptied first, so each test sees only the lines it writes.
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    db().execute(QStringLiteral("DELETE FROM XLOG"));
  }
  void line(const QString& op, const QVariant& remark) {
    // The write time comes from the database through GETDATE().
    db().execute(QStringLiteral("INSERT INTO XLOG(WriteDate, Operator, Remark) VALUES(GETDATE(), ?, ?)"), {op, remark});
  }
  // Returns the sorted remarks of a statement. A null Remark comes back as an empty string, as the
  // first search case expects.
  QStringList remarks(const QString& sql) {
    QStringList out;
    Query q(db());
    q.open(sql);
    while (q.next()) out << q.text(QStringLiteral("Remark"));
    out.sort();
    return out;
  }
};

TEST_P(OperationLogTest, SearchByRemark) {
  line(QStringLiteral("甲"), QStringLiteral("删除了客户 O'Brien"));
  line(QStringLiteral("甲"), QStringLiteral("打折 50%"));
  line(QStringLiteral("乙"), QStringLiteral("导出资料"));
  // A null remark separates the empty search from the blanks-only one.
  line(QStringLiteral("乙"), QVariant(QMetaType(QMetaType::QString)));  // no remark
  // The search text is trimmed and used as a LIKE pattern. An empty box adds no condition, so the
  // null remark is listed. Blanks alone trim to a pattern that matches only rows with a remark.
  const struct {
    const char* what;
    QString text;
    QStringList expected;
  } cases[] = {
      {"empty box: every row",
       QString(),
       {QString(), QStringLiteral("删除了客户 O'Brien"), QStringLiteral("导出资料"), QStringLiteral("打折 50%")}},
      {"quote stays text", QStringLiteral("O'B"), {QStringLiteral("删除了客户 O'Brien")}},
      {"trimmed", QStringLiteral("  导出 "), {QStringLiteral("导出资料")}},
      {"blanks only: rows with a remark",
       QStringLiteral("   "),
       {QStringLiteral("删除了客户 O'Brien"), QStringLiteral("导出资料"), QStringLiteral("打折 50%")}},
      {"% keeps its pattern meaning", QStringLiteral("打折%"), {QStringLiteral("打折 50%")}},
      {"_ keeps its pattern meaning", QStringLiteral("导_资"), {QStringLiteral("导出资料")}},
      {"nothing matches", QStringLiteral("'; DROP TABLE XLOG; --"), {}},
  };
  // OperationLogSql builds the engine's own statement for each search text.
  for (const auto& c : cases) EXPECT_EQ(remarks(OperationLogSql(engine(), c.text)), c.expected) << c.what;
  // Searching for text that looks like a statement matched nothing and left all four rows.
  EXPECT_EQ(CountRows(db(), QStringLiteral("XLOG")), 4);
}

// The two rows are identical in every written column, so only the kLogRowField value tells them
// apart.
TEST_P(OperationLogTest, DeletesExactlyTheChosenOfTwoAlikeRows) {
  db().execute(QStringLiteral("INSERT INTO XLOG(WriteDate, Operator, Remark) VALUES('2026-01-02 03:04:05', 'a', 'x')"));
  db().execute(QStringLiteral("INSERT INTO XLOG(WriteDate, Operator, Remark) VALUES('2026-01-02 03:04:05', 'a', 'x')"));
  line(QStringLiteral("b"), QStringLiteral("y"));
  QVariantList ids;
  {
    Query q(db());
    // With no search text, every row is listed along with its row field.
    q.open(OperationLogSql(engine()));
    while (q.next()) ids << q.value(kLogRowField);
  }
  ASSERT_EQ(ids.size(), 3);
  QString error;
  ASSERT_TRUE(DeleteOperationLogRows(db(), {ids[0]}, &error)) << error.toStdString();
  // One of the two identical lines and the other line remain.
  EXPECT_EQ(remarks(QStringLiteral("SELECT * FROM XLOG")), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
}

// Deleting everything leaves a single line with kLogClearedRemark, written under the operator's
// name that was passed in.
TEST_P(OperationLogTest, DeletingAllLeavesOneLineSayingSo) {
  line(QStringLiteral("a"), QStringLiteral("x"));
  line(QStringLiteral("b"), QStringLiteral("y"));
  QString error;
  ASSERT_TRUE(DeleteAllOperationLog(db(), QStringLiteral("管理员"), &error)) << error.toStdString();
  EXPECT_EQ(remarks(QStringLiteral("SELECT * FROM XLOG")), QStringList{kLogClearedRemark});
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT Operator FROM XLOG")).toString(), QStringLiteral("管理员"));
}

}  // namespace

// Both fixtures run on every engine.
VM_INSTANTIATE_ENGINE_TEST(LoginStoreTest);
VM_INSTANTIATE_ENGINE_TEST(OperationLogTest);
