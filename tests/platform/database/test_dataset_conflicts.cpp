// Two workstations editing the same record on every engine: each has its own
// connection and dataset. A save never overwrites what the other saved
// meanwhile without being told: the same field or a deleted record is a
// conflict, which the user settles by reloading or writing anyway; saves of
// different fields both survive.
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <QDate>

using vm::Dataset;
using vm::Database;
using vm::DbError;
using vm::QueryScalar;
using vm::RecordConflict;

namespace {

// Gives workstations A and B their own connections to one database, db() for A and a clone for B,
// and checks how A's post reacts to a change B saved after A began editing. Each case resets
// record C-1, opens A at it in edit mode, changes fields, runs B's save, then checks post's
// result, the RecordConflict thrown, and the stored row. Every case runs once with all rows loaded
// and once with a row window, so both loading modes must detect the same conflicts. kId is the
// record both of them edit.
const QString kId = QStringLiteral("C-1");

class DatasetConflictTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    db().execute(QStringLiteral(
        "CREATE TABLE CLIENTINFO ([ClientID] [nvarchar] (40) NOT NULL PRIMARY KEY, [ClientName] [nvarchar] (50) NULL,"
        "[Mobile] [nvarchar] (50) NULL, [Remark] [ntext] NULL, [Birthday] [datetime] NULL, [RangeEdit] [int] NULL)"));
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,Mobile,Birthday,RangeEdit) "
                                "VALUES('C-1','王伟','13800000000','1980-05-06',0)"));
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,RangeEdit) VALUES('C-2','李娜',0)"));
    // clone gives B a second connection to the same database.
    m_other = db().clone();
    ASSERT_NE(m_other, nullptr);
  }
  void TearDown() override {
    // B's connection is released before the base TearDown runs.
    m_other.reset();
    EngineTest::TearDown();
  }

  // A workstation's view of the table, at record C-1 in edit mode.
  void openAt(Dataset& ds, Database& conn, bool windowed) {
    ds.setDatabase(&conn);
    ds.setSql(QStringLiteral("SELECT * FROM CLIENTINFO ORDER BY ClientID"));
    ds.setUniqueTable(QStringLiteral("CLIENTINFO"), {QStringLiteral("ClientID")});
    // A 16-row window is the second loading mode, whose conflict checks must match those of the
    // full load.
    if (windowed) ds.setRowWindow(16);
    ds.open();
    ASSERT_TRUE(ds.locate(QStringLiteral("ClientID"), kId));
    ds.edit();
  }

  // Reads C-1 through A's connection; the field name goes into the statement text, and only fixed
  // column names are passed here.
  QString stored(const QString& field) {
    return QueryScalar(db(), QStringLiteral("SELECT %1 FROM CLIENTINFO WHERE ClientID = ?").arg(field), {kId})
        .toString();
  }

  std::unique_ptr<Database> m_other;
};

// What B does between A's edit and A's save.
enum class Meanwhile { SameField, OtherField, Deleted, SameValue };

struct Case {
  const char* what;
  Meanwhile meanwhile;
  // Whether A's plain post must throw RecordConflict.
  bool conflict;
};

// A change to the same field, or a deletion, conflicts; a change to another field, or writing back
// the very value A read, does not.
const Case kCases[] = {
    {"B saved the same field", Meanwhile::SameField, true},
    {"B saved another field", Meanwhile::OtherField, false},
    {"B deleted the record", Meanwhile::Deleted, true},
    {"B saved the value A had read", Meanwhile::SameValue, false},
};

// B's save happens between A's edit and A's save.
void SaveOfB(Database& conn, Meanwhile meanwhile) {
  switch (meanwhile) {
    case Meanwhile::SameField:
      conn.execute(QStringLiteral("UPDATE CLIENTINFO SET Mobile = '13800000022' WHERE ClientID = 'C-1'"));
      break;
    case Meanwhile::OtherField:
      conn.execute(QStringLiteral("UPDATE CLIENTINFO SET Remark = 'B的备注' WHERE ClientID = 'C-1'"));
      break;
    case Meanwhile::Deleted:
      conn.execute(QStringLiteral("DELETE FROM CLIENTINFO WHERE ClientID = 'C-1'"));
      break;
    case Meanwhile::SameValue:
      // Writes back the Mobile value A read, so the stored value still matches A's and no conflict
      // arises.
      conn.execute(QStringLiteral("UPDATE CLIENTINFO SET Mobile = '13800000000' WHERE ClientID = 'C-1'"));
      break;
  }
}

TEST_P(DatasetConflictTest, ASaveNoticesWhatAnotherWorkstationSavedMeanwhile) {
  for (const bool windowed : {false, true}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.what) + (windowed ? ", windowed" : ""));
      // C-1 is rebuilt for each case because the previous case changed or deleted it.
      db().execute(QStringLiteral("DELETE FROM CLIENTINFO WHERE ClientID = 'C-1'"));
      db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,Mobile,Birthday,RangeEdit) "
                                  "VALUES('C-1','王伟','13800000000','1980-05-06',0)"));
      Dataset a;
      openAt(a, db(), windowed);
      a.setValue(QStringLiteral("Mobile"), QStringLiteral("13800000011"));
      a.setValue(QStringLiteral("Birthday"), QDate(1981, 2, 3));
      // Set to what it holds: not a change of A's, B's value stays.
      a.setValue(QStringLiteral("Remark"), QVariant());
      SaveOfB(*m_other, c.meanwhile);
      // Without a conflict A's Mobile is written, and Remark keeps B's note in the OtherField case
      // or stays empty otherwise.
      if (!c.conflict) {
        EXPECT_TRUE(a.post());
        EXPECT_EQ(stored(QStringLiteral("Mobile")), QStringLiteral("13800000011"));
        EXPECT_EQ(stored(QStringLiteral("Remark")),
                  c.meanwhile == Meanwhile::OtherField ? QStringLiteral("B的备注") : QString());
        continue;
      }
      try {
        a.post();
        ADD_FAILURE() << "A's save overwrote B's without a word";
      } catch (const RecordConflict& e) {
        // A deletion is reported as Deleted; a changed field as Changed, naming only Mobile, since
        // B left A's other change, Birthday, alone.
        const bool deleted = c.meanwhile == Meanwhile::Deleted;
        EXPECT_EQ(e.kind(), deleted ? RecordConflict::Kind::Deleted : RecordConflict::Kind::Changed);
        // PostgreSQL gives its field names in lower case.
        if (!deleted) EXPECT_EQ(e.fields().join(QLatin1Char(',')).toLower(), QStringLiteral("mobile"));
      }
      // Nothing of A's was written and A still holds what he typed.
      EXPECT_EQ(a.state(), Dataset::State::Edit);
      EXPECT_EQ(a.text(QStringLiteral("Mobile")), QStringLiteral("13800000011"));
      // B's Mobile is kept and A's Birthday is not written, showing the failed post wrote nothing.
      if (c.meanwhile == Meanwhile::SameField) {
        EXPECT_EQ(stored(QStringLiteral("Mobile")), QStringLiteral("13800000022"));
        EXPECT_EQ(stored(QStringLiteral("Birthday")).left(10), QStringLiteral("1980-05-06"));
      }
      // Writing anyway puts A's values in, a deleted record back.
      EXPECT_TRUE(a.postAnyway());
      EXPECT_EQ(a.state(), Dataset::State::Browse);
      EXPECT_EQ(stored(QStringLiteral("Mobile")), QStringLiteral("13800000011"));
      EXPECT_EQ(stored(QStringLiteral("ClientName")), QStringLiteral("王伟"));
      EXPECT_EQ(stored(QStringLiteral("Birthday")).left(10), QStringLiteral("1981-02-03"));
    }
  }
}

TEST_P(DatasetConflictTest, ReloadingShowsWhatTheOtherWorkstationSaved) {
  for (const bool windowed : {false, true}) {
    SCOPED_TRACE(windowed ? "windowed" : "all rows");
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO WHERE ClientID = 'C-1'"));
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,Mobile,RangeEdit) "
                                "VALUES('C-1','王伟','13800000000',0)"));
    Dataset a;
    openAt(a, db(), windowed);
    a.setValue(QStringLiteral("Mobile"), QStringLiteral("13800000011"));
    SaveOfB(*m_other, Meanwhile::SameField);
    EXPECT_THROW(a.post(), RecordConflict);
    // reloadCurrent drops A's pending edit and rereads the record, which now shows B's Mobile.
    a.reloadCurrent();
    EXPECT_EQ(a.state(), Dataset::State::Browse);
    EXPECT_EQ(a.text(QStringLiteral("ClientID")), kId);
    EXPECT_EQ(a.text(QStringLiteral("Mobile")), QStringLiteral("13800000022"));
    EXPECT_EQ(stored(QStringLiteral("Mobile")), QStringLiteral("13800000022"));

    // Deleted meanwhile: the record leaves A's rows.
    a.edit();
    a.setValue(QStringLiteral("Mobile"), QStringLiteral("13800000033"));
    SaveOfB(*m_other, Meanwhile::Deleted);
    EXPECT_THROW(a.post(), RecordConflict);
    a.reloadCurrent();
    // After B's deletion the reload removes C-1, leaving only C-2, which becomes current.
    EXPECT_EQ(a.recordCount(), 1);
    EXPECT_EQ(a.text(QStringLiteral("ClientID")), QStringLiteral("C-2"));
    EXPECT_FALSE(a.locate(QStringLiteral("ClientID"), kId));
  }
}

TEST_P(DatasetConflictTest, ASaveInsideTheCallersTransactionIsPartOfIt) {
  Dataset a;
  {
    // The transaction is on A's own connection, so the post runs inside it.
    vm::Transaction tx(db());
    openAt(a, db(), false);
    a.setValue(QStringLiteral("Mobile"), QStringLiteral("13800000011"));
    EXPECT_TRUE(a.post());
    // post does not commit the caller's transaction; it is still open.
    EXPECT_TRUE(db().inTransaction());
  }  // rolled back
  // The rollback restored the Mobile value from SetUp.
  EXPECT_EQ(stored(QStringLiteral("Mobile")), QStringLiteral("13800000000"));
}

// Runs each DatasetConflictTest case once per engine.
VM_INSTANTIATE_ENGINE_TEST(DatasetConflictTest);

}  // namespace
