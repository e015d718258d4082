// Rows first, count later: a large opening of the customer view shows its
// first screen before the engine has counted it, the count follows from a
// worker's own connection, and a newer opening drops the older count.
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/view/CustomerQuery.h"
#include "core/view/ViewQuery.h"
#include "mainwindow/view/CustomerGrid.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/BackgroundCount.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/SessionScope.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>

#include <functional>

using namespace vm;

namespace {

constexpr int kCustomers = 1200;  // well past what is counted at once
constexpr int kBRecords = 700;    // initials B: also counted later
constexpr int kGroupMembers = 30;

bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// Lets every queued result arrive.
void drain(int ms = 300) {
  waitUntil([] { return false; }, ms);
}

class ViewCountTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    if (HasFatalFailure()) return;
    db().execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('d1', '销售部')"));
    db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES('e1', '王经理', 'd1')"));
    db().execute(QStringLiteral(
        "INSERT INTO CLASS(ID, PID, Caption, ClassSort, RangeRefer, RCount) VALUES(1, 0, 'g1', 1, 0, 0)"));
    {
      Transaction tx(db());
      for (int i = 0; i < kCustomers; ++i) {
        const QString id = QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0'));
        db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, ClientSName, UserID, RangeEdit, "
                                    "IsPublic) VALUES(?,?,?,'e1',0,0)"),
                     {id, QStringLiteral("客户%1").arg(i),
                      (i < kBRecords ? QStringLiteral("B") : QStringLiteral("Z")) + QString::number(i)});
        if (i < kGroupMembers) db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(1, ?)"), {id});
      }
      tx.commit();
    }
    m_savedOptions = ProgramOptions;
    ProgramOptions.IsSortSeach = false;
    m_dm = std::make_unique<vmtest::DataModuleScope>(db());
    ASSERT_TRUE(m_dm->ok());
    m_session = std::make_unique<vmtest::SessionScope>(
        vmtest::ViewerSession(10, QStringLiteral(" (UserID = 'e1') "), true, QStringLiteral("m1")),
        BuildOrderBy(QStringLiteral("ClientSName")));
    view = std::make_unique<CustomerView>(m_dm->get());
    view->resize(900, 520);
    QObject::connect(view.get(), &CustomerView::statusPane1Changed, [this](const QString& t) { pane1 << t; });
    QObject::connect(view.get(), &CustomerView::statusPane2Changed, [this](const QString& t) { pane2 << t; });
    view->OpenClientView();
  }
  void TearDown() override {
    view.reset();
    m_dm.reset();
    ProgramOptions = m_savedOptions;
    m_session.reset();
    vmtest::InstalledEngineTest::TearDown();
  }
  static CatalogRow allRecords() {
    CatalogRow d;
    d.IsSystem = 1;
    d.Kind = KindAllRecords;
    return d;
  }
  // The engine reads PostgreSQL results whole at open, so its count is
  // there at once; SQLite streams its rows and counts later.
  int rows() const { return view->model()->rowCount(); }
  Dataset* query() const { return m_dm->get()->QryViewClient; }

  std::unique_ptr<CustomerView> view;
  QStringList pane1, pane2;

 private:
  std::unique_ptr<vmtest::SessionScope> m_session;
  std::unique_ptr<vmtest::DataModuleScope> m_dm;
  ProgramOptionsRecord m_savedOptions;
};

TEST_P(ViewCountTest, CountFollowsTheFirstScreenAndCompletesTheNode) {
  QSignalSpy opened(view.get(), &CustomerView::nodeOpened);
  const QString total = RecordCountText(kCustomers);
  view->setPinyinBarShown(true);
  view->PCPYfilter->setCurrentIndex(2);  // "B": opening the node goes back to "全"
  pane1.clear();
  opened.clear();
  CatalogRow group;
  group.ID = 1;
  group.IsGroup = 1;
  EXPECT_EQ(view->OpenNode(group), kGroupMembers) << "a small node is counted at once";
  EXPECT_EQ(opened.size(), 1);
  opened.clear();
  pane1.clear();

  const int returned = view->OpenNode(allRecords());
  EXPECT_GT(rows(), 0) << "the first screen is in the grid";
  // Both engines read the view as it is scrolled (PostgreSQL through a cursor).
  EXPECT_EQ(returned, CustomerView::kCountPending);
  EXPECT_LT(rows(), kCustomers) << "only the first rows were read";
  EXPECT_FALSE(pane1.contains(total)) << "the count comes after the rows";
  EXPECT_TRUE(opened.isEmpty());
  ASSERT_TRUE(waitUntil([&] { return pane1.contains(total); })) << pane1.join('|').toStdString();
  ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
  EXPECT_EQ(opened.last()[1].toInt(), kCustomers);
  EXPECT_EQ(view->focusedNode().RCount, kCustomers);
  EXPECT_EQ(view->cxGDB->verticalHeader()->width(), IndicatorWidth(kCustomers));
  // The wider row numbers push the cells aside instead of covering them.
  EXPECT_GE(view->cxGDB->viewport()->x(), IndicatorWidth(kCustomers));
  EXPECT_TRUE(pane1.isEmpty() || pane1.last() == total);
}

TEST_P(ViewCountTest, RowNumbersTakeTheNodesLastCountWithTheFirstRows) {
  CatalogRow group;
  group.ID = 1;
  group.IsGroup = 1;
  ASSERT_EQ(view->OpenNode(group), kGroupMembers);
  const QHeaderView* numbers = view->cxGDB->verticalHeader();
  ASSERT_EQ(numbers->width(), IndicatorWidth(kGroupMembers));

  // Reopened: the tree keeps the count of the node's last opening.
  CatalogRow all = allRecords();
  all.RCount = kCustomers;
  ASSERT_EQ(view->OpenNode(all), CustomerView::kCountPending);
  EXPECT_EQ(numbers->width(), IndicatorWidth(kCustomers)) << "sized with the first rows, not when the count comes";
  ASSERT_TRUE(waitUntil([&] { return pane1.contains(RecordCountText(kCustomers)); }));
  EXPECT_EQ(numbers->width(), IndicatorWidth(kCustomers));
  EXPECT_GE(view->cxGDB->viewport()->x(), IndicatorWidth(kCustomers));

  // A node never counted keeps the width it has until its count comes.
  ASSERT_EQ(view->OpenNode(group), kGroupMembers);
  ASSERT_EQ(view->OpenNode(allRecords()), CustomerView::kCountPending);
  EXPECT_EQ(numbers->width(), IndicatorWidth(kGroupMembers));
  ASSERT_TRUE(waitUntil([&] { return numbers->width() == IndicatorWidth(kCustomers); }));
}

TEST_P(ViewCountTest, NewerOpeningDropsTheOlderCount) {
  const QString allCount = RecordCountText(kCustomers);
  const QString bCount = RecordCountText(kBRecords);
  view->OpenNode(allRecords());
  view->FilterByInitial(QStringLiteral("B"));  // before the first count could arrive
  ASSERT_TRUE(waitUntil([&] { return pane1.contains(bCount); })) << pane1.join('|').toStdString();
  drain();
  EXPECT_FALSE(pane1.contains(allCount)) << pane1.join('|').toStdString();
  EXPECT_EQ(pane1.last(), bCount);

  // A key-word search after an opening: its own count, the opening's none.
  pane1.clear();
  pane2.clear();
  QSignalSpy searched(view.get(), &CustomerView::searchDone);
  view->OpenNode(allRecords());
  view->BuildViewSql(query(), QStringLiteral("客户"));
  ASSERT_TRUE(waitUntil([&] { return !searched.isEmpty(); }));
  drain();
  EXPECT_EQ(searched.last()[0].toInt(), kCustomers);
  EXPECT_EQ(pane1.last(), SearchCountText(kCustomers));
  EXPECT_EQ(pane2.last(), SearchFoundText(kCustomers));
  EXPECT_FALSE(pane1.contains(allCount)) << pane1.join('|').toStdString();

  // Leaving the view drops a count still coming.
  pane1.clear();
  view->OpenNode(allRecords());
  view->OpenClientView();
  drain();
  EXPECT_FALSE(pane1.contains(allCount));
}

VM_INSTANTIATE_ENGINE_TEST(ViewCountTest);

// The worker's count itself, on each engine.
class BackgroundCountTest : public vmtest::InstalledEngineTest {};

TEST_P(BackgroundCountTest, OnlyTheNewestCountArrives) {
  {
    Transaction tx(db());
    for (int i = 0; i < 50; ++i)
      db().execute(QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort) VALUES(?, ?, 'g', 0)"),
                   {i + 1, i % 2});
    tx.commit();
  }
  BackgroundCount counter;
  QSignalSpy counted(&counter, &BackgroundCount::counted);
  QSignalSpy failed(&counter, &BackgroundCount::failed);
  counter.start(db(), QStringLiteral("SELECT * FROM CLASS"));
  const quint64 newest = counter.start(db(), QStringLiteral("SELECT * FROM CLASS WHERE PID = 1"));
  ASSERT_TRUE(waitUntil([&] { return !counted.isEmpty(); }));
  drain();
  ASSERT_EQ(counted.size(), 1);
  EXPECT_EQ(counted[0][0].toULongLong(), newest);
  EXPECT_EQ(counted[0][1].toInt(), 25);
  EXPECT_FALSE(counter.running());

  counter.start(db(), QStringLiteral("SELECT * FROM CLASS"));
  counter.cancel();
  drain();
  EXPECT_EQ(counted.size(), 1) << "a cancelled count never arrives";

  const quint64 broken = counter.start(db(), QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));
  ASSERT_TRUE(waitUntil([&] { return !failed.isEmpty(); }));
  EXPECT_EQ(failed[0][0].toULongLong(), broken);
  EXPECT_FALSE(failed[0][1].toString().isEmpty());
}

VM_INSTANTIATE_ENGINE_TEST(BackgroundCountTest);

}  // namespace
