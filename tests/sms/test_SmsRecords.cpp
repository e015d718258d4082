// Recipients from the customer records on every engine: all records below
// the view level, the rows of a view statement, and selected IDs.

#include <gtest/gtest.h>

#include "../support/QtPrinters.h"

#include "../support/Builders.h"
#include "../support/InstalledDatabase.h"
#include "core/users/Session.h"
#include "platform/database/Database.h"
#include "sms/SmsNumbers.h"
#include "sms/SmsRecords.h"

using namespace vm;
using namespace vmtest;

namespace {

// Only 133 and 153 are valid here, so a 134 number and an empty mobile come out flagged.
const QString kPrefixes = QStringLiteral("133,153");

// An administrator reads any record by its key.
Session adminSession() {
  Session s;
  s.IsSystem = true;
  return s;
}

// Each TEST_P runs once per installed database engine, through the instantiation at the end.
class SmsRecordsTest : public InstalledEngineTest {
 protected:
  // Returns the key from insert, which AddSelectedRecords takes as a record ID. The level is the
  // value the view statement compares against.
  QString Customer(const char* name, const char* mobile, int level) {
    return CustomerBuilder(db())
        .name(QString::fromUtf8(name))
        .field(QStringLiteral("MobileTel"), QString::fromUtf8(mobile))
        .range(level)
        .insert();
  }
  // Renders each row as number/name, with /x appended for invalid rows, so the contents and flags
  // compare as one string.
  static QStringList Rows(const RecipientList& list) {
    QStringList rows;
    for (const RecipientRow& row : list.rows())
      rows << row.Number + QLatin1Char('/') + row.Name + (row.Invalid ? QStringLiteral("/x") : QString());
    return rows;
  }
};

TEST_P(SmsRecordsTest, AddAllTakesRecordsBelowTheViewLevel) {
  Customer("甲", "13300000001", 0);
  // Level 3 is excluded by the strict < 3 test, so 丙 is never read. 丁 with no mobile is still
  // added, but flagged.
  Customer("乙", "13400000002", 2);
  Customer("丙", "15300000003", 3);
  Customer("丁", "", 1);
  RecipientList list;
  list.AddNumberNode(QStringLiteral("13399999999"), kPrefixes);
  // Only newly added rows are counted, not the row already in the list.
  const int added =
      AddNumbersFromQuery(db(), AddAllStatement(3) + QStringLiteral(" ORDER BY ClientName"), kPrefixes, list);
  EXPECT_EQ(added, 3);
  QStringList rows = Rows(list);
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows.takeFirst(), QStringLiteral("13399999999/"));  // earlier rows stay first
  // After the first row, the order is sorted here so the check does not depend on how each engine
  // orders the names.
  rows.sort();
  EXPECT_EQ(rows, (QStringList{"/丁/x", "13300000001/甲", "13400000002/乙/x"}));
}

TEST_P(SmsRecordsTest, AddAllStatementText) {
  EXPECT_EQ(AddAllStatement(5), QStringLiteral("SELECT ClientName,MobileTel FROM CLIENTINFO where (RangeEdit < 5)"));
  RecipientList list;
  // RangeEdit < 0 matches none of the records this test inserts, so nothing is added and the count
  // is zero.
  EXPECT_EQ(AddNumbersFromQuery(db(), AddAllStatement(0), kPrefixes, list), 0);
  EXPECT_EQ(list.count(), 0);
}

// The statement must return the ClientName and MobileTel columns. Without MobileTel the read
// throws DbError instead of adding rows.
TEST_P(SmsRecordsTest, AStatementWithoutTheColumnsFails) {
  RecipientList list;
  EXPECT_THROW(AddNumbersFromQuery(db(), QStringLiteral("SELECT ClientName FROM CLIENTINFO"), kPrefixes, list),
               DbError);
}

TEST_P(SmsRecordsTest, SelectedIdsAddFoundRecordsInOrder) {
  const QString a = Customer("甲", "13300000001", 0);
  const QString b = Customer("乙", " 15300000002 ", 0);
  RecipientList list;
  // IDs are read in the order given and an unknown ID is skipped. The stored mobile, with spaces
  // around it, is added trimmed.
  const int added = AddSelectedRecords(db(), adminSession(), {b, QStringLiteral("{no-such-id}"), a}, kPrefixes, list);
  EXPECT_EQ(added, 2);
  EXPECT_EQ(Rows(list), (QStringList{"15300000002/乙", "13300000001/甲"}));
}

VM_INSTANTIATE_ENGINE_TEST(SmsRecordsTest);

}  // namespace
