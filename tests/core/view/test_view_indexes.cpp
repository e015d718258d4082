// The engine reads the customer view's first screen through an index in
// every order the sort commands offer, instead of sorting the whole table.
#include "core/groups/GroupTree.h"
#include "core/users/Session.h"
#include "core/view/CustomerQuery.h"
#include "core/view/ViewIndexes.h"
#include "core/view/ViewQuery.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/SessionScope.h"

using namespace vm;

namespace {

class ViewIndexPlan : public vmtest::InstalledEngineTest {
 protected:
  void addCustomers(int n) {
    db().execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('d1', '销售部')"));
    for (const char* e : {"e1", "e2", "e3"})
      db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES(?, ?, 'd1')"),
                   {QString::fromLatin1(e), QString::fromLatin1(e)});
    Transaction tx(db());
    for (int i = 0; i < n; ++i)
      db().execute(
          QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, ClientSName, ClientSex, ClientGrade, "
                         "InputDate, UserID, RangeEdit, IsPublic) VALUES(?,?,?,?,?,?,?,?,0)"),
          {QStringLiteral("c%1").arg(i), QStringLiteral("客户%1").arg(i),
           QString(QChar('A' + i % 26)) + QString::number(i), i % 2 ? QStringLiteral("男") : QStringLiteral("女"),
           QString::number(i % 5), QDate(2020, 1, 1).addDays(i % 700), QStringLiteral("e%1").arg(1 + i % 3), i % 4});
    tx.commit();
  }

  // The engine's plan, one line a step.
  QStringList plan(const QString& sql) {
    QStringList lines;
    if (engine() == DbEngine::SQLite) {
      Query q(db());
      q.open(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
      while (q.next()) lines << q.text(QStringLiteral("detail"));
      return lines;
    }
    // Few rows make a sort cheaper than an index walk; with sorting priced
    // out the plan shows whether an index can give the order at all.
    Transaction tx(db());
    db().execute(QStringLiteral("SET LOCAL enable_sort = off"));
    Query q(db());
    q.open(QStringLiteral("EXPLAIN ") + sql);
    while (q.next()) lines << q.value(0).toString();
    return lines;
  }
};

TEST_P(ViewIndexPlan, FirstScreenOfAllRecordsWalksTheIndexOfEachOfferedOrder) {
  addCustomers(300);
  CatalogRow all;
  all.IsSystem = 1;
  all.Kind = KindAllRecords;
  const Session admin =
      vmtest::ViewerSession(100, QStringLiteral(" (UserID = 'e1') or  (UserID = 'e2') or  (UserID = 'e3') "), true);
  const QString nodeSql = BuildClientQuery(db(), all, admin);
  ASSERT_FALSE(nodeSql.isEmpty());
  for (const SortCommand& c : SortCommands()) {
    const QString column = QString::fromLatin1(c.column);
    SCOPED_TRACE(c.column);
    const QStringList steps = plan(nodeSql + BuildOrderBy(column));
    const QString text = steps.join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("IX_CLIENTINFO_") + column, Qt::CaseInsensitive)) << text.toStdString();
    if (engine() == DbEngine::SQLite)
      EXPECT_FALSE(text.contains(QStringLiteral("ORDER BY"))) << text.toStdString();
    else
      EXPECT_FALSE(text.contains(QStringLiteral("Sort  (")) || text.contains(QStringLiteral("Sort Key")))
          << text.toStdString();
  }
  // The pinyin tabs narrow the same statement on the initials column.
  const QString tab = InitialFilterStatement(nodeSql, QStringLiteral("B"), BuildOrderBy(QStringLiteral("ClientSName")));
  const QString text = plan(tab).join(QLatin1Char('\n'));
  EXPECT_TRUE(text.contains(QStringLiteral("IX_CLIENTINFO_ClientSName"), Qt::CaseInsensitive)) << text.toStdString();
}

VM_INSTANTIATE_ENGINE_TEST(ViewIndexPlan);

}  // namespace
