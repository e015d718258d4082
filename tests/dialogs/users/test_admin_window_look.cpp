// The administration windows laid out as users see them: no text of a
// label, button or check box is cut. With VOMARK_SCREENSHOT_DIR set
// (scripts/screenshots-admin.sh) each window is also saved there as a PNG.
#include "core/app/AppState.h"
#include "dialogs/records/ViewLevelDialog.h"
#include "dialogs/tools/AboutDialog.h"
#include "dialogs/tools/OperationLogWindow.h"
#include "dialogs/users/AddLoginDialog.h"
#include "dialogs/users/AdminTreeFill.h"
#include "dialogs/users/ChangePasswordDialog.h"
#include "dialogs/users/OwnerPickerDialog.h"
#include "dialogs/users/QueryRightsDialog.h"
#include "dialogs/users/RightsGroupDialog.h"
#include "dialogs/users/RightsWindow.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/Builders.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/SessionScope.h"
#include "tests/support/WindowLook.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Converts a UTF-8 literal to a QString for the Chinese names and captions.
QString S(const char* text) { return QString::fromUtf8(text); }

// Besides label, button and check box texts, the check also covers pictures, wrapped texts and
// tool buttons.
void expectNothingCut(QWidget* window, const std::string& name) {
  vmtest::ExpectNothingCut(window, name, {.pictures = true, .wrapped = true, .toolButtons = true});
}

void save(QWidget* window, const QString& name) { vmtest::SaveLook(window, name); }

// The look does not depend on the engine: one SQLite database.
class AdminWindowLookTest : public ::testing::Test {
 protected:
  Database& db() { return m_temp.db(); }
  void SetUp() override {
    // Every later step needs the database, so the test stops here with the engine's error text.
    ASSERT_TRUE(m_temp.ok()) << m_temp.error().toStdString();
    vmtest::InstallDatabase(db());
    // The group's module ID is kept; the query-rights dialog below opens on it.
    m_sales = vmtest::AddRightsGroup(db(), S("销售组"), {102, 103, 112, 10, 14});
    // 张三 is the owner handed to the owner picker.
    m_owner = vmtest::UserBuilder(db()).name(S("张三")).rightsGroup(m_sales).insert();
    vmtest::UserBuilder(db()).name(S("李四")).rightsGroup(m_sales).range(50).insert();
    // A user in a second department, marked forbidden, so the trees show more than one department.
    vmtest::UserBuilder(db()).name(S("王五")).department(S("后勤部")).rightsGroup(m_sales).forbidden().insert();
    // A department with no employees, for the trees' empty branch.
    db().execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('D-EMPTY', ?)"), {S("财务部")});
    // Links 张三 to the group's module, so the query-rights window and dialog have a member to show.
    db().execute(QStringLiteral("INSERT INTO RightQuery(QueryID, ModuleID, UserID) VALUES('Q1', ?, ?)"),
                 {m_sales, m_owner});
    // Five log rows, so the log window has rows to lay out.
    for (int i = 0; i < 5; ++i)
      db().execute(QStringLiteral("INSERT INTO XLOG(WriteDate, Operator, Remark) VALUES(GETDATE(), ?, ?)"),
                   {S("管理员"), S("登录系统 %1").arg(i)});
    // Built after the seeding, so the data module sees the rows above.
    m_dm = std::make_unique<vmtest::DataModuleScope>(db());
    Session admin;
    admin.IsSystem = true;
    admin.UserName = S("管理员");
    // What the windows allow is read for this login from the database.
    admin.UserID = QueryScalar(db(), QStringLiteral("SELECT ID FROM Employee WHERE IsSystem = 1")).toString();
    m_session = std::make_unique<vmtest::SessionScope>(admin);
  }
  void TearDown() override {
    // The tree fills work on other threads; they are waited for, and their objects freed, before
    // the session and data module they read are torn down.
    AdminTreeFill::WaitForAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The two scopes are released in the reverse of the order they were built.
    m_session.reset();
    m_dm.reset();
  }
  vmtest::TempDatabase m_temp{DbEngine::SQLite};
  QString m_sales, m_owner;
  std::unique_ptr<vmtest::DataModuleScope> m_dm;
  std::unique_ptr<vmtest::SessionScope> m_session;
  MessageBoxHook m_boxes;
};

TEST_F(AdminWindowLookTest, RightsWindowPages) {
  QPointer<RightsWindow> w = new RightsWindow;
  w->show();
  expectNothingCut(w, "logins");
  save(w, QStringLiteral("rights-1-logins"));
  // The spy is made before the page switch, which starts the group tree's fill, so the signal
  // cannot pass unseen.
  QSignalSpy filled(w.data(), &RightsWindow::groupTreeFilled);
  w->pgcmain->setCurrentIndex(1);
  ASSERT_TRUE(filled.wait(10000));
  // Makes 销售组 current, so the rights page lays out that group's rights.
  for (QTreeWidgetItemIterator it(w->VSTreeView); *it; ++it)
    if ((*it)->text(0) == S("销售组")) w->VSTreeView->setCurrentItem(*it);
  expectNothingCut(w, "operation rights");
  save(w, QStringLiteral("rights-2-operation"));
  w->pgcmain->setCurrentIndex(2);
  expectNothingCut(w, "query rights");
  save(w, QStringLiteral("rights-3-query"));
  delete w;
}

TEST_F(AdminWindowLookTest, SmallDialogs) {
  {
    QPointer<OwnerPickerDialog> d = new OwnerPickerDialog;
    // Set before show, so the fill started on show marks this owner.
    d->FOwnerID = m_owner;
    // Made before show for the same reason: the fill starts with the window.
    QSignalSpy filled(d.data(), &OwnerPickerDialog::treeFilled);
    d->show();
    ASSERT_TRUE(filled.wait(10000));
    expectNothingCut(d, "owner");
    save(d, QStringLiteral("belong"));
    delete d;
  }
  {
    QPointer<QueryRightsDialog> d = new QueryRightsDialog;
    // Matches the RightQuery row seeded in SetUp, so the tree has a member.
    d->FModuleID = m_sales;
    QSignalSpy filled(d.data(), &QueryRightsDialog::treeFilled);
    d->show();
    ASSERT_TRUE(filled.wait(10000));
    expectNothingCut(d, "query rights");
    save(d, QStringLiteral("right-query"));
    delete d;
  }
  {
    QPointer<AddLoginDialog> d = new AddLoginDialog;
    d->show();
    expectNothingCut(d, "add user");
    save(d, QStringLiteral("add-user"));
    delete d;
  }
  {
    QPointer<RightsGroupDialog> d = new RightsGroupDialog;
    d->show();
    expectNothingCut(d, "rights group");
    save(d, QStringLiteral("right-module"));
    delete d;
  }
  {
    // The dialog takes a check for the old password; here only "x" passes it.
    QPointer<ChangePasswordDialog> d = new ChangePasswordDialog([](const QString& t) { return t == S("x"); });
    d->show();
    expectNothingCut(d, "password");
    save(d, QStringLiteral("change-password"));
    delete d;
  }
  {
    // On the stack, so it is freed at the end of its block without a delete.
    ViewLevelDialog d;
    // Set before show, so the window opens on that level.
    d.FCurrentLevel = 37;
    d.show();
    expectNothingCut(&d, "range");
    save(&d, QStringLiteral("range"));
  }
  {
    QPointer<OperationLogWindow> d = new OperationLogWindow;
    d->show();
    expectNothingCut(d, "log");
    save(d, QStringLiteral("log"));
    delete d;
  }
  {
    QPointer<AboutDialog> d = new AboutDialog;
    d->show();
    expectNothingCut(d, "about");
    save(d, QStringLiteral("about"));
    delete d;
  }
}

}  // namespace
