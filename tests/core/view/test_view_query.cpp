// The customer view's statements as texts, and the rows they find on each
// engine: key-word search in and outside a node, initial tabs, sort tails;
// the view's own reads and writes and its texts.
#include "core/database/Schema.h"
#include "core/users/Session.h"
#include "core/view/CustomerQuery.h"
#include "core/view/ViewQuery.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Query.h"
#include "tests/support/SessionScope.h"
#include "tests/support/TestDatabase.h"

#include <set>

using namespace vm;
using vmtest::ViewerSession;

namespace {

// This is the fixed head of a keyword statement run outside a node. It stops just after
// "CI.RangeEdit < ", so each expected text goes on with the session's level.
const QString kSearchHead = QStringLiteral(
    "SELECT CI.*, Employee.Name, Dept.DeptName FROM CLIENTINFO CI WITH (INDEX(0)) INNER JOIN Employee ON CI.UserID = "
    "Employee.ID "
    "INNER JOIN Dept ON Employee.DeptID = Dept.DeptID WHERE (CI.RangeEdit < ");

// Each field becomes one LIKE '%term%' ESCAPE '!' test, and the tests are joined with OR inside an
// outer pair of brackets. When prefixed is true, only the customer columns get "CI."; the join
// columns Name and DeptName never do.
TEST(ViewQueryText, TermConditionBracketsBalanceAndQuoteTheTerm) {
  struct Case {
    const char* what;
    QString term;
    QStringList fields;
    bool prefixed;
    QString expected;
  };
  const QList<Case> cases = {
      {"one field", "张", {"ClientName"}, true, "((CI.ClientName LIKE '%张%' ESCAPE '!'))"},
      {"join fields keep no prefix",
       "a",
       {"ClientName", "Name", "DeptName"},
       true,
       "((CI.ClientName LIKE '%a%' ESCAPE '!') OR (Name LIKE '%a%' ESCAPE '!') OR (DeptName LIKE '%a%' ESCAPE '!'))"},
      {"inside a node",
       "a",
       {"ClientName", "COName"},
       false,
       "((ClientName LIKE '%a%' ESCAPE '!') OR (COName LIKE '%a%' ESCAPE '!'))"},
      {"quote doubled", "O'Neil", {"ClientName"}, false, "((ClientName LIKE '%O''Neil%' ESCAPE '!'))"},
      {"quote cannot end the literal",
       "x') OR (1=1",
       {"ClientName"},
       false,
       "((ClientName LIKE '%x'') OR (1=1%' ESCAPE '!'))"},
      {"no search field", "a", {}, true, "()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString got = KeywordTermCondition(c.term, c.fields, c.prefixed);
    EXPECT_EQ(got, c.expected);
    // A single quote in the term is doubled, so brackets typed in a term stay inside the literal.
    // In the "1=1" case each side gains one bracket and the counts still match.
    EXPECT_EQ(got.count(QLatin1Char('(')), got.count(QLatin1Char(')'))) << got.toStdString();
  }
}

TEST(ViewQueryText, KeywordSplitsAtEachSingleBlank) {
  // Leading and trailing blanks are dropped, but each single blank inside splits the text. So two
  // blanks in a row give an empty term, and a text of only blanks gives no terms.
  EXPECT_EQ(SplitKeywordTerms(QStringLiteral("  张 北京 ")), (QStringList{"张", "北京"}));
  EXPECT_EQ(SplitKeywordTerms(QStringLiteral("a  b")), (QStringList{"a", "", "b"}));
  EXPECT_TRUE(SplitKeywordTerms(QStringLiteral("   ")).isEmpty());
}

TEST(ViewQueryText, KeywordStatementOutsideAndInsideTheNode) {
  KeywordSearch s;
  s.keyword = QStringLiteral("张 O'K");
  s.fields = {QStringLiteral("ClientName"), QStringLiteral("Name")};
  s.orderBy = QStringLiteral(" ORDER BY ClientSName");
  const Session viewer = ViewerSession(3, QStringLiteral(" (UserID = 'e1') "));
  // Traced: the level 3 closes the head, the session filter is wrapped as "( filter )", each of
  // the two terms adds one AND group, and orderBy is appended unchanged.
  EXPECT_EQ(KeywordStatement(s, viewer),
            kSearchHead +
                "3) and ( (UserID = 'e1') ) AND ((CI.ClientName LIKE '%张%' ESCAPE '!') OR (Name LIKE '%张%' ESCAPE "
                "'!')) AND "
                "((CI.ClientName LIKE '%O''K%' ESCAPE '!') OR (Name LIKE '%O''K%' ESCAPE '!')) ORDER BY ClientSName");

  s.insideNode = true;
  // Searching inside a node needs the node's statement; while nodeSql is empty, no statement is
  // built.
  EXPECT_TRUE(KeywordStatement(s, viewer).isEmpty()) << "no node opened yet";
  s.nodeSql = QStringLiteral("select X from Y");
  // Inside a node, the node's statement becomes the derived table DERIVEDTBL. The outer text tests
  // RangeEdit and the fields without the CI. prefix, and it does not repeat the session's user
  // filter.
  EXPECT_EQ(
      KeywordStatement(s, viewer),
      "SELECT * FROM (select X from Y) DERIVEDTBL WHERE ((RangeEdit < 3) and ((ClientName LIKE '%张%' ESCAPE '!') OR "
      "(Name LIKE '%张%' ESCAPE '!')) AND ((ClientName LIKE '%O''K%' ESCAPE '!') OR (Name LIKE '%O''K%' ESCAPE '!'))) "
      "ORDER BY ClientSName");

  s.keyword = QStringLiteral("  ");
  EXPECT_TRUE(KeywordStatement(s, viewer).isEmpty());
}

TEST(ViewQueryText, InitialTabStatements) {
  // There are 27 tabs: "All" first and "Z" last.
  EXPECT_EQ(InitialLetters().size(), 27);
  EXPECT_EQ(InitialLetters().first(), QStringLiteral("All"));
  EXPECT_EQ(InitialLetters().last(), QStringLiteral("Z"));
  const QString node = QStringLiteral("select * from T");
  // A letter tab wraps the node's statement as tbl and keeps only initials that begin with the
  // letter. "All" returns the statement as it is, plus the sort tail. A node with no statement
  // gives an empty text.
  EXPECT_EQ(InitialFilterStatement(node, QStringLiteral("B"), QStringLiteral(" ORDER BY ClientName")),
            "SELECT * FROM (select * from T) tbl WHERE (ClientSName like 'B%') ORDER BY ClientName");
  EXPECT_EQ(InitialFilterStatement(node, QStringLiteral("All"), QStringLiteral(" ORDER BY ClientName")),
            "select * from T ORDER BY ClientName");
  EXPECT_TRUE(InitialFilterStatement(QString(), QStringLiteral("B"), QString()).isEmpty());
}

TEST(ViewQueryText, IndicatorWidthByRowCount) {
  // The width steps at row counts of 10, 100, 1000 and 10000: up to 10 rows gives 12, up to 100
  // gives 25, and so on up to 55 for any count above 10000.
  const std::pair<int, int> cases[] = {{0, 12},    {10, 12},   {11, 25},    {100, 25},   {101, 35},
                                       {1000, 35}, {1001, 45}, {10000, 45}, {10001, 55}, {500000, 55}};
  for (const auto& [rows, width] : cases) EXPECT_EQ(IndicatorWidth(rows), width) << rows;
}

TEST(ViewQueryText, StatusTexts) {
  EXPECT_EQ(RecordCountText(7), QStringLiteral("记录数为: 7"));
  EXPECT_EQ(SearchCountText(7), QStringLiteral(" 记录数为: 7"));
  EXPECT_EQ(SearchFoundText(7), QStringLiteral(" 共找到 7 条记录"));
  EXPECT_EQ(InitialFilterText(QStringLiteral("All")), QStringLiteral(" 当前显示首字为 All 的记录!"));
  EXPECT_EQ(SelectionText(3, QString()), QStringLiteral("当前操作已选择了 3 条记录"));
  EXPECT_EQ(SelectionText(1, QStringLiteral("张三")), QStringLiteral("张三 被选中!"));
  // Only the first line of the database message is kept in the text shown.
  EXPECT_EQ(QueryFailedText(QStringLiteral("no such table: Dept\nUnable to execute statement")),
            QStringLiteral("查询失败: no such table: Dept"));
}

TEST(ViewQueryText, SortCommandsGiveOneColumnEach) {
  // There are five sort commands, in this order. Sorting on one column adds ClientID ascending so
  // that rows with equal values keep a fixed order.
  const QStringList columns = {"ClientSName", "ClientName", "ClientSex", "ClientGrade", "InputDate"};
  ASSERT_EQ(SortCommands().size(), columns.size());
  for (int i = 0; i < columns.size(); ++i) {
    EXPECT_EQ(QString::fromLatin1(SortCommands()[i].column), columns[i]);
    EXPECT_EQ(BuildOrderBy(columns[i]), QStringLiteral(" ORDER BY ") + columns[i] + QStringLiteral(",ClientID"));
  }
}

// ------------------------------------------------------------- on engines

class ViewQueryDbTest : public vmtest::EngineTest {
 protected:
  // Rows pass only when RangeEdit < kRange, so c5, stored with level 5, is left out of every
  // search.
  static constexpr int kRange = 3;
  // Only customers owned by e1 or e2 pass this filter, which leaves out c6, owned by e9.
  const QString kFilter = QStringLiteral(" (UserID = 'e1') or  (UserID = 'e2') ");

  void SetUp() override {
    vmtest::EngineTest::SetUp();
    // The tables are installed first and then brought up to date, so that VIEWCFG's search and
    // caption rows exist before any test reads them.
    InstallTables(db());
    UpgradeDatabase(db(), CreateMissingTables(db()));
    db().execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('d1', '销售部')"));
    db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES('e1', '王经理', 'd1')"));
    db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES('e2', '李', 'd1')"));
    db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES('e9', '外人', 'd1')"));
    // Group 1 holds c1, c2, c4, c5 and c6. c3 is only reachable by a search outside any node.
    db().execute(QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort, RangeRefer) VALUES(1, 0, 'g1', 1, 0)"));
    add("c1", "张三", "ZS", "北京公司", "e1", 0, {1});
    add("c2", "白雪", "BX", "上海公司", "e1", 0, {1});
    add("c3", "包北", "BB", "北京分部", "e2", 0, {});
    add("c4", "O'Neil", "ON", "北京", "e1", 0, {1});
    add("c5", "北冰", "BB", "北京", "e1", 5, {1});  // above the level
    add("c6", "贝", "B", "北京", "e9", 0, {1});     // owner not visible
  }
  // Writes one customer row, then one CLASSRECORD row for each group id given; an empty list
  // leaves the customer in no group.
  void add(const char* id, const char* name, const char* initials, const char* company, const char* owner, int range,
           const QList<int>& groups) {
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, ClientSName, COName, UserID, RangeEdit, "
                                "IsPublic) VALUES(?,?,?,?,?,?,0)"),
                 {QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(initials),
                  QString::fromUtf8(company), QString::fromUtf8(owner), range});
    for (int g : groups)
      db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(?,?)"), {g, QString::fromUtf8(id)});
  }
  // The ids are collected into a set, so the statement's ORDER BY does not affect any comparison.
  std::set<QString> ids(const QString& sql) {
    std::set<QString> out;
    Query q(db());
    q.open(sql);
    while (q.next()) out.insert(q.text(QStringLiteral("ClientID")));
    return out;
  }
  KeywordSearch search(const QString& keyword) {
    KeywordSearch s;
    s.keyword = keyword;
    // The search fields are read from the database, so the companies match only because COName is
    // among them, as the first database test checks.
    s.fields = ReadSearchFields(db());
    s.orderBy = BuildOrderBy(QStringLiteral("ClientSName"));
    return s;
  }
  QString statement(const KeywordSearch& s) { return KeywordStatement(s, viewer()); }
  Session viewer() const { return ViewerSession(kRange, kFilter); }
  QString groupSql() {
    CatalogRow g;
    g.ID = 1;
    return BuildClientQuery(db(), g, viewer());
  }
};

TEST_P(ViewQueryDbTest, SearchFieldsComeFromViewCfgInSearchOrder) {
  const QStringList fields = ReadSearchFields(db());
  ASSERT_FALSE(fields.isEmpty());
  EXPECT_EQ(fields.first(), QStringLiteral("ClientName"));
  EXPECT_TRUE(fields.contains(QStringLiteral("COName")));
}

TEST_P(ViewQueryDbTest, KeywordTermsMayMatchInDifferentFields) {
  using Ids = std::set<QString>;
  // Traced: c1, c3 and c4 have 北京 in the company name. c2's company is 上海公司, c5 fails the level
  // and c6 fails the owner filter.
  EXPECT_EQ(ids(statement(search(QStringLiteral("北京")))), (Ids{"c1", "c3", "c4"}));
  // "张" in the name, "北京" in the company.
  EXPECT_EQ(ids(statement(search(QStringLiteral("张 北京")))), (Ids{"c1"}));
  EXPECT_EQ(ids(statement(search(QStringLiteral("O'Neil")))), (Ids{"c4"}));
  // The whole text is taken as one quoted term, and no customer contains it, so the result is
  // empty.
  EXPECT_EQ(ids(statement(search(QStringLiteral("x') OR (1=1")))), Ids{});
  // Lower case finds upper case, as on the original server.
  EXPECT_EQ(ids(statement(search(QStringLiteral("o'neil")))), (Ids{"c4"}));
}

TEST_P(ViewQueryDbTest, SearchInsideTheNodeKeepsToItsRecords) {
  KeywordSearch s = search(QStringLiteral("北京"));
  s.insideNode = true;
  s.nodeSql = groupSql();
  // Of the group's members, c1 and c4 match 北京. c3 matches but is in no group, while c5 and c6 are
  // still filtered out by level and owner.
  EXPECT_EQ(ids(statement(s)), (std::set<QString>{"c1", "c4"}));
}

TEST_P(ViewQueryDbTest, InitialTabNarrowsTheNodeStatement) {
  const QString orderBy = BuildOrderBy(QStringLiteral("ClientSName"));
  // The visible members of group 1 are c1 (ZS), c2 (BX) and c4 (ON), so only c2 starts with B. The
  // lower-case tab finds it as well.
  EXPECT_EQ(ids(InitialFilterStatement(groupSql(), QStringLiteral("B"), orderBy)), (std::set<QString>{"c2"}));
  EXPECT_EQ(ids(InitialFilterStatement(groupSql(), QStringLiteral("All"), orderBy)),
            (std::set<QString>{"c1", "c2", "c4"}));
  EXPECT_EQ(ids(InitialFilterStatement(groupSql(), QStringLiteral("b"), orderBy)), (std::set<QString>{"c2"}));
}

TEST_P(ViewQueryDbTest, GroupCountIsStoredOrItsFailureReported) {
  QString error;
  EXPECT_TRUE(StoreGroupRecordCount(db(), 1, 12, &error)) << error.toStdString();
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT RCount FROM CLASS WHERE ID = 1")).toInt(), 12);
  // Once both group tables are gone, the write has to fail, and it reports the failure through the
  // error text instead of throwing.
  db().execute(QStringLiteral("DROP TABLE CLASSRECORD"));
  db().execute(QStringLiteral("DROP TABLE CLASS"));
  EXPECT_FALSE(StoreGroupRecordCount(db(), 1, 3, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST_P(ViewQueryDbTest, FieldCaptionsFirstRowOfAFieldWins) {
  // The first row of a field sets its caption. FieldCaption puts two U+3000 spaces inside this
  // two-character caption, and looking up the field is not case-sensitive.
  db().execute(QStringLiteral("UPDATE VIEWCFG SET DisplayName = '称呼' WHERE OldFieldName = 'ClientSex'"));
  // A later row of the same field, under another table, does not win.
  db().execute(
      QStringLiteral("INSERT INTO VIEWCFG(TableName, OldFieldName, DisplayName) VALUES('CONTACT', "
                     "'ClientSex', '别的')"));
  const QHash<QString, QString> captions = LoadFieldCaptions(db());
  EXPECT_EQ(FieldCaption(captions, QStringLiteral("ClientSex")), QStringLiteral("称\u3000\u3000呼"));
  EXPECT_EQ(FieldCaption(captions, QStringLiteral("clientsex")), QStringLiteral("称\u3000\u3000呼"));
  EXPECT_TRUE(FieldCaption(captions, QStringLiteral("NoSuchField")).isEmpty());
  db().execute(QStringLiteral("DROP TABLE VIEWCFG"));
  // Without VIEWCFG, loading the captions throws DbError instead of returning an empty table.
  EXPECT_THROW(LoadFieldCaptions(db()), DbError);
}

VM_INSTANTIATE_ENGINE_TEST(ViewQueryDbTest);

}  // namespace
