// Reading on from the front of a result (as a grid scrolls) that fails on
// the way, on every engine: a row's step fails (SQLite: an I/O error;
// PostgreSQL: an error the statement raises) or the server ends the session
// the result is read on. The dataset says so once, after the rows read are
// in; those rows stay, no more come, and the result opened again reads to
// its end. An opening that fails throws and says nothing else.
#include "platform/database/Dataset.h"
#include "tests/support/FailingStep.h"
#include "tests/support/NumberedClients.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>

#include <vector>

using vm::Dataset;

namespace {

constexpr int kRows = 5000;
constexpr int kFailingRow = 2500;

QString nameOf(int i) { return QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')); }
QString idOf(int i) { return QStringLiteral("ID-%1").arg(i, 5, 10, QLatin1Char('0')); }

enum class Failure { StepFails, SessionEnded };

struct ReadCase {
  const char* what;
  Failure failure;
  bool windowed;  // read on a connection of its own, only as far as used
};

class DatasetReadFailureTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    vmtest::CreateNumberedClients(db(), {kRows, idOf, nameOf});
    step = std::make_unique<vmtest::FailingStep>(db());
  }
  void TearDown() override {
    step.reset();
    EngineTest::TearDown();
  }

  // The view's statement with the probe failing at `row`.
  QString probedSql(int row) const {
    const QString id = idOf(row);
    if (engine() == vm::DbEngine::SQLite)
      return QStringLiteral(
                 "select CI.*,Employee.Name from CLIENTINFO AS CI,Employee where (CI.UserID = Employee.ID) "
                 "AND vm_probe(CI.ClientID, '%1') = 0 ORDER BY CI.ClientName")
          .arg(id);
    return QStringLiteral(
               "select CI.*,Employee.Name,vm_probe(CI.ClientID, '%1') AS Probe from CLIENTINFO AS CI,"
               "Employee where (CI.UserID = Employee.ID) ORDER BY CI.ClientName")
        .arg(id);
  }

  std::unique_ptr<Dataset> make(bool windowed, int failingRow = kFailingRow) {
    auto ds = std::make_unique<Dataset>();
    ds->setDatabase(&db());
    ds->setSql(probedSql(failingRow));
    ds->setUniqueTable(QStringLiteral("CLIENTINFO"), {QStringLiteral("ClientID")});
    ds->setRowWindow(windowed ? 200 : 0);
    ds->setFirstRows(30);
    ds->setCompactFields({QStringLiteral("ClientName")});
    QObject::connect(ds.get(), &Dataset::readFailed, ds.get(), [this](const QString& e) { reports << e; });
    return ds;
  }

  std::vector<ReadCase> cases() const {
    if (engine() == vm::DbEngine::SQLite)
      return {{"a step fails, own connection", Failure::StepFails, true},
              {"a step fails, the shared connection", Failure::StepFails, false}};
    // The shared connection reads a PostgreSQL result whole when it opens.
    return {{"a step fails", Failure::StepFails, true}, {"the reading session ends", Failure::SessionEnded, true}};
  }

  void breakReading(Failure failure) {
    if (failure == Failure::StepFails)
      step->arm(true);
    else
      ASSERT_GE(vmtest::TerminateOtherSessions(db()), 1);
  }

  // As a grid scrolling down asks: a screen more at a time.
  static void scrollToTheEnd(Dataset& ds) {
    while (ds.canFetchMore()) ds.fetchMore(100);
  }

  static void expectRowsInOrder(Dataset& ds) {
    const int key = ds.fieldIndex(QStringLiteral("ClientID")), name = ds.fieldIndex(QStringLiteral("ClientName"));
    for (int row = 0; row < ds.loadedRowCount(); ++row) {
      ASSERT_EQ(ds.valueAt(row, key).toString(), idOf(row)) << "row " << row;
      ASSERT_EQ(ds.valueAt(row, name).toString(), nameOf(row)) << "row " << row;
    }
  }

  std::unique_ptr<vmtest::FailingStep> step;
  QStringList reports;
};

TEST_P(DatasetReadFailureTest, AReadingThatEndsEarlyIsReportedOnceAndTheRowsStay) {
  for (const ReadCase& c : cases()) {
    SCOPED_TRACE(c.what);
    reports.clear();
    step->arm(false);
    std::unique_ptr<Dataset> ds = make(c.windowed);
    ds->open();
    ASSERT_EQ(ds->isWindowed(), c.windowed);
    ASSERT_TRUE(ds->canFetchMore());
    const int opened = ds->loadedRowCount();
    breakReading(c.failure);
    if (HasFatalFailure()) return;
    scrollToTheEnd(*ds);
    EXPECT_TRUE(reports.isEmpty()) << "reported after the fetch, not inside it";
    QCoreApplication::processEvents();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_FALSE(reports.front().isEmpty());
    EXPECT_EQ(reports.front(), ds->readError());
    // The rows read stay, in order, and no more come.
    EXPECT_GE(ds->loadedRowCount(), opened);
    EXPECT_LE(ds->loadedRowCount(), c.failure == Failure::StepFails ? kFailingRow : opened);
    EXPECT_FALSE(ds->canFetchMore());
    expectRowsInOrder(*ds);
    ds->fetchMore(100);
    ds->fetchAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.size(), 1);
    // The result read again reaches its end.
    step->arm(false);
    ds->refresh();
    ds->fetchAll();
    EXPECT_EQ(ds->loadedRowCount(), kRows);
    EXPECT_TRUE(ds->readError().isEmpty());
    expectRowsInOrder(*ds);
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.size(), 1);
  }
}

// A result opened again (or closed) before the report comes is no longer
// the one that failed: nothing is said of it.
TEST_P(DatasetReadFailureTest, NoReportForAResultOpenedAgainMeanwhile) {
  std::unique_ptr<Dataset> ds = make(true);
  ds->open();
  step->arm(true);
  scrollToTheEnd(*ds);
  ASSERT_FALSE(ds->readError().isEmpty());
  step->arm(false);
  ds->refresh();
  QCoreApplication::processEvents();
  EXPECT_TRUE(reports.isEmpty());
}

// A failure within the first rows fails the opening itself: it throws, and
// says nothing more.
TEST_P(DatasetReadFailureTest, AFailedOpeningThrowsAndReportsNothingElse) {
  for (const bool windowed : {true, false}) {
    SCOPED_TRACE(windowed);
    std::unique_ptr<Dataset> ds = make(windowed, 3);
    step->arm(true);
    EXPECT_THROW(ds->open(), vm::DbError);
    EXPECT_FALSE(ds->isOpen());
    QCoreApplication::processEvents();
    EXPECT_TRUE(reports.isEmpty());
    step->arm(false);
  }
}

}  // namespace

VM_INSTANTIATE_ENGINE_TEST(DatasetReadFailureTest);
