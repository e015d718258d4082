// The rows of the four administration trees on each engine: order, roots,
// empty departments, members of a rights group, employees whose department
// is gone, and a reading ended by an error or a stop.
#include "core/database/DatabaseHelpers.h"
#include "core/users/AdminTreeRows.h"
#include "platform/database/Query.h"
#include "tests/support/InstalledDatabase.h"

using namespace vm;

namespace {

// Turns a UTF-8 literal into a QString, since the captions are Chinese.
QString S(const char* text) { return QString::fromUtf8(text); }

class AdminTreeRowsTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    InstalledEngineTest::SetUp();
    // The base SetUp may fail or skip the engine; then there is no database to clear.
    if (HasFatalFailure() || IsSkipped()) return;
    // Start without the seeded department, employee and group.
    db().execute(QStringLiteral("DELETE FROM Employee"));
    // Employees are deleted before departments, so no employee is left pointing at a deleted
    // department.
    db().execute(QStringLiteral("DELETE FROM Dept"));
  }
  // Each helper inserts one row under a fresh GUID and returns that ID so tests can link rows.
  QString dept(const QString& name) {
    const QString id = NewGuidText();
    db().execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES(?, ?)"), {id, name});
    return id;
  }
  QString employee(const QString& name, const QString& deptId) {
    const QString id = NewGuidText();
    db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES(?, ?, ?)"), {id, name, deptId});
    return id;
  }
  QString group(const QString& name) {
    const QString id = NewGuidText();
    db().execute(QStringLiteral("INSERT INTO RightModule(ModuleID, ModuleName) VALUES(?, ?)"), {id, name});
    return id;
  }
  // A RightQuery row makes userId a member of the group moduleId.
  void member(const QString& moduleId, const QString& userId) {
    db().execute(QStringLiteral("INSERT INTO RightQuery(QueryID, ModuleID, UserID) VALUES(?, ?, ?)"),
                 {NewGuidText(), moduleId, userId});
  }
  // Each row as "depth caption", with kind, member and check type where
  // the tree has them.
  static QStringList outline(const AdminTreeRows& t) {
    QStringList lines;
    for (const AdminTreeRow& r : t.rows) {
      int depth = 0;
      // Depth is the number of parent steps until an index below zero, so root rows have depth 0.
      // For example, a department under the root has depth 1.
      for (int p = r.parent; p >= 0; p = t.rows[p].parent) ++depth;
      lines << QStringLiteral("%1 %2 k%3 m%4 c%5")
                   .arg(depth)
                   .arg(r.Caption)
                   .arg(r.Kind)
                   .arg(r.Member)
                   .arg(static_cast<int>(r.CheckType));
    }
    return lines;
  }
};

// The root row has an empty ID, kind 1 and image 0. Departments follow in descending name order,
// C, B, A, each with image 1, and employees do not appear.
TEST_P(AdminTreeRowsTest, DepartmentTreeHasItsRootAndNamesDescending) {
  const QString b = dept(S("B部"));
  dept(S("A部"));
  dept(S("C部"));
  employee(S("张三"), b);  // employees are not in this tree
  const AdminTreeRows t = ReadAdminTree(db(), AdminTreeKind::Departments);
  EXPECT_TRUE(t.complete);
  EXPECT_EQ(outline(t),
            (QStringList{S("0 所有部门 k1 m0 c0"), S("1 C部 k0 m0 c0"), S("1 B部 k0 m0 c0"), S("1 A部 k0 m0 c0")}));
  EXPECT_TRUE(t.rows[0].ID.isEmpty());
  EXPECT_EQ(t.rows[0].ImageIndex, 0);
  EXPECT_EQ(t.rows[2].ID, b);
  EXPECT_EQ(t.rows[2].ImageIndex, 1);
}

TEST_P(AdminTreeRowsTest, RightsGroupTreeHasItsRootAndNamesAscending) {
  // Removes the seeded group so that only the two groups below exist.
  db().execute(QStringLiteral("DELETE FROM RightModule"));
  group(S("销售"));
  const QString a = group(S("财务"));
  const AdminTreeRows t = ReadAdminTree(db(), AdminTreeKind::RightGroups);
  EXPECT_TRUE(t.complete);
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0].Caption, S("权限组"));
  EXPECT_EQ(t.rows[0].Kind, AdminKindRoot);
  // Ascending in the engine's own order of the names.
  const QString first =
      QueryScalar(db(), QStringLiteral("SELECT ModuleName FROM RightModule ORDER BY ModuleName")).toString();
  EXPECT_EQ(t.rows[1].Caption, first);
  EXPECT_EQ(t.rows[first == S("财务") ? 1 : 2].ID, a);
}

TEST_P(AdminTreeRowsTest, NoDepartments) {
  // With no departments, the department tree holds only its root, while the query-rights and owner
  // trees hold no rows at all, not even a root.
  EXPECT_EQ(outline(ReadAdminTree(db(), AdminTreeKind::Departments)), QStringList{S("0 所有部门 k1 m0 c0")});
  for (AdminTreeKind kind : {AdminTreeKind::QueryRights, AdminTreeKind::Owners}) {
    const AdminTreeRows t = ReadAdminTree(db(), kind, group(S("g")));
    EXPECT_TRUE(t.complete);
    EXPECT_TRUE(t.rows.empty());
  }
}

TEST_P(AdminTreeRowsTest, QueryRightsMarkMembersAndLeaveOutEmployeesWithoutDepartment) {
  const QString sales = dept(S("销售部"));
  dept(S("空部"));  // no employees: a department without children
  const QString zhang = employee(S("张三"), sales);
  employee(S("李四"), sales);
  const QString lost = employee(S("王五"), S("gone"));
  const QString g = group(S("查询组")), other = group(S("别组"));
  member(g, zhang);
  // A member whose department ID matches no department is left out entirely, even as a member.
  member(g, lost);  // a member whose department is gone is not shown
  member(other, zhang);
  const AdminTreeRows t = ReadAdminTree(db(), AdminTreeKind::QueryRights, g);
  EXPECT_TRUE(t.complete);
  QStringList lines = outline(t);
  // Employees within a department come in the server's order.
  ASSERT_EQ(lines.size(), 4);
  // Departments sit at depth 0 with check type 2, and an empty department is still listed.
  EXPECT_EQ(lines[0], S("0 销售部 k0 m0 c2"));
  QStringList people = lines.mid(1, 2);
  // Sorted because the order of employees within a department is the server's.
  people.sort();
  // Member is 1 only for members of the queried group; zhang's membership of the other group does
  // not count.
  EXPECT_EQ(people, (QStringList{S("1 张三 k1 m1 c1"), S("1 李四 k1 m0 c1")}));
  EXPECT_EQ(lines[3], S("0 空部 k0 m0 c2"));
}

TEST_P(AdminTreeRowsTest, OwnersHaveRadioButtonsAndNoMembers) {
  const QString sales = dept(S("销售部"));
  const QString zhang = employee(S("张三"), sales);
  const QString g = group(S("查询组"));
  member(g, zhang);
  const AdminTreeRows t = ReadAdminTree(db(), AdminTreeKind::Owners, g);
  // Owner rows use check type 3, and Member stays 0 even for zhang, who belongs to g.
  EXPECT_EQ(outline(t), (QStringList{S("0 销售部 k0 m0 c0"), S("1 张三 k1 m0 c3")}));
  EXPECT_EQ(t.rows[1].ID, zhang);
  EXPECT_EQ(t.rows[0].ID, sales);
}

TEST_P(AdminTreeRowsTest, ErrorEndsTheReadingWithTheRowsReadSoFar) {
  dept(S("销售部"));
  // With Employee gone, reading fails after the departments.
  db().execute(QStringLiteral("DROP TABLE Employee"));
  const AdminTreeRows t = ReadAdminTree(db(), AdminTreeKind::Owners);
  EXPECT_FALSE(t.complete);
  EXPECT_FALSE(t.error.isEmpty());
  // The department read before the failure is kept.
  EXPECT_EQ(outline(t), QStringList{S("0 销售部 k0 m0 c0")});
}

TEST_P(AdminTreeRowsTest, StopEndsTheReadingIncomplete) {
  dept(S("一部"));
  dept(S("二部"));
  int asked = 0;
  // The callback answers no on its first call and yes from its second, so the reading stops after
  // one row with no error recorded.
  const AdminTreeRows t = ReadAdminTree(db(), AdminTreeKind::QueryRights, {}, [&asked] { return ++asked > 1; });
  EXPECT_FALSE(t.complete);
  EXPECT_TRUE(t.error.isEmpty());
  EXPECT_EQ(t.rows.size(), 1u);
}

VM_INSTANTIATE_ENGINE_TEST(AdminTreeRowsTest);

}  // namespace
