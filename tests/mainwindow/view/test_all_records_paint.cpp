// What the window paints when 所有记录 is clicked in the group tree, and in
// which turn of the event loop: the tree's focus by the opening's own turn,
// the grid's new rows in a turn of their own after the loop's timers ran
// and the editor's record in a later one, never an empty or half-read grid
// in between; first rows that take the server a few milliseconds are read
// while the loop turns.
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/PaintAfter.h"
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Dataset.h"
#include "platform/database/FirstRowsRace.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/Builders.h"
#include "tests/support/StateWaits.h"

#include <QLineEdit>
#include <QTest>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace vm;

namespace {

constexpr int kCustomers = 120;

// The turn of the loop's timers in which each watched widget was first
// painted, and the grid's rows at each of its paints.
class PaintTurns : public QObject {
 public:
  PaintTurns(QTableView* grid, std::map<QWidget*, const char*> watched) : m_grid(grid), m_watched(std::move(watched)) {
    m_ticker.setInterval(0);
    QObject::connect(&m_ticker, &QTimer::timeout, this, [this] { ++m_ticks; });
    m_ticker.start();
    qApp->installEventFilter(this);
  }
  ~PaintTurns() override { qApp->removeEventFilter(this); }

  int turnOf(const char* name) const { return m_first.count(name) ? m_first.at(name) : -1; }
  // Paints from now on only: a command may paint what it changed before
  // it reads the list again (a selection it cleared).
  void forgetPaints() {
    m_first.clear();
    m_firstDuring.clear();
    m_gridRows.clear();
  }
  int ticks() const { return m_ticks; }
  // Whether the widget's first paint came while `*m_during` held.
  bool firstDuring(const char* name) const { return m_firstDuring.count(name) && m_firstDuring.at(name); }
  void watchDuring(const bool* during) { m_during = during; }
  const QList<int>& gridRowsAtPaints() const { return m_gridRows; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Paint || !o->isWidgetType()) return false;
    const auto it = m_watched.find(static_cast<QWidget*>(o));
    if (it == m_watched.end()) return false;
    if (m_first.try_emplace(it->second, m_ticks).second) m_firstDuring[it->second] = m_during && *m_during;
    if (o == m_grid->viewport()) m_gridRows << m_grid->model()->rowCount();
    return false;
  }

 private:
  QTableView* m_grid;
  std::map<QWidget*, const char*> m_watched;
  std::map<std::string, int> m_first;
  std::map<std::string, bool> m_firstDuring;
  const bool* m_during = nullptr;
  QList<int> m_gridRows;
  QTimer m_ticker;
  int m_ticks = 0;
};

class AllRecordsPaintTest : public vmtest::MainWindowFixture {
 protected:
  // The window shown and its grid and tree painted as they now are, so
  // that the turns counted next are those of the opening alone.
  void waitForFirstPaints() {
    QTableView* grid = window->FClientView->cxGDB;
    PaintTurns shown(grid, {{grid->viewport(), "grid"}, {window->FGroupTree->VSTreeSort->viewport(), "tree"}});
    grid->viewport()->update();
    window->FGroupTree->VSTreeSort->viewport()->update();
    ASSERT_TRUE(vmtest::WaitForState([&] { return shown.turnOf("grid") >= 0 && shown.turnOf("tree") >= 0; }));
    QCoreApplication::processEvents();
  }
  void SetUp() override {
    MainWindowFixture::SetUp();
    // The editor's hold must not run out before a loaded machine paints the grid.
    SetPaintHoldBoundForTests(vmtest::kStateBoundMs);
  }
  void TearDown() override {
    SetPaintHoldBoundForTests(0);
    SetRaceDelaysForTests(0, 0);
    MainWindowFixture::TearDown();
  }
  void addCustomers() {
    db().beginTransaction();
    for (int i = 0; i < kCustomers; ++i)
      vmtest::CustomerBuilder(db()).name(QStringLiteral("客户%1").arg(i, 3, 10, QLatin1Char('0'))).owner(adminId).insert();
    db().commit();
  }
  void clickAllRecords() {
    QTreeView* tree = window->FGroupTree->VSTreeSort;
    GroupNode* node = allRecordsNode();
    ASSERT_NE(node, nullptr);
    const QRect row = tree->visualRect(window->FGroupTree->model()->indexOf(node));
    ASSERT_TRUE(row.isValid());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
  }
};

TEST_P(AllRecordsPaintTest, TheGridsRowsAndThenTheEditorArePaintedInTurnsAfterTheOpeningsOwn) {
  addCustomers();
  showWindow();
  window->resize(1280, 880);
  waitForFirstPaints();
  QTableView* grid = window->FClientView->cxGDB;
  QTreeView* tree = window->FGroupTree->VSTreeSort;
  ASSERT_EQ(grid->model()->rowCount(), 0);

  PaintTurns turns(grid, {{grid->viewport(), "grid"},
                          {tree->viewport(), "tree"},
                          {window->FEditor->cxClientName, "editor"}});
  int opened = -1;  // the turn in which the opening ended
  QObject::connect(DM->QryViewClient, &Dataset::resetDone, &turns, [&] { opened = turns.ticks(); });
  clickAllRecords();
  ASSERT_TRUE(vmtest::WaitForState([&] { return turns.turnOf("grid") >= 0; })) << "the grid was never painted";
  EXPECT_TRUE(vmtest::WaitForState([&] { return turns.turnOf("editor") >= 0 && turns.turnOf("tree") >= 0; }));

  ASSERT_GE(opened, 0);
  EXPECT_GT(grid->model()->rowCount(), 0);
  EXPECT_FALSE(window->FEditor->cxClientName->text().isEmpty()) << "the editor shows the first record";
  EXPECT_GE(turns.turnOf("tree"), 0);
  EXPECT_LE(turns.turnOf("tree"), opened) << "the tree's focus is painted by the end of the opening's turn";
  EXPECT_GE(turns.turnOf("editor"), opened);
  EXPECT_GT(turns.turnOf("grid"), opened) << "the grid was painted in the opening's turn with the rest";
  EXPECT_GT(turns.turnOf("editor"), turns.turnOf("grid")) << "the editor was painted in the grid's turn";
  for (int rows : turns.gridRowsAtPaints()) EXPECT_GT(rows, 0) << "the grid was painted without its rows";
}

// Every other way of reading the list again paints as a node's opening
// does: the grid's rows in a turn after the opening's, the editor's record
// after the grid; a command that reads it again as part of its work as well.
TEST_P(AllRecordsPaintTest, EveryOpeningPaintsTheGridAndThenTheEditorInTurnsOfTheirOwn) {
  addCustomers();
  showWindow();
  window->resize(1280, 880);
  clickAllRecords();
  QTableView* grid = window->FClientView->cxGDB;
  ASSERT_TRUE(vmtest::WaitForState([&] { return grid->model()->rowCount() > 0; }));
  MessageBoxHook boxes;
  const struct {
    const char* what;
    std::function<void()> open;
    std::function<void()> before = [] {};  // painted before the turns are counted
  } openings[] = {
      {"a key-word search",
       [&] {
         window->FClientView->Edtkey->setText(QStringLiteral("客户05"));
         QTest::keyClick(window->FClientView->Edtkey, Qt::Key_Return);
       }},
      {"a refresh", [&] { window->FClientView->Refresh(); }},
      // Another command's reading of the list: the delete's own refresh.
      {"a delete of selected records",
       [&] {
         boxes.queueAnswer(QMessageBox::Ok);
         window->FEditor->BtnDelClick();
       },
       [&] {
         grid->selectionModel()->select(QItemSelection(grid->model()->index(0, 0), grid->model()->index(2, 0)),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
         ASSERT_EQ(window->FClientView->selectedIds().size(), 3);
       }},
  };
  for (const auto& opening : openings) {
    SCOPED_TRACE(opening.what);
    opening.before();
    waitForFirstPaints();
    PaintTurns turns(grid, {{grid->viewport(), "grid"}, {window->FEditor->cxClientName, "editor"}});
    int opened = -1;
    QObject::connect(DM->QryViewClient, &Dataset::resetDone, &turns, [&] {
      opened = turns.ticks();
      turns.forgetPaints();
    });
    opening.open();
    ASSERT_TRUE(vmtest::WaitForState([&] { return turns.turnOf("grid") >= 0 && turns.turnOf("editor") >= 0; }));
    ASSERT_GE(opened, 0);
    EXPECT_GT(grid->model()->rowCount(), 0);
    EXPECT_GT(turns.turnOf("grid"), opened) << "the grid was painted in the opening's turn";
    EXPECT_GT(turns.turnOf("editor"), turns.turnOf("grid")) << "the editor was painted in the grid's turn";
  }
}

// Cases for PostgreSQL alone: SQLite reads the first rows of 所有记录 in place.
class AllRecordsPaintPostgresTest : public AllRecordsPaintTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(AllRecordsPaintPostgresTest, vm::DbEngine::PostgreSQL);

// The server taking a few milliseconds over the first rows (less than the
// eye notices, more than a turn of the loop may take): the loop's timers
// run meanwhile and the tree's new focus is painted, the grid not before
// its rows are in.
TEST_P(AllRecordsPaintPostgresTest, TheLoopTurnsWhileTheFirstRowsAreRead) {
  addCustomers();
  showWindow();
  waitForFirstPaints();
  QTableView* grid = window->FClientView->cxGDB;
  QTreeView* tree = window->FGroupTree->VSTreeSort;
  // The first FETCH waits 6 ms on the server; the keys it races with far longer.
  SetRaceDelaysForTests(6, 5000);
  PaintTurns turns(grid, {{grid->viewport(), "grid"}, {tree->viewport(), "tree"}});
  int opening = -1, opened = -1;
  bool reading = false;
  turns.watchDuring(&reading);
  Dataset* ds = DM->QryViewClient;
  QObject::connect(ds, &Dataset::aboutToReset, &turns, [&] {
    opening = turns.ticks();
    reading = true;
  });
  QObject::connect(ds, &Dataset::resetDone, &turns, [&] {
    opened = turns.ticks();
    reading = false;
  });
  clickAllRecords();
  ASSERT_TRUE(vmtest::WaitForState([&] { return turns.turnOf("grid") >= 0; })) << "the grid was never painted";
  ASSERT_GE(opening, 0);
  EXPECT_GT(opened, opening) << "the loop stood still while the first rows were read";
  EXPECT_TRUE(turns.firstDuring("tree")) << "the tree's focus waited for the rows";
  EXPECT_GT(grid->model()->rowCount(), 0);
  for (int rows : turns.gridRowsAtPaints()) EXPECT_GT(rows, 0) << "the grid was painted without its rows";
}

VM_INSTANTIATE_ENGINE_TEST(AllRecordsPaintTest);

}  // namespace
