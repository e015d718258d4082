// The department and employee store on each engine: name checks as typed,
// dates stored as dates or null, the last administrator login, and an
// employee deleted together with his login.
#include "core/database/DatabaseHelpers.h"
#include "core/users/EmployeeStore.h"
#include "core/users/LoginStore.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/LockWaits.h"

#include <chrono>
#include <atomic>
#include <thread>

using namespace vm;

namespace {

// Turns UTF-8 source literals into QString, so the non-ASCII names written and read back below are
// the same text the assertions compare against.
QString S(const char* text) { return QString::fromUtf8(text); }

// Each test runs once per database engine through VM_INSTANTIATE_ENGINE_TEST, against an installed
// database reached through db().
class EmployeeStoreTest : public vmtest::InstalledEngineTest {
 protected:
  // Runs a one-value query, usually a count(*), and converts that value to int.
  int count(const QString& sql, const QVariantList& params = {}) { return QueryScalar(db(), sql, params).toInt(); }
};

TEST_P(EmployeeStoreTest, DepartmentNamesCompareAsTypedAndRowsRoundTrip) {
  // The phone number holds a single quote, so writing and reading it back shows the value survives
  // quoting.
  const QString id = AddDept(db(), S("销售部"), QStringLiteral("1'2"), S("北京"));
  EXPECT_TRUE(DeptNameExists(db(), S("销售部")));
  // The third argument leaves that department out of the check, so a department being edited does
  // not clash with its own name.
  EXPECT_FALSE(DeptNameExists(db(), S("销售部"), id));  // itself
  EXPECT_FALSE(DeptNameExists(db(), S(" 销售部")));     // a blank makes another name
  DeptRecord d;
  ASSERT_TRUE(ReadDept(db(), id, &d));
  EXPECT_EQ(d.Phone, QStringLiteral("1'2"));
  d.DeptName = S("市场部");
  UpdateDept(db(), d);
  ASSERT_TRUE(ReadDept(db(), id, &d));
  EXPECT_EQ(d.DeptName, S("市场部"));
  // The employee is linked through the renamed department's name, so the rename must already be
  // stored.
  const QString employee = vmtest::UserBuilder(db()).name(S("张三")).department(S("市场部")).insert();
  EXPECT_FALSE(DeleteDept(db(), id)) << "a department with employees stays";
  EXPECT_TRUE(ReadDept(db(), id, &d));
  // Removes the employee directly, so the next delete finds no employee referring to the
  // department.
  db().execute(QStringLiteral("DELETE FROM Employee WHERE DeptID = ?"), {id});
  EXPECT_TRUE(DeleteDept(db(), id));
  EXPECT_FALSE(ReadDept(db(), id, &d));
  // Deleting an id that no longer exists still returns true.
  EXPECT_TRUE(DeleteDept(db(), id)) << "one already gone counts as deleted";
}

// Another workstation adds an employee to the department while it is being
// deleted: the delete waits for it and keeps the department, so no
// employee is left without one.
TEST_P(EmployeeStoreTest, ADepartmentGettingAnEmployeeMeanwhileIsKept) {
  const QString id = AddDept(db(), S("售后部"), {}, {});
  // This second connection plays the other workstation. Its open transaction holds an uncommitted
  // employee row that refers to the department.
  auto other = Database::open(temp().settings());
  ASSERT_TRUE(other);
  other->execute(QStringLiteral("BEGIN"));
  other->execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES(?, ?, ?)"),
                 {NewGuidText(), S("王五"), id});
  // deleted starts true, so the later check passes only if DeleteDept really returned false.
  // failure stays empty unless the connection fails or DeleteDept throws DbError.
  bool deleted = true;
  QString failure;
  // Atomic because the main thread polls it while the deleter thread sets it.
  std::atomic<bool> ended{false};
  vmtest::LockWaitWatch waits(temp().settings());
  std::thread deleter([&] {
    // A connection belongs to the thread that opened it.
    auto conn = Database::open(temp().settings());
    if (!conn) {
      failure = QStringLiteral("no connection");
      return;
    }
    try {
      deleted = DeleteDept(*conn, id);
    } catch (const DbError& e) {
      failure = e.message();
    }
    ended = true;
  });
  // The other workstation commits once the delete waits for it.
  EXPECT_TRUE(vmtest::WaitForState([&] { return waits.seen() || ended; }));
  EXPECT_FALSE(ended) << "the delete did not wait for the other workstation";
  // Committing makes the employee visible to the waiting delete, which must then refuse.
  other->execute(QStringLiteral("COMMIT"));
  // Joined before deleted and failure are read, because the thread writes them without
  // synchronisation.
  deleter.join();
  EXPECT_EQ(failure, QString());
  EXPECT_FALSE(deleted);
  DeptRecord d;
  EXPECT_TRUE(ReadDept(db(), id, &d));
}

TEST_P(EmployeeStoreTest, EmployeeDatesAreStoredAsDatesOrNull) {
  // Uses the first department id the query returns.
  const QString dept = QueryScalar(db(), QStringLiteral("SELECT DeptID FROM Dept")).toString();
  const QString id = NewGuidText();
  // Inserted with only ID, Name and DeptID, so every date column starts as null.
  db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES(?, ?, ?)"), {id, S("李四"), dept});
  EmployeeRecord e;
  ASSERT_TRUE(ReadEmployee(db(), id, &e));
  e.Birthday = QDate(1990, 2, 3);
  e.Remark = S("说'明");
  UpdateEmployee(db(), e);
  EmployeeRecord back;
  ASSERT_TRUE(ReadEmployee(db(), id, &back));
  EXPECT_EQ(back.Birthday, QDate(1990, 2, 3));
  // An unset date reads back as an invalid QDate. The count below checks that both untouched date
  // columns are really NULL in the table.
  EXPECT_FALSE(back.InDate.isValid());
  EXPECT_EQ(back.Remark, S("说'明"));
  EXPECT_EQ(
      count(QStringLiteral("SELECT count(*) FROM Employee WHERE ID = ? AND InDate IS NULL AND OutDate IS NULL"), {id}),
      1);
  // A date without a time, as the date editors store one.
  EXPECT_EQ(
      count(QStringLiteral("SELECT count(*) FROM Employee WHERE ID = ? AND Birthday = ?"), {id, QDate(1990, 2, 3)}), 1);
  // The third argument again excludes the employee's own row from the name check.
  EXPECT_TRUE(EmployeeNameExists(db(), S("李四")));
  EXPECT_FALSE(EmployeeNameExists(db(), S("李四"), id));
}

TEST_P(EmployeeStoreTest, LastAdministratorLoginAndDeletingWithTheLogin) {
  // Takes the first login row, which the next check requires to be the only active administrator.
  const QString admin = QueryScalar(db(), QStringLiteral("SELECT UserID FROM RightUser")).toString();
  EXPECT_TRUE(IsLastActiveAdministrator(db(), admin));
  // The builder is given no rights group, yet the next check expects this new login to count as a
  // second active administrator.
  const QString second = vmtest::UserBuilder(db()).name(S("王五")).insert();
  EXPECT_FALSE(IsLastActiveAdministrator(db(), admin));
  EXPECT_TRUE(EmployeeHasLogin(db(), second));
  EXPECT_FALSE(EmployeeOwnsRecords(db(), second));

  // DeleteEmployee works on the current row of an open Dataset. Employee.ID is set as the unique
  // key so rows can be located and removed.
  Dataset employees;
  employees.setDatabase(&db());
  employees.setUniqueTable(QStringLiteral("Employee"), {QStringLiteral("ID")});
  employees.setSql(AllEmployeesSql());
  employees.open();
  ASSERT_TRUE(employees.locate(QStringLiteral("ID"), second));
  QString error;
  // admin is passed as the user doing the delete. error receives the reason if the delete is
  // refused.
  ASSERT_TRUE(DeleteEmployee(employees, admin, &error)) << error.toStdString();
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Employee WHERE ID = ?"), {second}), 0);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM RightUser WHERE UserID = ?"), {second}), 0);
  // The row is gone from the open dataset as well as from both tables.
  EXPECT_FALSE(employees.locate(QStringLiteral("ID"), second));
  EXPECT_TRUE(IsLastActiveAdministrator(db(), admin));
}

VM_INSTANTIATE_ENGINE_TEST(EmployeeStoreTest);

}  // namespace
