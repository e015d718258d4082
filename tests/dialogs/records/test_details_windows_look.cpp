// The details window, the owner dialog and the numbering dialog laid out as
// users see them: no text of a label, button or check box is cut. With
// VOMARK_SCREENSHOT_DIR set (scripts/screenshots-details.sh) each window is
// also saved there as a PNG.
#include "controls/CheckTreeView.h"
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "dialogs/records/CustomerNumberDialog.h"
#include "dialogs/records/RecordDetailsDialog.h"
#include "dialogs/users/OwnerChangeDialog.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/Builders.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/FakeMainWindowServices.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/SessionScope.h"
#include "tests/support/WindowLook.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Builds a QString from UTF-8 bytes, so the Chinese names, groups and field values in the fixtures
// reach the database unchanged.
QString S(const char* text) { return QString::fromUtf8(text); }

// Every window in this file is checked with the same three options on (pictures, wrapped,
// toolButtons), so all three tests are held to one standard.
void expectNothingCut(QWidget* window, const std::string& name) {
  vmtest::ExpectNothingCut(window, name, {.pictures = true, .wrapped = true, .toolButtons = true});
}

void save(QWidget* window, const QString& name) { vmtest::SaveLook(window, name); }

// Draws a 90 by 120 image and encodes it as JPEG bytes, so the customer's Photo field holds real
// picture data for the details window to lay out; the painter is ended before the image is saved.
QByteArray Portrait() {
  QImage image(90, 120, QImage::Format_RGB32);
  image.fill(QColor(0xDD, 0xE6, 0xF0));
  QPainter p(&image);
  p.setBrush(QColor(0x5A, 0x7D, 0xA8));
  p.setPen(Qt::NoPen);
  p.drawEllipse(25, 15, 40, 45);
  p.drawRoundedRect(10, 70, 70, 60, 20, 20);
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes;
}

// The look does not depend on the engine: one SQLite database.
class DetailsWindowsLookTest : public ::testing::Test {
 protected:
  Database& db() { return m_temp.db(); }
  // The database must be installed before any builder runs; then come two users, three
  // top-level-or-nested groups and one customer with most fields filled, and only after the data
  // exists are the data module and the admin session opened.
  void SetUp() override {
    ASSERT_TRUE(m_temp.ok()) << m_temp.error().toStdString();
    vmtest::InstallDatabase(db());
    m_owner = vmtest::UserBuilder(db()).name(S("李四")).department(S("销售部")).insert();
    vmtest::UserBuilder(db()).name(S("王五")).department(S("财务部")).insert();
    const int shop = vmtest::GroupBuilder(db()).caption(S("门店客户")).insert();
    vmtest::GroupBuilder(db()).caption(S("网店客户")).insert();
    // This group sits under the shop group, so the group tree has a second level to show.
    vmtest::GroupBuilder(db()).caption(S("华东")).under(shop).insert();
    m_client = vmtest::CustomerBuilder(db())
                   .name(S("张三"))
                   .owner(m_owner)
                   .publicRecord(true)
                   .range(3)
                   .inGroup(shop)
                   .field(QStringLiteral("COName"), S("蓝天贸易有限公司"))
                   .field(QStringLiteral("COTel"), QStringLiteral("010-12345678"))
                   .field(QStringLiteral("MobileTel"), QStringLiteral("13800138000"))
                   .field(QStringLiteral("AutoID"), QStringLiteral("A1001"))
                   .field(QStringLiteral("Email"), QStringLiteral("zhangsan@example.com"))
                   .field(QStringLiteral("Birthday"), QDateTime(QDate(1990, 5, 6), QTime(0, 0)))
                   .field(QStringLiteral("InputDate"), QDateTime(QDate(2024, 3, 1), QTime(9, 30)))
                   .field(QStringLiteral("Remark"), S("老客户，每年春节回访"))
                   .field(QStringLiteral("Photo"), Portrait())
                   .insert();
    // LastModifyDate is set by a separate UPDATE after the insert, so the value the window shows
    // is a fixed one.
    db().execute(QStringLiteral("UPDATE CLIENTMAIN SET LastModifyDate = ? WHERE CMID = ?"),
                 {QDateTime(QDate(2024, 4, 2), QTime(0, 0)), m_client});
    m_dm = std::make_unique<vmtest::DataModuleScope>(db());
    Session admin;
    admin.IsSystem = true;
    admin.Range = 100;
    admin.UserName = S("管理员");
    // The admin's RightModule is a rights group created here that holds right 103.
    admin.RightModule = vmtest::AddRightsGroup(db(), S("编辑组"), {103});
    m_session = std::make_unique<vmtest::SessionScope>(admin);
    // A snapshot of the global options; the numbering test changes them and TearDown puts the
    // snapshot back.
    m_options = ProgramOptions;
  }
  // Options are restored first; then deleteLater'd widgets are destroyed while the session and the
  // data module still exist; finally the session and the data module are dropped in the reverse of
  // their creation order.
  void TearDown() override {
    ProgramOptions = m_options;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_session.reset();
    m_dm.reset();
  }
  vmtest::TempDatabase m_temp{DbEngine::SQLite};
  QString m_owner, m_client;
  std::unique_ptr<vmtest::DataModuleScope> m_dm;
  std::unique_ptr<vmtest::SessionScope> m_session;
  ProgramOptionsRecord m_options;
  // Records every message box shown during a test; the details test expects it to stay empty.
  MessageBoxHook m_boxes;
};

TEST_F(DetailsWindowsLookTest, DetailsPages) {
  // The open dataset over CLIENTINFO plays the grid that the details window is opened from.
  Dataset view;
  view.setDatabase(&db());
  view.setSql(QStringLiteral("SELECT * FROM CLIENTINFO"));
  view.open();
  // A QPointer turns null if the window deletes itself, and delete on null does nothing.
  QPointer<RecordDetailsDialog> w = new RecordDetailsDialog(db(), &view);
  // The client id must be set before show(), since the window is only laid out after that.
  w->FClientID = m_client;
  w->show();
  const char* names[] = {"details-1-summary", "details-2-listing", "details-3-fields"};
  // Each of the three tab pages is made current in turn, then checked and saved under its own
  // name.
  for (int page = 0; page < 3; ++page) {
    w->pgcInfo->setCurrentIndex(page);
    expectNothingCut(w, names[page]);
    save(w, QString::fromLatin1(names[page]));
  }
  EXPECT_TRUE(m_boxes.records().isEmpty());
  delete w;
}

TEST_F(DetailsWindowsLookTest, OwnerDialog) {
  QPointer<OwnerChangeDialog> w = new OwnerChangeDialog(db());
  w->FUserID = m_owner;
  // The owner's department is read from Employee so the dialog opens with a user and department
  // that match.
  w->FDeptID = QueryScalar(db(), QStringLiteral("SELECT DeptID FROM Employee WHERE ID = ?"), {m_owner}).toString();
  w->show();
  expectNothingCut(w, "owner");
  save(w, QStringLiteral("owner-dialog"));
  delete w;
}

TEST_F(DetailsWindowsLookTest, NumberingDialog) {
  vmtest::FakeMainWindowServices services;
  // With this rule and counter the dialog opens showing A1001 onward.
  ProgramOptions.AutoIDFormat = QStringLiteral("A%.4d");
  ProgramOptions.AutoIDCount = 1000;
  QPointer<CustomerNumberDialog> w = new CustomerNumberDialog(db(), services, nullptr);
  w->show();
  expectNothingCut(w, "numbering");
  save(w, QStringLiteral("numbering-1-all"));
  // Choosing group scope shows the tree; checking the first child of the first top-level node
  // gives the second screenshot a checked box.
  QTest::mouseClick(w->RBtnTree, Qt::LeftButton);
  w->CTree->SetChecked(w->CTree->topLevelItem(0)->child(0), true);
  expectNothingCut(w, "numbering groups");
  save(w, QStringLiteral("numbering-2-groups"));
  delete w;
}

}  // namespace
