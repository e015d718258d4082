// A session holds two sets of marks at once: the records of its last import
// and those of the command running now. Whatever is done to one set (cleared,
// added to, counted, listed, used in a condition, locked) leaves the other
// as it was; and a command over selected records, run between an import and
// "the records of the last import" into a group, does not disturb the
// import's marks.
#include "core/groups/GroupRecords.h"
#include "core/records/BatchModify.h"
#include "core/users/SessionMarks.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/LockWaits.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vm;

namespace {

const QStringList kImported = {QStringLiteral("R1"), QStringLiteral("R2"), QStringLiteral("R3")};
const QStringList kCommand = {QStringLiteral("R4"), QStringLiteral("R5")};

class SessionMarksTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    InstalledEngineTest::SetUp();
    if (HasFatalFailure()) return;
    for (int n = 1; n <= 6; ++n)
      vmtest::CustomerBuilder(db()).id(QStringLiteral("R%1").arg(n)).name(QStringLiteral("R%1").arg(n)).insert();
    AddMarks(db(), MarkSet::LastImport, kImported);
    AddMarks(db(), MarkSet::Command, kCommand);
  }

  QStringList selectedBy(const QString& condition) {
    QStringList keys;
    Query q(db());
    q.open(QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE %1 ORDER BY ClientID").arg(condition));
    while (q.next()) keys << q.value(0).toString();
    return keys;
  }
};

// Each operation on one set, and what both sets hold afterwards.
struct SetCase {
  const char* what;
  std::function<void(Database&)> operation;
  QStringList imported;  // MarkSet::LastImport afterwards
  QStringList command;   // MarkSet::Command afterwards
};

TEST_P(SessionMarksTest, AnOperationOnOneSetLeavesTheOther) {
  const SetCase cases[] = {
      {"the command's marks cleared", [](Database& c) { ClearMarks(c, MarkSet::Command); }, kImported, {}},
      {"the import's marks cleared", [](Database& c) { ClearMarks(c, MarkSet::LastImport); }, {}, kCommand},
      {"an imported record marked for the command too",
       [](Database& c) {
         AddMarks(c, MarkSet::Command, {QStringLiteral("R1"), QStringLiteral("R6")});
       },
       kImported,
       {QStringLiteral("R1"), QStringLiteral("R4"), QStringLiteral("R5"), QStringLiteral("R6")}},
      {"new records marked as imported",
       [](Database& c) { AddNewMarks(c, MarkSet::LastImport, {QStringLiteral("R6")}); },
       kImported + QStringList{QStringLiteral("R6")}, kCommand},
      {"records of a statement marked for the command",
       [](Database& c) {
         MarkSelected(c, MarkSet::Command, QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE ClientID IN (?, ?)"),
                      {QStringLiteral("R2"), QStringLiteral("R3")});
       },
       kImported,
       {QStringLiteral("R2"), QStringLiteral("R3"), QStringLiteral("R4"), QStringLiteral("R5")}},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.what);
    ClearMarks(db(), MarkSet::LastImport);
    ClearMarks(db(), MarkSet::Command);
    AddMarks(db(), MarkSet::LastImport, kImported);
    AddMarks(db(), MarkSet::Command, kCommand);
    c.operation(db());
    EXPECT_EQ(MarkedKeys(db(), MarkSet::LastImport), c.imported);
    EXPECT_EQ(MarkedKeys(db(), MarkSet::Command), c.command);
    EXPECT_EQ(CountMarks(db(), MarkSet::LastImport), c.imported.size());
    EXPECT_EQ(CountMarks(db(), MarkSet::Command), c.command.size());
    EXPECT_EQ(selectedBy(MarkedCondition(db(), MarkSet::LastImport)), c.imported);
    EXPECT_EQ(selectedBy(MarkedExists(db(), MarkSet::Command, QStringLiteral("CLIENTINFO.ClientID"))), c.command);
    EXPECT_EQ(selectedBy(QStringLiteral("ClientID IN (%1)").arg(MarkedKeysSelect(db(), MarkSet::LastImport))),
              c.imported);
  }
}

// Another workstation's session has marks of neither set.
TEST_P(SessionMarksTest, MarksBelongToTheirSession) {
  auto other = db().clone();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(CountMarks(*other, MarkSet::LastImport), 0);
  EXPECT_EQ(CountMarks(*other, MarkSet::Command), 0);
  EXPECT_EQ(CountMarks(db(), MarkSet::LastImport), kImported.size());
}

// A batch change of the selected records (marked as the command's) between
// an import and putting the import's records into a group: the group gets
// the imported records, and only they.
TEST_P(SessionMarksTest, ACommandBetweenAnImportAndItsGroupLeavesTheImportsMarks) {
  ClearMarks(db(), MarkSet::Command);
  db().execute(
      QStringLiteral("INSERT INTO CLASS(ID,PID,Caption,ClassSort,RangeRefer,RCount) VALUES(7,0,'新客户',1,0,0)"));
  const QStringList changed = {QStringLiteral("R4"), QStringLiteral("R5"), QStringLiteral("R6")};
  EXPECT_EQ(ApplySetClause(db(), BatchMarkRequest::selected(changed), QStringLiteral("COAddress = '改过'")), 3);
  EXPECT_EQ(MarkedKeys(db(), MarkSet::LastImport), kImported);
  AssignSelectedToClass(db(), 7);
  EXPECT_EQ(selectedBy(QStringLiteral("ClientID IN (SELECT CID FROM CLASSRECORD WHERE CLASSID = 7)")), kImported);
  EXPECT_EQ(selectedBy(QStringLiteral("COAddress = '改过'")), changed);
}

class SessionMarksPostgresTest : public SessionMarksTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(SessionMarksPostgresTest, vm::DbEngine::PostgreSQL);

// The locks of one set's records, taken inside a transaction: another
// workstation may take the other set's records meanwhile, not this set's.
TEST_P(SessionMarksPostgresTest, LockingOneSetLeavesTheOthersRecordsFree) {
  vmtest::Hold afterLocks;
  vmtest::Workstation ws(temp().settings());
  ws.holdsAt(afterLocks);
  ws.start([&](Database& conn) {
    AddMarks(conn, MarkSet::LastImport, kImported);
    AddMarks(conn, MarkSet::Command, kCommand);
    conn.setRowsLockedHook([&](const QString&) { afterLocks.arriveAndWait(); });
    Transaction tx(conn);
    LockMarkedRecords(conn, MarkSet::Command);
  });
  ASSERT_TRUE(afterLocks.waitArrived()) << ws.error().toStdString();
  auto probe = db().clone();
  for (int n = 1; n <= 6; ++n) {
    const QString key = QStringLiteral("R%1").arg(n);
    EXPECT_EQ(vmtest::RowIsFree(*probe, QStringLiteral("CLIENTINFO"), QStringLiteral("ClientID"), key),
              !kCommand.contains(key))
        << key.toStdString();
  }
  afterLocks.release();
  ws.join();
  EXPECT_FALSE(ws.threw()) << ws.error().toStdString();
}

VM_INSTANTIATE_ENGINE_TEST(SessionMarksTest);

}  // namespace
