// The fills of the administration trees on each engine: the tree built on
// the GUI thread from the worker's rows, check boxes on a check tree, and a
// window closed in the middle of its fill.
#include "controls/CheckTreeView.h"
#include "core/database/DatabaseHelpers.h"
#include "dialogs/users/AdminTreeFill.h"
#include "tests/support/InstalledDatabase.h"

#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

using namespace vm;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

class AdminTreeFillTest : public vmtest::InstalledEngineTest {
 protected:
  void TearDown() override {
    AdminTreeFill::WaitForAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    InstalledEngineTest::TearDown();
  }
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
  // Fills and waits for the result.
  void fill(QTreeWidget* tree, AdminTreeKind kind, const QString& moduleId = {}) {
    AdminTreeFill* f = AdminTreeFill::Start(tree, db().settings(), kind, moduleId);
    QSignalSpy done(f, &AdminTreeFill::filled);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_TRUE(done.at(0).at(0).toBool()) << done.at(0).at(1).toString().toStdString();
    EXPECT_FALSE(f->running());
  }
};

TEST_P(AdminTreeFillTest, DepartmentTreeIsBuiltExpandedUnderItsRoot) {
  const QString id = dept(S("销售部"));
  QTreeWidget tree;
  fill(&tree, AdminTreeKind::Departments);
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree.topLevelItem(0);
  EXPECT_EQ(root->text(0), S("所有部门"));
  EXPECT_EQ(AdminNodeKind(root), AdminKindRoot);
  EXPECT_TRUE(root->isExpanded());
  ASSERT_EQ(root->childCount(), 2);  // with the seeded "系统管理部"
  EXPECT_EQ(root->child(0)->text(0), S("销售部"));
  EXPECT_EQ(AdminNodeId(root->child(0)), id);
  EXPECT_EQ(AdminNodeKind(root->child(0)), AdminKindGroup);
  EXPECT_EQ(AdminNodeImageIndex(root->child(0)), 1);
}

TEST_P(AdminTreeFillTest, QueryRightsTreeGetsCheckBoxesAndMembers) {
  const QString sales = dept(S("销售部"));
  dept(S("空部"));
  const QString zhang = employee(S("张三"), sales);
  const QString module = NewGuidText();
  db().execute(QStringLiteral("INSERT INTO RightModule(ModuleID, ModuleName) VALUES(?, 'q')"), {module});
  db().execute(QStringLiteral("INSERT INTO RightQuery(QueryID, ModuleID, UserID) VALUES(?, ?, ?)"),
               {NewGuidText(), module, zhang});
  CheckTreeView tree;
  tree.SetCanSyncNode(true);  // departments follow their employees, as the editor has it
  int added = 0;
  AdminTreeFill* f = AdminTreeFill::Start(&tree, db().settings(), AdminTreeKind::QueryRights, module);
  // The window sets check states as nodes are added, from Member.
  QObject::connect(f, &AdminTreeFill::nodeAdded, &tree, [&](QTreeWidgetItem* node, const AdminTreeRow& row) {
    ++added;
    if (row.Member) tree.SetChecked(node, true);
  });
  QSignalSpy done(f, &AdminTreeFill::filled);
  ASSERT_TRUE(done.wait(10000));
  EXPECT_EQ(added, 5);  // 系统管理部 with 管理员, 销售部 with 张三, 空部

  QTreeWidgetItem* salesNode = nullptr;
  QTreeWidgetItem* empty = nullptr;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) {
    if (tree.topLevelItem(i)->text(0) == S("销售部")) salesNode = tree.topLevelItem(i);
    if (tree.topLevelItem(i)->text(0) == S("空部")) empty = tree.topLevelItem(i);
  }
  ASSERT_TRUE(salesNode && empty);
  ASSERT_EQ(salesNode->childCount(), 1);
  QTreeWidgetItem* z = salesNode->child(0);
  EXPECT_EQ(AdminNodeMember(z), 1);
  EXPECT_EQ(AdminNodeKind(z), AdminKindEmployee);
  EXPECT_TRUE(tree.GetChecked(z));
  // The department follows its one ticked employee.
  EXPECT_TRUE(tree.GetChecked(salesNode));
  EXPECT_EQ(CheckTreeView::StateIndex(empty), 1);
  // No expand button on a department without employees.
  EXPECT_EQ(empty->childCount(), 0);
  EXPECT_EQ(empty->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

TEST_P(AdminTreeFillTest, ClosingTheWindowDuringItsFillDropsTheResult) {
  for (int i = 0; i < 30; ++i) dept(QStringLiteral("部%1").arg(i));
  int added = 0;
  QObject counter;
  for (int round = 0; round < 5; ++round) {
    auto* window = new QWidget;
    auto* tree = new QTreeWidget(window);
    AdminTreeFill* f = AdminTreeFill::Start(tree, db().settings(), AdminTreeKind::Owners);
    QObject::connect(f, &AdminTreeFill::nodeAdded, &counter, [&added] { ++added; });
    delete window;
  }
  // The workers end by themselves; their results reach nobody.
  AdminTreeFill::WaitForAll();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(added, 0);
}

TEST_P(AdminTreeFillTest, ReadingErrorLeavesTheRowsReadAndSaysSo) {
  db().execute(QStringLiteral("DROP TABLE Employee"));
  QTreeWidget tree;
  AdminTreeFill* f = AdminTreeFill::Start(&tree, db().settings(), AdminTreeKind::Owners);
  QSignalSpy done(f, &AdminTreeFill::filled);
  ASSERT_TRUE(done.wait(10000));
  EXPECT_FALSE(done.at(0).at(0).toBool());
  EXPECT_FALSE(done.at(0).at(1).toString().isEmpty());
  EXPECT_EQ(tree.topLevelItemCount(), 1);  // the seeded department, read before the error
  EXPECT_TRUE(tree.isEnabled());
}

VM_INSTANTIATE_ENGINE_TEST(AdminTreeFillTest);

}  // namespace
