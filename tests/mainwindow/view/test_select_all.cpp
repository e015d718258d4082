// 选择全部 (Ctrl+A) over a group of more records than the grid has read:
// every record of the result is selected at once, as the result itself,
// without reading its rows into the window; the status pane names the
// count the view has; and a delete then deletes exactly the result's
// records, those the grid never read included, and nothing else.
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/view/CustomerGrid.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/Builders.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace vm;

namespace {

constexpr int kMembers = 400;
constexpr int kOthers = 30;

// How far the grid has read when 选择全部 comes.
enum class ReadBefore { AsShown, EveryKeyRowsByKey };

class SelectAllTest : public vmtest::MainWindowFixture {
 protected:
  // Until the count the view shows has come (counted beside the window).
  void waitForCount() {
    QElapsedTimer t;
    t.start();
    while (window->RzSP1->text().isEmpty() && t.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  int count(const QString& sql) { return QueryScalar(db(), sql).toInt(); }
  // 选择全部 over a group, then 删除记录: exactly the group's records go.
  void selectAllThenDelete(ReadBefore read);

  MessageBoxHook boxes;
};

void SelectAllTest::selectAllThenDelete(ReadBefore read) {
  const int group = vmtest::GroupBuilder(db()).id(1).caption(QStringLiteral("客户")).insert();
  QStringList members, others;
  for (int i = 0; i < kMembers; ++i)
    members << vmtest::CustomerBuilder(db()).name(QStringLiteral("甲%1").arg(i)).owner(adminId).inGroup(group).insert();
  for (int i = 0; i < kOthers; ++i)
    others << vmtest::CustomerBuilder(db()).name(QStringLiteral("乙%1").arg(i)).owner(adminId).insert();
  showWindow();
  ProgramOptions.PromptSeconds = 0;
  // A window smaller than the group: the rows behind it are held by key.
  if (read == ReadBefore::EveryKeyRowsByKey) DM->QryViewClient->setRowWindow(60);
  window->FGroupTree->focusNode(groupNode(group));
  waitForCount();
  ASSERT_EQ(window->RzSP1->text(), QStringLiteral("记录数为: %1").arg(kMembers));
  CustomerView* view = window->FClientView;
  Dataset* query = DM->QryViewClient;
  if (read == ReadBefore::AsShown) {
    ASSERT_LT(query->loadedRowCount(), kMembers) << "the grid reads as far as it shows";
  } else {
    // Every key read, the rows behind the window's held by key only.
    while (view->model()->canFetchMore({})) view->model()->fetchMore({});
    ASSERT_TRUE(query->isWindowed());
    ASSERT_EQ(query->loadedRowCount(), kMembers);
    ASSERT_LT(query->residentRowCount(), kMembers);
  }
  const int rowsHeld = query->residentRowCount();

  QTest::keyClick(view->cxGDB, Qt::Key_A, Qt::ControlModifier);
  QCoreApplication::processEvents();
  if (read == ReadBefore::AsShown)
    EXPECT_LT(query->loadedRowCount(), kMembers) << "nothing read for the selection";
  EXPECT_LE(query->residentRowCount(), rowsHeld) << "no row read again by key for the selection";
  EXPECT_TRUE(view->selectedIds().isEmpty()) << "no list of keys in the window";
  EXPECT_FALSE(view->selectedResultSql().isEmpty());
  EXPECT_EQ(view->selectedCount(), kMembers);
  EXPECT_EQ(window->RzSP2->text(), QStringLiteral("当前操作已选择了 %1 条记录").arg(kMembers));
  // Rows the grid reads on, as it scrolls, come selected.
  if (read == ReadBefore::AsShown) {
    const int before = view->model()->rowCount();
    view->model()->fetchMore({});
    QCoreApplication::processEvents();
    const int lastRead = view->model()->rowCount() - 1;
    ASSERT_GT(lastRead + 1, before);
    EXPECT_TRUE(view->cxGDB->selectionModel()->isRowSelected(lastRead, {})) << "row " << lastRead;
    // Every cell's paint asks each range of the selection whether it holds
    // the cell: a range for each read made that hundreds of ranges.
    EXPECT_EQ(view->cxGDB->selectionModel()->selection().size(), 1);
    EXPECT_FALSE(view->selectedResultSql().isEmpty());
  }

  boxes.queueAnswer(QMessageBox::Ok);
  window->FEditor->BtnDelClick();
  QElapsedTimer t;
  t.start();
  while (!window->RzSP2->text().contains(QStringLiteral("成功删除")) && t.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(window->RzSP2->text(), QStringLiteral(" 操作成功! 成功删除了 %1 条记录。").arg(kMembers));
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLIENTINFO")), kOthers);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASSRECORD")), 0);
  for (const QString& id : others)
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClientID = '%1'").arg(id)), 1)
        << id.toStdString();
  EXPECT_TRUE(view->selectedResultSql().isEmpty()) << "the selection went with its records";
}

TEST_P(SelectAllTest, SelectingAllThenDeletingDeletesExactlyTheResultsRecords) {
  selectAllThenDelete(ReadBefore::AsShown);
}

// A result read to its end through a row window holds most rows by key
// alone: selecting them one by one would read each again on the window's
// thread, so the result is selected as itself here as well.
TEST_P(SelectAllTest, AResultReadToItsEndThroughARowWindowIsSelectedAsItself) {
  selectAllThenDelete(ReadBefore::EveryKeyRowsByKey);
}

// A row taken out of the selection ends the whole result's selection: what
// stays selected is the rows the grid shows selected.
TEST_P(SelectAllTest, ARowTakenOutLeavesTheRowsShownSelected) {
  const int group = vmtest::GroupBuilder(db()).id(1).caption(QStringLiteral("客户")).insert();
  for (int i = 0; i < kMembers; ++i)
    vmtest::CustomerBuilder(db()).name(QStringLiteral("甲%1").arg(i)).owner(adminId).inGroup(group).insert();
  showWindow();
  window->FGroupTree->focusNode(groupNode(group));
  waitForCount();
  CustomerView* view = window->FClientView;
  view->actGSelectAll->trigger();
  ASSERT_FALSE(view->selectedResultSql().isEmpty());
  const int rows = view->model()->rowCount();
  view->cxGDB->selectionModel()->select(view->model()->index(1, 0),
                                        QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  EXPECT_TRUE(view->selectedResultSql().isEmpty());
  EXPECT_EQ(view->selectedIds().size(), rows - 1);
  EXPECT_LT(rows, kMembers);
}

VM_INSTANTIATE_ENGINE_TEST(SelectAllTest);

}  // namespace
