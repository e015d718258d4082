// The page's three ways of adding customer records, on every engine.

#include <gtest/gtest.h>

#include "tests/support/QtPrinters.h"

#include <QAction>
#include <QGroupBox>
#include <QToolButton>

#include "core/database/DataModule.h"
#include "platform/database/Dataset.h"
#include "sms/ui/SmsWindow.h"
#include "tests/sms/SmsWindowFixture.h"
#include "tests/support/Builders.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/InstalledDatabase.h"

using namespace vm;
using namespace vmtest;

namespace {

// SetUp builds the engine, an SMS folder and a data module over db() in that order. TearDown
// releases them in reverse, window first, before the base class tears the engine down.
class SmsWindowRecordsTest : public InstalledEngineTest {
 protected:
  void SetUp() override {
    InstalledEngineTest::SetUp();
    files = std::make_unique<smstest::SmsFolder>(1);
    dm = std::make_unique<DataModuleScope>(db());
    ASSERT_TRUE(dm->ok());
  }
  void TearDown() override {
    window.reset();
    dm.reset();
    files.reset();
    InstalledEngineTest::TearDown();
  }
  // Inserts a customer with the given name, MobileTel and view level (RangeEdit), and returns its
  // ClientID.
  QString Customer(const char* name, const char* mobile, int level) {
    return CustomerBuilder(db())
        .name(QString::fromUtf8(name))
        .field(QStringLiteral("MobileTel"), QString::fromUtf8(mobile))
        .range(level)
        .insert();
  }
  // Each test seeds its records, its session and services.SelectedIDs before calling this, so the
  // window is built over them.
  void Open() {
    window = std::make_unique<SmsWindow>(services);
    window->show();
  }
  // Formats each recipient as Number/Name, with "/x" added when it is marked Invalid, e.g.
  // "18900000002/乙/x".
  QStringList Rows() const {
    QStringList rows;
    for (const RecipientRow& row : window->Recipients().rows())
      rows << row.Number + QLatin1Char('/') + row.Name + (row.Invalid ? QStringLiteral("/x") : QString());
    return rows;
  }

  std::unique_ptr<smstest::SmsFolder> files;
  std::unique_ptr<DataModuleScope> dm;
  FakeMainWindowServices services;
  MessageBoxHook hook;
  std::unique_ptr<SmsWindow> window;
};

// Level 2 excludes the level-2 record 丙 and keeps levels 0 and 1. Rows are sorted first, so the
// order they were added in is not checked. 乙's row is expected to carry the invalid mark, yet it
// still counts in the " (2) " title. The empty hook records mean that no message box appeared.
TEST_P(SmsWindowRecordsTest, AddAllTakesRecordsBelowTheUsersViewLevel) {
  Customer("甲", "13300000001", 0);
  Customer("乙", "18900000002", 1);
  Customer("丙", "15300000003", 2);
  Session admin = smstest::Administrator();
  admin.Range = 2;
  SessionScope session(admin);
  Open();
  window->btnAddAll->click();
  QStringList rows = Rows();
  rows.sort();
  EXPECT_EQ(rows, (QStringList{"13300000001/甲", "18900000002/乙/x"}));
  EXPECT_EQ(window->grp1->title(), QStringLiteral(" 短信接收者 (2) "));
  EXPECT_TRUE(hook.records().isEmpty());
}

TEST_P(SmsWindowRecordsTest, AddViewTakesTheRowsOfTheOpenView) {
  Customer("甲", "13300000001", 0);
  Customer("乙", "15300000002", 0);
  SessionScope session(smstest::Administrator());
  Open();
  // A closed view adds nothing.
  window->btnAddView->click();
  EXPECT_TRUE(Rows().isEmpty());
  Dataset* view = DM->QryViewClient;
  // The query is narrowed to 乙, so only that row is added, though both customers exist.
  view->setSql(QStringLiteral("SELECT ClientID, ClientName, MobileTel FROM CLIENTINFO WHERE ClientName = '乙'"));
  view->open();
  window->btnAddView->click();
  EXPECT_EQ(Rows(), QStringList{"15300000002/乙"});
}

TEST_P(SmsWindowRecordsTest, AddSelectTakesTheSelectedRecordsAndSkipsStaleIds) {
  const QString a = Customer("甲", "13300000001", 0);
  const QString b = Customer("乙", "1530000000", 0);
  SessionScope session(smstest::Administrator());
  // The middle id has no CLIENTINFO row. Rows are expected in SelectedIDs order (b before a), and
  // b's ten-digit number is expected to be marked invalid.
  services.SelectedIDs = {b, QStringLiteral("{00000000-0000-0000-0000-000000000000}"), a};
  Open();
  window->btnAddSelect->click();
  EXPECT_EQ(Rows(), (QStringList{"1530000000/乙/x", "13300000001/甲"}));
  // The id with no record adds no row, so the count is 2.
  EXPECT_EQ(window->grp1->title(), QStringLiteral(" 短信接收者 (2) "));
}

VM_INSTANTIATE_ENGINE_TEST(SmsWindowRecordsTest);

}  // namespace
