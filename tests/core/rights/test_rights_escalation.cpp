// Nobody but an administrator raises rights: his own login's view level and
// rights group, his own group's operation and query rights, and rights he
// does not hold himself given to any group; nor does he add, change, delete
// (alone or with its employee) or set the password of a login that can do
// or see more than he can, nor set a password without typing the old one,
// nor rename or delete an administrators' group, on every engine.
#include "core/database/DatabaseHelpers.h"
#include "core/rights/RightsGroups.h"
#include "core/rights/RightsGuard.h"
#include "core/users/EmployeeStore.h"
#include "core/users/LoginPassword.h"
#include "core/users/LoginStore.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace vm;
using vmtest::UserBuilder;

namespace {

// Builds one administrator and a clerk with a few rights and view level 30. It adds logins and
// groups placed just within or just beyond the clerk by right, view level or whom they see, so
// each refusal below turns on a single difference.
class RightsEscalationTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    // The system employee, who acts as administrator when query rights are set below.
    m_admin = QueryScalar(db(), QStringLiteral("SELECT ID FROM Employee WHERE IsSystem = 1")).toString();
    // Read here, before a second group with IsSystem = 1 is inserted further down.
    m_adminGroup = QueryScalar(db(), QStringLiteral("SELECT ModuleID FROM RightModule WHERE IsSystem = 1")).toString();
    // The clerk may open the rights window (14) and add customers (102).
    m_sales = vmtest::AddRightsGroup(db(), QStringLiteral("销售组"), {102, 14});
    // 121 is a right the clerk lacks.
    m_service = vmtest::AddRightsGroup(db(), QStringLiteral("客服组"), {121});
    // 104 is the delete right of the cases below, which the clerk lacks.
    m_support = vmtest::AddRightsGroup(db(), QStringLiteral("支持组"), {104});
    // Given a password so that the cases can type it as the old one. The other logins' levels are
    // set around this level of 30.
    m_clerk = UserBuilder(db())
                  .name(QStringLiteral("职员"))
                  .rightsGroup(m_sales)
                  .range(30)
                  .password(QStringLiteral("我的"))
                  .insert();
    // A colleague in the clerk's own group, whose records he sees.
    m_mate = UserBuilder(db())
                 .name(QStringLiteral("同组"))
                 .rightsGroup(m_sales)
                 .range(30)
                 .password(QStringLiteral("同组的"))
                 .insert();
    // In the sales group's query rights, so the clerk sees this one.
    m_seen = UserBuilder(db()).name(QStringLiteral("同事")).rightsGroup(m_service).insert();
    // Not in the sales query rights; only the watch group sees this one.
    m_unseen = UserBuilder(db()).name(QStringLiteral("经理")).rightsGroup(m_service).insert();
    // Any member of the administrators' group counts as an administrator, and level 60 is above
    // the clerk's.
    m_admin2 = UserBuilder(db()).name(QStringLiteral("副管理员")).rightsGroup(m_adminGroup).range(60).insert();
    // Groups within the clerk's rights and beyond them by what they see.
    m_lesser = vmtest::AddRightsGroup(db(), QStringLiteral("助理组"), {102});
    // Same right as the lesser group, but set below to see m_unseen, whom the clerk does not see.
    m_watch = vmtest::AddRightsGroup(db(), QStringLiteral("监察组"), {102});
    // Below the clerk in every respect: right 102 only, level 20, and its group sees only m_seen.
    // The cases that change its password type this one as the old password.
    m_peer = UserBuilder(db())
                 .name(QStringLiteral("助理"))
                 .rightsGroup(m_lesser)
                 .range(20)
                 .password(QStringLiteral("旧的"))
                 .insert();
    // Like m_peer but at level 50, above the clerk.
    m_high = UserBuilder(db()).name(QStringLiteral("高级助理")).rightsGroup(m_lesser).range(50).insert();
    // Level 10 in the lesser group, but left out of the sales query rights, so the clerk does not
    // see this one's records.
    m_hidden = UserBuilder(db()).name(QStringLiteral("外勤")).rightsGroup(m_lesser).range(10).insert();
    // Holds 104, which the clerk lacks, and starts stopped.
    m_boss = UserBuilder(db()).name(QStringLiteral("主管")).rightsGroup(m_support).range(10).forbidden().insert();
    // In the group that sees m_unseen.
    m_watcher = UserBuilder(db()).name(QStringLiteral("监察员")).rightsGroup(m_watch).range(10).insert();
    // An employee with no login, for the add and move cases.
    m_newbie = employee(QStringLiteral("新人"));
    // An administrators' group nobody uses, and a plain one.
    m_spareAdminGroup = NewGuidText();
    // Inserted directly with IsSystem = 1 and used by no login.
    db().execute(QStringLiteral("INSERT INTO RightModule(ModuleID, ModuleName, IsSystem) VALUES(?, ?, 1)"),
                 {m_spareAdminGroup, QStringLiteral("备用管理组")});
    // No rights at all, for the rename and delete cases.
    m_spare = vmtest::AddRightsGroup(db(), QStringLiteral("备用组"), {});
    // An employee that no group's query rights include.
    m_stranger = employee(QStringLiteral("陌生人"));
    QString error;
    // The clerk sees his colleague's records, not the manager's (nor the
    // stranger's, nor the field worker's).
    ASSERT_TRUE(
        ApplyQueryRights(db(), m_admin, m_sales, {m_seen, m_peer, m_high, m_boss, m_watcher, m_newbie, m_mate}, &error))
        << error.toStdString();
    ASSERT_TRUE(ApplyQueryRights(db(), m_admin, m_lesser, {m_seen}, &error)) << error.toStdString();
    // The watch group sees m_unseen only, which puts it beyond the clerk even though it holds only
    // his right.
    ASSERT_TRUE(ApplyQueryRights(db(), m_admin, m_watch, {m_unseen}, &error)) << error.toStdString();
  }

  // An employee without a login.
  QString employee(const QString& name) {
    // Inserts into the first department the Dept table returns, and creates no RightUser row.
    const QString id = NewGuidText();
    const QString dept = QueryScalar(db(), QStringLiteral("SELECT DeptID FROM Dept")).toString();
    db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES(?, ?, ?)"), {id, name, dept});
    return id;
  }

  // Every row that says who may do what, to see that a refusal changed none.
  QStringList rightsRows() {
    // Holds every row of group rights, query rights, logins (password included), groups and
    // employees, each row joined with '|'. The list is sorted so a refusal is compared on content,
    // not on row order.
    QStringList out;
    const auto read = [&](const QString& sql) {
      Query q(db());
      q.open(sql);
      while (q.next()) {
        QStringList row;
        // The width comes from the column names, so each SELECT below can list its own columns.
        for (int i = 0; i < q.columnNames().size(); ++i) row << q.value(i).toString();
        out << row.join(QLatin1Char('|'));
      }
    };
    read(QStringLiteral("SELECT ModuleID, CategoryID FROM RightGroup"));
    read(QStringLiteral("SELECT ModuleID, UserID FROM RightQuery"));
    read(QStringLiteral("SELECT UserID, RightModuleID, RangeRefer, IsForbid, UserPassWord FROM RightUser"));
    read(QStringLiteral("SELECT ModuleID, ModuleName, ModuleRemark, IsSystem FROM RightModule"));
    read(QStringLiteral("SELECT ID, Name FROM Employee"));
    out.sort();
    return out;
  }

  QString m_admin, m_adminGroup, m_sales, m_service, m_support, m_clerk, m_seen, m_unseen, m_admin2;
  QString m_lesser, m_watch, m_peer, m_high, m_hidden, m_boss, m_watcher, m_newbie, m_stranger;
  QString m_mate, m_spareAdminGroup, m_spare;
};

TEST_P(RightsEscalationTest, OnlyAnAdministratorRaisesRights) {
  using Change = std::function<bool(QString*)>;
  // Each helper returns a Change that copies its arguments, since the helper's parameters are gone
  // by the time the loop runs it. The login helper passes the same user as the old and the new
  // one, not stopped.
  const auto login = [&](const QString& actor, const QString& user, const QString& group, int range) -> Change {
    return [=, this](QString* e) { return UpdateLogin(db(), {user, user, group, false, range}, actor, e); };
  };
  const auto rights = [&](const QString& actor, const QString& group, QList<int> categories) -> Change {
    return [=, this](QString* e) { return ApplyGroupRights(db(), actor, group, categories, e); };
  };
  const auto query = [&](const QString& actor, const QString& group, QStringList employees) -> Change {
    return [=, this](QString* e) { return ApplyQueryRights(db(), actor, group, employees, e); };
  };
  const auto add = [&](const QString& actor, const QString& user, const QString& group, int range) -> Change {
    // An empty original id marks a new login.
    return [=, this](QString* e) { return AddLogin(db(), {user, {}, group, false, range}, actor, e); };
  };
  // An edit of `orig`'s login to `user`, as the login dialog makes it.
  const auto edit = [&](const QString& actor, const QString& orig, const QString& user, const QString& group, int range,
                        bool forbid) -> Change {
    // `orig` is the login being edited and `user` the employee it will belong to. Moving a login
    // onto another employee is one of the refused cases.
    return [=, this](QString* e) { return UpdateLogin(db(), {user, orig, group, forbid, range}, actor, e); };
  };
  // A new password for `user`'s login, the old one typed or not.
  const auto password = [&](const QString& actor, const QString& user,
                            std::optional<QString> typedOld = std::nullopt) -> Change {
    // A nullopt `typedOld` stands for an old password not typed at all.
    return
        [=, this](QString* e) { return ChangeLoginPassword(db(), user, typedOld, QStringLiteral("新密码"), actor, e); };
  };
  const auto removeLogin = [&](const QString& actor, const QString& user) -> Change {
    return [=, this](QString* e) { return DeleteLogin(db(), user, actor, e); };
  };
  // The employee browser's delete, which takes the login with it.
  const auto removeEmployee = [&](const QString& actor, const QString& user) -> Change {
    return [=, this](QString* e) {
      Dataset employees;
      employees.setDatabase(&db());
      employees.setUniqueTable(QStringLiteral("Employee"), {QStringLiteral("ID")});
      employees.setSql(AllEmployeesSql());
      employees.open();
      // A row that is not found gives false with no message.
      if (!employees.locate(QStringLiteral("ID"), user)) return false;
      return DeleteEmployee(employees, actor, e);
    };
  };
  const auto renameGroup = [&](const QString& actor, const QString& group) -> Change {
    return [=, this](QString* e) { return UpdateRightsGroup(db(), actor, group, QStringLiteral("改名"), {}, e); };
  };
  const auto removeGroup = [&](const QString& actor, const QString& group) -> Change {
    return [=, this](QString* e) { return DeleteRightsGroup(db(), actor, group, e); };
  };
  const QString wrongOld = kOldPasswordWrongMessage;
  // The cases run in order on one database, so later ones see what earlier allowed ones did. The
  // peer's password has been changed by the clerk before the administrator types it as the old
  // one. Newbie has a login once it has been added, and only then can its level be set or its
  // employee deleted.
  const struct {
    const char* what;
    Change change;
    bool allowed;
    // A refusal carries the administrators-only message unless a case names another.
    QString refusal = kAdminOnlyMessage;
  } cases[] = {
      // Refused to a user who is not an administrator: a login he could
      // use to do or see more than he can ...
      {"clerk: adds a login in a group with a right he lacks", add(m_clerk, m_newbie, m_support, 30), false},
      {"clerk: adds a login in a group that sees whom he does not", add(m_clerk, m_newbie, m_watch, 30), false},
      {"clerk: adds a login above his view level", add(m_clerk, m_newbie, m_lesser, 100), false},
      {"clerk: adds a login for whom he does not see", add(m_clerk, m_stranger, m_lesser, 30), false},
      {"clerk: moves a login into a group with a right he lacks", edit(m_clerk, m_peer, m_peer, m_support, 20, false),
       false},
      {"clerk: moves a login into a group that sees whom he does not",
       edit(m_clerk, m_peer, m_peer, m_watch, 20, false), false},
      {"clerk: raises a login above his view level", edit(m_clerk, m_peer, m_peer, m_lesser, 31, false), false},
      {"clerk: moves a login onto whom he does not see", edit(m_clerk, m_peer, m_stranger, m_lesser, 20, false), false},
      {"clerk: starts a stopped login beyond him", edit(m_clerk, m_boss, m_boss, m_support, 10, false), false},
      {"clerk: stops a login beyond him", edit(m_clerk, m_unseen, m_unseen, m_service, 0, true), false},
      {"clerk: lowers a login beyond him", edit(m_clerk, m_high, m_high, m_lesser, 40, false), false},
      {"clerk: raises a login beyond him", edit(m_clerk, m_boss, m_boss, m_support, 11, true), false},
      {"clerk: the password of a login with a right he lacks", password(m_clerk, m_boss), false},
      {"clerk: the password of a login above his view level", password(m_clerk, m_high), false},
      {"clerk: the password of a login whose records he does not see", password(m_clerk, m_hidden), false},
      {"clerk: the password of a login that sees whom he does not", password(m_clerk, m_watcher), false},
      {"clerk: an administrator's password", password(m_clerk, m_admin2), false},
      // ... and within his own rights, what he may.
      {"clerk: adds a login within his rights", add(m_clerk, m_newbie, m_lesser, 30), true},
      {"clerk: lowers a login within his rights", edit(m_clerk, m_peer, m_peer, m_lesser, 10, false), true},
      // Nor does he take a login away from somebody beyond him, alone or
      // with its employee.
      {"clerk: deletes a login with a right he lacks", removeLogin(m_clerk, m_boss), false},
      {"clerk: deletes a login above his view level", removeLogin(m_clerk, m_high), false},
      {"clerk: deletes a login whose records he does not see", removeLogin(m_clerk, m_hidden), false},
      {"clerk: deletes a login that sees whom he does not", removeLogin(m_clerk, m_watcher), false},
      {"clerk: deletes an administrator's login", removeLogin(m_clerk, m_admin2), false},
      {"clerk: deletes the employee of a login with a right he lacks", removeEmployee(m_clerk, m_boss), false},
      {"clerk: deletes the employee of a login above his view level", removeEmployee(m_clerk, m_high), false},
      {"clerk: deletes the employee of a login that sees whom he does not", removeEmployee(m_clerk, m_watcher), false},
      {"clerk: deletes an administrator's employee", removeEmployee(m_clerk, m_admin2), false},
      {"administrator: deletes the system default user", removeEmployee(m_admin2, m_admin), false, kSystemUserMessage},
      // Who is no administrator types the current password, his own too.
      {"clerk: his own password, the old one not typed", password(m_clerk, m_clerk), false, wrongOld},
      {"clerk: his own password, the old one wrong", password(m_clerk, m_clerk, QStringLiteral("我")), false, wrongOld},
      {"clerk: a password within his rights, the old one not typed", password(m_clerk, m_peer), false, wrongOld},
      {"clerk: a colleague's password, the old one wrong", password(m_clerk, m_mate, QStringLiteral("x")), false,
       wrongOld},
      {"administrator: his own password, the old one typed wrong", password(m_admin2, m_admin2, QStringLiteral("x")),
       false, wrongOld},
      {"clerk: his own password", password(m_clerk, m_clerk, QStringLiteral(" 我的 ")), true},
      {"clerk: the password of a login within his rights", password(m_clerk, m_peer, QStringLiteral("旧的")), true},
      {"clerk: a colleague's password", password(m_clerk, m_mate, QStringLiteral("同组的")), true},
      {"clerk: a new login's password, none to type", password(m_clerk, m_newbie), true},
      {"administrator: adds a login beyond the clerk", add(m_admin2, m_stranger, m_support, 100), true},
      {"administrator: the password of a login beyond the clerk", password(m_admin2, m_seen), true},
      {"administrator: a password, the old one typed", password(m_admin2, m_peer, QStringLiteral("新密码")), true},
      // An administrators' group is left to administrators.
      {"clerk: renames the administrators' group", renameGroup(m_clerk, m_adminGroup), false},
      {"clerk: deletes an unused administrators' group", removeGroup(m_clerk, m_spareAdminGroup), false},
      {"clerk: renames another group", renameGroup(m_clerk, m_spare), true},
      // Refused to a user who is not an administrator: his own rights.
      {"clerk: own view level to 100", login(m_clerk, m_clerk, m_sales, 100), false},
      {"clerk: own view level down", login(m_clerk, m_clerk, m_sales, 10), false},
      {"clerk: himself into another group", login(m_clerk, m_clerk, m_support, 30), false},
      {"clerk: own group gets delete (104)", rights(m_clerk, m_sales, {102, 14, 104}), false},
      {"clerk: own group loses a right", rights(m_clerk, m_sales, {14}), false},
      {"clerk: own group sees the manager", query(m_clerk, m_sales, {m_seen, m_unseen}), false},
      {"clerk: another group gets delete he lacks", rights(m_clerk, m_service, {121, 104}), false},
      {"clerk: another group sees whom he does not", query(m_clerk, m_service, {m_unseen}), false},
      {"clerk: the administrators' rights", rights(m_clerk, m_adminGroup, {102}), false},
      {"clerk: the administrators' query rights",
       [&](QString* e) { return RefreshAdministratorQueryRights(db(), m_clerk, e); }, false},
      // What a clerk with the rights window still may do.
      {"clerk: own login, nothing raised", login(m_clerk, m_clerk, m_sales, 30), true},
      {"clerk: own group's rights applied unchanged", rights(m_clerk, m_sales, {14, 102}), true},
      {"clerk: another group gets a right he holds", rights(m_clerk, m_service, {121, 102}), true},
      {"clerk: a right he lacks stays where it was", rights(m_clerk, m_support, {104, 102}), true},
      {"clerk: another group sees him and whom he sees", query(m_clerk, m_service, {m_clerk, m_seen}), true},
      {"clerk: another login's view level above his", login(m_clerk, m_seen, m_service, 90), false},
      {"clerk: another login's view level within his", login(m_clerk, m_newbie, m_lesser, 25), true},
      // Deletes after the cases that use those rows, before the clerk's
      // group loses its query rights below.
      {"clerk: deletes an unused group", removeGroup(m_clerk, m_spare), true},
      {"administrator: deletes an unused administrators' group", removeGroup(m_admin2, m_spareAdminGroup), true},
      {"clerk: deletes a login within his rights", removeLogin(m_clerk, m_peer), true},
      {"clerk: deletes a colleague's login in his own group", removeLogin(m_clerk, m_mate), true},
      {"clerk: deletes the employee of a login within his rights", removeEmployee(m_clerk, m_newbie), true},
      {"administrator: deletes a login beyond the clerk", removeLogin(m_admin2, m_boss), true},
      {"administrator: deletes the employee of a login beyond the clerk", removeEmployee(m_admin2, m_watcher), true},
      // The administrator still may do all of it.
      {"administrator: own view level", login(m_admin2, m_admin2, m_adminGroup, 100), true},
      {"administrator: the clerk's group gets delete", rights(m_admin2, m_sales, {102, 14, 104}), true},
      {"administrator: the clerk's group sees the manager", query(m_admin2, m_sales, {m_seen, m_unseen}), true},
      {"administrator: the clerk's view level", login(m_admin, m_clerk, m_sales, 100), true},
  };
  // Each case takes a snapshot of the rows first. A refusal must give the expected message and
  // leave every row as it was.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QStringList before = rightsRows();
    QString error;
    const bool ok = c.change(&error);
    EXPECT_EQ(ok, c.allowed) << error.toStdString();
    if (!c.allowed) {
      EXPECT_EQ(error, c.refusal);
      EXPECT_EQ(rightsRows(), before);
    }
  }
  // The administrator's case gave the clerk's group 104, and every attempt by the clerk on that
  // group was refused.
  EXPECT_EQ(LoadGroupRights(db(), m_sales), (QSet<int>{102, 14, 104}));
  // Raised to 100 by the system administrator in the last case.
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT RangeRefer FROM RightUser WHERE UserID = ?"), {m_clerk}).toInt(),
            100);
  // What was allowed was done.
  for (const QString& gone : {m_peer, m_mate, m_newbie, m_boss, m_watcher})
    EXPECT_FALSE(QueryScalar(db(), QStringLiteral("SELECT UserID FROM RightUser WHERE UserID = ?"), {gone}).isValid());
  for (const QString& gone : {m_newbie, m_watcher})
    EXPECT_FALSE(QueryScalar(db(), QStringLiteral("SELECT ID FROM Employee WHERE ID = ?"), {gone}).isValid());
  // The boss's login went by DeleteLogin alone, so its employee is still there.
  EXPECT_TRUE(QueryScalar(db(), QStringLiteral("SELECT ID FROM Employee WHERE ID = ?"), {m_boss}).isValid())
      << "a login deleted alone leaves its employee";
  EXPECT_FALSE(
      QueryScalar(db(), QStringLiteral("SELECT ModuleID FROM RightModule WHERE ModuleID = ?"), {m_spareAdminGroup})
          .isValid());
  // The clerk's own change, made with the old password typed with spaces around it, is the one
  // stored.
  EXPECT_TRUE(VerifyLoginPassword(
      QStringLiteral("新密码"),
      QueryScalar(db(), QStringLiteral("SELECT UserPassWord FROM RightUser WHERE UserID = ?"), {m_clerk}).toString()));
}

// A login that sees or does more than the clerk (a higher view level, a
// right he lacks, the administrators' group) is not his to stop, lower,
// raise, move, delete or give a password; one within his rights is, and an
// administrator may do all of it to any login.
TEST_P(RightsEscalationTest, ALoginRicherThanTheClerkIsNotHisToTouch) {
  struct Login {
    QString user, group;
    int range;
    QString password;  // its current one, typed by whoever is no administrator
  };
  // Delete comes last, so the login still exists for the actions before it.
  enum Action { Stop, Lower, Raise, ChangeGroup, SetPassword, Delete };
  // Indexed by Action, so the order must match the enum.
  const char* const names[] = {"stops",  "lowers", "raises", "moves to another group", "sets the password of",
                               "deletes"};
  // Lower and Raise move the case's range 5 either way, and ChangeGroup moves the login into the
  // clerk's own group. For the peer at 20, these steps give stopped at 20, then 15, then 25 (still
  // within the clerk's 30), then the sales group at 20. So each allowed step changes some row.
  const auto act = [&](Action a, const QString& actor, const Login& l, QString* e) {
    switch (a) {
      case Stop:
        return UpdateLogin(db(), {l.user, l.user, l.group, true, l.range}, actor, e);
      case Lower:
        return UpdateLogin(db(), {l.user, l.user, l.group, false, l.range - 5}, actor, e);
      case Raise:
        return UpdateLogin(db(), {l.user, l.user, l.group, false, l.range + 5}, actor, e);
      case ChangeGroup:
        return UpdateLogin(db(), {l.user, l.user, m_sales, false, l.range}, actor, e);
      case SetPassword:
        return ChangeLoginPassword(db(), l.user, l.password, QStringLiteral("新的"), actor, e);
      case Delete:
        return DeleteLogin(db(), l.user, actor, e);
    }
    // Reached only by a value outside the enum.
    return false;
  };
  const struct {
    const char* who;
    QString actor;
    Login login;
    bool allowed;
  } cases[] = {
      {"clerk on a login above his view level", m_clerk, {m_high, m_lesser, 50, {}}, false},
      {"clerk on a login with a right he lacks", m_clerk, {m_boss, m_support, 10, {}}, false},
      {"clerk on a login that sees whom he does not", m_clerk, {m_watcher, m_watch, 10, {}}, false},
      {"clerk on an administrator's login", m_clerk, {m_admin2, m_adminGroup, 60, {}}, false},
      {"clerk on a poorer login", m_clerk, {m_peer, m_lesser, 20, QStringLiteral("旧的")}, true},
      {"administrator on a richer login", m_admin2, {m_high, m_lesser, 50, {}}, true},
  };
  for (const auto& c : cases) {
    for (Action a : {Stop, Lower, Raise, ChangeGroup, SetPassword, Delete}) {
      SCOPED_TRACE(std::string(c.who) + ": " + names[a]);
      const QStringList before = rightsRows();
      QString error;
      const bool ok = act(a, c.actor, c.login, &error);
      EXPECT_EQ(ok, c.allowed) << error.toStdString();
      if (!c.allowed) {
        EXPECT_EQ(error, kAdminOnlyMessage);
        EXPECT_EQ(rightsRows(), before) << "a refusal changes nothing";
      } else {
        // Each allowed action must change some row, which the steps of act are arranged to do.
        EXPECT_NE(rightsRows(), before) << "what is allowed is done";
      }
    }
  }
}

// What the rights window shows follows the same rules.
TEST_P(RightsEscalationTest, WhatTheClerkMayEditAndGrant) {
  const ActorRights clerk = LoadActorRights(db(), m_clerk);
  EXPECT_FALSE(clerk.administrator);
  EXPECT_EQ(clerk.categories, (QSet<int>{102, 14}));
  // His own id is among them, though SetUp did not list it.
  EXPECT_EQ(clerk.visibleEmployees,
            (QSet<QString>{m_clerk, m_seen, m_peer, m_high, m_boss, m_watcher, m_newbie, m_mate}));
  EXPECT_EQ(clerk.range, 30);
  EXPECT_TRUE(GroupWithinActor(db(), clerk, m_lesser));
  EXPECT_TRUE(GroupWithinActor(db(), clerk, m_sales));
  EXPECT_FALSE(GroupWithinActor(db(), clerk, m_support)) << "104 he lacks";
  EXPECT_FALSE(GroupWithinActor(db(), clerk, m_watch)) << "sees whom he does not";
  EXPECT_FALSE(GroupWithinActor(db(), clerk, m_adminGroup));
  // A level of 30, equal to his own, is within; 31 is not.
  EXPECT_TRUE(LoginWithinActor(db(), clerk, m_newbie, m_lesser, 30));
  EXPECT_FALSE(LoginWithinActor(db(), clerk, m_newbie, m_lesser, 31));
  EXPECT_FALSE(LoginWithinActor(db(), clerk, m_stranger, m_lesser, 30));
  // His own group is not his to edit, matching the refused changes to its rights in the first
  // test.
  EXPECT_FALSE(MayEditGroup(db(), clerk, m_sales));
  EXPECT_FALSE(MayEditGroup(db(), clerk, m_adminGroup));
  EXPECT_TRUE(MayEditGroup(db(), clerk, m_service));
  EXPECT_TRUE(MayGrant(clerk, 102));
  EXPECT_FALSE(MayGrant(clerk, 104));

  const ActorRights admin = LoadActorRights(db(), m_admin2);
  EXPECT_TRUE(admin.administrator);
  EXPECT_TRUE(MayEditGroup(db(), admin, m_adminGroup));
  EXPECT_TRUE(MayGrant(admin, 104));
  EXPECT_TRUE(LoginWithinActor(db(), admin, m_stranger, m_adminGroup, 100));

  // Somebody without a login holds nothing.
  const ActorRights nobody = LoadActorRights(db(), QStringLiteral("NO-SUCH-USER"));
  EXPECT_FALSE(nobody.administrator);
  EXPECT_FALSE(MayGrant(nobody, 102));
  QString error;
  EXPECT_FALSE(ApplyGroupRights(db(), QStringLiteral("NO-SUCH-USER"), m_service, {102}, &error));
}

}  // namespace

// Runs each test of this fixture on every engine the macro covers.
VM_INSTANTIATE_ENGINE_TEST(RightsEscalationTest);
