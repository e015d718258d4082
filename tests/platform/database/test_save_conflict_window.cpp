// The window of a save between its check of the record and its write: a
// workstation held there (right after the check, through the connection's
// rows-locked hook) keeps the record to itself. Another workstation's save
// of the same field meanwhile waits for it and then meets the conflict; it
// neither slips in before the write nor is overwritten by it.
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "tests/support/LockWaits.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vm;

namespace {

const QString kId = QStringLiteral("C-1");

class SaveConflictWindowTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    db().execute(
        QStringLiteral("CREATE TABLE CLIENTINFO ([ClientID] [nvarchar] (40) NOT NULL PRIMARY KEY, "
                       "[ClientName] [nvarchar] (50) NULL, [Mobile] [nvarchar] (50) NULL)"));
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO (ClientID, ClientName, Mobile) VALUES (?, ?, ?)"),
                 {kId, QStringLiteral("王伟"), QStringLiteral("13800000000")});
  }

  QString storedMobile() {
    return QueryScalar(db(), QStringLiteral("SELECT Mobile FROM CLIENTINFO WHERE ClientID = ?"), {kId}).toString();
  }
};

// A workstation's save of Mobile: the dataset opened at the record, the
// value typed, then posted. The conflict it met, if any, is kept.
struct Save {
  QString mobile;
  std::optional<RecordConflict::Kind> conflict;
  QStringList fields;

  void operator()(Database& conn) {
    Dataset ds;
    ds.setDatabase(&conn);
    ds.setSql(QStringLiteral("SELECT * FROM CLIENTINFO ORDER BY ClientID"));
    ds.setUniqueTable(QStringLiteral("CLIENTINFO"), {QStringLiteral("ClientID")});
    ds.open();
    if (!ds.locate(QStringLiteral("ClientID"), kId)) throw DbError(QStringLiteral("record not found"), QString());
    ds.edit();
    ds.setValue(QStringLiteral("Mobile"), mobile);
    try {
      ds.post();
    } catch (const RecordConflict& e) {
      conflict = e.kind();
      fields = e.fields();
    }
  }
};

TEST_P(SaveConflictWindowTest, ASaveInAnothersWindowWaitsAndMeetsTheConflict) {
  // A: held between its check and its write.
  vmtest::Hold betweenCheckAndWrite;
  Save saveOfA{QStringLiteral("13800000011"), {}, {}};
  vmtest::Workstation a(temp().settings());
  a.holdsAt(betweenCheckAndWrite);
  a.start([&](Database& conn) {
    conn.setRowsLockedHook([&](const QString&) { betweenCheckAndWrite.arriveAndWait(); });
    saveOfA(conn);
  });
  ASSERT_TRUE(betweenCheckAndWrite.waitArrived()) << a.error().toStdString();
  ASSERT_EQ(storedMobile(), QStringLiteral("13800000000")) << "A is held before its write";

  // B saves the same field meanwhile: it waits for A.
  Save saveOfB{QStringLiteral("13800000022"), {}, {}};
  vmtest::Workstation b(temp().settings());
  b.holdsAt(betweenCheckAndWrite);
  b.start([&](Database& conn) { saveOfB(conn); });
  EXPECT_TRUE(b.waitsForALock(db())) << "B's save went through while A was between its check and its write";
  EXPECT_EQ(storedMobile(), QStringLiteral("13800000000")) << "nothing landed in A's window";

  betweenCheckAndWrite.release();
  a.join();
  b.join();
  EXPECT_FALSE(a.threw()) << a.error().toStdString();
  EXPECT_FALSE(saveOfA.conflict.has_value());
  EXPECT_FALSE(b.threw()) << "B's save failed instead of meeting the conflict: " << b.error().toStdString();
  ASSERT_TRUE(saveOfB.conflict.has_value()) << "B overwrote A's save without a word";
  EXPECT_EQ(*saveOfB.conflict, RecordConflict::Kind::Changed);
  EXPECT_EQ(saveOfB.fields.join(QLatin1Char(',')).toLower(), QStringLiteral("mobile"));
  EXPECT_EQ(storedMobile(), QStringLiteral("13800000011"));
}

VM_INSTANTIATE_ENGINE_TEST(SaveConflictWindowTest);

}  // namespace
