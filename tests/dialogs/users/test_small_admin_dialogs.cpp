// The about box, the view-level and password dialogs and the operation-log
// viewer, driven through their widgets.
#include "core/app/AppState.h"
#include "core/app/ConfigFile.h"
#include "core/database/DatabaseHelpers.h"
#include "core/rights/OperationLog.h"
#include "core/view/ViewQuery.h"
#include "dialogs/records/ViewLevelDialog.h"
#include "dialogs/tools/AboutDialog.h"
#include "dialogs/tools/OperationLogWindow.h"
#include "dialogs/users/ChangePasswordDialog.h"
#include "platform/database/DatasetModel.h"
#include "platform/database/Query.h"
#include "platform/system/Shell.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/SessionScope.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Delivers pending deleteLater events at once, so widgets that free themselves on close are gone
// before the test checks its QPointers.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// ---- view level ---------------------------------------------------------------

TEST(RangeDialog, StartsAtTheCurrentLevelAndStepsByFiveWithinRange) {
  // Each case gives the level the dialog opens with, the expected label text and the spin box
  // values after stepping; the numbers show a range of 0 to 99 in steps of 5, e.g. 100 starts
  // clamped at 99, two steps up stay at 99 and five down give 74, while 3 minus 25 stops at 0.
  const struct {
    int current;
    QString label;
    int start;
    int afterTwoUps;
    int afterFiveDowns;  // from the start
  } cases[] = {
      {37, QStringLiteral("37"), 37, 47, 12},
      {100, QStringLiteral("100"), 99, 99, 74},
      {3, QStringLiteral("3"), 3, 13, 0},
      {0, QStringLiteral("0"), 0, 10, 0},
  };
  // The level is set before show() and the label and spin box are read after it, so the dialog has
  // to take FCurrentLevel when it is shown, not when it is built.
  for (const auto& c : cases) {
    ViewLevelDialog dialog;
    dialog.FCurrentLevel = c.current;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("查看权限修改"));
    EXPECT_EQ(dialog.lblRange->text(), c.label);
    EXPECT_EQ(dialog.seRange->value(), c.start) << c.current;
    dialog.seRange->stepUp();
    dialog.seRange->stepUp();
    EXPECT_EQ(dialog.seRange->value(), c.afterTwoUps) << c.current;
    // Puts the value back to the start so the five downward steps are measured from there rather
    // than from the raised value.
    dialog.seRange->setValue(c.start);
    for (int i = 0; i < 5; ++i) dialog.seRange->stepDown();
    EXPECT_EQ(dialog.seRange->value(), c.afterFiveDowns) << c.current;
    // Clicking btn1 must accept the dialog for every case, clamped ones included.
    QTest::mouseClick(dialog.btn1, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
}

// ---- password change -------------------------------------------------------------

TEST(ChangePasswordDialog, ChecksBothNewBoxesAndTheOldPassword) {
  // checkOld stands for a user whose stored password is "Old1" and compares case-sensitively, so
  // "old1" fails; emptyIsCurrent stands for a user with an empty password, and an empty check
  // stands for the administrator.
  const QString current = QStringLiteral("Old1");
  const auto checkOld = [current](const QString& typed) { return typed == current; };
  const auto emptyIsCurrent = [](const QString& typed) { return typed.isEmpty(); };
  // An empty message means the dialog must accept with no message box; otherwise exactly one
  // untitled information box with that text is expected. The "boxes differ" cases give the
  // mismatch text although the old password is right, so the two new boxes are compared first and
  // case-sensitively.
  const struct {
    const char* what;
    ChangePasswordDialog::OldPasswordCheck check;
    QString old, new1, new2;
    bool asksOld;
    QString message;  // empty: accepted
  } cases[] = {
      {"boxes differ", checkOld, current, QStringLiteral("a"), QStringLiteral("b"), true,
       QStringLiteral("两次输入的密码不一致，请重新输入。")},
      {"boxes differ in case", checkOld, current, QStringLiteral("abc"), QStringLiteral("ABC"), true,
       QStringLiteral("两次输入的密码不一致，请重新输入。")},
      {"old one wrong", checkOld, QStringLiteral("old1"), QStringLiteral("n"), QStringLiteral("n"), true,
       QStringLiteral("原来的密码不正确。")},
      {"old one right", checkOld, current, QStringLiteral("n"), QStringLiteral("n"), true, {}},
      {"both new empty", checkOld, current, {}, {}, true, {}},
      {"empty password: old not asked",
       emptyIsCurrent,
       QStringLiteral("whatever"),
       QStringLiteral("n"),
       QStringLiteral("n"),
       false,
       {}},
      {"administrator: no check", {}, QStringLiteral("whatever"), QStringLiteral("n"), QStringLiteral("n"), false, {}},
  };
  for (const auto& c : cases) {
    // A fresh hook per case, so records() holds only the boxes shown for this case.
    MessageBoxHook hook;
    // Held by QPointer and deleted at the end of the loop body; if the dialog has already freed
    // itself the pointer is null and the delete does nothing.
    QPointer<ChangePasswordDialog> dialog = new ChangePasswordDialog(c.check);
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("修改密码"));
    EXPECT_EQ(dialog->edtOld->isEnabled(), c.asksOld) << c.what;
    EXPECT_EQ(dialog->edtNew1->echoMode(), QLineEdit::Password);
    // Old text is typed only into an enabled box, so in the disabled cases "whatever" never
    // reaches a check and acceptance shows the check was skipped.
    if (dialog->edtOld->isEnabled()) QTest::keyClicks(dialog->edtOld, c.old);
    QTest::keyClicks(dialog->edtNew1, c.new1);
    QTest::keyClicks(dialog->edtNew2, c.new2);
    QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    if (c.message.isEmpty()) {
      EXPECT_TRUE(hook.records().isEmpty()) << c.what;
      EXPECT_EQ(dialog->result(), QDialog::Accepted) << c.what;
      // The accepted password is what went into the first new box, the empty string in the
      // both-empty case.
      EXPECT_EQ(dialog->newPassword(), c.new1);
    } else {
      ASSERT_EQ(hook.records().size(), 1) << c.what;
      EXPECT_EQ(hook.records()[0].text, c.message);
      EXPECT_EQ(hook.records()[0].title, QString());
      EXPECT_EQ(hook.records()[0].icon, QMessageBox::Information);
      // A refused attempt leaves the dialog open so the user can type again.
      EXPECT_TRUE(dialog->isVisible()) << c.what << ": stays open";
    }
    delete dialog;
  }
}

// The check throws for any non-empty input; the exception's text must become the one message box
// and the dialog must stay open instead of accepting.
TEST(ChangePasswordDialog, AFailingCheckIsSaidAndNothingIsAccepted) {
  MessageBoxHook hook;
  QPointer<ChangePasswordDialog> dialog = new ChangePasswordDialog([](const QString& typed) -> bool {
    if (typed.isEmpty()) return false;
    throw std::runtime_error("connection lost");
  });
  dialog->show();
  // A non-null check must enable the old box; otherwise "x" would never reach the throwing check.
  ASSERT_TRUE(dialog->edtOld->isEnabled());
  QTest::keyClicks(dialog->edtOld, QStringLiteral("x"));
  QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text, QStringLiteral("connection lost"));
  EXPECT_TRUE(dialog->isVisible());
  delete dialog;
}

// ---- about box -----------------------------------------------------------------

TEST(AboutBox, ShowsTheBuildVersionAndOpensTheLinks) {
  // The application version is cleared here and restored at the end, so the label must show its
  // fixed version string regardless of what other tests set.
  const QString savedVersion = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion(QString());
  ShellHook shell;
  QPointer<AboutDialog> box = new AboutDialog;
  box->show();
  EXPECT_EQ(box->windowTitle(), QStringLiteral("关于"));
  EXPECT_TRUE(box->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(box->lblVer->text(), QStringLiteral("5.3.0.0"));
  EXPECT_EQ(box->lbl1->text(), QStringLiteral("蓝栎客户管理"));
  EXPECT_EQ(box->lbl2->text(), QStringLiteral("局域网版"));
  // The global AboutBox must point at the shown dialog and must be null again once the dialog has
  // freed itself.
  EXPECT_EQ(AboutBox, box);

  // Label7 and Label9 act as links: each click goes through the shell hook, which records the
  // target, and the recorded order follows the click order.
  QTest::mouseClick(box->Label7, Qt::LeftButton);
  QTest::mouseClick(box->Label9, Qt::LeftButton);
  ASSERT_EQ(shell.calls().size(), 2);
  EXPECT_EQ(shell.calls()[0].target, MakerWebSite);
  EXPECT_EQ(shell.calls()[1].target, QStringLiteral("mailto:") + MakerMailAddress);

  // Escape hides the box; flushing the deferred delete it posts lets both QPointers be checked for
  // null.
  QTest::keyClick(box, Qt::Key_Escape);
  EXPECT_FALSE(box->isVisible());
  FlushDeletes();
  EXPECT_TRUE(box.isNull()) << "frees itself";
  EXPECT_TRUE(AboutBox.isNull());
  QCoreApplication::setApplicationVersion(savedVersion);
}

// ---- operation log ---------------------------------------------------------------

class LogViewerTest : public vmtest::InstalledEngineTest {
 protected:
  // Every test starts from exactly four rows, two with the same remark, so deletion by selection
  // must tell alike rows apart; one remark holds an apostrophe for the search test, and it is
  // bound as a parameter. The data module and a system session are set up only after the rows
  // exist.
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    db().execute(QStringLiteral("DELETE FROM XLOG"));
    for (const char* remark : {"登录系统", "删除了客户 O'Brien", "登录系统", "导出资料"})
      db().execute(QStringLiteral("INSERT INTO XLOG(WriteDate, Operator, Remark) VALUES('2026-03-04 05:06:07', "
                                  "'管理员', ?)"),
                   {QString::fromUtf8(remark)});
    m_dm = std::make_unique<vmtest::DataModuleScope>(db());
    Session admin;
    admin.UserName = QStringLiteral("管理员");
    admin.IsSystem = true;
    m_session = std::make_unique<vmtest::SessionScope>(admin);
  }
  // Runs in reverse of SetUp: the viewer is deleted and its deferred deletes flushed before the
  // session and data module go, so the window is gone first.
  void TearDown() override {
    delete m_log;
    FlushDeletes();
    m_session.reset();
    m_dm.reset();
    vmtest::InstalledEngineTest::TearDown();
  }
  OperationLogWindow* open() {
    m_log = new OperationLogWindow;
    m_log->show();
    return m_log;
  }
  // Reads the Remark cells of the rows the model currently holds, in display order, finding the
  // column by field name rather than position.
  QStringList shownRemarks() {
    QStringList out;
    DatasetModel* model = m_log->model();
    const int column = model->columnOfField(QStringLiteral("Remark"));
    for (int row = 0; row < model->rowCount(); ++row) out << model->index(row, column).data().toString();
    return out;
  }
  // Reads straight from the table and sorts, so comparisons do not depend on the order rows come
  // back in.
  QStringList storedRemarks() {
    QStringList out;
    Query q(db());
    q.open(QStringLiteral("SELECT Remark FROM XLOG"));
    while (q.next()) out << q.text(QStringLiteral("Remark"));
    out.sort();
    return out;
  }

  std::unique_ptr<vmtest::DataModuleScope> m_dm;
  std::unique_ptr<vmtest::SessionScope> m_session;
  // QPointer, so TearDown's delete is harmless when no viewer was opened or it was already freed.
  QPointer<OperationLogWindow> m_log;
};

// Checks the three columns with their headers and all four rows before searching.
TEST_P(LogViewerTest, ShowsEveryRowAndSearchesTheRemark) {
  OperationLogWindow* log = open();
  EXPECT_EQ(log->windowTitle(), QStringLiteral("日志"));
  DatasetModel* model = log->model();
  ASSERT_EQ(model->columnCount(), 3);
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("时间"));
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("用户"));
  EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("备注"));
  EXPECT_EQ(model->rowCount(), 4);

  // The term has spaces around it and an apostrophe; getting exactly one match shows it is trimmed
  // and the quote is matched as text.
  QTest::keyClicks(log->BtnEdtSeach, QStringLiteral(" O'B "));
  QTest::mouseClick(log->btnSeach, Qt::LeftButton);
  EXPECT_EQ(shownRemarks(), QStringList{QStringLiteral("删除了客户 O'Brien")});

  // An empty search brings all four rows back.
  log->BtnEdtSeach->clear();
  QTest::mouseClick(log->btnSeach, Qt::LeftButton);
  EXPECT_EQ(model->rowCount(), 4);
}

// The first of the two alike rows is selected; afterwards one row with that remark must remain, so
// only the selected row is removed.
TEST_P(LogViewerTest, DeleteRemovesExactlyTheSelectedOfTwoAlikeRows) {
  MessageBoxHook hook;
  OperationLogWindow* log = open();
  QStringList before = shownRemarks();
  const int first = before.indexOf(QStringLiteral("登录系统"));
  ASSERT_GE(first, 0);
  log->cxGridDB->selectRow(first);

  // Cancel at the question leaves all four rows; the row is selected again before the second try.
  hook.queueAnswer(QMessageBox::Cancel);
  log->actDelete->trigger();
  EXPECT_EQ(CountRows(db(), QStringLiteral("XLOG")), 4) << "refused at the question";

  log->cxGridDB->selectRow(first);
  hook.queueAnswer(QMessageBox::Ok);
  log->actDelete->trigger();
  // Two records: the refused question and the accepted one, the latter with a Question icon.
  ASSERT_EQ(hook.records().size(), 2);
  EXPECT_EQ(hook.records()[1].icon, QMessageBox::Question);
  EXPECT_EQ(storedRemarks(), (QStringList{QStringLiteral("删除了客户 O'Brien"), QStringLiteral("导出资料"),
                                          QStringLiteral("登录系统")}));
  // The view shows three rows once the delete is done.
  EXPECT_EQ(log->model()->rowCount(), 3);
}

TEST_P(LogViewerTest, DeleteAllEmptiesTheLogAndLogsItself) {
  MessageBoxHook hook;
  OperationLogWindow* log = open();

  // Answering No keeps every row and leaves the action enabled.
  hook.queueAnswer(QMessageBox::No);
  log->actDelAll->trigger();
  EXPECT_EQ(CountRows(db(), QStringLiteral("XLOG")), 4);
  EXPECT_TRUE(log->actDelAll->isEnabled());

  hook.queueAnswer(QMessageBox::Yes);
  log->actDelAll->trigger();
  ASSERT_EQ(hook.records().size(), 2);
  EXPECT_EQ(hook.records()[1].text, QStringLiteral("操作记录删除后不可恢复，确信要执行吗？"));
  EXPECT_EQ(hook.records()[1].title, QStringLiteral("提示"));
  EXPECT_EQ(hook.records()[1].icon, QMessageBox::Warning);
  // After clearing, the only stored row is the one the viewer writes to record the clearing
  // itself.
  EXPECT_EQ(storedRemarks(), QStringList{kLogClearedRemark});
  EXPECT_FALSE(log->actDelete->isEnabled());
  EXPECT_FALSE(log->actDelAll->isEnabled());
  // The query stays closed until a search opens it again.
  log->actRefresh->trigger();
  // Refresh shows zero rows, while the search button reopens the query and shows the new entry.
  EXPECT_EQ(log->model()->rowCount(), 0);
  QTest::mouseClick(log->btnSeach, Qt::LeftButton);
  EXPECT_EQ(shownRemarks(), QStringList{kLogClearedRemark});
}

// A log longer than the rows the viewer keeps: rows far apart are deleted
// exactly, read back by their row identity.
TEST_P(LogViewerTest, DeletesRowsFarApartInALongLog) {
  // Adds 5000 rows in one statement through a recursive CTE, using a raw QSqlQuery on the handle
  // so the error text can be printed if it fails.
  QSqlQuery fill(db().handle());
  ASSERT_TRUE(fill.exec(QStringLiteral(
      "INSERT INTO XLOG(WriteDate, Operator, Remark) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
      "WHERE i < 5000) SELECT '2026-01-01 00:00:00', 'bulk', 'line ' || i FROM n")))
      << fill.lastError().text().toStdString();
  MessageBoxHook hook;
  OperationLogWindow* log = open();
  DatasetModel* model = log->model();
  // Fetches everything in the dataset and then in the model, which hands rows out in batches; 4
  // seeded plus 5000 makes 5004.
  model->dataset()->fetchAll();
  while (model->canFetchMore({})) model->fetchMore({});
  ASSERT_EQ(model->rowCount(), 5004);
  // The row numbers widen with the rows read, the cells beside them.
  QApplication::processEvents();
  // The vertical header must be as wide as IndicatorWidth gives for 5004 rows, and the cells must
  // start right after the frame and that header.
  EXPECT_EQ(log->cxGridDB->verticalHeader()->width(), IndicatorWidth(5004));
  EXPECT_EQ(log->cxGridDB->viewport()->x(), log->cxGridDB->frameWidth() + IndicatorWidth(5004));
  const int column = model->columnOfField(QStringLiteral("Remark"));
  // Remarks of rows 3 and 4990 are read before deleting, to check afterwards that these rows are
  // the ones gone.
  const QString near = model->index(3, column).data().toString();
  const QString far = model->index(4990, column).data().toString();
  // ClearAndSelect followed by Select, both with Rows, builds a selection of two rows far apart.
  log->cxGridDB->selectionModel()->select(model->index(3, 0),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  log->cxGridDB->selectionModel()->select(model->index(4990, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
  hook.queueAnswer(QMessageBox::Ok);
  log->actDelete->trigger();
  // 5004 minus the two selected rows leaves 5002, and neither chosen remark may still be found.
  EXPECT_EQ(CountRows(db(), QStringLiteral("XLOG")), 5002);
  for (const QString& gone : {near, far})
    EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM XLOG WHERE Remark = ?"), {gone}).toInt(), 0)
        << gone.toStdString();
}

}  // namespace

// TEST_P cases run only once instantiated; this macro does that for LogViewerTest.
VM_INSTANTIATE_ENGINE_TEST(LogViewerTest);
