// A dataset with a row window over 10,000 customers, on every engine: it
// reads only as far as it is used, keeps the values of a bounded number of
// rows, reads the others again by key, and saves or deletes one record
// without reading the rest of the result.
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "tests/support/NumberedClients.h"
#include "tests/support/TestDatabase.h"

using vm::Dataset;
using vm::QueryScalar;

namespace {

constexpr int kRows = 10000;
constexpr int kWindow = 200;
// What a window of kWindow rows may hold at most, with the rows of one
// lookup and the current record around it.
constexpr int kResidentBound = 2 * kWindow + 256;

const char* kViewSql =
    "select CI.*,Employee.Name from CLIENTINFO AS CI,Employee "
    "where (CI.UserID = Employee.ID) ORDER BY CI.ClientName";

QString nameOf(int i) { return QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')); }
QString idOf(int i) { return QStringLiteral("ID-%1").arg(i); }

class DatasetWindowTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    vmtest::CreateNumberedClients(db(), {kRows, idOf, nameOf, QStringLiteral("remark %1"), false});
  }

  void openView(Dataset& ds) {
    ds.setDatabase(&db());
    ds.setSql(QString::fromLatin1(kViewSql));
    ds.setUniqueTable(QStringLiteral("CLIENTINFO"), {QStringLiteral("ClientID")});
    ds.setRowWindow(kWindow);
    ds.setCompactFields({QStringLiteral("ClientName")});
    ds.open();
    ASSERT_TRUE(ds.isWindowed());
  }

  QString nameAt(const Dataset& ds, int row) {
    return ds.valueAt(row, ds.fieldIndex(QStringLiteral("ClientName"))).toString();
  }

  QVariant scalar(const QString& sql, const QVariantList& params = {}) { return QueryScalar(db(), sql, params); }
};

TEST_P(DatasetWindowTest, ReadsOnlyAsFarAsItIsUsed) {
  Dataset ds;
  openView(ds);
  EXPECT_LT(ds.loadedRowCount(), 1000);
  EXPECT_TRUE(ds.canFetchMore());
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), nameOf(0));
  // A field outside the kept ones comes with the current record.
  EXPECT_EQ(ds.text(QStringLiteral("Remark")), QStringLiteral("remark 0"));
  EXPECT_EQ(ds.text(QStringLiteral("Name")), QStringLiteral("王五"));
  EXPECT_EQ(ds.value(QStringLiteral("Birthday")).toDate(), QDate(1980, 5, 6));
}

// As a grid scrolls down and back up: every row shows its own values, and
// no more than about two windows of rows hold values at any time.
TEST_P(DatasetWindowTest, ScrollsToTheEndAndBackWithBoundedRows) {
  Dataset ds;
  openView(ds);
  ds.reserveRows(kRows);  // as when the count arrives: nothing read may move or change
  int worst = 0;
  for (int row = 0; row < kRows; ++row) {
    while (row >= ds.loadedRowCount() && ds.canFetchMore()) ds.fetchMore(256);
    ASSERT_EQ(nameAt(ds, row), nameOf(row)) << "row " << row;
    worst = std::max(worst, ds.residentRowCount());
  }
  EXPECT_FALSE(ds.canFetchMore());
  EXPECT_EQ(ds.loadedRowCount(), kRows);
  for (int row : {0, 1, 4999, 137, 9999, 2})
    EXPECT_EQ(nameAt(ds, row), nameOf(row)) << "row " << row << " read again by key";
  worst = std::max(worst, ds.residentRowCount());
  EXPECT_LE(worst, kResidentBound);
  EXPECT_EQ(ds.recordCount(), kRows);
}

TEST_P(DatasetWindowTest, JumpsToTheEndKeepingOnlyKeysOnTheWay) {
  Dataset ds;
  openView(ds);
  ds.last();
  EXPECT_EQ(ds.currentRow(), kRows - 1);
  EXPECT_TRUE(ds.eof());
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), nameOf(kRows - 1));
  EXPECT_EQ(ds.text(QStringLiteral("Remark")), QStringLiteral("remark %1").arg(kRows - 1));
  EXPECT_LE(ds.residentRowCount(), kResidentBound);
  ds.prior();
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), nameOf(kRows - 2));
  EXPECT_TRUE(ds.moveTo(10));
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), nameOf(10));
}

TEST_P(DatasetWindowTest, RefreshKeepsTheCurrentRecordByKey) {
  Dataset ds;
  openView(ds);
  ASSERT_TRUE(ds.moveTo(5000));
  // Another workstation adds a record that sorts before it.
  db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,UserID) VALUES('ID-new','C00000a','E1')"));
  ds.refresh();
  EXPECT_EQ(ds.currentRow(), 5001);
  EXPECT_EQ(ds.text(QStringLiteral("ClientID")), idOf(5000));
  EXPECT_LE(ds.residentRowCount(), kResidentBound);
}

// Records deleted by the delete command (on a connection of its own), then
// the view refreshed, as the command does: the record that was current is
// gone, and the one that now stands where it stood is current. Its place
// comes from the engine, by the record's sort values and key: only the
// rows around it are read, never the result from its start (which, for a
// record gone, would read every row looking for it). The order ends in
// the key, as every order the view asks for.
TEST_P(DatasetWindowTest, ARefreshAfterADeleteFindsThePlaceWithoutReadingTheResult) {
  struct Case {
    const char* what;
    int current;              // the record current before
    int firstGone, lastGone;  // the records deleted
    int expected;             // the record current after
    int expectedRow;
  };
  const Case cases[] = {
      {"the current record and those around it, near the start", 30, 25, 34, 35, 25},
      {"the current record and those around it, far down", 6000, 5995, 6004, 6005, 5995},
      {"the last records", kRows - 1, kRows - 3, kRows - 1, kRows - 4, kRows - 4},
      {"records before the current one, which stays", 7000, 0, 9, 7000, 6990},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    vm::Transaction tx(db());
    for (int i = 0; i < kRows; ++i)
      db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,UserID,Remark) VALUES(?,?,'E1',?)"),
                   {idOf(i), nameOf(i), QStringLiteral("remark %1").arg(i)});
    tx.commit();
    Dataset ds;
    ds.setDatabase(&db());
    ds.setSql(QString::fromLatin1(kViewSql) + QStringLiteral(",CI.ClientID"));
    ds.setUniqueTable(QStringLiteral("CLIENTINFO"), {QStringLiteral("ClientID")});
    ds.setRowWindow(kWindow);
    ds.setCompactFields({QStringLiteral("ClientName")});
    ds.open();
    ASSERT_TRUE(ds.isWindowed());
    ASSERT_TRUE(ds.moveTo(c.current));
    ASSERT_EQ(ds.text(QStringLiteral("ClientID")), idOf(c.current));
    std::unique_ptr<vm::Database> other = db().clone();
    for (int i = c.firstGone; i <= c.lastGone; ++i)
      other->execute(QStringLiteral("DELETE FROM CLIENTINFO WHERE ClientID = ?"), {idOf(i)});
    ds.refresh();
    EXPECT_EQ(ds.currentRow(), c.expectedRow);
    EXPECT_EQ(ds.text(QStringLiteral("ClientID")), idOf(c.expected));
    EXPECT_EQ(ds.text(QStringLiteral("Remark")), QStringLiteral("remark %1").arg(c.expected));
    EXPECT_LT(ds.rowsTaken(), 1000) << "rows read to find the place";
    EXPECT_LE(ds.residentRowCount(), kResidentBound);
    // The rest of the result, read behind the place, keeps it.
    ASSERT_TRUE(ds.waitForRowsBehind());
    EXPECT_EQ(ds.currentRow(), c.expectedRow);
    EXPECT_EQ(ds.text(QStringLiteral("ClientID")), idOf(c.expected));
    ASSERT_TRUE(ds.moveTo(c.expectedRow - 1));
    const int before =
        c.expectedRow - 1 < c.firstGone ? c.expectedRow - 1 : c.expectedRow - 1 + (c.lastGone - c.firstGone + 1);
    EXPECT_EQ(ds.text(QStringLiteral("ClientID")), idOf(before)) << "the row before it";
  }
}

// Saving or deleting one record of a large view writes that record alone
// and leaves the rest of the result unread.
TEST_P(DatasetWindowTest, SavesAndDeletesOneRecordWithoutReadingTheResult) {
  Dataset ds;
  openView(ds);
  ASSERT_TRUE(ds.moveTo(3000));
  const int loaded = ds.loadedRowCount();
  ASSERT_LT(loaded, kRows);

  ds.edit();
  ds.setValue(QStringLiteral("Remark"), QStringLiteral("O'Neil called"));
  ds.setValue(QStringLiteral("ClientName"), QStringLiteral("C03000 renamed"));
  EXPECT_EQ(nameAt(ds, 3000), QStringLiteral("C03000 renamed")) << "the grid shows the pending value";
  ASSERT_TRUE(ds.post());
  EXPECT_EQ(scalar(QStringLiteral("SELECT Remark FROM CLIENTINFO WHERE ClientID = ?"), {idOf(3000)}).toString(),
            QStringLiteral("O'Neil called"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE Remark LIKE 'remark %'")).toInt(), kRows - 1);
  EXPECT_TRUE(ds.canFetchMore());
  EXPECT_EQ(ds.loadedRowCount(), loaded);

  ds.edit();
  ds.setValue(QStringLiteral("Remark"), QStringLiteral("undone"));
  ds.cancel();
  EXPECT_EQ(ds.text(QStringLiteral("Remark")), QStringLiteral("O'Neil called"));
  EXPECT_EQ(nameAt(ds, 3000), QStringLiteral("C03000 renamed"));

  ds.deleteRecord();
  EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM CLIENTINFO")).toInt(), kRows - 1);
  EXPECT_EQ(ds.currentRow(), 3000);
  EXPECT_EQ(ds.text(QStringLiteral("ClientID")), idOf(3001));
  EXPECT_EQ(ds.text(QStringLiteral("Remark")), QStringLiteral("remark 3001"));
  EXPECT_TRUE(ds.canFetchMore());
  EXPECT_LT(ds.loadedRowCount(), kRows / 2);
}

TEST_P(DatasetWindowTest, InsertsARecordThatShowsAtOnce) {
  Dataset ds;
  openView(ds);
  ASSERT_TRUE(ds.moveTo(20));
  ds.insert();
  ds.setValue(QStringLiteral("ClientID"), QStringLiteral("ID-x"));
  ds.setValue(QStringLiteral("ClientName"), QStringLiteral("Inserted"));
  ds.setValue(QStringLiteral("UserID"), QStringLiteral("E1"));
  ASSERT_TRUE(ds.post());
  EXPECT_EQ(ds.currentRow(), 20);
  EXPECT_EQ(nameAt(ds, 20), QStringLiteral("Inserted"));
  EXPECT_EQ(nameAt(ds, 21), nameOf(20));
  EXPECT_TRUE(ds.locate(QStringLiteral("ClientID"), QStringLiteral("id-x")));
  EXPECT_EQ(ds.currentRow(), 20);
  EXPECT_EQ(scalar(QStringLiteral("SELECT ClientName FROM CLIENTINFO WHERE ClientID = 'ID-x'")).toString(),
            QStringLiteral("Inserted"));
}

// A row another workstation deleted while it held only its key shows empty
// but for the key, instead of failing.
TEST_P(DatasetWindowTest, RowDeletedElsewhereShowsEmpty) {
  Dataset ds;
  openView(ds);
  ds.fetchMore(2000);
  ASSERT_GE(ds.loadedRowCount(), 1500);
  for (int row = 1000; row < 1500; ++row) nameAt(ds, row);  // the window moves away from the top
  db().execute(QStringLiteral("DELETE FROM CLIENTINFO WHERE ClientID = ?"), {idOf(3)});
  EXPECT_EQ(nameAt(ds, 3), QString());
  EXPECT_EQ(nameAt(ds, 4), nameOf(4));
  EXPECT_EQ(ds.valueAt(3, ds.fieldIndex(QStringLiteral("ClientID"))).toString(), idOf(3));
}

// The server drops the reader's session (a restart, a dropped network):
// the next opening logs in afresh instead of failing.
TEST_P(DatasetWindowTest, ReopensAfterTheReaderLostItsServer) {
  if (engine() != vm::DbEngine::PostgreSQL) return;  // an SQLite reader has no server to lose
  Dataset ds;
  openView(ds);
  ds.close();
  db().execute(
      QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                     "WHERE usename = current_user AND pid <> pg_backend_pid() AND datname = current_database()"));
  ds.open();
  EXPECT_TRUE(ds.isWindowed());
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), nameOf(0));
  ds.last();
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), nameOf(kRows - 1));
}

// Without a key in the result there is nothing to read rows back by: the
// dataset reads as usual.
// A reopening of the same statement takes back what the last opening
// worked out (fields, base table, kept fields) only while that still holds.
TEST_P(DatasetWindowTest, AReopeningOfTheSameStatementFollowsWhatChanged) {
  Dataset ds;
  openView(ds);
  ds.close();
  ds.open();
  ASSERT_TRUE(ds.isWindowed());
  ds.edit();
  ds.setValue(QStringLiteral("Remark"), QStringLiteral("saved after a reopening"));
  ASSERT_TRUE(ds.post());
  EXPECT_EQ(scalar(QStringLiteral("SELECT Remark FROM CLIENTINFO WHERE ClientID = ?"), {idOf(0)}).toString(),
            QStringLiteral("saved after a reopening"));

  // Another workstation adds a column: the same statement now has it.
  ds.close();
  db().execute(QStringLiteral("ALTER TABLE CLIENTINFO ADD Mobile varchar(20)"));
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET Mobile = '13800000000' WHERE ClientID = ?"), {idOf(0)});
  ds.open();
  ASSERT_GE(ds.fieldIndex(QStringLiteral("Mobile")), 0);
  EXPECT_EQ(ds.text(QStringLiteral("Mobile")), QStringLiteral("13800000000"));
  EXPECT_EQ(ds.text(QStringLiteral("Name")), QStringLiteral("王五"));

  // Without a row window the same statement is read whole, not windowed.
  ds.close();
  ds.setRowWindow(0);
  ds.open();
  EXPECT_FALSE(ds.isWindowed());
  EXPECT_EQ(ds.recordCount(), kRows);
  ds.last();
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), nameOf(kRows - 1));
}

TEST_P(DatasetWindowTest, ResultWithoutKeyIsNotWindowed) {
  Dataset ds;
  ds.setDatabase(&db());
  ds.setSql(QStringLiteral("SELECT ClientName FROM CLIENTINFO ORDER BY ClientName"));
  ds.setRowWindow(kWindow);
  ds.open();
  EXPECT_FALSE(ds.isWindowed());
  EXPECT_EQ(ds.recordCount(), kRows);
  ds.last();
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), nameOf(kRows - 1));
}

// Cases for PostgreSQL alone: a server session to end.
class DatasetWindowPostgresTest : public DatasetWindowTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(DatasetWindowPostgresTest, vm::DbEngine::PostgreSQL);

TEST_P(DatasetWindowPostgresTest, AReadCutShortSaysSo) {
  Dataset ds;
  openView(ds);
  EXPECT_TRUE(ds.readError().isEmpty());
  // The server ends the reader's session between two fetches.
  ASSERT_GE(vmtest::TerminateOtherSessions(db()), 1);
  EXPECT_LT(ds.recordCount(), kRows);
  EXPECT_FALSE(ds.readError().isEmpty()) << "the rows read are not the whole result";
  // Opened again, the reader logs in afresh and reads it all.
  ds.close();
  ds.open();
  EXPECT_EQ(ds.recordCount(), kRows);
  EXPECT_TRUE(ds.readError().isEmpty());
}

VM_INSTANTIATE_ENGINE_TEST(DatasetWindowTest);

// The statement a windowed dataset reads rows back with drops the closing
// ORDER BY of the outermost statement only.
TEST(SplitOrderBy, KeepsWhatIsNotTheClosingOrder) {
  struct Case {
    const char* sql;
    const char* before;
    const char* order;
  };
  const Case cases[] = {
      {"SELECT * FROM T ORDER BY a, b DESC", "SELECT * FROM T", " ORDER BY a, b DESC"},
      {"SELECT * FROM T", "SELECT * FROM T", ""},
      {"SELECT * FROM (SELECT * FROM T ORDER BY a) x", "SELECT * FROM (SELECT * FROM T ORDER BY a) x", ""},
      {"SELECT * FROM T WHERE n = 'x ORDER BY y' order\n by n", "SELECT * FROM T WHERE n = 'x ORDER BY y'",
       " order\n by n"},
      {"SELECT [ORDER BY] FROM T", "SELECT [ORDER BY] FROM T", ""},
      {"SELECT * FROM T WHERE n = 'it''s ORDER BY' ORDER BY n", "SELECT * FROM T WHERE n = 'it''s ORDER BY'",
       " ORDER BY n"},
      {"SELECT reorder BY1 FROM T", "SELECT reorder BY1 FROM T", ""},
  };
  for (const Case& c : cases) {
    QString order;
    EXPECT_EQ(vm::SplitOrderBy(QString::fromUtf8(c.sql), &order), QString::fromUtf8(c.before)) << c.sql;
    EXPECT_EQ(order, QString::fromUtf8(c.order)) << c.sql;
  }
  EXPECT_TRUE(vm::LimitsRows(QStringLiteral("SELECT TOP 10 * FROM T")));
  EXPECT_TRUE(vm::LimitsRows(QStringLiteral("SELECT * FROM T LIMIT 5")));
  EXPECT_FALSE(vm::LimitsRows(QStringLiteral("SELECT * FROM T WHERE n IN (SELECT TOP 1 n FROM U)")));
  EXPECT_FALSE(vm::LimitsRows(QStringLiteral("SELECT * FROM T WHERE n = 'TOP'")));
}

}  // namespace
