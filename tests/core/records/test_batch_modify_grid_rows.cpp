// 批量修改 of the grid's rows, whose records SQLite reads by row number
// through the grid's own statement: which statements can give the row
// numbers (a table of shapes, the rest left to the look-up by key), and, on
// each engine, that a change and a group rewrite over the statements the
// main window builds (node, group, key word, initial letter) and over
// shapes that fall back reach exactly the records the grid lists.
#include "core/groups/GroupTree.h"
#include "core/records/BatchModify.h"
#include "core/users/Session.h"
#include "core/users/SessionMarks.h"
#include "core/view/CustomerQuery.h"
#include "core/view/GridRowNumbers.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"

#include <gtest/gtest.h>

using namespace vm;

namespace {

// WithGridRowNumbers adds the record's rowid as VMROWREF to the select list that reads CLIENTINFO,
// naming the table by its alias if it has one. In the subquery case, the inner select gets it. For
// example, "SELECT clientid FROM clientinfo c" gains ", c.rowid AS VMROWREF". An empty result
// sends the grid to the look-up by key.
TEST(GridRowNumbers, TheStatementsOfOneRecordARowGetTheRecordsRowNumber) {
  const struct {
    const char* sql;
    const char* expected;  // empty: the keys are looked up instead
  } cases[] = {
      {"SELECT ClientID, ClientName FROM CLIENTINFO WHERE Remark = '1'",
       "SELECT ClientID, ClientName, CLIENTINFO.rowid AS VMROWREF FROM CLIENTINFO WHERE Remark = '1'"},
      {"select CI.*,Employee.Name from CLIENTINFO AS CI,Employee where (CI.UserID = Employee.ID)",
       "select CI.*,Employee.Name, CI.rowid AS VMROWREF from CLIENTINFO AS CI,Employee where (CI.UserID = "
       "Employee.ID)"},
      {"SELECT CI.* FROM CLIENTINFO CI WITH (INDEX(0)) INNER JOIN Employee ON CI.UserID = Employee.ID",
       "SELECT CI.*, CI.rowid AS VMROWREF FROM CLIENTINFO CI WITH (INDEX(0)) INNER JOIN Employee ON CI.UserID = "
       "Employee.ID"},
      {"SELECT * FROM (SELECT * FROM CLIENTINFO WHERE ClientName = 'a FROM (b') D WHERE (RangeEdit < 5)",
       "SELECT * FROM (SELECT *, CLIENTINFO.rowid AS VMROWREF FROM CLIENTINFO WHERE ClientName = 'a FROM (b') D "
       "WHERE (RangeEdit < 5)"},
      {"SELECT clientid FROM clientinfo c", "SELECT clientid, c.rowid AS VMROWREF FROM clientinfo c"},
      // Not a record's key, or not CLIENTINFO's.
      {"SELECT ClientName FROM CLIENTINFO", ""},
      {"SELECT X.ClientID FROM CLIENTINFO CI, CLIENTINFO X", ""},
      {"SELECT CID AS ClientID FROM CLASSRECORD", ""},
      {"SELECT ClientID FROM CLIENTINFOS", ""},
      {"SELECT D.* FROM (SELECT * FROM CLIENTINFO) D", ""},
      // Rows that are not one record each, or text this reading does not follow.
      {"SELECT ClientID FROM CLIENTINFO GROUP BY ClientID", ""},
      {"SELECT ClientID FROM CLIENTINFO UNION SELECT CID FROM CLASSRECORD", ""},
      {"SELECT ClientID FROM CLIENTINFO -- WHERE 1 = 0", ""},
      {"SELECT ClientID FROM CLIENTINFO WHERE (ClientName = 'a'", ""},
      {"WITH T AS (SELECT * FROM CLIENTINFO) SELECT * FROM T", ""},
      {"SELECT ClientID FROM CLIENTINFO AS WHERE 1 = 1", ""},
  };
  // Each case compares the whole rewritten text, and a failing case prints its input statement.
  for (const auto& c : cases)
    EXPECT_EQ(WithGridRowNumbers(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
}

// Runs once per installed engine over eleven records. Two groups, one owner and a session filtered
// to that owner are shared by every grid the test builds.
class BatchGridRowsTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    // Stops if the base setup failed or skipped the engine, since there may be no database to
    // fill.
    if (HasFatalFailure() || IsSkipped()) return;
    // Steps of three records make every scope span several steps; TearDown sets the size back to 0
    // so later tests do not inherit it.
    SetBatchStepSize(3);
    vmtest::GroupBuilder(db()).id(1).caption(QStringLiteral("客户")).insert();
    vmtest::GroupBuilder(db()).id(2).caption(QStringLiteral("供应商")).insert();
    owner = vmtest::UserBuilder(db()).insert();
    // Half the records owned (the owner joins list them), some in group 1,
    // 2 or both, keys out of entry order and one removed again.
    const char* const keys[] = {"K07", "k02", "K11", "K05", "K01", "K09", "K03", "K12", "K04", "K08", "K10", "K06"};
    // The entry index n decides each record's memberships. For example, n = 3 (K05) is in groups 1
    // and 2 and has no owner, and n = 0 (K07) is in group 2, owned, with ClientSName KH.
    int n = 0;
    for (const char* key : keys) {
      vmtest::CustomerBuilder c(db());
      c.id(QLatin1String(key))
          .name(QStringLiteral("客户%1").arg(n))
          .range(0)
          .field(QStringLiteral("ClientSName"), n % 4 == 0 ? QStringLiteral("KH") : QStringLiteral("ZH"))
          .field(QStringLiteral("ClientGrade"), QStringLiteral("普通"));
      if (n % 2 == 1) c.inGroup(1);
      if (n % 3 == 0) c.inGroup(2);
      if (n % 4 != 3) c.owner(owner);
      c.insert();
      ++n;
    }
    // K09 (n = 5) loses its link first and then its record, so the row numbers after it are no
    // longer consecutive.
    db().execute(QStringLiteral("DELETE FROM CLASSRECORD WHERE CID = 'K09'"));
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO WHERE ClientID = 'K09'"));
    // BuildClientQuery and KeywordStatement read the session's range and owner filter when they
    // build the main window's statements.
    session.Range = 5;
    session.UserFilter = QStringLiteral(" (UserID = '%1') ").arg(owner);
  }
  void TearDown() override {
    SetBatchStepSize(0);
    vmtest::InstalledEngineTest::TearDown();
  }

  // Snapshot of key, grade and group text in key order, so a reference run and a real change can
  // be compared line by line.
  QStringList grades() {
    QStringList out;
    Query q(db());
    q.open(QStringLiteral("SELECT ClientID, ClientGrade, ClassView FROM CLIENTINFO ORDER BY ClientID"));
    while (q.next())
      out << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|') +
                 q.value(2).toString();
    return out;
  }

  QString owner;
  Session session;
};

TEST_P(BatchGridRowsTest, AChangeOfTheGridsRowsReachesExactlyTheRecordsItLists) {
  // Catalog rows for the system node of every record and for group 2's node, from which the main
  // window's own statements are built.
  CatalogRow all;
  all.IsSystem = 1;
  all.Kind = KindAllRecords;
  CatalogRow group;
  group.ID = 2;
  group.Kind = KindGroup;
  const QString allNode = BuildClientQuery(db(), all, session);
  const QString groupNode = BuildClientQuery(db(), group, session);
  // Matches names containing 客户1, such as 客户1, 客户10 and 客户11. One copy searches inside the node's
  // statement and the other searches everywhere.
  KeywordSearch inside;
  inside.keyword = QStringLiteral("客户1");
  inside.fields = {QStringLiteral("ClientName")};
  inside.insideNode = true;
  inside.nodeSql = allNode;
  inside.orderBy = QStringLiteral(" ORDER BY ClientName");
  KeywordSearch everywhere = inside;
  everywhere.insideNode = false;
  // The group rewrite replaces links, so they are saved here and restored after each grid.
  QList<std::pair<QString, int>> links;
  {
    Query q(db());
    q.open(QStringLiteral("SELECT CID, CLASSID FROM CLASSRECORD"));
    while (q.next()) links.append({q.value(0).toString(), q.value(1).toInt()});
  }
  const struct {
    const char* what;
    QString sql;
    bool byRowNumber;  // whether the statement can give them
  } grids[] = {
      {"every record's node", allNode + QStringLiteral(" ORDER BY ClientName"), true},
      {"a group's node", groupNode, true},
      {"a key word inside the node", KeywordStatement(inside, session), true},
      {"a key word everywhere", KeywordStatement(everywhere, session), true},
      {"an initial letter", InitialFilterStatement(groupNode, QStringLiteral("K"), inside.orderBy), true},
      {"a record twice, through its links",
       QStringLiteral("SELECT CI.ClientID, R.CLASSID FROM CLIENTINFO CI INNER JOIN CLASSRECORD R ON R.CID = "
                      "CI.ClientID"),
       true},
      {"rows without a record, through an outer join",
       QStringLiteral("SELECT CI.* FROM CLIENTINFO CI RIGHT JOIN CLASSRECORD R ON R.CID = CI.ClientID AND "
                      "CI.ClientName < '客户3'"),
       true},
      {"grouped rows", QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE ClientName > '客户3' GROUP BY ClientID"),
       false},
      {"the links' keys", QStringLiteral("SELECT CID AS ClientID FROM CLASSRECORD WHERE CLASSID = 1"), false},
  };
  for (const auto& grid : grids) {
    SCOPED_TRACE(grid.what);
    // The statement's ORDER BY is split off before asking for row numbers. A non-empty answer must
    // match whether the table expects the grid to give them.
    EXPECT_EQ(!WithGridRowNumbers(SplitOrderBy(grid.sql)).isEmpty(), grid.byRowNumber) << grid.sql.toStdString();
    const BatchMarkRequest request = BatchMarkRequest::view(true, grid.sql);
    const QStringList before = grades();
    QStringList expected;
    int expectedRows = 0;
    {
      // The transaction is never committed. The assertion below shows its end undoes both the
      // marks and the update, leaving only the counted rows and the snapshot.
      Transaction tx(db());
      MarkSelection(db(), request);
      db().execute(QStringLiteral("UPDATE CLIENTINFO SET ClientGrade = 'VIP', ClassView = '供应商' WHERE %1")
                       .arg(MarkedCondition(db(), MarkSet::Command)));
      expectedRows = db().rowsAffected();
      expected = grades();
    }
    ASSERT_EQ(grades(), before) << "the reference was undone";
    // The scope must be neither empty nor every record, or a change that ignored it could still
    // pass.
    ASSERT_GT(expectedRows, 0);
    ASSERT_LT(expectedRows, before.size());
    // The count, the field change and the group rewrite must each reach the reference's records.
    // The rewrite sets ClassView to 供应商 on those records, so together they reproduce the reference
    // snapshot.
    EXPECT_EQ(CountScope(db(), request), expectedRows);
    EXPECT_EQ(ApplySetClause(db(), request, QStringLiteral("ClientGrade = 'VIP'")), expectedRows);
    QString error;
    EXPECT_TRUE(RewriteGroupLinks(db(), request, {QStringLiteral("2")}, QStringLiteral("供应商"), &error))
        << error.toStdString();
    EXPECT_EQ(grades(), expected);
    // The next statement sees the links as filled.
    db().execute(QStringLiteral("UPDATE CLIENTINFO SET ClientGrade = '普通', ClassView = NULL"));
    db().execute(QStringLiteral("DELETE FROM CLASSRECORD"));
    // Puts back the saved links, undoing the rewrite for the next grid.
    for (const auto& [cid, classId] : links)
      db().execute(QStringLiteral("INSERT INTO CLASSRECORD (CLASSID, CID) VALUES (?, ?)"), {classId, cid});
  }
}

// Runs every test of the fixture once on each engine.
VM_INSTANTIATE_ENGINE_TEST(BatchGridRowsTest);

}  // namespace
