// The customer grid reading on as the user scrolls, when that reading fails
// on the way (a row's step fails; PostgreSQL: the server ends the session
// the result is read on), on every engine: the user is told, as of a
// statement that failed, and not shown a shorter list as the whole result;
// the rows read stay usable and a refresh reads the list to its end.
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/Schema.h"
#include "core/view/CustomerQuery.h"
#include "core/view/ViewQuery.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/view/CustomerGrid.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Dataset.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/FailingStep.h"
#include "tests/support/SessionScope.h"
#include "tests/support/StateWaits.h"
#include "tests/support/TestDatabase.h"

#include <QTableView>
#include <QTest>

#include <vector>

using namespace vm;

namespace {

constexpr int kCustomers = 2000;
constexpr int kFailingRow = 1000;

QString idOf(int i) { return QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')); }

enum class Failure { StepFails, SessionEnded };

class ViewReadFailureTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    vmtest::EngineTest::SetUp();
    if (HasFatalFailure()) return;
    InstallTables(db());
    UpgradeDatabase(db(), CreateMissingTables(db()));
    db().execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('d1', '销售部')"));
    db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES('e1', '王经理', 'd1')"));
    db().beginTransaction();
    for (int i = 0; i < kCustomers; ++i)
      db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, ClientSName, UserID, RangeEdit, "
                                  "IsPublic) VALUES(?,?,?,'e1',0,0)"),
                   {idOf(i), QStringLiteral("客户%1").arg(idOf(i)), QStringLiteral("KH")});
    db().commit();
    // Before any connection of the view opens: they all get the probe.
    step = std::make_unique<vmtest::FailingStep>(db());
    m_savedOptions = ProgramOptions;
    m_dm = std::make_unique<vmtest::DataModuleScope>(db());
    ASSERT_TRUE(m_dm->ok());
    m_session = std::make_unique<vmtest::SessionScope>(
        vmtest::ViewerSession(10, QStringLiteral(" (UserID = 'e1') "), true, QStringLiteral("m1")),
        BuildOrderBy(QStringLiteral("ClientSName")));
    view = std::make_unique<CustomerView>(m_dm->get());
    view->resize(900, 400);
    QObject::connect(view.get(), &CustomerView::statusPane1Changed, [this](const QString& t) { pane1 = t; });
    view->OpenClientView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  void TearDown() override {
    view.reset();
    m_dm.reset();
    m_session.reset();
    ProgramOptions = m_savedOptions;
    step.reset();
    vmtest::EngineTest::TearDown();
  }

  // The view's statement over every customer, in key order, with the probe
  // failing at kFailingRow.
  QString probedSql() const {
    const QString failing = idOf(kFailingRow);
    if (engine() == DbEngine::SQLite)
      return QStringLiteral(
                 "select CLIENTINFO.*,Employee.Name from CLIENTINFO,Employee where "
                 "(CLIENTINFO.UserID = Employee.ID) AND vm_probe(CLIENTINFO.ClientID, '%1') = 0 "
                 "ORDER BY CLIENTINFO.ClientID")
          .arg(failing);
    return QStringLiteral(
               "select CLIENTINFO.*,Employee.Name,vm_probe(CLIENTINFO.ClientID, '%1') AS Probe from "
               "CLIENTINFO,Employee where (CLIENTINFO.UserID = Employee.ID) ORDER BY CLIENTINFO.ClientID")
        .arg(failing);
  }
  std::vector<Failure> failures() const {
    if (engine() == DbEngine::SQLite) return {Failure::StepFails};
    return {Failure::StepFails, Failure::SessionEnded};
  }
  Dataset* query() const { return m_dm->get()->QryViewClient; }
  int rows() const { return view->model()->rowCount(); }
  // As the user pages down through the grid until no more rows come.
  void pageToTheEnd() {
    view->cxGDB->setFocus();
    for (int i = 0; i < 400 && view->model()->canFetchMore({}); ++i) QTest::keyClick(view->cxGDB, Qt::Key_PageDown);
  }

  std::unique_ptr<vmtest::FailingStep> step;
  std::unique_ptr<vmtest::SessionScope> m_session;
  std::unique_ptr<vmtest::DataModuleScope> m_dm;
  ProgramOptionsRecord m_savedOptions;
  std::unique_ptr<CustomerView> view;
  QString pane1;
};

TEST_P(ViewReadFailureTest, AFailedReadingOnIsShownAndTheGridStaysUsable) {
  for (const Failure failure : failures()) {
    SCOPED_TRACE(static_cast<int>(failure));
    step->arm(false);
    view->OpenViewSql(probedSql(), QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO"));
    ASSERT_TRUE(query()->isWindowed());
    ASSERT_TRUE(view->model()->canFetchMore({}));
    const int opened = rows();
    ASSERT_LT(opened, kFailingRow);
    MessageBoxHook boxes;
    if (failure == Failure::StepFails)
      step->arm(true);
    else
      ASSERT_GE(vmtest::TerminateOtherSessions(db()), 1);
    pageToTheEnd();
    ASSERT_TRUE(vmtest::WaitForState([&] { return !boxes.records().isEmpty(); })) << "no message";
    step->arm(false);
    ASSERT_EQ(boxes.records().size(), 1);
    const auto& box = boxes.records().front();
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.title, QStringLiteral("错误"));
    EXPECT_EQ(box.text, query()->readError());
    EXPECT_FALSE(box.text.isEmpty());
    // The pane says the list failed, not a count of the rows that came.
    EXPECT_TRUE(vmtest::WaitForState([&] { return pane1 == QueryFailedText(box.text); })) << qPrintable(pane1);
    // The rows read stay, and are the records they were.
    ASSERT_GE(rows(), opened);
    ASSERT_LE(rows(), kFailingRow);
    EXPECT_FALSE(view->model()->canFetchMore({}));
    for (int row = 0; row < rows(); ++row) ASSERT_EQ(view->model()->clientIdAt(row), idOf(row)) << "row " << row;
    QTest::keyClick(view->cxGDB, Qt::Key_Up);
    const int current = view->cxGDB->currentIndex().row();
    EXPECT_EQ(query()->currentRow(), current);
    EXPECT_EQ(query()->text(QStringLiteral("ClientID")), idOf(current));
    // A refresh reads the list again, to its end.
    view->Refresh();
    QTest::keyClick(view->cxGDB, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(vmtest::WaitForState([&] { return !query()->readingBehind() && !view->model()->canFetchMore({}); }));
    EXPECT_EQ(rows(), kCustomers);
    EXPECT_EQ(view->model()->clientIdAt(kCustomers - 1), idOf(kCustomers - 1));
    EXPECT_EQ(boxes.records().size(), 1);
  }
}

// Cases for SQLite alone: the shared connection reads a PostgreSQL result
// whole when it opens.
class ViewReadFailureSqliteTest : public ViewReadFailureTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(ViewReadFailureSqliteTest, vm::DbEngine::SQLite);

// Where the grid reads to the end itself (Ctrl+End over a result read on
// the shared connection), a reading cut short is not the end: the grid
// stays where it was, and the failure is what the user hears of it.
TEST_P(ViewReadFailureSqliteTest, CtrlEndOverAReadingCutShortStaysWhereItWas) {
  Dataset ds;
  ds.setDatabase(&db());
  ds.setSql(probedSql());
  ds.setFirstRows(30);
  ds.open();
  ASSERT_FALSE(ds.isWindowed());
  // Before the rest is read while the loop is idle.
  step->arm(true);
  CustomerGridModel model(&ds);
  QTableView grid;
  grid.setModel(&model);
  auto* reader = new GridEndReader(&grid, &model, &grid);
  QStringList status;
  QObject::connect(reader, &GridEndReader::statusChanged, &grid, [&status](const QString& s) { status << s; });
  QStringList reports;
  QObject::connect(&ds, &Dataset::readFailed, &grid, [&reports](const QString& e) { reports << e; });
  grid.resize(400, 300);
  grid.setCurrentIndex(model.index(2, 0));
  QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
  EXPECT_FALSE(ds.readError().isEmpty());
  EXPECT_FALSE(status.contains(QString::fromUtf8(kStoppedMessage))) << "a failure, not a stop";
  EXPECT_EQ(grid.currentIndex().row(), 2) << "not moved to the last row read as if it were the end";
  EXPECT_TRUE(vmtest::WaitForState([&] { return reports.size() == 1; }));
}

}  // namespace

VM_INSTANTIATE_ENGINE_TEST(ViewReadFailureTest);
