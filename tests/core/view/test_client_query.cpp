// The customer grid's statements: node query text and rows per node kind,
// the sort tail and the contact key-word condition, on each engine; the
// session a login sets and the statements built from it.
#include "core/database/Schema.h"
#include "core/records/CustomerFieldLists.h"
#include "core/users/LoginAuth.h"
#include "core/users/Session.h"
#include "core/view/CustomerQuery.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Query.h"
#include "tests/support/SessionScope.h"
#include "tests/support/TestDatabase.h"

#include <QMap>

#include <set>

using namespace vm;
using vmtest::ViewerSession;

namespace {

using Rows = std::multiset<QString>;

// Builds a catalog node from only the system flag, kind, ID and owner, leaving every other field
// as CatalogRow default-constructs it; the cases pass (1, kind) for fixed system nodes and (0,
// kind, groupID) for a group node.
CatalogRow nodeData(int isSystem, int kind, int id = 0, const QString& userId = {}) {
  CatalogRow d;
  d.IsSystem = isSystem;
  d.Kind = kind;
  d.ID = id;
  d.UserID = userId;
  return d;
}

// The outer texts of the node statements, as the grid runs them.
QString ownerJoin(const QString& condition) {
  // EXPECT_EQ compares the builder's text character for character, so every space, bracket and
  // letter case in this template must match the statement exactly, not just its meaning.
  return QStringLiteral(
             "select CI.*,Employee.Name,Dept.DeptName from CLIENTINFO AS CI,Employee,Dept where ((CI.UserID = "
             "Employee.ID) and (Employee.DeptID = Dept.DeptID) and (%1))")
      .arg(condition);
}
// The derived table takes CIDs from CLASSRECORD and groups them by CID, so a record linked to
// several listed groups comes back once; range fills the RangeEdit bound and last is the owner
// filter or the public condition.
QString groupJoin(const QString& groupCondition, int range, const QString& last) {
  return QStringLiteral(
             " SELECT CI.*,Employee.Name,Dept.DeptName FROM CLIENTINFO AS CI,(SELECT C.CID FROM CLASSRECORD AS C WHERE "
             "(%1) GROUP BY C.CID ) AS T1,Employee,Dept  WHERE ((CI.UserID = Employee.ID) and (Employee.DeptID = "
             "Dept.DeptID) and (CI.ClientID = T1.CID) AND (CI.RangeEdit < %2) and (%3)) ")
      .arg(groupCondition, QString::number(range), last);
}

// Each test runs against every engine the instantiation below lists, on a database whose tables
// SetUp installs.
class ClientQueryTest : public vmtest::EngineTest {
 protected:
  // The viewer's level in most cases: only RangeEdit values below 3 are visible, so c3 (5) is
  // hidden while c7 (2) is shown.
  static constexpr int kRange = 3;

  // The tables must exist before any test inserts rows, so installation and the upgrade with what
  // CreateMissingTables returns come after the base setup and before the test body.
  void SetUp() override {
    vmtest::EngineTest::SetUp();
    InstallTables(db());
    UpgradeDatabase(db(), CreateMissingTables(db()));
  }

  // Caption becomes "g<id>" and ClassSort equals the ID; range goes to RangeRefer, where group 3
  // gets 5, above the fixture's viewing level.
  void addGroup(int id, int pid, int range = 0) {
    db().execute(QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort, RangeRefer) VALUES(?,?,?,?,?)"),
                 {id, pid, QStringLiteral("g%1").arg(id), id, range});
  }
  // The client name equals the ID, and one CLASSRECORD link is added per listed group, so an empty
  // list leaves the record outside every group.
  void addRecord(const QString& id, const QString& owner, int range, int isPublic, const QList<int>& groups) {
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, UserID, RangeEdit, IsPublic) "
                                "VALUES(?,?,?,?,?)"),
                 {id, id, owner, range, isPublic});
    for (int g : groups) db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(?,?)"), {g, id});
  }

  // Owners e1 and e2 in department d1; e3's department does not exist.
  // Groups: 1 > 2, 1 > 3 (level 5) > 4. Viewing level kRange hides 3 and 4.
  void buildFixture() {
    // Only d1 exists; e3 points at a missing department, so the inner join to Dept drops e3's
    // record c5 from every node statement, public or not.
    db().execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('d1', '销售部')"));
    for (const char* e : {"e1", "e2"})
      db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES(?, ?, 'd1')"),
                   {QString::fromLatin1(e), QString::fromLatin1(e)});
    db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES('e3', 'e3', 'gone')"));
    addGroup(1, 0);
    addGroup(2, 1);
    addGroup(3, 1, 5);
    addGroup(4, 3);
    addRecord(QStringLiteral("c1"), QStringLiteral("e1"), 0, 0, {1, 2});  // in two groups
    addRecord(QStringLiteral("c2"), QStringLiteral("e2"), 0, 1, {2});
    addRecord(QStringLiteral("c3"), QStringLiteral("e1"), 5, 1, {1});  // above the viewer's level
    addRecord(QStringLiteral("c4"), QStringLiteral("e1"), 0, 0, {4});  // in a hidden group only
    addRecord(QStringLiteral("c5"), QStringLiteral("e3"), 0, 1, {1});  // owner without department
    // c6 belongs to no group, so it appears under the all-records and owner nodes but under no
    // group node.
    addRecord(QStringLiteral("c6"), QStringLiteral("e1"), 0, 0, {});
    // RangeEdit 2 is below kRange but not below level 1, which the "low level" case uses to drop
    // it.
    addRecord(QStringLiteral("c7"), QStringLiteral("e2"), 2, 0, {1});
  }

  // Collects into a multiset, so a record the statement returned twice would count twice and fail
  // the comparison rather than being merged.
  Rows rows(const QString& sql) {
    Rows ids;
    Query q(db());
    q.open(sql);
    while (q.next()) ids.insert(q.text(QStringLiteral("ClientID")));
    return ids;
  }
  // Owner filters in the form a session carries them, surrounding spaces included; filterE1E2 is
  // exactly what the login test expects for a user whose module may also see e2.
  const QString filterE1 = QStringLiteral(" (UserID = 'e1') ");
  const QString filterE1E2 = QStringLiteral(" (UserID = 'e1') or  (UserID = 'e2') ");
};

TEST_P(ClientQueryTest, NodeStatementTextPerKind) {
  buildFixture();
  struct Case {
    const char* what;
    CatalogRow node;
    QString expected;
  };
  // The expected texts show level 3 written into each condition, the apostrophe in o'1 doubled,
  // the public node using unqualified columns with no owner filter, a system group node producing
  // no statement, and group 1's statement naming both its own ID and sub-group 2's.
  const Case cases[] = {
      {"all records", nodeData(1, KindAllRecords),
       ownerJoin(QStringLiteral("(CI.RangeEdit < 3) and (%1)").arg(filterE1E2))},
      {"public records", nodeData(1, KindPublic), ownerJoin(QStringLiteral("(RangeEdit < 3) and (IsPublic <> 0)"))},
      {"owner node", nodeData(1, KindOwner, 0, QStringLiteral("o'1")),
       ownerJoin(QStringLiteral("(CI.UserID = 'o''1') and (CI.RangeEdit < 3) and (%1)").arg(filterE1E2))},
      {"owners heading", nodeData(1, KindGroup), QString()},
      {"group with sub-groups", nodeData(0, KindGroup, 1),
       groupJoin(QStringLiteral("(C.CLASSID = 1) OR (CLASSID = 2)  "), 3, filterE1E2)},
      {"group without sub-groups", nodeData(0, KindGroup, 2),
       groupJoin(QStringLiteral("C.CLASSID = 2"), 3, filterE1E2)},
      {"public group", nodeData(0, KindPublic, 1),
       groupJoin(QStringLiteral("(C.CLASSID = 1) OR (CLASSID = 2)  "), 3, QStringLiteral("CI.IsPublic <> 0"))},
  };
  // Every case uses the same session: level kRange with the two-owner filter.
  for (const Case& c : cases)
    EXPECT_EQ(BuildClientQuery(db(), c.node, ViewerSession(kRange, filterE1E2)), c.expected) << c.what;
}

TEST_P(ClientQueryTest, NodeStatementRowsRespectGroupsLevelsAndOwners) {
  buildFixture();
  struct Case {
    const char* what;
    CatalogRow node;
    int range;
    bool wideFilter;
    Rows expected;
  };
  // Traced for "all records, two owners": c3 fails RangeEdit < 3, c5 has no department row,
  // leaving c1, c2, c4, c6 and c7; at level 9 the group cases also list c3 and c4, so the level
  // opens group 3 and its sub-group 4 as well as the level-5 record.
  const Case cases[] = {
      {"all records, two owners", nodeData(1, KindAllRecords), kRange, true, {"c1", "c2", "c4", "c6", "c7"}},
      {"all records, own only", nodeData(1, KindAllRecords), kRange, false, {"c1", "c4", "c6"}},
      {"all records, low level", nodeData(1, KindAllRecords), 1, true, {"c1", "c2", "c4", "c6"}},
      {"public records of every owner", nodeData(1, KindPublic), kRange, false, {"c2"}},
      {"public records, high level", nodeData(1, KindPublic), 9, false, {"c2", "c3"}},
      // An owner's node lists what the lists' rule lets the user see: c3 is
      // above his level, and an owner outside his filter shows nothing.
      {"owner below the level", nodeData(1, KindOwner, 0, QStringLiteral("e1")), 1, false, {"c1", "c4", "c6"}},
      {"owner, high level", nodeData(1, KindOwner, 0, QStringLiteral("e1")), 9, false, {"c1", "c3", "c4", "c6"}},
      {"owner in the filter", nodeData(1, KindOwner, 0, QStringLiteral("e2")), kRange, true, {"c2", "c7"}},
      {"owner outside the filter", nodeData(1, KindOwner, 0, QStringLiteral("e2")), 9, false, {}},
      // c1 is in groups 1 and 2 and is listed once; c4's group is hidden.
      {"group and sub-groups", nodeData(0, KindGroup, 1), kRange, true, {"c1", "c2", "c7"}},
      {"group, own only", nodeData(0, KindGroup, 1), kRange, false, {"c1"}},
      {"group, high level", nodeData(0, KindGroup, 1), 9, true, {"c1", "c2", "c3", "c4", "c7"}},
      {"sub-group only", nodeData(0, KindGroup, 2), kRange, true, {"c1", "c2"}},
      {"public group", nodeData(0, KindPublic, 1), kRange, false, {"c2"}},
      {"public group, high level", nodeData(0, KindPublic, 1), 9, false, {"c2", "c3"}},
  };
  // wideFilter selects between the two-owner filter and e1's own filter; the level comes from each
  // case.
  for (const Case& c : cases) {
    const QString sql = BuildClientQuery(db(), c.node, ViewerSession(c.range, c.wideFilter ? filterE1E2 : filterE1));
    EXPECT_EQ(rows(sql), c.expected) << c.what;
  }
}

// Group 1 gets 260 direct sub-groups, 2 to 261, each holding one record; the statement reaches 250
// of them, so with the record filed directly in group 1 exactly 251 rows come back.
TEST_P(ClientQueryTest, GroupListsRecordsOfAtMost250SubGroups) {
  db().execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('d1', 'x')"));
  db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES('e1', 'e1', 'd1')"));
  // All group and record inserts share one transaction, committed before the statement reads them.
  db().beginTransaction();
  addGroup(1, 0);
  addRecord(QStringLiteral("top"), QStringLiteral("e1"), 0, 0, {1});
  for (int id = 2; id <= 261; ++id) {
    addGroup(id, 1);
    addRecord(QStringLiteral("r%1").arg(id), QStringLiteral("e1"), 0, 0, {id});
  }
  db().commit();
  const Rows found = rows(BuildClientQuery(db(), nodeData(0, KindGroup, 1), ViewerSession(kRange, filterE1)));
  // Found is a multiset, so 251 also proves no record is listed twice.
  EXPECT_EQ(found.size(), 251u);
  EXPECT_EQ(found.count(QStringLiteral("top")), 1u);
}

// A second login replaces every value of the session, and a statement built
// afterwards sees with the new user's filter and level; a login whose
// reads fail leaves the previous session whole.
TEST_P(ClientQueryTest, LoginReplacesTheWholeSessionThatStatementsUse) {
  buildFixture();
  // m1 is an ordinary module and m2 a system one, which decides CurrentUserIsSystem after each
  // login below.
  db().execute(QStringLiteral("INSERT INTO RightModule(ModuleID, ModuleName, IsSystem) VALUES('m1', '销售', 0)"));
  db().execute(QStringLiteral("INSERT INTO RightModule(ModuleID, ModuleName, IsSystem) VALUES('m2', '经理', 1)"));
  // Both users have empty passwords and are not forbidden; e1 in m1 has level 3 and e2 in m2 has
  // level 9.
  db().execute(
      QStringLiteral("INSERT INTO RightUser(UserID, RightModuleID, UserPassWord, IsForbid, RangeRefer) "
                     "VALUES('e1', 'm1', '', 0, 3), ('e2', 'm2', '', 0, 9)"));
  // Group m1 may also see e2's records; m2 has no such rows.
  db().execute(QStringLiteral("INSERT INTO RightQuery(QueryID, ModuleID, UserID) VALUES('q1', 'm1', 'e2')"));
  // The scope puts back whatever session was current before this test once it ends, as
  // SessionScopeTest checks.
  vmtest::SessionScope scope;
  const CatalogRow all = nodeData(1, KindAllRecords);

  // m2 has no RightQuery rows, so e2's filter names only e2, and level 9 hides none of e2's
  // records, c2 and c7.
  ApplyLogin(db(), LoginAccount{QStringLiteral("e2"), QStringLiteral("m2"), 9}, QStringLiteral("李 "));
  EXPECT_TRUE(CurrentUserIsSystem);
  EXPECT_EQ(CurrentSession.UserFilter, QStringLiteral(" (UserID = 'e2') "));
  EXPECT_EQ(rows(BuildClientQuery(db(), all, CurrentSession)), (Rows{"c2", "c7"}));

  // The RightQuery row for m1 adds e2 to e1's filter, which is why the same all-records node now
  // returns both owners' records below level 3.
  ApplyLogin(db(), LoginAccount{QStringLiteral("e1"), QStringLiteral("m1"), kRange}, QStringLiteral("王"));
  const Session second = CurrentSession;
  EXPECT_EQ(second.UserID, QStringLiteral("e1"));
  EXPECT_EQ(second.UserName, QStringLiteral("王"));
  EXPECT_EQ(second.RightModule, QStringLiteral("m1"));
  EXPECT_EQ(second.Range, kRange);
  EXPECT_FALSE(second.IsSystem);
  EXPECT_EQ(second.UserFilter, filterE1E2);
  // The long-standing names read the same values.
  EXPECT_EQ(CurrentUserID, second.UserID);
  EXPECT_EQ(CurrentRange, kRange);
  EXPECT_EQ(CurrentUserFilter, filterE1E2);
  EXPECT_EQ(rows(BuildClientQuery(db(), all, CurrentSession)), (Rows{"c1", "c2", "c4", "c6", "c7"}));

  // Dropping the table makes the next login's read fail with DbError; the session must still equal
  // the copy taken after the second login.
  db().execute(QStringLiteral("DROP TABLE RightQuery"));
  EXPECT_THROW(ApplyLogin(db(), LoginAccount{QStringLiteral("e2"), QStringLiteral("m2"), 9}, QStringLiteral("李")),
               DbError);
  EXPECT_EQ(CurrentSession, second) << "nothing of the failed login is kept";
}

TEST(SessionScopeTest, PutsBackTheSessionAndTheViewFragments) {
  // The outer session is a system user at level 4, so the assertions inside can tell the inner
  // session's values apart from it.
  CurrentSession = ViewerSession(4, QStringLiteral(" (UserID = 'a') "), true);
  CurrentViewSql = QStringLiteral("select 1");
  CurrentOrderBy = QStringLiteral(" ORDER BY ClientName");
  const Session outer = CurrentSession;
  {
    // The scope installs a non-system level-1 session and starts the node statement empty.
    vmtest::SessionScope scope(ViewerSession(1, QStringLiteral(" (UserID = 'b') ")));
    EXPECT_EQ(CurrentRange, 1);
    EXPECT_FALSE(CurrentUserIsSystem);
    EXPECT_TRUE(CurrentViewSql.isEmpty()) << "the outer user's node statement is not carried over";
    // Both writes inside the scope must be undone on leaving it: the user name through the
    // restored session, the view statement through its own saved value.
    CurrentUserName = QStringLiteral("changed inside");
    CurrentViewSql = QStringLiteral("select 2");
  }
  EXPECT_EQ(CurrentSession, outer);
  EXPECT_EQ(CurrentViewSql, QStringLiteral("select 1"));
  EXPECT_EQ(CurrentOrderBy, QStringLiteral(" ORDER BY ClientName"));
  // These are process-wide values, so they are reset here to keep later tests in the same binary
  // from inheriting them.
  CurrentSession = Session();
  CurrentViewSql.clear();
  CurrentOrderBy.clear();
}

TEST_P(ClientQueryTest, ContactSearchMatchesAnyFieldOnEveryEngine) {
  // One client, whose name every contact below gets through the join.
  db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName) VALUES('c1', '张三')"));
  const char* contacts[][4] = {
      {"k1", "c1", "Visit O'Brien", ""},  // ContactID, ClientID, ContactContent, SalesName
      {"k2", "c1", "call", "o'brien jr"},
      {"k3", "c1", "mail", "nobody"},
  };
  for (auto& c : contacts)
    db().execute(QStringLiteral("INSERT INTO CONTACT(ContactID, ClientID, ContactContent, SalesName) VALUES(?,?,?,?)"),
                 {QString::fromUtf8(c[0]), QString::fromUtf8(c[1]), QString::fromUtf8(c[2]), QString::fromUtf8(c[3])});
  // The search condition names XClientName, the alias this list gives the client's name, so the
  // condition is applied to the list wrapped as a derived table rather than to CONTACT directly.
  const QString list = QStringLiteral(
      "SELECT CONTACT.*, CLIENTINFO.ClientName AS XClientName FROM CONTACT LEFT JOIN CLIENTINFO ON "
      "CONTACT.ClientID = CLIENTINFO.ClientID");
  auto found = [&](const QString& keyword) {
    Rows ids;
    Query q(db());
    q.open(QStringLiteral("SELECT * FROM (%1) DERIVEDTBL WHERE (%2)").arg(list, BuildContactSearch(keyword)));
    while (q.next()) ids.insert(q.text(QStringLiteral("ContactID")));
    return ids;
  };
  // Text columns compare without regard to case on every engine.
  EXPECT_EQ(found(QStringLiteral("O'Brien")), (Rows{"k1", "k2"}));
  // The client name reaches all three contacts through XClientName, even though no contact's own
  // text contains it.
  EXPECT_EQ(found(QStringLiteral("张三")), (Rows{"k1", "k2", "k3"}));
  EXPECT_EQ(found(QStringLiteral("mail")), (Rows{"k3"}));
  // "nobody" shares only "no" with "none", so no contact matches.
  EXPECT_EQ(found(QStringLiteral("none")), Rows{});
}

// The key word is matched as typed: wildcards and the escape character are
// plain characters, the same on every engine.
TEST_P(ClientQueryTest, KeywordMatchesTheTypedTextLiterally) {
  // Each name is also its ID, and each pairs with a near neighbour that differs only where a
  // wildcard or escape character would stand.
  const char* names[] = {"100%", "1000", "a_b", "axb", "a\\b", "a\\\\b", "a!b", "a!!b", "ab"};
  for (const char* n : names)
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName) VALUES(?, ?)"),
                 {QString::fromUtf8(n), QString::fromUtf8(n)});
  auto found = [&](const QString& keyword) {
    Rows ids;
    Query q(db());
    q.open(QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE ") +
           KeywordCondition(SplitKeywordTerms(keyword), {QStringLiteral("ClientName")}, false));
    while (q.next()) ids.insert(q.text(QStringLiteral("ClientID")));
    return ids;
  };
  const struct {
    const char* keyword;
    Rows expected;
  } cases[] = {
      {"100%", {"100%"}},   {"%", {"100%"}},  {"a_b", {"a_b"}}, {"_", {"a_b"}}, {"a\\b", {"a\\b"}},
      {"\\\\", {"a\\\\b"}}, {"a!b", {"a!b"}}, {"!!", {"a!!b"}}, {"ab", {"ab"}},
  };
  for (const auto& c : cases) {
    // Labels any failure in the loop with the keyword being checked.
    SCOPED_TRACE(c.keyword);
    EXPECT_EQ(found(QString::fromUtf8(c.keyword)), c.expected);
  }
}

// Creates the ClientQueryTest cases for each engine the macro lists.
VM_INSTANTIATE_ENGINE_TEST(ClientQueryTest);

TEST(ContactSearch, ConditionShape) {
  const QString condition = BuildContactSearch(QStringLiteral("a'b"));
  // The expected condition wraps one LIKE per search field, each with the apostrophe doubled,
  // joined by " OR "; chop(4) removes the trailing " OR " before the closing " )".
  QString expected = QStringLiteral("(");
  for (const QString& f : ContactSearchFields()) expected += QStringLiteral("(%1 LIKE '%a''b%' ESCAPE '!') OR ").arg(f);
  expected.chop(4);
  expected += QStringLiteral(" )");
  EXPECT_EQ(condition, expected);
  EXPECT_TRUE(condition.startsWith(QStringLiteral("((XClientName LIKE '%a''b%' ESCAPE '!') OR (ClientType LIKE")));
  EXPECT_TRUE(condition.endsWith(QStringLiteral("(Remark LIKE '%a''b%' ESCAPE '!') )")));
}

TEST(OrderBy, FromSortTerms) {
  struct Case {
    const char* terms;
    const char* expected;
  };
  // Traced: a single term keeps its typed direction and trailing space, and ClientID gets DESC
  // only when the last term ends in DESC; a list split on '/' keeps each term's space before its
  // comma; an unknown or empty single term falls back to ClientName ASC,ClientID, while an unknown
  // or empty term inside a list yields no ordering at all.
  const Case cases[] = {
      // The key last, in the direction of the last term: every order is total.
      {"ClientSName", " ORDER BY ClientSName,ClientID"},
      {"ClientName ASC", " ORDER BY ClientName ASC,ClientID"},
      {"ClientName DESC ", " ORDER BY ClientName DESC ,ClientID DESC"},
      {"AutoID", " ORDER BY ClientName ASC,ClientID"},  // not a sortable column
      {"", " ORDER BY ClientName ASC,ClientID"},
      {"clientname", " ORDER BY ClientName ASC,ClientID"},  // case counts
      {"ClientName ASC /ClientSex DESC /InputDate ASC",
       " ORDER BY ClientName ASC ,ClientSex DESC ,InputDate ASC,ClientID"},
      {"ClientGrade DESC /ClientName ASC /COName DESC /Item7",
       " ORDER BY ClientGrade DESC ,ClientName ASC ,COName DESC ,Item7,ClientID"},
      {"ClientName ASC /ClientSex DESC", " ORDER BY ClientName ASC ,ClientSex DESC,ClientID DESC"},
      {"ClientName ASC /AutoID DESC /ClientSex ASC", ""},  // one unknown term: no ordering
      {"ClientName ASC /", ""},                            // an empty term
      {"/", ""},
      // What follows the column must be a direction word, since the term is
      // written into the statement as it stands.
      {"ClientName ASCX", " ORDER BY ClientName ASC,ClientID"},
      {"ClientName)ASC", " ORDER BY ClientName ASC,ClientID"},
      {"ClientName,DESC/ClientSex", ""},
      {"ClientName;DELETE FROM CLASS ASC", " ORDER BY ClientName ASC,ClientID"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BuildOrderBy(QString::fromUtf8(c.terms)), QString::fromUtf8(c.expected)) << c.terms;
}

TEST(OrderBy, EverySortableColumnPassesAndEmptySlotsMatchNothing) {
  // 66 slots, 5 of them empty.
  const QStringList& names = SortableFieldNames();
  EXPECT_EQ(names.size(), 66);
  EXPECT_EQ(names.count(QString()), 5);
  for (const QString& name : names) {
    // Empty slots are skipped; an empty term falls back to the default ordering, as FromSortTerms
    // shows.
    if (name.isEmpty()) continue;
    EXPECT_EQ(BuildOrderBy(name + QStringLiteral(" DESC")),
              QStringLiteral(" ORDER BY ") + name + QStringLiteral(" DESC,ClientID DESC"));
  }
}

// Every sort tail runs on every engine after a node statement.
class OrderByEngineTest : public vmtest::EngineTest {};

TEST_P(OrderByEngineTest, TailsRunAfterTheNodeStatement) {
  InstallTables(db());
  UpgradeDatabase(db(), CreateMissingTables(db()));
  db().execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('d1', 'x')"));
  db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES('e1', 'e1', 'd1')"));
  // Inserted out of order, so a sorted result cannot come from insertion order.
  for (const char* n : {"b", "a", "c"})
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, ClientSName, UserID, RangeEdit) "
                                "VALUES(?,?,?, 'e1', 0)"),
                 {QString::fromLatin1(n), QString::fromLatin1(n), QString::fromLatin1(n)});
  const QString sql =
      BuildClientQuery(db(), nodeData(1, KindAllRecords), ViewerSession(3, QStringLiteral(" (UserID = 'e1') ")));
  auto order = [&](const QString& terms) {
    QStringList ids;
    Query q(db());
    q.open(sql + BuildOrderBy(terms));
    while (q.next()) ids << q.text(QStringLiteral("ClientID"));
    return ids;
  };
  EXPECT_EQ(order(QStringLiteral("ClientSName")), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(order(QStringLiteral("ClientName DESC ")), (QStringList{"c", "b", "a"}));
  // ClientSex is unset on all three rows and so ties, leaving ClientName DESC to decide.
  EXPECT_EQ(order(QStringLiteral("ClientSex ASC /ClientName DESC")), (QStringList{"c", "b", "a"}));
}

VM_INSTANTIATE_ENGINE_TEST(OrderByEngineTest);

}  // namespace
