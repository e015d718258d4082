// Every window whose grid reads a dataset on as it is scrolled tells the
// user when that reading ends early (Dataset::readFailed), as the customer
// view does: one "错误" box per failure, in front of the window, also when
// two shown windows share the dataset, and none while no window showing it
// is on screen. The failure itself is the dataset's (see
// platform.test_dataset_read_failure); here each window's datasets report
// one, and the real log window reads on over a failing disk (SQLite) or a
// session the server ends (PostgreSQL).
#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "dialogs/options/OptionsDialog.h"
#include "dialogs/tools/OperationLogWindow.h"
#include "dialogs/tools/ReminderWindow.h"
#include "dialogs/users/ColumnSettingsDialog.h"
#include "dialogs/users/EmployeeBrowser.h"
#include "dialogs/users/RightsWindow.h"
#include "mainwindow/editor/AttachmentPage.h"
#include "mainwindow/editor/ContactPage.h"
#include "platform/database/Dataset.h"
#include "platform/database/DatasetModel.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/FailingReads.h"
#include "tests/support/FakeMainWindowServices.h"

#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace vm;

namespace {

struct WindowCase {
  const char* what;
  std::function<QWidget*(vmtest::FakeMainWindowServices&)> make;
  std::function<std::vector<Dataset*>()> datasets;
};

std::vector<WindowCase> windowCases() {
  return {
      {"reminders", [](vmtest::FakeMainWindowServices& main) { return new ReminderWindow(main); },
       [] {
         return std::vector<Dataset*>{DM->QryBirthdayRemind, DM->qrycnBirthday, DM->QryComDayRemind,
                                      DM->QryContactRemind, DM->QryDayContact};
       }},
      {"operation log", [](vmtest::FakeMainWindowServices&) { return new OperationLogWindow; },
       [] { return std::vector<Dataset*>{DM->qrylog}; }},
      {"rights", [](vmtest::FakeMainWindowServices&) { return new RightsWindow; },
       [] {
         return std::vector<Dataset*>{DM->qryRightUser, DM->qryRightQuery};
       }},
      {"employees", [](vmtest::FakeMainWindowServices&) { return new EmployeeBrowser; },
       [] { return std::vector<Dataset*>{DM->qryEmployee}; }},
      {"grid settings", [](vmtest::FakeMainWindowServices&) { return new ColumnSettingsDialog; },
       [] { return std::vector<Dataset*>{DM->QrySet}; }},
      {"options' field grid",
       [](vmtest::FakeMainWindowServices& main) { return new OptionsDialog(*DM->ADOCM, DM->QrySet, main); },
       [] { return std::vector<Dataset*>{DM->QrySet}; }},
      {"contact history", [](vmtest::FakeMainWindowServices&) { return new ContactPage(RecordPageHost{}); },
       [] { return std::vector<Dataset*>{DM->QryContact}; }},
      {"attachments", [](vmtest::FakeMainWindowServices&) { return new AttachmentPage(RecordPageHost{}); },
       [] { return std::vector<Dataset*>{DM->qryAttach}; }},
  };
}

class ReadFailureBoxesTest : public vmtest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    ProgramOptions.PromptSeconds = 0;
    ProgramOptions.cnBirthdayRemind = true;
  }

  // As the dataset says it once its rows stopped coming.
  static void fail(Dataset* ds, const QString& error) {
    emit ds->readFailed(error);
    QCoreApplication::processEvents();
  }
  QString said() const {
    QStringList texts;
    for (const MessageBoxRecord& r : boxes.records()) texts << r.title + QStringLiteral(": ") + r.text;
    return texts.join(QStringLiteral(" | "));
  }

  vmtest::FakeMainWindowServices main;
  MessageBoxHook boxes;
};

TEST_P(ReadFailureBoxesTest, EachWindowShowsEachFailureOfItsGridsOnceWhileOnScreen) {
  for (const WindowCase& c : windowCases()) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QWidget> window(c.make(main));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();
    for (Dataset* ds : c.datasets()) {
      ASSERT_NE(ds, nullptr);
      boxes.clear();
      const QString error = QStringLiteral("读取中断：%1").arg(ds->objectName());
      fail(ds, error);
      ASSERT_EQ(boxes.records().size(), 1) << said().toStdString();
      EXPECT_EQ(boxes.records()[0].title, QStringLiteral("错误"));
      EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Critical);
      EXPECT_EQ(boxes.records()[0].text, error);
      // A later failure is a box of its own.
      fail(ds, error);
      EXPECT_EQ(boxes.records().size(), 2) << said().toStdString();
    }
    // Closed, nobody sees its rows.
    window->hide();
    boxes.clear();
    for (Dataset* ds : c.datasets()) fail(ds, QStringLiteral("读取中断"));
    EXPECT_TRUE(boxes.records().isEmpty()) << said().toStdString();
  }
}

TEST_P(ReadFailureBoxesTest, TwoWindowsOnOneDatasetShowItsFailureOnceInFrontOfTheLastOpened) {
  std::unique_ptr<QWidget> options(new OptionsDialog(*DM->ADOCM, DM->QrySet, main));
  options->show();
  std::unique_ptr<QWidget> grid(new ColumnSettingsDialog);
  grid->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
  fail(DM->QrySet, QStringLiteral("读取中断"));
  EXPECT_EQ(boxes.records().size(), 1) << said().toStdString();
  // The last one closed, the other still shows the rows.
  grid.reset();
  boxes.clear();
  fail(DM->QrySet, QStringLiteral("读取中断"));
  EXPECT_EQ(boxes.records().size(), 1) << said().toStdString();
}

// The log is read only as far as it is scrolled, on a connection of its
// own: a failing disk under SQLite, or the server ending that session, while
// the user scrolls is a box, and the rows read stay.
TEST_P(ReadFailureBoxesTest, TheLogScrolledOverAFailureSaysSo) {
  constexpr int kLines = 3000;
  db().beginTransaction();
  for (int i = 0; i < kLines; ++i)
    db().execute(
        QStringLiteral("INSERT INTO XLOG(WriteDate, Operator, Remark) VALUES(?, ?, ?)"),
        {QDateTime(QDate(2024, 1, 1), QTime(8, 0)), QStringLiteral("管理员"), QStringLiteral("第%1行").arg(i)});
  db().commit();
  // Before the log's own connection opens: it reads through the failing disk.
  std::optional<vmtest::FailingReads> disk;
  if (engine() == DbEngine::SQLite) disk.emplace();
  auto* log = new OperationLogWindow;
  std::unique_ptr<QWidget> window(log);
  log->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(log));
  DatasetModel* model = log->model();
  ASSERT_TRUE(model->canFetchMore({}));
  const int shown = model->rowCount();
  ASSERT_LT(shown, kLines);
  if (disk) {
    disk->arm(true);
  } else {
    // The log's reader is the only session reading through a cursor.
    const int ended = QueryScalar(db(), QStringLiteral("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                                       "WHERE datname = current_database() AND query LIKE 'FETCH%'"))
                          .toInt();
    ASSERT_EQ(ended, 1);
  }
  boxes.clear();
  while (model->canFetchMore({})) model->fetchMore({});
  if (disk) disk->arm(false);
  EXPECT_TRUE(boxes.records().isEmpty()) << "not inside the grid's fetch";
  QCoreApplication::processEvents();
  ASSERT_EQ(boxes.records().size(), 1) << said().toStdString();
  EXPECT_EQ(boxes.records()[0].title, QStringLiteral("错误"));
  EXPECT_EQ(boxes.records()[0].text, DM->qrylog->readError());
  EXPECT_GE(model->rowCount(), shown);
  EXPECT_LT(model->rowCount(), kLines);
}

VM_INSTANTIATE_ENGINE_TEST(ReadFailureBoxesTest);

}  // namespace
