// Rights groups with their operation and query rights, on every engine.
#include "core/database/DatabaseHelpers.h"
#include "core/rights/RightsGroups.h"
#include "platform/database/Query.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/LockWaits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <thread>

using namespace vm;

namespace {

class RightsGroupsTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    m_adminGroup = QueryScalar(db(), QStringLiteral("SELECT ModuleID FROM RightModule WHERE IsSystem = 1")).toString();
    m_adminUser = QueryScalar(db(), QStringLiteral("SELECT ID FROM Employee WHERE IsSystem = 1")).toString();
  }
  int count(const QString& table, const QString& moduleId) {
    return QueryScalar(db(), QStringLiteral("SELECT count(*) FROM %1 WHERE ModuleID = ?").arg(table), {moduleId})
        .toInt();
  }
  QStringList queryUsers(const QString& moduleId) {
    QStringList out;
    Query q(db());
    q.open(QStringLiteral("SELECT UserID FROM RightQuery WHERE ModuleID = ?"), {moduleId});
    while (q.next()) out << q.text(QStringLiteral("UserID"));
    out.sort();
    return out;
  }
  QString m_adminGroup, m_adminUser;
};

TEST_P(RightsGroupsTest, ApplyReplacesTheOperationRights) {
  const QString group = vmtest::AddRightsGroup(db(), QStringLiteral("销售组"), {102, 103, 14});
  db().execute(QStringLiteral("INSERT INTO RightGroup(GroupID, ModuleID, CategoryID) VALUES('G-X', ?, 'abc')"),
               {group});
  db().execute(QStringLiteral("INSERT INTO RightGroup(GroupID, ModuleID, CategoryID) VALUES('G-Y', ?, '999')"),
               {group});
  EXPECT_EQ(LoadGroupRights(db(), group), (QSet<int>{102, 103, 14})) << "unknown categories are left out";

  QString error;
  ASSERT_TRUE(ApplyGroupRights(db(), m_adminUser, group, {104, 10, 15}, &error)) << error.toStdString();
  EXPECT_EQ(LoadGroupRights(db(), group), (QSet<int>{104, 10, 15}));
  EXPECT_EQ(count(QStringLiteral("RightGroup"), group), 3);

  ASSERT_TRUE(ApplyGroupRights(db(), m_adminUser, group, {}, &error));
  EXPECT_EQ(count(QStringLiteral("RightGroup"), group), 0);
  // The administrators' rights are untouched.
  EXPECT_EQ(LoadGroupRights(db(), m_adminGroup).size(), 18);
}

TEST_P(RightsGroupsTest, BoxTableHasEveryCategoryOnce) {
  QSet<int> categories;
  for (const RightBox& box : kRightBoxes) categories.insert(box.category);
  EXPECT_EQ(categories,
            (QSet<int>{102, 103, 104, 112, 113, 114, 132, 133, 134, 122, 121, 124, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(kRightBoxes[0].category, 102);
  EXPECT_EQ(kRightBoxes[10].category, 121);
  EXPECT_EQ(kRightBoxes[17].category, 15);
}

TEST_P(RightsGroupsTest, GroupsAreCreatedEditedAndDeletedWithTheirRows) {
  QString id, error;
  EXPECT_FALSE(CreateRightsGroup(db(), QString(), QStringLiteral("x"), &id, &error));
  EXPECT_EQ(error, kGroupNameEmptyMessage);
  ASSERT_TRUE(CreateRightsGroup(db(), QStringLiteral("客服'组"), QStringLiteral("备注"), &id, &error));
  EXPECT_FALSE(IsAdministratorGroup(db(), id));
  QString name, remark;
  ASSERT_TRUE(ReadRightsGroup(db(), id, &name, &remark));
  EXPECT_EQ(name, QStringLiteral("客服'组"));
  EXPECT_EQ(remark, QStringLiteral("备注"));
  ASSERT_TRUE(UpdateRightsGroup(db(), m_adminUser, id, QStringLiteral("客服组"), QString(), &error));
  ASSERT_TRUE(ReadRightsGroup(db(), id, &name, &remark));
  EXPECT_EQ(name, QStringLiteral("客服组"));
  EXPECT_FALSE(ReadRightsGroup(db(), QStringLiteral("NO-SUCH"), &name, &remark));

  ASSERT_TRUE(ApplyGroupRights(db(), m_adminUser, id, {102, 11}, &error));
  const QString someone = vmtest::UserBuilder(db()).name(QStringLiteral("甲")).rightsGroup(m_adminGroup).insert();
  ASSERT_TRUE(ApplyQueryRights(db(), m_adminUser, id, {someone}, &error));

  // In use by a login: refused, nothing removed.
  const QString user = vmtest::UserBuilder(db()).name(QStringLiteral("乙")).rightsGroup(id).insert();
  EXPECT_FALSE(DeleteRightsGroup(db(), m_adminUser, id, &error));
  EXPECT_EQ(error, kGroupInUseMessage);
  EXPECT_EQ(count(QStringLiteral("RightModule"), id), 1);
  EXPECT_EQ(count(QStringLiteral("RightGroup"), id), 2);

  db().execute(QStringLiteral("DELETE FROM RightUser WHERE UserID = ?"), {user});
  ASSERT_TRUE(DeleteRightsGroup(db(), m_adminUser, id, &error)) << error.toStdString();
  for (const char* table : {"RightModule", "RightGroup", "RightQuery"})
    EXPECT_EQ(count(QString::fromLatin1(table), id), 0) << table;
}

// Another workstation gives a login the group while it is being deleted:
// the delete waits for it and keeps the group, so no login is left in a
// group that is gone.
TEST_P(RightsGroupsTest, AGroupGivenToALoginMeanwhileIsKept) {
  const QString group = vmtest::AddRightsGroup(db(), QStringLiteral("客服组"), {102});
  const QString user = vmtest::UserBuilder(db()).name(QStringLiteral("丙")).rightsGroup(m_adminGroup).insert();
  auto other = Database::open(temp().settings());
  ASSERT_TRUE(other);
  other->execute(QStringLiteral("BEGIN"));
  other->execute(QStringLiteral("UPDATE RightUser SET RightModuleID = ? WHERE UserID = ?"), {group, user});
  bool deleted = true;
  QString error;
  std::atomic<bool> ended{false};
  vmtest::LockWaitWatch waits(temp().settings());
  std::thread deleter([&] {
    // A connection belongs to the thread that opened it.
    auto conn = Database::open(temp().settings());
    if (!conn) {
      error = QStringLiteral("no connection");
      return;
    }
    deleted = DeleteRightsGroup(*conn, m_adminUser, group, &error);
    ended = true;
  });
  // The other workstation commits once the delete waits for it.
  EXPECT_TRUE(vmtest::WaitForState([&] { return waits.seen() || ended; }));
  EXPECT_FALSE(ended) << "the delete did not wait for the other workstation";
  other->execute(QStringLiteral("COMMIT"));
  deleter.join();
  EXPECT_FALSE(deleted);
  EXPECT_EQ(error, kGroupInUseMessage);
  EXPECT_EQ(count(QStringLiteral("RightModule"), group), 1);
}

TEST_P(RightsGroupsTest, QueryRightsAndTheAdministratorsRefresh) {
  const QString group = vmtest::AddRightsGroup(db(), QStringLiteral("销售组"), {});
  const QString a = vmtest::UserBuilder(db()).name(QStringLiteral("甲")).rightsGroup(group).insert();
  const QString b = vmtest::UserBuilder(db()).name(QStringLiteral("乙")).rightsGroup(group).insert();
  const QString noLogin = NewGuidText();
  db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES(?, '丙', 'D-GONE')"), {noLogin});

  QString error;
  ASSERT_TRUE(ApplyQueryRights(db(), m_adminUser, group, {a, b}, &error));
  ASSERT_TRUE(ApplyQueryRights(db(), m_adminUser, group, {b}, &error));
  EXPECT_EQ(queryUsers(group), QStringList{b});

  // Members as the grid lists them: the member's names and the flag.
  {
    Query q(db());
    q.open(GroupMembersSql(group));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(QStringLiteral("Name")), QStringLiteral("乙"));
    EXPECT_EQ(q.text(QStringLiteral("DeptName")), QStringLiteral("销售部"));
    EXPECT_EQ(q.value(QStringLiteral("IsSystem")).toInt(), 0);
    EXPECT_FALSE(q.next());
  }
  // A quote in the key cannot change the statement.
  {
    Query q(db());
    q.open(GroupMembersSql(QStringLiteral("x' OR '1'='1")));
    EXPECT_FALSE(q.next());
  }

  ASSERT_TRUE(RefreshAdministratorQueryRights(db(), m_adminUser, &error)) << error.toStdString();
  QStringList everyone;
  {
    Query q(db());
    q.open(QStringLiteral("SELECT ID FROM Employee"));
    while (q.next()) everyone << q.text(QStringLiteral("ID"));
  }
  everyone.sort();
  EXPECT_EQ(queryUsers(m_adminGroup), everyone);
  EXPECT_TRUE(everyone.contains(noLogin));
  EXPECT_EQ(queryUsers(group), QStringList{b}) << "other groups keep theirs";

  // Without an administrator group nothing happens.
  db().execute(QStringLiteral("UPDATE RightModule SET IsSystem = 0"));
  db().execute(QStringLiteral("DELETE FROM RightQuery"));
  EXPECT_TRUE(RefreshAdministratorQueryRights(db(), m_adminUser, &error));
  EXPECT_EQ(CountRows(db(), QStringLiteral("RightQuery")), 0);
}

}  // namespace

VM_INSTANTIATE_ENGINE_TEST(RightsGroupsTest);
