// An administrators' group is left to administrators, on its own account:
// a user who holds every operation right and sees every employee, but is no
// administrator, may do to a plain group what he may not do to an
// administrators' group with the very same rights and query rights. Each
// check is made for both twins, so no other refusal can stand in for the
// administrators'-group rule.
#include "core/database/DatabaseHelpers.h"
#include "core/rights/RightsGroups.h"
#include "core/rights/RightsGuard.h"
#include "platform/database/Query.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vm;
using vmtest::UserBuilder;

namespace {

class RightsAdminGroupTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    if (HasFatalFailure()) return;
    const QString admin = QueryScalar(db(), QStringLiteral("SELECT ID FROM Employee WHERE IsSystem = 1")).toString();
    QList<int> every;
    for (const RightBox& box : kRightBoxes) every << box.category;
    const QString mighty = vmtest::AddRightsGroup(db(), QStringLiteral("全权组"), every);
    m_clerk = UserBuilder(db()).name(QStringLiteral("全权职员")).rightsGroup(mighty).range(50).insert();
    // The twins: the same rights, no query rights; one is an administrators' group.
    m_plain = vmtest::AddRightsGroup(db(), QStringLiteral("普通组"), {102});
    m_adminTwin = vmtest::AddRightsGroup(db(), QStringLiteral("二号管理组"), {102});
    db().execute(QStringLiteral("UPDATE RightModule SET IsSystem = 1 WHERE ModuleID = ?"), {m_adminTwin});
    m_newbie = employee(QStringLiteral("新人"));
    // A login in a plain group of its own, to be moved into either twin.
    const QString lesser = vmtest::AddRightsGroup(db(), QStringLiteral("助理组"), {102});
    m_assistant = UserBuilder(db()).name(QStringLiteral("助理")).rightsGroup(lesser).range(10).insert();
    // The clerk sees every employee's records.
    QStringList everyone;
    Query q(db());
    q.open(QStringLiteral("SELECT ID FROM Employee"));
    while (q.next()) everyone << q.value(0).toString();
    QString error;
    ASSERT_TRUE(ApplyQueryRights(db(), admin, mighty, everyone, &error)) << error.toStdString();
    m_admin2 = UserBuilder(db()).name(QStringLiteral("副管理员")).rightsGroup(m_adminTwin).range(60).insert();
  }

  QString employee(const QString& name) {
    const QString id = NewGuidText();
    const QString dept = QueryScalar(db(), QStringLiteral("SELECT DeptID FROM Dept")).toString();
    db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES(?, ?, ?)"), {id, name, dept});
    return id;
  }

  QString m_clerk, m_plain, m_adminTwin, m_newbie, m_assistant, m_admin2;
};

struct RuleCase {
  const char* what;
  std::function<bool(Database&, const ActorRights&, const QString& group)> may;
};

TEST_P(RightsAdminGroupTest, OnlyTheAdministratorsGroupRuleRefuses) {
  const ActorRights clerk = LoadActorRights(db(), m_clerk);
  ASSERT_FALSE(clerk.administrator);
  const ActorRights admin2 = LoadActorRights(db(), m_admin2);
  ASSERT_TRUE(admin2.administrator) << "a member of any administrators' group is an administrator";
  const RuleCase cases[] = {
      {"a member of the group sees and does no more than he",
       [](Database& c, const ActorRights& a, const QString& g) { return GroupWithinActor(c, a, g); }},
      {"a new login in the group",
       [&](Database& c, const ActorRights& a, const QString& g) { return MayAddLogin(c, a, m_newbie, g, 10); }},
      {"a login moved into the group",
       [&](Database& c, const ActorRights& a, const QString& g) {
         return MayChangeLogin(c, a, m_assistant, m_assistant, g, 10);
       }},
      {"the group's rights in the rights window",
       [](Database& c, const ActorRights& a, const QString& g) { return MayEditGroup(c, a, g); }},
      {"the group gets another right he holds",
       [](Database& c, const ActorRights& a, const QString& g) {
         return MaySetGroupRights(c, a, g, {102, 103});
       }},
      {"the group sees an employee he sees",
       [&](Database& c, const ActorRights& a, const QString& g) { return MaySetQueryRights(c, a, g, {m_newbie}); }},
      {"the group renamed or deleted",
       [](Database& c, const ActorRights& a, const QString& g) { return MayRenameOrDeleteGroup(c, a, g); }},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.may(db(), clerk, m_plain)) << "allowed for a plain group";
    EXPECT_FALSE(c.may(db(), clerk, m_adminTwin)) << "refused for its administrators' twin";
    EXPECT_TRUE(c.may(db(), admin2, m_adminTwin)) << "allowed to an administrator";
  }
}

VM_INSTANTIATE_ENGINE_TEST(RightsAdminGroupTest);

}  // namespace
