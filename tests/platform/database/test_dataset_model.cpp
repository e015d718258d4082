// The grid model over a dataset: it follows every change of the dataset with
// proper notifications, shows chosen fields with captions, edits base-table
// cells only, and keeps the view's current row and the dataset's in step.
#include "platform/database/DatasetModel.h"
#include "platform/database/Query.h"
#include "tests/support/TestDatabase.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>

using vm::Dataset;
using vm::DatasetModel;
using vm::QueryScalar;

namespace {

// Fixture shared by every model test: two tables, five clients K1 to K5 all owned by employee E1,
// and a member dataset that joins in the owner's name and sorts by ClientID. The dataset is set up
// here but not opened, so each test decides when the model first sees rows.
class DatasetModelTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A failed base setup leaves db() unusable, so nothing below may run.
    if (HasFatalFailure()) return;
    db().execute(QStringLiteral(
        "CREATE TABLE CLIENTINFO ([ClientID] [nvarchar] (40) NOT NULL PRIMARY KEY, [ClientName] [nvarchar] (50) NULL,"
        "[UserID] [nvarchar] (40) NULL, [InputDate] [smalldatetime] NULL)"));
    db().execute(QStringLiteral(
        "CREATE TABLE Employee ([ID] [nvarchar] (40) NOT NULL PRIMARY KEY, [Name] [nvarchar] (50) NULL)"));
    db().execute(QStringLiteral("INSERT INTO Employee(ID,Name) VALUES('E1','王五')"));
    // InputDate is day i of one month, so row 2 (K3) carries day 3, which the first test reads
    // back both as display text and as a QDate.
    for (int i = 1; i <= 5; ++i)
      db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,UserID,InputDate) VALUES(?,?,'E1',?)"),
                   {QStringLiteral("K%1").arg(i), QStringLiteral("客户%1").arg(i), QDate(2024, 1, i)});
    ds.setDatabase(&db());
    ds.setSql(
        QStringLiteral("SELECT CI.*, Employee.Name FROM CLIENTINFO CI INNER JOIN Employee ON CI.UserID = "
                       "Employee.ID ORDER BY CI.ClientID"));
    // Only CLIENTINFO is named as the table edits go to, which is why the joined Employee.Name
    // column is later reported as not editable and refuses setData.
    ds.setUniqueTable(QStringLiteral("CLIENTINFO"));
  }

  // Reads straight from the table rather than through the dataset, so a test can tell whether an
  // edit was really posted or is still only held in the dataset.
  QString storedName(const QString& id) {
    return QueryScalar(db(), QStringLiteral("SELECT ClientName FROM CLIENTINFO WHERE ClientID = ?"), {id}).toString();
  }

  Dataset ds;
};

TEST_P(DatasetModelTest, FollowsTheDatasetThroughItsWholeLife) {
  DatasetModel model(&ds);
  // In Fatal mode the tester aborts on any inconsistent notification, so every step below also
  // checks the model's signal order, not just its counts.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(model.rowCount(), 0);
  ds.open();
  EXPECT_EQ(model.rowCount(), 5);
  EXPECT_EQ(model.columnCount(), ds.fieldCount());
  EXPECT_EQ(model.data(model.index(0, model.columnOfField(QStringLiteral("ClientName")))).toString(),
            QStringLiteral("客户1"));
  EXPECT_EQ(model.data(model.index(2, model.columnOfField(QStringLiteral("InputDate")))).toString(),
            QStringLiteral("2024-01-03"));
  EXPECT_EQ(model.data(model.index(2, model.columnOfField(QStringLiteral("InputDate"))), Qt::EditRole).toDate(),
            QDate(2024, 1, 3));

  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  // Inserting while on row 1 places the new row at 1, so rowsInserted's first-row argument
  // (argument index 1) is 1.
  ds.moveTo(1);
  ds.insert();
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);
  EXPECT_EQ(model.rowCount(), 6);
  ds.setValue(QStringLiteral("ClientID"), QStringLiteral("K1a"));
  ds.setValue(QStringLiteral("ClientName"), QStringLiteral("新客户"));
  EXPECT_EQ(model.data(model.index(1, model.columnOfField(QStringLiteral("ClientName")))).toString(),
            QStringLiteral("新客户"));
  EXPECT_GE(changed.count(), 2);
  // Cancelling the unposted insert takes its row out again, which is the first rowsRemoved.
  ds.cancel();
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(model.rowCount(), 5);
  // The delete reaches the database, so the refresh after it still shows four rows.
  ds.deleteRecord();
  EXPECT_EQ(removed.count(), 2);
  EXPECT_EQ(model.rowCount(), 4);
  ds.refresh();
  EXPECT_EQ(model.rowCount(), 4);
  ds.close();
  // Closing drops the columns as well as the rows, unless headers while closed are asked for, as
  // the next tests show.
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 0);
}

TEST_P(DatasetModelTest, ShowsChosenFieldsWithCaptions) {
  DatasetModel model(&ds);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Names match without regard to case, and a name absent from the result is dropped, so three
  // names yield two columns in the order given.
  model.setVisibleFields({QStringLiteral("CLIENTNAME"), QStringLiteral("name"), QStringLiteral("NotInResult")});
  model.setHeaderCaption(QStringLiteral("ClientName"), QStringLiteral("姓名"));
  ds.open();
  ASSERT_EQ(model.columnCount(), 2);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("姓名"));
  // With no caption set, the header is the field name as the engine reports it, whose case differs
  // between engines.
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString().toLower(), QStringLiteral("name"));
  EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("王五"));
  // Base-table cells are editable, the joined owner name is not.
  EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
  // Read-only turns off editing even on base-table cells.
  model.setReadOnly(true);
  EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
}

// Headers while closed: the chosen fields stand as empty columns until the
// dataset opens, and again once it is closed.
TEST_P(DatasetModelTest, HeadersWhileClosedShowTheChosenFields) {
  DatasetModel model(&ds);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.setVisibleFields({QStringLiteral("ClientName"), QStringLiteral("Name")});
  model.setHeaderCaption(QStringLiteral("ClientName"), QStringLiteral("姓名"));
  // A closed dataset has no columns until setHeadersWhileClosed is turned on.
  EXPECT_EQ(model.columnCount(), 0);  // not asked for
  model.setHeadersWhileClosed(true);
  ASSERT_EQ(model.columnCount(), 2);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("姓名"));
  EXPECT_EQ(model.fieldNameOfColumn(1), QStringLiteral("Name"));
  // While closed, a column has a name but no field behind it, hence -1.
  EXPECT_EQ(model.fieldOfColumn(0), -1);
  ds.open();
  ASSERT_EQ(model.columnCount(), 2);
  EXPECT_GE(model.fieldOfColumn(0), 0);
  EXPECT_EQ(model.fieldNameOfColumn(0).toLower(), QStringLiteral("clientname"));
  EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("王五"));
  ds.close();
  EXPECT_EQ(model.columnCount(), 2);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("姓名"));
}

TEST_P(DatasetModelTest, EditingACellLeavesThePostToTheRowChange) {
  DatasetModel model(&ds);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  ds.open();
  const int name = model.columnOfField(QStringLiteral("ClientName"));
  // setData only starts an edit on row 2; the stored name stays the old one until the row changes.
  ASSERT_TRUE(model.setData(model.index(2, name), QStringLiteral("O'Brien 张")));
  EXPECT_EQ(ds.state(), Dataset::State::Edit);
  EXPECT_EQ(ds.currentRow(), 2);
  EXPECT_EQ(storedName(QStringLiteral("K3")), QStringLiteral("客户3"));
  EXPECT_FALSE(model.setData(model.index(2, model.columnOfField(QStringLiteral("Name"))), QStringLiteral("x")));
  // Moving to another row is what posts the pending edit.
  ds.next();
  EXPECT_EQ(storedName(QStringLiteral("K3")), QStringLiteral("O'Brien 张"));
}

TEST_P(DatasetModelTest, ViewAndDatasetShareTheCurrentRow) {
  DatasetModel model(&ds);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QTableView view;
  view.setModel(&model);
  // Binds the selection model both ways: dataset moves drive the view's current index and
  // selection, and view moves drive the dataset.
  model.bindSelection(view.selectionModel());
  ds.open();
  EXPECT_EQ(view.currentIndex().row(), 0);
  ds.moveTo(3);
  EXPECT_EQ(view.currentIndex().row(), 3);
  EXPECT_TRUE(view.selectionModel()->isRowSelected(3, {}));
  view.setCurrentIndex(model.index(1, 0));
  EXPECT_EQ(ds.currentRow(), 1);

  // Leaving a changed record: the guard is asked first and may keep it.
  ds.edit();
  ds.setValue(QStringLiteral("ClientName"), QStringLiteral("changed"));
  int asked = 0;
  bool allow = false;
  // The guard is consulted once per attempt to leave a changed record; returning false keeps both
  // the dataset and the view on row 1 in Edit state, and returning true lets the move post the
  // change to K2.
  model.setLeaveRecordGuard([&] {
    ++asked;
    return allow;
  });
  view.setCurrentIndex(model.index(4, 0));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ds.currentRow(), 1);
  EXPECT_EQ(view.currentIndex().row(), 1);
  EXPECT_EQ(ds.state(), Dataset::State::Edit);
  allow = true;
  view.setCurrentIndex(model.index(4, 0));
  EXPECT_EQ(ds.currentRow(), 4);
  EXPECT_EQ(storedName(QStringLiteral("K2")), QStringLiteral("changed"));

  // A post the database refuses keeps the view on the record and says why.
  ds.edit();
  // K1 already exists, so the post caused by leaving this row fails: errorOccurred fires once,
  // both sides stay on row 4, and cancel then discards the change.
  ds.setValue(QStringLiteral("ClientID"), QStringLiteral("K1"));  // duplicate key
  QSignalSpy errors(&model, &DatasetModel::errorOccurred);
  view.setCurrentIndex(model.index(0, 0));
  EXPECT_EQ(errors.count(), 1);
  EXPECT_EQ(ds.currentRow(), 4);
  EXPECT_EQ(view.currentIndex().row(), 4);
  ds.cancel();
}

TEST_P(DatasetModelTest, LargeResultsArriveAsTheViewAsks) {
  // One transaction around the 2000 inserts; with the five setup rows the full result is 2005.
  db().beginTransaction();
  for (int i = 0; i < 2000; ++i)
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,UserID) VALUES(?,?,'E1')"),
                 {QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0')), QString::number(i)});
  db().commit();
  DatasetModel model(&ds);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  ds.open();
  // The first read holds fewer rows than the whole result, and each fetchMore adds more until
  // canFetchMore turns false at 2005.
  const int first = model.rowCount();
  EXPECT_LT(first, 2005);
  ASSERT_TRUE(model.canFetchMore({}));
  model.fetchMore({});
  EXPECT_GT(model.rowCount(), first);
  while (model.canFetchMore({})) model.fetchMore({});
  EXPECT_EQ(model.rowCount(), 2005);
}

VM_INSTANTIATE_ENGINE_TEST(DatasetModelTest);

}  // namespace
