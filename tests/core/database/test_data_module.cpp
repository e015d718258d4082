// The data module's shared queries write through to their base table.
#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/database/Schema.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Query.h"
#include "tests/support/TestDatabase.h"

using namespace vm;

namespace {

// Fixture with no members of its own; VM_INSTANTIATE_ENGINE_TEST at the end of the file runs each
// of its tests once for each engine parameter.
class DataModuleTest : public vmtest::EngineTest {};

TEST_P(DataModuleTest, CustomerViewEditsOnlyCustomerRows) {
  InstallTables(db());
  UpgradeDatabase(db(), CreateMissingTables(db()));
  // The first Employee ID from the installed schema becomes the client's owner, so the inner joins
  // in the query below can match the one client row.
  const QString owner = QueryScalar(db(), QStringLiteral("SELECT ID FROM Employee")).toString();
  db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, UserID) VALUES(?,?,?)"),
               {NewGuidText(), QStringLiteral("张三"), owner});

  // The data module gets its own clone of the test connection, so the edit posted through it is
  // read back below through db(), a different connection.
  auto connection = temp().db().clone();
  ASSERT_TRUE(connection);
  DataModule dm;
  dm.attach(std::move(connection));
  // Attaching a connection is expected to set the global DbConnected flag.
  EXPECT_TRUE(DbConnected);
  Dataset* q = dm.QryViewClient;
  q->setSql(
      QStringLiteral("SELECT CLIENTINFO.*, Employee.Name, Dept.DeptName FROM CLIENTINFO INNER JOIN Employee ON "
                     "CLIENTINFO.UserID = Employee.ID INNER JOIN Dept ON Employee.DeptID = Dept.DeptID"));
  q->open();
  ASSERT_EQ(q->recordCount(), 1);
  EXPECT_EQ(q->text(QStringLiteral("Name")), QStringLiteral("管理员"));
  q->edit();
  q->setValue(QStringLiteral("ClientName"), QStringLiteral("李四"));
  // Posting a row of the joined view must write only the CLIENTINFO column; the checks below
  // confirm the base row changed and the joined Employee name did not.
  ASSERT_TRUE(q->post());
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT ClientName FROM CLIENTINFO")).toString(), QStringLiteral("李四"));
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT Name FROM Employee")).toString(), QStringLiteral("管理员"));
}

VM_INSTANTIATE_ENGINE_TEST(DataModuleTest);

}  // namespace
