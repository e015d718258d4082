// The shared fixture builders write rows the program itself accepts: a
// built user logs in, a built customer shows in its group's node.
#include "core/database/DatabaseHelpers.h"
#include "core/users/LoginAuth.h"
#include "core/view/CustomerQuery.h"
#include "platform/database/Query.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/SessionScope.h"

using namespace vm;

namespace {

// Each TEST_P below runs once for every engine that VM_INSTANTIATE_ENGINE_TEST at the end of the
// file sets up, and db() is that engine's installed database.
class FixtureBuilders : public vmtest::InstalledEngineTest {};

TEST_P(FixtureBuilders, BuiltUserLogsInWithItsRightsGroupAndLevel) {
  // The rights group's id comes back from AddRightsGroup and is handed to the builder, so the
  // account read at login can be compared with it.
  const QString module = vmtest::AddRightsGroup(db(), QStringLiteral("录入员"), {102, 103});
  const QString user = vmtest::UserBuilder(db())
                           .name(QStringLiteral("李四"))
                           .rightsGroup(module)
                           .password(QStringLiteral("pw"))
                           .range(3)
                           .insert();

  LoginAccount account;
  EXPECT_FALSE(AuthenticateLogin(db(), user, QStringLiteral("wrong"), &account));
  // The wrong password is tried first, so the fields checked next can only have been filled by
  // this successful call.
  ASSERT_TRUE(AuthenticateLogin(db(), user, QStringLiteral("pw"), &account));
  EXPECT_EQ(account.rightModuleId, module);
  EXPECT_EQ(account.range, 3);
  EXPECT_FALSE(IsSystemUser(db(), user));

  // The stopped user has the right password, so the refused login can only come from forbidden().
  const QString stopped = vmtest::UserBuilder(db()).password(QStringLiteral("pw")).forbidden().insert();
  EXPECT_FALSE(AuthenticateLogin(db(), stopped, QStringLiteral("pw"), &account));
}

TEST_P(FixtureBuilders, BuiltCustomerIsListedInItsGroupWithItsGroupText) {
  const int parent = vmtest::GroupBuilder(db()).caption(QStringLiteral("华东")).insert();
  const int child = vmtest::GroupBuilder(db()).caption(QStringLiteral("杭州")).under(parent).insert();
  // The builder numbers groups in insert order, so the child made right after its parent gets the
  // next id.
  EXPECT_EQ(child, parent + 1);
  const QString owner = vmtest::UserBuilder(db()).insert();
  const QString id = vmtest::CustomerBuilder(db()).name(QStringLiteral("张三")).owner(owner).inGroup(child).insert();

  Query q(db());
  q.open(QStringLiteral("SELECT ClientName, ClassView FROM CLIENTINFO WHERE ClientID = ?"), {id});
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.text(QStringLiteral("ClientName")), QStringLiteral("张三"));
  // ClassView holds the caption of the customer's own group, the child, not the caption of its
  // parent.
  EXPECT_EQ(q.text(QStringLiteral("ClassView")), QStringLiteral("杭州"));
  EXPECT_EQ(CountRows(db(), QStringLiteral("CLIENTMAIN")), 1);

  CatalogRow node;
  node.ID = child;
  node.Kind = KindGroup;
  // The session's filter names only the owner, so the child group's node must list exactly this
  // one customer.
  q.open(BuildClientQuery(db(), node,
                          vmtest::ViewerSession(5, QStringLiteral(" (UserID = '") + owner + QStringLiteral("') "))));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.text(QStringLiteral("ClientID")), id);
  EXPECT_FALSE(q.next());
}

VM_INSTANTIATE_ENGINE_TEST(FixtureBuilders);

}  // namespace
