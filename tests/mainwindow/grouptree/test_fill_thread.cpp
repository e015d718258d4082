// The group-tree fill thread: what a fill shows for a user, hidden groups,
// counts, owners, refreshes that overlap, and database errors mid-fill.
#include "tests/mainwindow/GroupTreeFixture.h"

#include "mainwindow/grouptree/FillTreeThread.h"
#include "mainwindow/grouptree/GroupTreeModel.h"
#include "tests/support/StateWaits.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTest>

using namespace vm;
using vmtest::GroupTreeFixture;

namespace {

// The three root captions; each path given to node() and text() starts with one of them, followed
// by "/"-separated child captions.
const QString kAll = QStringLiteral("所有记录");
const QString kPublic = QStringLiteral("公共信息");
const QString kOwners = QStringLiteral("所属人员");

class FillThreadTest : public GroupTreeFixture {
 protected:
  // Fill parameters built from the current user globals. The counts flag comes from
  // CurrentUserIsSystem, so only a system user's fill carries the stored counts into the captions.
  // ReadGroupTree below uses these parameters.
  FillTreeParams params() {
    FillTreeParams p;
    p.connection = db().settings();
    p.counts = CurrentUserIsSystem;
    p.level = CurrentRange;
    p.userName = CurrentUserName;
    p.rightModule = CurrentRightModule;
    p.userId = CurrentUserID;
    return p;
  }
  // The caption as the model displays it, with a "(n)" suffix when a count is shown. The bare
  // caption field in the node data does not carry that suffix.
  QString text(const QString& path) { return panel->model()->data(panel->model()->indexOf(node(path))).toString(); }
  // Every node as "depth caption", depth first.
  QStringList outline() {
    QStringList lines;
    // A pre-order walk: each node is listed before its children, and the root's direct children
    // are at depth 0. std::function is used so the lambda can call itself.
    std::function<void(const GroupNode*, int)> walk = [&](const GroupNode* n, int depth) {
      for (int i = 0; i < n->childCount(); ++i) {
        lines << QString::number(depth) + QLatin1Char(' ') + n->child(i)->data.Caption;
        walk(n->child(i), depth + 1);
      }
    };
    walk(panel->tree().root(), 0);
    return lines;
  }
};

TEST_P(FillThreadTest, EmptyClassGivesRootsAndOwnersOnly) {
  const QString zhao = addEmployee(QStringLiteral("赵六"));
  const QString qian = addEmployee(QStringLiteral("钱七"));
  addEmployee(QStringLiteral("孙八"));  // not allowed: not shown
  allowOwner(adminModule, zhao);
  allowOwner(adminModule, qian);
  allowOwner(adminModule, adminId);  // the own node is not repeated
  makePanel();

  // The user's own node (管理员) comes first under 所属人员, then the allowed employees. Allowing the
  // user himself does not add a second 管理员.
  EXPECT_EQ(outline(), (QStringList{"0 所有记录", "0 公共信息", "0 所属人员", "1 管理员", "1 赵六", "1 钱七"}));
  const GroupNode* all = node(kAll);
  EXPECT_EQ(all->data.Kind, KindAllRecords);
  EXPECT_EQ(all->data.IsSystem, 1);
  EXPECT_EQ(all->data.ImageIndex, 0);
  EXPECT_EQ(node(kPublic)->data.Kind, KindPublic);
  EXPECT_EQ(node(kPublic)->data.ImageIndex, 6);
  EXPECT_EQ(node(kOwners)->data.Kind, KindGroup);
  EXPECT_EQ(node(kOwners)->data.ImageIndex, 14);
  const GroupNode* own = node(kOwners + QStringLiteral("/管理员"));
  EXPECT_EQ(own->data.UserID, adminId);
  EXPECT_EQ(own->data.Kind, KindOwner);
  EXPECT_EQ(own->data.ImageIndex, 12);
  EXPECT_EQ(own->data.IsSystem, 1);
  EXPECT_EQ(node(kOwners + QStringLiteral("/赵六"))->data.UserID, zhao);
  // The first root is expanded, the others are not.
  EXPECT_TRUE(panel->VSTreeSort->isExpanded(panel->model()->indexOf(node(kAll))));
  EXPECT_TRUE(panel->actStRefresh->isEnabled());
}

TEST_P(FillThreadTest, GroupsTwiceHiddenLevelsAndCounts) {
  // The arguments are id, parent id, caption, sibling order, RangeRefer and stored count. Siblings
  // are sorted by the fourth value, so B (1) precedes A (2) and A2 (1) precedes A1 (2).
  addGroup(1, 0, QStringLiteral("A"), 2, 0, 7);
  addGroup(2, 1, QStringLiteral("A1"), 2);
  addGroup(3, 1, QStringLiteral("A2"), 1);
  addGroup(4, 0, QStringLiteral("B"), 1);
  addGroup(5, 0, QStringLiteral("Hidden"), 5, 60);
  addGroup(6, 5, QStringLiteral("UnderHidden"), 6, 0);
  addGroup(7, 99, QStringLiteral("Orphan"), 7, 0);
  addGroup(8, 3, QStringLiteral("Deep"), 8, 10, 3);
  CurrentRange = 50;
  makePanel();

  // Each visible group appears twice, once under 所有记录 and once under 公共信息. Hidden (RangeRefer 60
  // above CurrentRange 50) is dropped with UnderHidden. Orphan's parent 99 does not exist, so it
  // is dropped too.
  EXPECT_EQ(outline(), (QStringList{"0 所有记录", "1 B", "1 A", "2 A2", "3 Deep", "2 A1", "0 公共信息", "1 B", "1 A",
                                    "2 A2", "3 Deep", "2 A1", "0 所属人员", "1 管理员"}));
  EXPECT_EQ(node(kAll + QStringLiteral("/A/A2/Deep"))->data.Kind, KindGroup);
  EXPECT_EQ(node(kPublic + QStringLiteral("/A/A2/Deep"))->data.Kind, KindPublic);
  EXPECT_EQ(node(kAll + QStringLiteral("/A/A2/Deep"))->data.RangeRefer, 10);
  EXPECT_EQ(node(kAll + QStringLiteral("/A"))->data.IsGroup, 1);
  EXPECT_EQ(node(kAll + QStringLiteral("/A"))->data.ID, 1);
  // Administrators see the stored counts.
  EXPECT_EQ(text(kAll + QStringLiteral("/A")), QStringLiteral("A(7)"));
  EXPECT_EQ(text(kPublic + QStringLiteral("/A/A2/Deep")), QStringLiteral("Deep(3)"));
  // B's stored count is 0, so its caption has no suffix.
  EXPECT_EQ(text(kAll + QStringLiteral("/B")), QStringLiteral("B"));

  // Other users see captions only, until a node is opened.
  CurrentUserIsSystem = false;
  // At level 5, Deep's RangeRefer of 10 is too high, so it disappears from both copies.
  CurrentRange = 5;
  ASSERT_TRUE(fill());
  EXPECT_EQ(outline(), (QStringList{"0 所有记录", "1 B", "1 A", "2 A2", "2 A1", "0 公共信息", "1 B", "1 A", "2 A2",
                                    "2 A1", "0 所属人员", "1 管理员"}));
  EXPECT_EQ(text(kAll + QStringLiteral("/A")), QStringLiteral("A"));
  // A count set directly is shown even for a user whose fill carried no counts.
  panel->SetNodeCount(node(kAll + QStringLiteral("/A")), 12);
  EXPECT_EQ(text(kAll + QStringLiteral("/A")), QStringLiteral("A(12)"));
}

TEST_P(FillThreadTest, OwnersOfTheRightsGroup) {
  const QString zhao = addEmployee(QStringLiteral("赵六"));
  const QString other = makeModule({});
  // A row under another rights group adds no owner node here.
  allowOwner(other, zhao);  // another rights group's row
  makePanel();
  EXPECT_EQ(childCaptions(node(kOwners)), QStringList{"管理员"});

  // An owner named by two rows gets two nodes; rows naming the user
  // himself under other rights groups are skipped.
  allowOwner(adminModule, zhao);
  allowOwner(adminModule, zhao);
  allowOwner(other, adminId);
  ASSERT_TRUE(fill());
  EXPECT_EQ(childCaptions(node(kOwners)), (QStringList{"管理员", "赵六", "赵六"}));
}

TEST_P(FillThreadTest, TwoQuickRefreshesLeaveOneCompleteFill) {
  addStandardGroups();
  makePanel();
  QSignalSpy filled(panel.get(), &GroupTreePanel::treeFilled);
  // The refresh action stays disabled until the running fill ends.
  panel->actStRefreshExecute();
  EXPECT_FALSE(panel->actStRefresh->isEnabled());
  addGroup(9, 0, QStringLiteral("C"));
  panel->StartTreeFill();  // as after a new login: not through the disabled action
  panel->StartTreeFill();
  ASSERT_TRUE(vmtest::WaitForState([&] { return !panel->isFilling(); }));
  // Results of the given-up fills, if any, arrive and are ignored.
  vmtest::LetLateEventsArrive();
  // Only the last started fill reports. Its outline includes C, which was added after the first
  // refresh began, so the earlier fills' results were discarded.
  EXPECT_EQ(filled.size(), 1);
  EXPECT_TRUE(filled[0][0].toBool());
  EXPECT_EQ(outline(), (QStringList{"0 所有记录", "1 A", "2 A1", "2 A2", "1 B", "1 C", "0 公共信息", "1 A", "2 A1",
                                    "2 A2", "1 B", "1 C", "0 所属人员", "1 管理员"}));
  EXPECT_TRUE(panel->actStRefresh->isEnabled());
}

TEST_P(FillThreadTest, DatabaseErrorEndsTheFillWithTheNodesReadSoFar) {
  addStandardGroups();
  addEmployee(QStringLiteral("赵六"));
  // The groups are read before the owners' rights table fails. They stay in the tree, and the fill
  // reports failure.
  db().execute(QStringLiteral("DROP TABLE RightQuery"));
  makePanel();
  QSignalSpy filled(panel.get(), &GroupTreePanel::treeFilled);
  ASSERT_TRUE(fill());
  EXPECT_EQ(outline(), (QStringList{"0 所有记录", "1 A", "2 A1", "2 A2", "1 B", "0 公共信息", "1 A", "2 A1", "2 A2",
                                    "1 B", "0 所属人员", "1 管理员"}));
  ASSERT_EQ(filled.size(), 1);
  // treeFilled carries a success flag and then an error message.
  EXPECT_FALSE(filled[0][0].toBool());
  EXPECT_FALSE(filled[0][1].toString().isEmpty());
  EXPECT_TRUE(panel->actStRefresh->isEnabled());

  // Groups unreadable: the roots stay and the fill still ends.
  db().execute(QStringLiteral("DROP TABLE CLASS"));
  ASSERT_TRUE(fill());
  EXPECT_EQ(outline(), (QStringList{"0 所有记录", "0 公共信息", "0 所属人员"}));
  EXPECT_TRUE(panel->actStRefresh->isEnabled());
}

TEST_P(FillThreadTest, UnreachableDatabaseStillEndsTheFill) {
  makePanel();
  ConnectionSettings broken = db().settings();
  // The database path and port 1 are unreachable for either engine. The two-second timeout keeps
  // the failed open short.
  broken.database = QStringLiteral("/nonexistent-folder/none.db");
  broken.server = QStringLiteral("127.0.0.1");
  broken.port = 1;
  broken.connectTimeoutSeconds = 2;
  auto conn = Database::open(broken);
  ASSERT_EQ(conn, nullptr);
  // Positional fields: connection, counts, level 100, user name, rights module, user id.
  FillTreeThread thread(FillTreeParams{broken, true, 100, QStringLiteral("管理员"), adminModule, adminId}, 1);
  QSignalSpy read(&thread, &FillTreeThread::treeRead);
  thread.start();
  ASSERT_TRUE(thread.wait(20000));
  // The spy may already hold the cross-thread signal when wait() is called. In that case the wait
  // times out, and the size check still passes.
  ASSERT_TRUE(read.wait(20000) || read.size() == 1);
  // The prepared tree is the signal's second argument. With no connection, it is incomplete,
  // carries an error and has no nodes.
  const auto tree = read[0][1].value<PreparedTree>();
  EXPECT_FALSE(tree.complete);
  EXPECT_FALSE(tree.error.isEmpty());
  EXPECT_TRUE(tree.nodes.empty());
}

TEST_P(FillThreadTest, ReadingStopsWhenAsked) {
  addStandardGroups();
  int asked = 0;
  // The stop callback returns true from its third call on. Reading then ends early, incomplete but
  // with an empty error, because a stop is not a failure.
  const PreparedTree stopped = ReadGroupTree(db(), params(), [&] { return ++asked > 2; });
  EXPECT_FALSE(stopped.complete);
  EXPECT_TRUE(stopped.error.isEmpty());
  const PreparedTree whole = ReadGroupTree(db(), params());
  EXPECT_TRUE(whole.complete);
  // 3 roots, plus A, A1, A2 and B under each of the two group roots, plus the user's own owner
  // node: 3 + 4 + 4 + 1 = 12.
  EXPECT_EQ(whole.nodes.size(), 3u + 4u + 4u + 1u);
  EXPECT_LT(stopped.nodes.size(), whole.nodes.size());
}

TEST_P(FillThreadTest, PanelClosedWhileAFillRuns) {
  // Groups 1–10 are top level, and group i above 10 goes under group i % 10 + 1. For example, 11
  // goes under 2 and 20 goes under 1. This gives the fill enough nodes to still be running when
  // the panel closes.
  for (int i = 1; i <= 200; ++i) addGroup(i, i > 10 ? i % 10 + 1 : 0, QStringLiteral("G%1").arg(i));
  makePanel();
  panel->StartTreeFill();
  tester.reset();
  panel.reset();  // waits for the fill; its result goes nowhere
  vmtest::LetLateEventsArrive();  // and does not bring the program down when delivered
  SUCCEED();
}

VM_INSTANTIATE_ENGINE_TEST(FillThreadTest);

}  // namespace
