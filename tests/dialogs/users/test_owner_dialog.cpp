// The owner dialog on each engine, driven through its boxes: what it offers,
// what it preselects for the owner it is given, and what it hands back.
#include "dialogs/users/OwnerChangeDialog.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace vm;

// These overloads make gtest failure messages show QString values as quoted UTF-8 text. A
// QStringList prints its items joined by a bar inside brackets, so the list {"张三", "李四"} prints as
// [张三|李四].
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}

namespace {

// Returns the text of every entry in index order, so comparing the result with a QStringList
// checks both the contents and the order of the box. A box with no entries gives an empty list.
QStringList Items(const QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

// Departments 销售部 (张三, 李四) and 财务部 (王五) after the installer's
// 系统管理部, one department without a name between them.
class OwnerDialogTest : public vmtest::InstalledEngineTest {
 protected:
  // If the base setup failed or skipped this engine, the rest of the setup is not run, so no rows
  // are inserted without a database. D-EMPTY is inserted after 销售部 exists and before 财务部 is made,
  // which puts the nameless department between the two named ones. The first test checks that it
  // never shows in the list.
  void SetUp() override {
    InstalledEngineTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    zhang = vmtest::UserBuilder(db()).name(QStringLiteral("张三")).department(QStringLiteral("销售部")).insert();
    li = vmtest::UserBuilder(db()).name(QStringLiteral("李四")).department(QStringLiteral("销售部")).insert();
    db().execute(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('D-EMPTY', '')"));
    wang = vmtest::UserBuilder(db()).name(QStringLiteral("王五")).department(QStringLiteral("财务部")).insert();
    // The department IDs are not chosen by the test, so they are read back from the DeptID of the
    // employees just inserted.
    sales = deptOf(zhang);
    finance = deptOf(wang);
  }
  QString deptOf(const QString& employee) {
    return QueryScalar(db(), QStringLiteral("SELECT DeptID FROM Employee WHERE ID = ?"), {employee}).toString();
  }
  // The owner fields are set after construction and before show(). The preselection that the tests
  // check can only come from the values the dialog reads at show time or later. The QPointer
  // becomes null if the dialog is destroyed elsewhere.
  QPointer<OwnerChangeDialog> open(const QString& userId, const QString& deptId) {
    QPointer<OwnerChangeDialog> dialog = new OwnerChangeDialog(db());
    dialog->FClientID = QStringLiteral("C1");
    dialog->FUserID = userId;
    dialog->FDeptID = deptId;
    dialog->show();
    return dialog;
  }

  QString zhang, li, wang, sales, finance;
};

// Only an owner given together with a listed, named department preselects both boxes. With no
// owner, even a valid department stays unselected and the user list is empty. An unknown
// department (D-GONE) or a nameless one (D-EMPTY) leaves both boxes blank. In every case OK
// accepts and the owner ID is handed back as it was given.
TEST_P(OwnerDialogTest, OffersNamedDepartmentsAndPreselectsTheGivenOwner) {
  const struct {
    const char* what;
    QString userId, deptId;
    QString deptText, userText;
    QStringList users;
  } cases[] = {
      {"owner in 销售部", li, sales, QStringLiteral("销售部"), QStringLiteral("李四"),
       {QStringLiteral("张三"), QStringLiteral("李四")}},
      {"owner in 财务部", wang, finance, QStringLiteral("财务部"), QStringLiteral("王五"), {QStringLiteral("王五")}},
      {"no owner given", {}, sales, {}, {}, {}},
      {"owner's department not listed", li, QStringLiteral("D-GONE"), {}, {}, {}},
      {"owner's department has no name", li, QStringLiteral("D-EMPTY"), {}, {}, {}},
  };
  for (const auto& c : cases) {
    QPointer<OwnerChangeDialog> dialog = open(c.userId, c.deptId);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("修改所属信息"));
    // The department list is the same in every case: the installer's 系统管理部 first, then the two
    // named departments. The nameless D-EMPTY never appears.
    EXPECT_EQ(Items(dialog->cbbDept),
              (QStringList{QStringLiteral("系统管理部"), QStringLiteral("销售部"), QStringLiteral("财务部")}))
        << c.what;
    EXPECT_EQ(dialog->cbbDept->currentText(), c.deptText) << c.what;
    EXPECT_EQ(dialog->cbbUser->currentText(), c.userText) << c.what;
    EXPECT_EQ(Items(dialog->cbbUser), c.users) << c.what;
    // employeeChosen() must agree with whether a user is shown, so an empty user text means "no
    // employee chosen".
    EXPECT_EQ(dialog->employeeChosen(), !c.userText.isEmpty()) << c.what;
    QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->FUserID, c.userId) << c.what << ": the owner comes back unchanged";
    // The QPointer does not own the dialog, so it is deleted explicitly, and each case starts from
    // a fresh dialog.
    delete dialog.data();
  }
}

// Switching to 财务部 refills the user box with that department's one employee but selects nobody. On
// OK the old owner 李四 comes back together with the newly chosen department's ID.
TEST_P(OwnerDialogTest, AnotherDepartmentWithoutAUserReturnsTheOldOwnerAndTheNewDepartment) {
  QPointer<OwnerChangeDialog> dialog = open(li, sales);
  dialog->cbbDept->setCurrentIndex(dialog->cbbDept->findText(QStringLiteral("财务部")));
  EXPECT_EQ(Items(dialog->cbbUser), QStringList{QStringLiteral("王五")});
  EXPECT_EQ(dialog->cbbUser->currentText(), QString()) << "no employee chosen yet";
  EXPECT_FALSE(dialog->employeeChosen());
  QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->FUserID, li);
  EXPECT_EQ(dialog->FDeptID, finance);
  delete dialog.data();
}

// The loop runs once with OK and once with Cancel. Both times FUserID and FDeptID already hold the
// choices after Cancel, so the boxes write their values as soon as they are selected, and Cancel
// only changes result().
TEST_P(OwnerDialogTest, ChoosingAnEmployeeHandsItBackAndCancelIsRejected) {
  for (const bool confirm : {true, false}) {
    QPointer<OwnerChangeDialog> dialog = open({}, {});
    dialog->cbbDept->setCurrentIndex(dialog->cbbDept->findText(QStringLiteral("销售部")));
    dialog->cbbUser->setCurrentIndex(dialog->cbbUser->findText(QStringLiteral("张三")));
    EXPECT_TRUE(dialog->employeeChosen());
    QTest::mouseClick(confirm ? dialog->btnOk : dialog->btnCancel, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), confirm ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(dialog->FUserID, zhang);
    EXPECT_EQ(dialog->FDeptID, sales);
    delete dialog.data();
  }
}

// With the Dept table dropped, the department query fails while the dialog opens. Exactly one
// critical message must appear, with some text, and the box stays empty. The count is asserted
// before records()[0] is read.
TEST_P(OwnerDialogTest, AnUnreadableDepartmentListIsReportedNotShownEmpty) {
  db().execute(QStringLiteral("DROP TABLE Dept"));
  MessageBoxHook boxes;
  QPointer<OwnerChangeDialog> dialog = open(li, sales);
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Critical);
  EXPECT_FALSE(boxes.records()[0].text.isEmpty());
  EXPECT_EQ(dialog->cbbDept->count(), 0);
  delete dialog.data();
}

// Runs every test of this fixture once for each database engine.
VM_INSTANTIATE_ENGINE_TEST(OwnerDialogTest);

}  // namespace
