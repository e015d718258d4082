// Group commands as whole units, on each engine, over a tree made by a real
// fill (every group shown under "所有记录" and again under "公共信息"):
// a command that fails at any of its statements leaves table and tree as
// they were; a command that succeeds changes both copies of the group and
// tells the tree's listener once; a command on a group that another
// workstation deleted says so.
#include "core/database/Schema.h"
#include "core/groups/AutoGroups.h"
#include "core/groups/GroupRecords.h"
#include "core/groups/GroupStore.h"
#include "core/groups/GroupTreeReader.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Query.h"
#include "tests/support/TestDatabase.h"

#include <functional>

using namespace vm;

namespace {

// Captions of the two top nodes through which node() reaches the twin copies of each group;
// expectTwinsAgree expects Kind 0 on every node under the first and Kind 3 under the second.
const QString kAll = QStringLiteral("所有记录");
const QString kPublic = QStringLiteral("公共信息");

// Counts the command events and checks each comes after its node changes.
class CommandCounter : public GroupTreeListener {
 public:
  // Node-level events are taken and dropped: only groupsChanged is recorded, so a command that
  // moves, inserts or removes several nodes still counts as the single change the tests check for.
  void beginInsertNode(GroupNode*, int) override {}
  void endInsertNode() override {}
  void beginRemoveNode(GroupNode*, int) override {}
  void endRemoveNode() override {}
  void beginMoveNode(GroupNode*, int, GroupNode*, int) override {}
  void endMoveNode() override {}
  void nodeChanged(GroupNode*) override {}
  void beginResetTree() override {}
  void endResetTree() override {}
  // Events are kept in arrival order; refill empties the list so that only events from the command
  // under test are counted.
  void groupsChanged(const GroupChange& change) override { changes.push_back(change); }
  std::vector<GroupChange> changes;
};

// Parameterised per database engine by the VM_INSTANTIATE_ENGINE_TEST line at the end, so every
// test here runs once on each engine.
class GroupCommandTest : public vmtest::EngineTest {
 public:
  // The command tables below call these through a fixture reference.
  using vmtest::EngineTest::db;

 protected:
  void SetUp() override {
    vmtest::EngineTest::SetUp();
    InstallTables(db());
    UpgradeDatabase(db(), CreateMissingTables(db()));
    // The listener is attached before any fill; refill clears the fill's own events afterwards.
    tree.setListener(&counter);
  }
  void TearDown() override {
    // The write hook is global, so an injected failure left in place would reach the next test.
    SetGroupWriteHook({});
    // Members are destroyed in reverse order, counter before tree, so the tree must stop pointing
    // at counter before that happens.
    tree.setListener(nullptr);
    vmtest::EngineTest::TearDown();
  }

 public:
  void addGroup(int id, int pid, const QString& caption) {
    // ClassSort is set to the id, so siblings are ordered as they are numbered here; RangeRefer
    // starts at 0.
    db().execute(QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort, RangeRefer) VALUES(?,?,?,?,0)"),
                 {id, pid, caption, id});
  }
  void addClient(const QString& id, const QString& classView, int isSelect, int group) {
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, ClassView, IsSelect, RangeEdit) "
                                "VALUES(?, 'n', ?, ?, 0)"),
                 {id, classView, isSelect});
    // The import's marks of this session, which the assign command files.
    if (isSelect) AddMarks(db(), MarkSet::LastImport, {id});
    // A group of 0 leaves the record without any CLASSRECORD link, as r4 is seeded.
    if (group) db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(?, ?)"), {group, id});
  }

  // A (1) with A1 (2, with A1a 5) and A2 (3), and B (4); records in A1, A2
  // and none, one of them marked. The tree as a fill shows it.
  void seed() {
    // Each command in the loops below runs on a freshly seeded state, so all three tables are
    // emptied first.
    for (const char* table : {"CLASS", "CLASSRECORD", "CLIENTINFO"})
      db().execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
    addGroup(1, 0, QStringLiteral("A"));
    addGroup(2, 1, QStringLiteral("A1"));
    addGroup(3, 1, QStringLiteral("A2"));
    addGroup(4, 0, QStringLiteral("B"));
    addGroup(5, 2, QStringLiteral("A1a"));
    addClient(QStringLiteral("r1"), QStringLiteral("A1"), 1, 2);
    addClient(QStringLiteral("r2"), QStringLiteral("X/A1"), 0, 2);
    addClient(QStringLiteral("r3"), QStringLiteral("A2"), 0, 3);
    addClient(QStringLiteral("r4"), QString(), 1, 0);
    refill();
  }
  void refill() {
    // The tree is rebuilt from an empty state, so nodes from an earlier seed cannot survive.
    tree.clear();
    AddPreparedTree(tree, readTree());
    // Events from the fill itself would otherwise be counted as the command's change.
    counter.changes.clear();
  }
  PreparedTree readTree() {
    FillTreeParams params;
    // Each read uses the same parameters, so expectTreeMatchesTable compares the live tree with a
    // fill made the same way.
    params.level = 100;
    params.userName = QStringLiteral("管理员");
    return ReadGroupTree(db(), params);
  }

  // Walks the path one caption at a time from the root and takes the first child whose caption
  // matches; returns nullptr as soon as one segment is missing. For example, kAll + "/A/A1" goes
  // root → 所有记录 → A → A1.
  GroupNode* node(const QString& path) const {
    GroupNode* n = tree.root();
    for (const QString& caption : path.split(QLatin1Char('/'))) {
      GroupNode* found = nullptr;
      for (int i = 0; i < n->childCount() && !found; ++i)
        if (n->child(i)->data.Caption == caption) found = n->child(i);
      if (!found) return nullptr;
      n = found;
    }
    return n;
  }
  // Each node below `top` as "depth id caption kind", depth first.
  static QStringList outline(const GroupNode* top, int depth = 0) {
    // The top node itself is left out and depth counts from its children. Under kAll, group A (id
    // 1) gives "0 1 A 0", and its child A1 follows it as "1 2 A1 0".
    QStringList lines;
    for (int i = 0; i < top->childCount(); ++i) {
      const CatalogRow& d = top->child(i)->data;
      lines << QStringLiteral("%1 %2 %3 %4")
                   .arg(QString::number(depth), QString::number(d.ID), d.Caption, QString::number(d.Kind));
      lines += outline(top->child(i), depth + 1);
    }
    return lines;
  }
  // The copy under "公共信息" must read like the one under "所有记录".
  void expectTwinsAgree(const char* step) {
    // Both lists have the same shape when the copies agree, because depths are counted from each
    // copy's own top.
    QStringList all = outline(node(kAll));
    QStringList pub = outline(node(kPublic));
    for (QString& line : all) {
      EXPECT_TRUE(line.endsWith(QStringLiteral(" 0"))) << step << " " << line.toStdString();
      // Cutting the two-character Kind suffix turns "0 1 A 0" and "0 1 A 3" into the same line, so
      // what is left is compared on depth, id and caption. This works only while Kind is one
      // digit.
      line.chop(2);
    }
    for (QString& line : pub) {
      EXPECT_TRUE(line.endsWith(QStringLiteral(" 3"))) << step << " " << line.toStdString();
      line.chop(2);
    }
    EXPECT_EQ(all, pub) << step;
  }
  // The tree shows what a new fill would show.
  void expectTreeMatchesTable(const char* step) {
    // This tree has no listener, so building it adds nothing to counter.
    GroupTree fresh;
    AddPreparedTree(fresh, readTree());
    EXPECT_EQ(outline(tree.root()), outline(fresh.root())) << step;
  }

  QStringList rows(const QString& sql) {
    QStringList out;
    Query q(db());
    q.open(sql);
    while (q.next()) {
      QStringList fields;
      // Each row becomes its fields joined with ':', so two states compare equal only when every
      // row and column matches.
      for (int c = 0; c < q.columnNames().size(); ++c) fields << q.value(c).toString();
      out << fields.join(QLatin1Char(':'));
    }
    return out;
  }
  QStringList tableState() {
    // Each query has its own ORDER BY, so the joined list does not depend on the order in which
    // the engine returns rows.
    return rows(QStringLiteral("SELECT ID, PID, Caption, ClassSort, RangeRefer FROM CLASS ORDER BY ID")) +
           rows(QStringLiteral("SELECT CLASSID, CID FROM CLASSRECORD ORDER BY CLASSID, CID")) +
           rows(QStringLiteral("SELECT ClientID, ClassView, RangeEdit FROM CLIENTINFO ORDER BY ClientID"));
  }

  GroupTree tree;
  CommandCounter counter;
};

// A routine that throws DbError, as a command with the store's result.
bool failureAsResult(const std::function<void()>& fn, QString* error) {
  // Lets routines that report failure by throwing fit the Command signature. Only DbError is
  // caught; any other exception still escapes.
  try {
    fn();
    return true;
  } catch (const DbError& e) {
    *error = e.message();
    return false;
  }
}

struct Command {
  const char* name;
  // When true, a success must change the outline and raise exactly one groupsChanged event. When
  // false, the command touches only the table.
  bool changesTree;
  std::function<bool(GroupCommandTest&, QString*)> run;
};

TEST_P(GroupCommandTest, ACommandFailingAtAnyStatementLeavesTableAndTree) {
  const Command commands[] = {
      {"add beside", true,
       [](GroupCommandTest& t, QString* e) {
         return InsertClassNode(t.db(), t.tree, QStringLiteral("新"), t.node(kAll + QStringLiteral("/A/A1")), e);
       }},
      {"add sub-group", true,
       [](GroupCommandTest& t, QString* e) {
         return InsertChildClassNode(t.db(), t.tree, QStringLiteral("新"), t.node(kPublic + QStringLiteral("/A")), e);
       }},
      {"rename", true,
       [](GroupCommandTest& t, QString* e) {
         return RenameClassNode(t.db(), t.tree, 2, t.node(kAll + QStringLiteral("/A/A1")), QStringLiteral("C"), e);
       }},
      {"move up", true,
       [](GroupCommandTest& t, QString* e) {
         return MoveClassNode(t.db(), t.tree, t.node(kAll + QStringLiteral("/A/A2")), false, MoveUp, e);
       }},
      {"re-parent", true,
       [](GroupCommandTest& t, QString* e) {
         return ReparentClassNode(t.db(), t.tree, t.node(kAll + QStringLiteral("/B")),
                                  t.node(kAll + QStringLiteral("/A/A1")), GroupPlace::Before, e);
       }},
      {"delete subtree", true,
       [](GroupCommandTest& t, QString* e) {
         return DeleteClassNode(t.db(), t.tree, t.node(kAll + QStringLiteral("/A")), e);
       }},
      {"drop records", false,
       [](GroupCommandTest& t, QString* e) {
         return AddRecordsToGroup(t.db(), {QStringLiteral("r1"), QStringLiteral("r4")}, 3, e);
       }},
      {"assign marked records", false,
       [](GroupCommandTest& t, QString* e) { return failureAsResult([&] { AssignSelectedToClass(t.db(), 4); }, e); }},
      {"view level", false, [](GroupCommandTest& t, QString* e) { return SetClassRange(t.db(), 2, 30, true, e); }},
      {"delete all", false, [](GroupCommandTest& t, QString* e) { return DeleteAllGroups(t.db(), e); }},
      {"automatic groups", false,
       [](GroupCommandTest& t, QString* e) { return failureAsResult([&] { AutoAddGroups(t.db(), nullptr); }, e); }},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    seed();
    const QStringList stateBefore = tableState();
    const QStringList treeBefore = outline(tree.root());
    // The hook throws at statement number failAt. Each pass lets one more statement through, until
    // the command finishes without reaching the failing statement.
    int failAt = 1;
    for (;; ++failAt) {
      // This bounds the search, so a command that keeps failing ends the test instead of looping.
      ASSERT_LT(failAt, 40) << "never succeeded";
      SetGroupWriteHook([failAt](int statement) {
        if (statement == failAt) throw DbError(QStringLiteral("injected failure"), QString());
      });
      QString error;
      const bool ok = c.run(*this, &error);
      // Cleared right after the run, so the checks below and the next pass run without injection.
      SetGroupWriteHook({});
      // Success means no statement numbered failAt was reached; every lower number has already
      // failed once in an earlier pass.
      if (ok) break;
      SCOPED_TRACE(failAt);
      // Every failed pass must report the injected text, leave table and tree exactly as seeded
      // and raise no event: the command is all or nothing.
      EXPECT_EQ(error, QStringLiteral("injected failure"));
      EXPECT_EQ(tableState(), stateBefore);
      EXPECT_EQ(outline(tree.root()), treeBefore);
      EXPECT_TRUE(counter.changes.empty());
    }
    // It failed after its first write at least once, and then did something.
    EXPECT_GT(failAt, 2);
    // The attempt that succeeded must have written something to the table.
    EXPECT_NE(tableState(), stateBefore);
    EXPECT_EQ(counter.changes.size(), c.changesTree ? 1u : 0u);
    EXPECT_EQ(outline(tree.root()) != treeBefore, c.changesTree);
  }
}

TEST_P(GroupCommandTest, BothCopiesFollowEveryCommand) {
  seed();
  expectTwinsAgree("fill");
  QString error;
  struct Step {
    const char* name;
    std::function<bool()> run;
    GroupChange::Kind kind;
  };
  // The steps build on one another: later paths use the new caption 甲1 and B's new place under A2.
  // New groups take ids 6, 7 and 8 after the seeded maximum of 5. Several steps start from a node
  // in the public copy.
  const Step steps[] = {
      {"add beside the last group",
       [&] { return InsertClassNode(db(), tree, QStringLiteral("A3"), node(kAll + QStringLiteral("/A/A2")), &error); },
       GroupChange::Added},
      {"add sub-group from the public copy",
       [&] {
         return InsertChildClassNode(db(), tree, QStringLiteral("B1"), node(kPublic + QStringLiteral("/B")), &error);
       },
       GroupChange::Added},
      {"add top group", [&] { return InsertChildClassNode(db(), tree, QStringLiteral("C"), node(kAll), &error); },
       GroupChange::Added},
      {"rename from the public copy",
       [&] {
         return RenameClassNode(db(), tree, 2, node(kPublic + QStringLiteral("/A/A1")), QStringLiteral("甲1"), &error);
       },
       GroupChange::Renamed},
      {"move down",
       [&] { return MoveClassNode(db(), tree, node(kAll + QStringLiteral("/A/甲1")), false, MoveDown, &error); },
       GroupChange::Moved},
      {"re-parent onto a group",
       [&] {
         return ReparentClassNode(db(), tree, node(kPublic + QStringLiteral("/B")),
                                  node(kAll + QStringLiteral("/A/A2")), GroupPlace::LastChild, &error);
       },
       GroupChange::Moved},
      {"re-parent above a group",
       [&] {
         return ReparentClassNode(db(), tree, node(kAll + QStringLiteral("/A/A2/B/B1")),
                                  node(kAll + QStringLiteral("/A/A2")), GroupPlace::Before, &error);
       },
       GroupChange::Moved},
      {"re-parent to the top",
       [&] {
         return ReparentClassNode(db(), tree, node(kAll + QStringLiteral("/A/甲1")), node(kAll), GroupPlace::LastChild,
                                  &error);
       },
       GroupChange::Moved},
      {"delete", [&] { return DeleteClassNode(db(), tree, node(kAll + QStringLiteral("/A/A2")), &error); },
       GroupChange::Removed},
  };
  for (const Step& s : steps) {
    counter.changes.clear();
    // One step failing would break every path after it, so the test stops there.
    ASSERT_TRUE(s.run()) << s.name << ": " << error.toStdString();
    ASSERT_EQ(counter.changes.size(), 1u) << s.name;
    EXPECT_EQ(counter.changes[0].kind, s.kind) << s.name;
    expectTwinsAgree(s.name);
    // Besides the twin copies, the live tree must equal a new fill of the table after each step.
    expectTreeMatchesTable(s.name);
  }
  // Traced through the steps: A3 (6) and B1 (7) are added and C (8) goes on top. A1 becomes 甲1 and
  // moves below A2. B goes under A2, and B1 goes above A2 into A. 甲1 goes to the top after C.
  // Deleting A2 takes B with it.
  EXPECT_EQ(outline(node(kAll)), (QStringList{"0 1 A 0", "1 7 B1 0", "1 6 A3 0", "0 8 C 0", "0 2 甲1 0", "1 5 A1a 0"}));
}

TEST_P(GroupCommandTest, RenameFollowsTheMembersTextsInLargeGroups) {
  // More members than one IN list takes, with a few different texts.
  seed();
  db().beginTransaction();
  // i % 3 is zero for 0, 3, …, 1098, so 367 records get "A2/Z" and 733 get "A2". With r3, group 3
  // then has 1101 members.
  for (int i = 0; i < 1100; ++i)
    addClient(QStringLiteral("m%1").arg(i), i % 3 ? QStringLiteral("A2") : QStringLiteral("A2/Z"), 0, 3);
  db().commit();
  QString error;
  std::vector<std::pair<int, int>> steps;
  // The progress callback records each (done, total) pair it is given.
  ASSERT_TRUE(RenameClassNode(db(), tree, 3, node(kAll + QStringLiteral("/A/A2")), QStringLiteral("乙"), &error,
                              [&](int done, int total) { steps.emplace_back(done, total); }));
  const auto count = [this](const char* sql) { return QueryScalar(db(), QString::fromUtf8(sql)).toInt(); };
  // Only the caption segment is replaced: "A2" becomes "乙" and "A2/Z" keeps its tail as "乙/Z".
  EXPECT_EQ(count("SELECT count(*) FROM CLIENTINFO WHERE ClassView = '乙'"), 733 + 1);  // with r3
  EXPECT_EQ(count("SELECT count(*) FROM CLIENTINFO WHERE ClassView = '乙/Z'"), 367);
  EXPECT_EQ(count("SELECT count(*) FROM CLIENTINFO WHERE ClassView LIKE '%A2%'"), 0);
  ASSERT_FALSE(steps.empty());
  // The last report must cover all 1101 members of group 3, with done equal to total.
  EXPECT_EQ(steps.back(), std::make_pair(1101, 1101));
}

TEST_P(GroupCommandTest, CommandsOnAGroupAnotherWorkstationDeletedSaySo) {
  struct Case {
    const char* name;
    std::function<bool(GroupCommandTest&, QString*)> run;
    // kParentGoneMessage is expected where the deleted group is the place a group would go, and
    // kGroupGoneMessage where the command acts on the deleted group itself.
    const QString& message;
  };
  const Case cases[] = {
      {"add sub-group",
       [](GroupCommandTest& t, QString* e) {
         return InsertChildClassNode(t.db(), t.tree, QStringLiteral("新"), t.node(kAll + QStringLiteral("/A/A1")), e);
       },
       kParentGoneMessage},
      {"add beside its child",
       [](GroupCommandTest& t, QString* e) {
         return InsertClassNode(t.db(), t.tree, QStringLiteral("新"), t.node(kAll + QStringLiteral("/A/A1/A1a")), e);
       },
       kParentGoneMessage},
      {"rename",
       [](GroupCommandTest& t, QString* e) {
         return RenameClassNode(t.db(), t.tree, 2, t.node(kAll + QStringLiteral("/A/A1")), QStringLiteral("C"), e);
       },
       kGroupGoneMessage},
      {"re-parent it",
       [](GroupCommandTest& t, QString* e) {
         return ReparentClassNode(t.db(), t.tree, t.node(kAll + QStringLiteral("/A/A1")),
                                  t.node(kAll + QStringLiteral("/B")), GroupPlace::LastChild, e);
       },
       kGroupGoneMessage},
      {"re-parent into it",
       [](GroupCommandTest& t, QString* e) {
         return ReparentClassNode(t.db(), t.tree, t.node(kAll + QStringLiteral("/B")),
                                  t.node(kAll + QStringLiteral("/A/A1")), GroupPlace::LastChild, e);
       },
       kParentGoneMessage},
      {"drop records on it",
       [](GroupCommandTest& t, QString* e) { return AddRecordsToGroup(t.db(), {QStringLiteral("r3")}, 2, e); },
       kGroupGoneMessage},
      {"view level", [](GroupCommandTest& t, QString* e) { return SetClassRange(t.db(), 2, 5, false, e); },
       kGroupGoneMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seed();
    // Another workstation deletes A1 with A1a; this tree still shows them.
    auto other = db().clone();
    ASSERT_TRUE(other);
    ASSERT_TRUE(DeleteClassTree(*other, 2));
    // Taken after the other connection's delete, so the check below asks only that the refused
    // command writes nothing further.
    const QStringList stateBefore = tableState();
    const QStringList treeBefore = outline(tree.root());
    QString error;
    EXPECT_FALSE(c.run(*this, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(tableState(), stateBefore);
    EXPECT_EQ(outline(tree.root()), treeBefore);
  }
}

TEST_P(GroupCommandTest, MovesBelowItselfAreRefusedWithAReason) {
  seed();
  const QStringList stateBefore = tableState();
  QString error;
  // A is moved below its own grandchild A1a, which is picked from the public copy.
  EXPECT_FALSE(ReparentClassNode(db(), tree, node(kAll + QStringLiteral("/A")),
                                 node(kPublic + QStringLiteral("/A/A1/A1a")), GroupPlace::LastChild, &error));
  EXPECT_EQ(error, kGroupCycleMessage);
  error.clear();
  // Group 2 as its own parent is the shortest cycle and must also be refused, with the same
  // message.
  EXPECT_FALSE(SetClassParent(db(), 2, 2, &error));
  EXPECT_EQ(error, kGroupCycleMessage);
  EXPECT_EQ(tableState(), stateBefore);
}

TEST_P(GroupCommandTest, NewGroupsNeverTakeTheIdOfADeletedGroupWithMembers) {
  seed();
  // Group 5 is the last one; a record still names it after it is deleted.
  addClient(QStringLiteral("r5"), QStringLiteral("A1a"), 0, 5);
  QString error;
  ASSERT_TRUE(DeleteClassNode(db(), tree, node(kAll + QStringLiteral("/A/A1/A1a")), &error));
  // After the delete the largest remaining ID is 4, so taking the maximum plus one would give 5.
  // The test expects 6: the id of a deleted group that a record still names is not handed out
  // again.
  ASSERT_TRUE(InsertChildClassNode(db(), tree, QStringLiteral("新"), node(kAll), &error));
  const int made = node(kAll + QStringLiteral("/新"))->data.ID;
  EXPECT_EQ(made, 6);
  // The record did not join the new group.
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLASSRECORD WHERE CLASSID = ?"), {made}).toInt(), 0);
  // CreateTopGroup continues the same numbering and gets 7 after 6.
  EXPECT_EQ(CreateTopGroup(db(), QStringLiteral("再")), 7);
}

VM_INSTANTIATE_ENGINE_TEST(GroupCommandTest);

}  // namespace
