// Groups in CLASS and the group tree changed together, on each engine.
#include "core/database/Schema.h"
#include "core/groups/GroupRecords.h"
#include "core/groups/GroupStore.h"
#include "core/groups/GroupTree.h"
#include "core/users/SessionMarks.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Query.h"
#include "tests/support/TestDatabase.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>

#include <map>
#include <set>

using namespace vm;

namespace {

// Builds the data for a top-level system node (IsSystem 1). It has no CLASS row, so ID keeps the
// CatalogRow default.
CatalogRow rootData(const char* caption, int kind) {
  CatalogRow d;
  d.Caption = QString::fromUtf8(caption);
  d.IsSystem = 1;
  d.Kind = kind;
  return d;
}

// Builds the data for a node that mirrors a CLASS row. Kind defaults to KindGroup; pass KindPublic
// for the copy under the public root. ImageIndex 1 is also what InsertClassNode gives a new node
// (checked in the insert test).
CatalogRow groupData(int id, const QString& caption, int kind = KindGroup) {
  CatalogRow d;
  d.ID = id;
  d.Caption = caption;
  d.ImageIndex = 1;
  d.IsGroup = 1;
  d.Kind = kind;
  return d;
}

// Runs once per database engine through TEST_P and VM_INSTANTIATE_ENGINE_TEST below. Each test
// gets a fresh tree, and the node pointers are set only by buildTree.
class GroupStoreTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    vmtest::EngineTest::SetUp();
    InstallTables(db());
    // The upgrade gets whatever CreateMissingTables returns, so the install runs first. CLASS,
    // CLASSRECORD and CLIENTINFO then exist before every test.
    UpgradeDatabase(db(), CreateMissingTables(db()));
  }

  // A negative sort (the default -1) makes ClassSort equal to the ID. Groups therefore sort in ID
  // order unless a test gives its own sort. range is stored in RangeRefer.
  void addGroup(int id, int pid, const QString& caption, int sort = -1, int range = 0) {
    db().execute(QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort, RangeRefer) VALUES(?,?,?,?,?)"),
                 {id, pid, caption, sort < 0 ? id : sort, range});
  }
  // Reads the first column of the first row as an int, so pass a query returning one value, such
  // as a count.
  int count(const QString& sql) { return QueryScalar(db(), sql).toInt(); }
  // The field name is spliced into the SQL text, so pass only literal column names.
  QVariant classValue(int id, const char* field) {
    return QueryScalar(db(),
                       QStringLiteral("SELECT %1 FROM CLASS WHERE ID = %2").arg(QString::fromLatin1(field)).arg(id));
  }
  // Returns a set, so tests compare IDs without caring about row order.
  std::set<int> classIds() {
    std::set<int> ids;
    Query q(db());
    q.open(QStringLiteral("SELECT ID FROM CLASS"));
    while (q.next()) ids.insert(q.integer(QStringLiteral("ID")));
    return ids;
  }
  // A second connection sees only what was committed.
  std::set<int> committedClassIds() {
    // clone opens a separate connection. Rows it sees were committed, not merely visible inside a
    // transaction still open on db().
    auto other = db().clone();
    std::set<int> ids;
    Query q(*other);
    q.open(QStringLiteral("SELECT ID FROM CLASS"));
    while (q.next()) ids.insert(q.integer(QStringLiteral("ID")));
    return ids;
  }
  // Captions of a node's children, in tree order.
  static QStringList childCaptions(const GroupNode* node) {
    QStringList captions;
    for (int i = 0; i < node->childCount(); ++i) captions << node->child(i)->data.Caption;
    return captions;
  }

  // The main window's layout: the roots "所有记录" and "公共信息", groups
  // 1 (A) with children 2 (A1) and 3 (A2), and 4 (B) under the first root.
  void buildTree() {
    // Table rows first, then the nodes that mirror them, with matching IDs and ClassSort equal to
    // the ID.
    addGroup(1, 0, QStringLiteral("A"));
    addGroup(2, 1, QStringLiteral("A1"));
    addGroup(3, 1, QStringLiteral("A2"));
    addGroup(4, 0, QStringLiteral("B"));
    // The two roots have no CLASS row. "所有记录" stands for ID 0, so groups under it are top groups
    // (PID 0).
    all = tree.addChild(tree.root(), rootData("所有记录", KindAllRecords));
    pub = tree.addChild(tree.root(), rootData("公共信息", KindPublic));
    a = tree.addChild(all, groupData(1, QStringLiteral("A")));
    a1 = tree.addChild(a, groupData(2, QStringLiteral("A1")));
    a2 = tree.addChild(a, groupData(3, QStringLiteral("A2")));
    b = tree.addChild(all, groupData(4, QStringLiteral("B")));
    // A second node for group 1 under the public root: same ID, different Kind.
    pubA = tree.addChild(pub, groupData(1, QStringLiteral("A"), KindPublic));
  }

  // Owned by the fixture; the node pointers below point into it.
  GroupTree tree;
  GroupNode* all = nullptr;
  GroupNode* pub = nullptr;
  GroupNode* a = nullptr;
  GroupNode* a1 = nullptr;
  GroupNode* a2 = nullptr;
  GroupNode* b = nullptr;
  GroupNode* pubA = nullptr;
};

// NextClassID should be the largest ID plus one, or 1 on an empty table. The case {3, 1} shows the
// largest ID counts, not the last inserted or the row count.
TEST_P(GroupStoreTest, NextClassIdIsOneAboveTheLargest) {
  struct Case {
    std::vector<int> ids;
    int expected;
  };
  const Case cases[] = {{{}, 1}, {{1, 2, 5}, 6}, {{7}, 8}, {{3, 1}, 4}};
  for (const Case& c : cases) {
    // Each case starts from an empty table holding only its own IDs. The streamed size labels a
    // failing case.
    db().execute(QStringLiteral("DELETE FROM CLASS"));
    for (int id : c.ids) addGroup(id, 0, QStringLiteral("g"));
    EXPECT_EQ(NextClassID(db()), c.expected) << c.ids.size();
  }
}

// Passing a top-level node adds the new group as its last child. The ID is 5 (largest 4 plus 1),
// PID is 0, and ClassSort equals the ID, as in addGroup.
TEST_P(GroupStoreTest, InsertBesideTopLevelNodeMakesATopGroupUnderIt) {
  buildTree();
  ASSERT_TRUE(InsertClassNode(db(), tree, QStringLiteral("新分组"), all));
  // In the tree a child of the root node; in the table a top group.
  EXPECT_EQ(childCaptions(all), (QStringList{"A", "B", "新分组"}));
  const GroupNode* made = all->child(2);
  EXPECT_EQ(made->data.ID, 5);
  EXPECT_EQ(made->data.ImageIndex, 1);
  EXPECT_EQ(made->data.IsSystem, 0);
  EXPECT_EQ(made->data.RangeRefer, 0);
  EXPECT_EQ(classValue(5, "PID").toInt(), 0);
  EXPECT_EQ(classValue(5, "ClassSort").toInt(), 5);
  EXPECT_EQ(classValue(5, "RangeRefer").toInt(), 0);
  EXPECT_EQ(classValue(5, "Caption").toString(), QStringLiteral("新分组"));
}

// With nullptr the insert works beside the focused node, placing the new node right after A1 under
// A with A's ID as PID. The quote and "%1" in the caption check that it reaches the row unchanged.
TEST_P(GroupStoreTest, InsertBesideGroupPlacesItAfterTheNodeUnderTheSameParent) {
  buildTree();
  tree.setFocusedNode(a1);
  ASSERT_TRUE(InsertClassNode(db(), tree, QStringLiteral("O'Neil %1"), nullptr));  // the focused node
  EXPECT_EQ(childCaptions(a), (QStringList{"A1", "O'Neil %1", "A2"}));
  EXPECT_EQ(classValue(5, "PID").toInt(), 1);
  EXPECT_EQ(classValue(5, "Caption").toString(), QStringLiteral("O'Neil %1"));
}

// Each call takes the next ID in turn: 5 for A3, then 6 for C.
TEST_P(GroupStoreTest, InsertChildAddsTheLastChild) {
  buildTree();
  ASSERT_TRUE(InsertChildClassNode(db(), tree, QStringLiteral("A3"), a));
  EXPECT_EQ(childCaptions(a), (QStringList{"A1", "A2", "A3"}));
  EXPECT_EQ(classValue(5, "PID").toInt(), 1);
  // Under "所有记录" (ID 0) the new group is a top group.
  ASSERT_TRUE(InsertChildClassNode(db(), tree, QStringLiteral("C"), all));
  EXPECT_EQ(childCaptions(all), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(classValue(6, "PID").toInt(), 0);
  // A group added below a public group belongs to the public tree.
  ASSERT_TRUE(InsertChildClassNode(db(), tree, QStringLiteral("P"), pubA));
  EXPECT_EQ(pubA->child(0)->data.Kind, KindPublic);
  EXPECT_EQ(a->child(2)->data.Kind, KindGroup);
}

// buildTree sets no focused node, so both calls have no node to work on. They still return true,
// and the table keeps its four rows.
TEST_P(GroupStoreTest, InsertWithoutNodeDoesNothing) {
  buildTree();
  EXPECT_TRUE(InsertClassNode(db(), tree, QStringLiteral("x"), nullptr));
  EXPECT_TRUE(InsertChildClassNode(db(), tree, QStringLiteral("x"), nullptr));
  EXPECT_EQ(classIds(), (std::set<int>{1, 2, 3, 4}));
}

TEST_P(GroupStoreTest, FailedInsertOrRenameLeavesTreeAndTable) {
  buildTree();
  // The unique index makes writing the existing captions "A1" and "B" fail. Each call must then
  // return false and leave both the tree and the table as they were.
  db().execute(QStringLiteral("CREATE UNIQUE INDEX UQ_TEST_CLASS_CAPTION ON CLASS (Caption)"));
  EXPECT_FALSE(InsertClassNode(db(), tree, QStringLiteral("A1"), a1));
  EXPECT_FALSE(InsertChildClassNode(db(), tree, QStringLiteral("B"), a));
  EXPECT_EQ(childCaptions(a), (QStringList{"A1", "A2"}));
  EXPECT_EQ(classIds(), (std::set<int>{1, 2, 3, 4}));

  // Renaming row 2 to the caption of row 3 also breaks the index. The node keeps its old caption
  // along with the row.
  EXPECT_FALSE(RenameClassNode(db(), tree, 2, a1, QStringLiteral("A2")));
  EXPECT_EQ(a1->data.Caption, QStringLiteral("A1"));
  EXPECT_EQ(classValue(2, "Caption").toString(), QStringLiteral("A1"));
}

TEST_P(GroupStoreTest, RenameChangesRowAndNode) {
  buildTree();
  // A caption with a quote checks that it is stored as given.
  ASSERT_TRUE(RenameClassNode(db(), tree, 2, a1, QStringLiteral("客户's")));
  EXPECT_EQ(a1->data.Caption, QStringLiteral("客户's"));
  EXPECT_EQ(classValue(2, "Caption").toString(), QStringLiteral("客户's"));
  // The invisible root has no row: nothing happens.
  EXPECT_TRUE(RenameClassNode(db(), tree, 4, tree.root(), QStringLiteral("zz")));
  EXPECT_EQ(classValue(4, "Caption").toString(), QStringLiteral("B"));
}

// Deleting a system node throws SystemNodeError with this message rather than returning false.
// FAIL catches a call that returns normally.
TEST_P(GroupStoreTest, DeleteRefusesSystemNodes) {
  buildTree();
  for (GroupNode* node : {all, pub}) {
    try {
      DeleteClassNode(db(), tree, node);
      FAIL() << "no error for a system node";
    } catch (const SystemNodeError& e) {
      EXPECT_EQ(e.message(), QStringLiteral("禁止系统节点!"));
    }
  }
  // Both roots are still in the tree after the refused deletes.
  EXPECT_EQ(tree.root()->childCount(), 2);
}

TEST_P(GroupStoreTest, DeleteRemovesGroupWithEverythingBelowIt) {
  buildTree();
  // A grandchild of A checks that the delete reaches more than one level down.
  addGroup(5, 2, QStringLiteral("A1a"));
  tree.addChild(a1, groupData(5, QStringLiteral("A1a")));
  // A link from a record to group 2, which the delete removes.
  db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(2, 'c1')"));
  // The focus sits on the grandchild, inside the subtree about to go.
  tree.setFocusedNode(a1->child(0));

  // Deleting A removes rows 1, 2, 3 and 5 for both connections and drops the nodes. The focus is
  // cleared because its node went with them.
  ASSERT_TRUE(DeleteClassNode(db(), tree, a));
  EXPECT_EQ(classIds(), (std::set<int>{4}));
  EXPECT_EQ(committedClassIds(), (std::set<int>{4}));
  EXPECT_EQ(childCaptions(all), (QStringList{"B"}));
  EXPECT_EQ(tree.focusedNode(), nullptr);  // it was below the deleted node
  // Links stay for the repair tool.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASSRECORD")), 1);
}

// GUARD references CLASS(ID), so deleting row 1 fails once its children are gone. The whole delete
// must roll back, leaving all rows for both connections and the tree untouched.
TEST_P(GroupStoreTest, DeleteIsAllOrNothing) {
  buildTree();
  // A row referring to group 1 makes its own delete, the last one, fail
  // after its sub-groups were deleted.
  if (engine() == DbEngine::SQLite) db().execute(QStringLiteral("PRAGMA foreign_keys = ON"));
  db().execute(QStringLiteral("CREATE TABLE GUARD (GID int NOT NULL REFERENCES CLASS(ID))"));
  db().execute(QStringLiteral("INSERT INTO GUARD(GID) VALUES(1)"));

  EXPECT_FALSE(DeleteClassNode(db(), tree, a));
  EXPECT_EQ(classIds(), (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(committedClassIds(), (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(childCaptions(a), (QStringList{"A1", "A2"}));
  // The connection is usable afterwards.
  db().execute(QStringLiteral("DELETE FROM GUARD"));
  EXPECT_TRUE(DeleteClassNode(db(), tree, a));
  EXPECT_EQ(classIds(), (std::set<int>{4}));
}

// Rows 1 and 2 are each other's parent. DeleteClassTree must stop rather than loop, delete both
// and leave the unrelated row 3.
TEST_P(GroupStoreTest, DeleteEndsOnADamagedTableWithACycle) {
  addGroup(1, 2, QStringLiteral("x"));
  addGroup(2, 1, QStringLiteral("y"));
  addGroup(3, 0, QStringLiteral("z"));
  EXPECT_TRUE(DeleteClassTree(db(), 1));
  EXPECT_EQ(classIds(), (std::set<int>{3}));
}

TEST_P(GroupStoreTest, MoveSwapsWithSiblingInTreeAndClassSort) {
  buildTree();
  // A3 is given ClassSort 50. Rows 2 and 3 get 20 and 30, so a swap shows in the stored values,
  // not only in node order.
  addGroup(5, 1, QStringLiteral("A3"), 50);
  GroupNode* a3 = tree.addChild(a, groupData(5, QStringLiteral("A3")));
  db().execute(QStringLiteral("UPDATE CLASS SET ClassSort = 20 WHERE ID = 2"));
  db().execute(QStringLiteral("UPDATE CLASS SET ClassSort = 30 WHERE ID = 3"));

  struct Case {
    const char* what;
    GroupNode* node;
    bool locked;
    int direction;
    bool expected;
    QStringList order;
  };
  // Each case is refused and keeps the order: the first node cannot go up, the last cannot go
  // down, locked refuses any move, and a direction value the function does not take is ignored.
  const Case refused[] = {
      {"first up", a1, false, MoveUp, false, {"A1", "A2", "A3"}},
      {"last down", a3, false, MoveDown, false, {"A1", "A2", "A3"}},
      {"locked", a2, true, MoveUp, false, {"A1", "A2", "A3"}},
      {"other direction", a2, false, 2, false, {"A1", "A2", "A3"}},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(MoveClassNode(db(), tree, c.node, c.locked, c.direction), c.expected) << c.what;
    EXPECT_EQ(childCaptions(a), c.order) << c.what;
  }
  // The refused moves wrote nothing.
  EXPECT_EQ(classValue(2, "ClassSort").toInt(), 20);
  EXPECT_EQ(classValue(5, "ClassSort").toInt(), 50);

  // Moving A2 up swaps it with A1 in the tree and swaps their ClassSort values: 30 and 20 become
  // 20 and 30.
  ASSERT_TRUE(MoveClassNode(db(), tree, a2, false, MoveUp));
  EXPECT_EQ(childCaptions(a), (QStringList{"A2", "A1", "A3"}));
  EXPECT_EQ(classValue(3, "ClassSort").toInt(), 20);
  EXPECT_EQ(classValue(2, "ClassSort").toInt(), 30);

  tree.setFocusedNode(a2);
  // With nullptr the focused node A2 moves down, and both the order and the values swap back.
  ASSERT_TRUE(MoveClassNode(db(), tree, nullptr, false, MoveDown));
  EXPECT_EQ(childCaptions(a), (QStringList{"A1", "A2", "A3"}));
  EXPECT_EQ(classValue(3, "ClassSort").toInt(), 30);
  EXPECT_EQ(classValue(2, "ClassSort").toInt(), 20);
}

// Row 2 is missing, so its ClassSort reads as 0. That 0 is written to row 3, replacing 7, and the
// move still succeeds.
TEST_P(GroupStoreTest, MoveWithAMissingRowSwapsInZero) {
  buildTree();
  db().execute(QStringLiteral("DELETE FROM CLASS WHERE ID = 2"));
  db().execute(QStringLiteral("UPDATE CLASS SET ClassSort = 7 WHERE ID = 3"));
  ASSERT_TRUE(MoveClassNode(db(), tree, a2, false, MoveUp));
  EXPECT_EQ(classValue(3, "ClassSort").toInt(), 0);
}

// SetClassParent(newPid, id) refuses when newPid is id itself or one of its descendants. The cases
// share one table, so each sees the moves before it: after "below a sibling" the chain is 1 > 3 >
// 2 > 5, and after "to the top" 5 is no longer below 2.
TEST_P(GroupStoreTest, SetClassParentRefusesCycles) {
  // 1 > 2 > 5, 1 > 3, 4
  buildTree();
  addGroup(5, 2, QStringLiteral("A1a"));
  struct Case {
    const char* what;
    int newPid;
    int id;
    bool expected;
    int pidAfter;
  };
  const Case cases[] = {
      {"own parent", 2, 2, false, 1},
      {"below own child", 2, 1, false, 0},
      {"below own grandchild", 5, 1, false, 0},
      {"below a sibling", 3, 2, true, 3},
      {"under an unrelated group", 4, 1, true, 4},
      {"to the top", 0, 5, true, 0},
      {"back below a former descendant", 5, 2, true, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetClassParent(db(), c.newPid, c.id), c.expected) << c.what;
    EXPECT_EQ(classValue(c.id, "PID").toInt(), c.pidAfter) << c.what;
  }
}

// SubGroupFilter lists the descendants of a group, never the group itself, as "(prefix CLASSID =
// n) OR " terms with the trailing OR left in place. Group 4 with RangeRefer 5 is hidden with its
// subtree at range 3 but shown at range 9. When 4 itself is the start group, its own level plays
// no part.
TEST_P(GroupStoreTest, SubGroupFilterWalksVisibleSubGroupsDepthFirst) {
  // 1 > 2 > 3, 1 > 4 (level 5) > 5
  addGroup(1, 0, QStringLiteral("a"));
  addGroup(2, 1, QStringLiteral("b"));
  addGroup(3, 2, QStringLiteral("c"));
  addGroup(4, 1, QStringLiteral("d"), -1, 5);
  addGroup(5, 4, QStringLiteral("e"));
  struct Case {
    int group;
    const char* prefix;
    int range;
    const char* expected;
  };
  // Group 0 yields nothing even though groups 1 and 4 have PID 0. Leaf 3 also yields nothing.
  const Case cases[] = {
      {0, "", 9, ""},
      {3, "", 9, ""},
      {2, "", 9, "(CLASSID = 3) OR "},
      {1, "", 3, "(CLASSID = 2) OR (CLASSID = 3) OR "},
      {1, "C.", 3, "(C.CLASSID = 2) OR (C.CLASSID = 3) OR "},
      {4, "", 3, "(CLASSID = 5) OR "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SubGroupFilter(db(), c.group, QString::fromLatin1(c.prefix), c.range), QString::fromLatin1(c.expected))
        << c.group << " " << c.range;

  // With the hidden branch visible, every sub-group is there, each below its parent.
  const QString all = SubGroupFilter(db(), 1, QString(), 9);
  // Four ORs means all four descendants 2 to 5. The index checks show each parent listed before
  // its child.
  EXPECT_EQ(all.count(QStringLiteral(" OR ")), 4);
  EXPECT_LT(all.indexOf(QStringLiteral("= 2)")), all.indexOf(QStringLiteral("= 3)")));
  EXPECT_LT(all.indexOf(QStringLiteral("= 4)")), all.indexOf(QStringLiteral("= 5)")));
}

// Group 1 gets 300 children, all with RangeRefer 0, so range 1 shows them all. The inserts run in
// one transaction.
TEST_P(GroupStoreTest, SubGroupFilterTakesAtMost250Groups) {
  db().beginTransaction();
  addGroup(1, 0, QStringLiteral("top"));
  for (int id = 2; id <= 301; ++id) addGroup(id, 1, QStringLiteral("s%1").arg(id));
  db().commit();
  const QString filter = SubGroupFilter(db(), 1, QString(), 1);
  // The walk stops after 250 terms, and the text still ends in a trailing OR like a complete list.
  EXPECT_EQ(filter.count(QStringLiteral("(CLASSID = ")), 250);
  EXPECT_TRUE(filter.endsWith(QStringLiteral(") OR ")));
}

TEST_P(GroupStoreTest, SubGroupFilterEndsOnACycle) {
  addGroup(1, 2, QStringLiteral("x"));
  addGroup(2, 1, QStringLiteral("y"));
  // Starting from 1, its child 2 is listed. Row 1, which is also 2's child, is not listed again,
  // and the walk ends.
  EXPECT_EQ(SubGroupFilter(db(), 1, QString(), 1), QStringLiteral("(CLASSID = 2) OR "));
}

// For 0 to 3 existing links between group 7 and the same record, LinkRecordToClass must leave
// exactly one, while the link to group 8 stays. The quote in the record ID is doubled in the
// literal SQL below.
TEST_P(GroupStoreTest, LinkRecordToClassLeavesExactlyOneLink) {
  const QString client = QStringLiteral("c'1");
  for (int existing : {0, 1, 2, 3}) {
    db().execute(QStringLiteral("DELETE FROM CLASSRECORD"));
    for (int i = 0; i < existing; ++i)
      db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(7, ?)"), {client});
    db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(8, ?)"), {client});
    const QVariant before = QueryScalar(db(), QStringLiteral("SELECT AUTOID FROM CLASSRECORD WHERE CLASSID = 7"));

    LinkRecordToClass(db(), 7, client);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASSRECORD WHERE CLASSID = 7 AND CID = 'c''1'")), 1)
        << existing;
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASSRECORD WHERE CLASSID = 8")), 1) << existing;
    // With exactly one link, AUTOID is unchanged, so an existing single link is kept rather than
    // deleted and re-added.
    if (existing == 1) {  // a single link is left as it is
      EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT AUTOID FROM CLASSRECORD WHERE CLASSID = 7")), before);
    }
  }
}

TEST_P(GroupStoreTest, AssignSelectedPutsMarkedRecordsIntoTheGroup) {
  addGroup(3, 0, QStringLiteral("VIP'客户"));
  // Every row gets IsSelect 1. Only m1 and m2 get a LastImport mark, so the mark alone picks the
  // records.
  const char* rows[][3] = {{"m1", "1", "old"}, {"m2", "1", ""}, {"u1", "0", "keep"}};
  // Marked by this session's import; the shared column plays no part.
  for (auto& r : rows) {
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, IsSelect, ClassView) VALUES(?,1,?)"),
                 {QString::fromLatin1(r[0]), QString::fromLatin1(r[2])});
    if (QString::fromLatin1(r[1]) == QLatin1String("1"))
      AddMarks(db(), MarkSet::LastImport, {QString::fromLatin1(r[0])});
  }
  // m2 starts with two links to group 3, and m1 with none.
  db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(3, 'm2')"));
  db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(3, 'm2')"));

  std::vector<std::pair<int, int>> steps;
  // The callback receives (done, total). The test expects the call to return false here.
  EXPECT_FALSE(AssignSelectedToClass(db(), 3, [&](int done, int total) { steps.emplace_back(done, total); }));

  // Both marked records take the group caption, including its quote, and u1 keeps its text. Each
  // marked record ends with exactly one link: m2's pair collapses to one, and m1 gains one.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClassView = 'VIP''客户'")), 2);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT ClassView FROM CLIENTINFO WHERE ClientID = 'u1'")).toString(),
            QStringLiteral("keep"));
  for (const char* id : {"m1", "m2"})
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASSRECORD WHERE CLASSID = 3 AND CID = '%1'")
                        .arg(QString::fromLatin1(id))),
              1)
        << id;
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASSRECORD WHERE CID = 'u1'")), 0);
  ASSERT_FALSE(steps.empty());
  // The first report is (0, 2) and the last (2, 2): total is the number of marked records.
  EXPECT_EQ(steps.front(), std::make_pair(0, 2));
  EXPECT_EQ(steps.back(), std::make_pair(2, 2));
}

// No CLASS row has ID 9, so the group has no caption. ClassView keeps "old", but the link is still
// written. The progress callback can be omitted.
TEST_P(GroupStoreTest, AssignToAGroupWithoutCaptionKeepsGroupTexts) {
  db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, IsSelect, ClassView) VALUES('m1', 0, 'old')"));
  AddMarks(db(), MarkSet::LastImport, {QStringLiteral("m1")});
  AssignSelectedToClass(db(), 9);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT ClassView FROM CLIENTINFO")).toString(), QStringLiteral("old"));
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASSRECORD WHERE CLASSID = 9")), 1);
}

VM_INSTANTIATE_ENGINE_TEST(GroupStoreTest);

// A model over a GroupTree, driven only by the tree's listener calls: the
// model tester fails when a change is reported in the wrong shape.
class TreeModel : public QAbstractItemModel, public GroupTreeListener {
 public:
  // Registers itself as the tree's listener and clears that in the destructor, so the tree never
  // calls a destroyed model. The tree must outlive the model because it is held by reference.
  explicit TreeModel(GroupTree& tree) : m_tree(tree) { tree.setListener(this); }
  ~TreeModel() override { m_tree.setListener(nullptr); }

  // The internal pointer of each index is its GroupNode. An invalid parent means the invisible
  // root, and only column 0 exists.
  QModelIndex index(int row, int column, const QModelIndex& parent) const override {
    const GroupNode* p = node(parent);
    if (column != 0 || row < 0 || row >= p->childCount()) return {};
    return createIndex(row, 0, p->child(row));
  }
  QModelIndex parent(const QModelIndex& child) const override {
    if (!child.isValid()) return {};
    // A top-level node's parent is the root, which indexOf turns into an invalid index.
    return indexOf(static_cast<GroupNode*>(child.internalPointer())->parent());
  }
  int rowCount(const QModelIndex& parent) const override {
    // Only column 0 has children, as QAbstractItemModelTester checks.
    if (parent.column() > 0) return 0;
    return node(parent)->childCount();
  }
  int columnCount(const QModelIndex&) const override { return 1; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return node(index)->data.Caption;
  }

  // Each listener call maps to the matching begin/end pair for a single row.
  void beginInsertNode(GroupNode* parent, int row) override { beginInsertRows(indexOf(parent), row, row); }
  void endInsertNode() override { endInsertRows(); }
  void beginRemoveNode(GroupNode* parent, int row) override { beginRemoveRows(indexOf(parent), row, row); }
  void endRemoveNode() override { endRemoveRows(); }
  void beginMoveNode(GroupNode* from, int fromRow, GroupNode* to, int toRow) override {
    // Counts only the moves that beginMoveRows accepted.
    moves += beginMoveRows(indexOf(from), fromRow, fromRow, indexOf(to), toRow) ? 1 : 0;
  }
  void endMoveNode() override { endMoveRows(); }
  void nodeChanged(GroupNode* n) override {
    const QModelIndex i = indexOf(n);
    // A changed node is reported as a one-cell dataChanged.
    emit dataChanged(i, i);
  }
  void beginResetTree() override { beginResetModel(); }
  void endResetTree() override { endResetModel(); }

  int moves = 0;

 private:
  GroupNode* node(const QModelIndex& i) const {
    // An invalid index stands for the tree's invisible root.
    return i.isValid() ? static_cast<GroupNode*>(i.internalPointer()) : m_tree.root();
  }
  QModelIndex indexOf(GroupNode* n) const {
    // Both null and the root map to the invalid index. Other nodes use their row under their
    // parent.
    if (!n || m_tree.isRoot(n)) return {};
    return createIndex(n->row(), 0, n);
  }
  GroupTree& m_tree;
};

TEST(GroupTreeTest, ChangesReachAModelInTheShapeItExpects) {
  GroupTree tree;
  TreeModel model(tree);
  // With Fatal reporting, the tester aborts on any signal that does not match the model's state.
  // The tree is declared first, so the model is destroyed before it.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

  GroupNode* all = tree.addChild(tree.root(), rootData("所有记录", KindAllRecords));
  GroupNode* g1 = tree.addChild(all, groupData(1, QStringLiteral("1")));
  GroupNode* g2 = tree.insertAfter(g1, groupData(2, QStringLiteral("2")));
  GroupNode* g3 = tree.addChild(all, groupData(3, QStringLiteral("3")));
  GroupNode* g1a = tree.addChild(g1, groupData(4, QStringLiteral("1a")));
  // "所有记录" has three children in the order 1, 2 (inserted after 1), 3.
  EXPECT_EQ(model.rowCount(model.index(0, 0, {})), 3);

  // Traced order: after the first move 2, 3, 1; after the second 3, 2, 1. The third move takes 2
  // below 1a, leaving 3, 1 under the root.
  EXPECT_TRUE(tree.moveAfter(g1, g3));         // down, same parent
  EXPECT_TRUE(tree.moveBefore(g3, g2));        // up, same parent
  EXPECT_TRUE(tree.moveToLastChild(g2, g1a));  // another parent
  EXPECT_EQ(model.moves, 3);
  EXPECT_EQ(all->child(0), g3);
  EXPECT_EQ(all->child(1), g1);
  EXPECT_EQ(g1a->child(0), g2);

  // Refused: below itself, and onto its own place.
  EXPECT_FALSE(tree.moveToLastChild(g1, g2));
  // g1's next sibling: moving before it would leave g1 where it is.
  EXPECT_FALSE(tree.moveBefore(g1, tree.nextSibling(g1)));
  // g3 is already at row 0 of "所有记录".
  EXPECT_FALSE(tree.move(g3, all, 0));

  // The new caption reaches the model through nodeChanged and shows at row 0 under the first root.
  tree.setCaption(g3, QStringLiteral("三"));
  EXPECT_EQ(model.data(model.index(0, 0, model.index(0, 0, {})), Qt::DisplayRole).toString(), QStringLiteral("三"));
  tree.setFocusedNode(g2);
  // Removing g1 also removes 1a and g2 below it, so the focus on g2 is cleared and one child (g3)
  // is left.
  tree.remove(g1);
  EXPECT_EQ(tree.focusedNode(), nullptr);
  EXPECT_EQ(model.rowCount(model.index(0, 0, {})), 1);
  // clear empties the tree, roots included, through a model reset.
  tree.clear();
  EXPECT_EQ(model.rowCount({}), 0);
}

}  // namespace
