// The customer grid over a windowed result of 5,000 rows, on every engine:
// Ctrl+End and the scroll bar's bottom reach the last row of the whole
// result in one step (not the few hundred rows a fetch brings), show it
// with the values the database holds, and a stop leaves the grid as it was.
#include "core/view/CustomerQuery.h"
#include "mainwindow/frame/MainWindowIds.h"
#include "mainwindow/view/CustomerGrid.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "platform/database/WaitBeside.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/FailingStep.h"
#include "tests/support/NumberedClients.h"
#include "tests/support/StateWaits.h"
#include "tests/support/TestDatabase.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

using vm::Dataset;

namespace {

constexpr int kRows = 5000;

QString nameOf(int i) { return QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')); }
QString idOf(int i) { return QStringLiteral("ID-%1").arg(i, 5, 10, QLatin1Char('0')); }

const char* kByName =
    "select CI.*,Employee.Name from CLIENTINFO AS CI,Employee where (CI.UserID = Employee.ID) ORDER BY CI.ClientName";
// Every row sorts alike: the engine may give them in any order.
const char* kAllAlike =
    "select CI.*,Employee.Name from CLIENTINFO AS CI,Employee where (CI.UserID = Employee.ID) ORDER BY CI.UserID";

// Work the window waits for, as the window layer runs it: on a thread of
// its own.
bool runOnThread(const std::function<void()>& work, const std::function<void()>&) {
  std::thread worker(work);
  worker.join();
  return true;
}

// As a mouse drags the slider to the bottom of its groove and lets go.
void dragToBottom(QTableView& grid) {
  QScrollBar* bar = grid.verticalScrollBar();
  bar->setSliderDown(true);
  bar->setSliderPosition(bar->maximum());
  bar->setSliderDown(false);
}

class GridEndTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    vmtest::CreateNumberedClients(db(), {kRows, idOf, nameOf});
    vm::SetBesideRunner(runOnThread);
  }
  void TearDown() override {
    grid.reset();
    model.reset();
    ds.reset();
    vm::SetBesideRunner(nullptr);
    EngineTest::TearDown();
  }

  void show(const char* sql) {
    ds = std::make_unique<Dataset>();
    ds->setDatabase(&db());
    ds->setSql(QString::fromLatin1(sql));
    ds->setUniqueTable(QStringLiteral("CLIENTINFO"), {QStringLiteral("ClientID")});
    ds->setRowWindow(200);
    ds->setFirstRows(30);
    ds->setCompactFields({QStringLiteral("ClientName")});
    ds->open();
    ASSERT_TRUE(ds->isWindowed());
    model = std::make_unique<vm::CustomerGridModel>(ds.get());
    model->setVisibleFields({QStringLiteral("ClientName"), QStringLiteral("Name")});
    grid = std::make_unique<QTableView>();
    grid->setModel(model.get());
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    model->bindSelection(grid->selectionModel());
    new vm::GridEndReader(grid.get(), model.get(), grid.get());
    grid->resize(400, 300);
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    ASSERT_LT(model->rowCount(), 1000);
    ASSERT_TRUE(model->canFetchMore({}));
  }

  // The last row of the whole result is current, in view, and shows what
  // the database holds for its record; every record is in the grid once.
  void expectAtTheEnd(bool inNameOrder) {
    ASSERT_EQ(model->rowCount(), kRows);
    EXPECT_FALSE(model->canFetchMore({}));
    EXPECT_EQ(grid->currentIndex().row(), kRows - 1);
    EXPECT_EQ(ds->currentRow(), kRows - 1);
    const QModelIndex last = model->index(kRows - 1, 0);
    EXPECT_TRUE(grid->viewport()->rect().intersects(grid->visualRect(last)));
    const QString id = model->clientIdAt(kRows - 1);
    EXPECT_EQ(
        model->data(last).toString(),
        vm::QueryScalar(db(), QStringLiteral("SELECT ClientName FROM CLIENTINFO WHERE ClientID = ?"), {id}).toString());
    EXPECT_EQ(model->data(model->index(kRows - 1, 1)).toString(), QStringLiteral("王五"));
    EXPECT_EQ(ds->text(QStringLiteral("Remark")), QStringLiteral("remark %1").arg(id.mid(3).toInt()));
    QSet<QString> seen;
    for (int row = 0; row < kRows; ++row) {
      const QString rowId = model->clientIdAt(row);
      if (inNameOrder) {
        ASSERT_EQ(rowId, idOf(row)) << "row " << row;
      }
      seen.insert(rowId);
    }
    EXPECT_EQ(seen.size(), kRows);
  }

  std::unique_ptr<Dataset> ds;
  std::unique_ptr<vm::CustomerGridModel> model;
  std::unique_ptr<QTableView> grid;
};

struct EndCase {
  const char* name;
  const char* sql;
  std::function<void(GridEndTest&, QTableView&)> ask;
};

TEST_P(GridEndTest, EveryWayToTheEndShowsTheLastRow) {
  const EndCase cases[] = {
      {"Ctrl+End", kByName, [](GridEndTest&, QTableView& g) { QTest::keyClick(&g, Qt::Key_End, Qt::ControlModifier); }},
      {"Ctrl+Shift+End", kByName,
       [](GridEndTest&, QTableView& g) { QTest::keyClick(&g, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier); }},
      {"scroll bar dragged to its bottom", kByName, [](GridEndTest&, QTableView& g) { dragToBottom(g); }},
      {"scroll bar sent to its bottom", kByName,
       [](GridEndTest&, QTableView& g) { g.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum); }},
      {"Ctrl+End among rows that sort alike", kAllAlike,
       [](GridEndTest&, QTableView& g) { QTest::keyClick(&g, Qt::Key_End, Qt::ControlModifier); }},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    show(c.sql);
    if (HasFatalFailure()) return;
    // Rows read a screen at a time first, as a user scrolling would.
    for (int i = 0; i < 3; ++i) QTest::keyClick(grid.get(), Qt::Key_PageDown);
    c.ask(*this, *grid);
    (void)vmtest::WaitForState([&] { return grid->currentIndex().row() == kRows - 1; });
    EXPECT_EQ(grid->currentIndex().row(), kRows - 1);
    expectAtTheEnd(c.sql == kByName);
  }
}

TEST_P(GridEndTest, EndAloneStaysInItsRow) {
  show(kByName);
  const int loaded = model->rowCount();
  QTest::keyClick(grid.get(), Qt::Key_End);
  EXPECT_EQ(grid->currentIndex().row(), 0);
  EXPECT_EQ(model->rowCount(), loaded);
}

// Ctrl+End and Ctrl+Home select the record they move to, as a click does.
TEST_P(GridEndTest, CtrlEndAndCtrlHomeSelectTheRowTheyMoveTo) {
  show(kByName);
  const auto selected = [&] {
    QList<int> rows;
    for (const QModelIndex& i : grid->selectionModel()->selectedRows()) rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  QTest::keyClick(grid.get(), Qt::Key_Down);
  ASSERT_EQ(selected(), QList<int>{1});
  QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
  ASSERT_EQ(grid->currentIndex().row(), kRows - 1);
  EXPECT_EQ(selected(), QList<int>{kRows - 1});
  QTest::keyClick(grid.get(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(grid->currentIndex().row(), 0);
  EXPECT_EQ(selected(), QList<int>{0});
}

// Once every row is read, the scroll bar only scrolls.
TEST_P(GridEndTest, TheBarAtTheBottomOfAWholeResultLeavesTheCurrentRow) {
  show(kByName);
  QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
  ASSERT_FALSE(model->canFetchMore({}));
  QTest::keyClick(grid.get(), Qt::Key_Home, Qt::ControlModifier);
  ASSERT_EQ(grid->currentIndex().row(), 0);
  dragToBottom(*grid);
  grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  vmtest::LetLateEventsArrive();  // a move the bar set off would have come meanwhile
  EXPECT_EQ(grid->currentIndex().row(), 0);
  EXPECT_EQ(ds->currentRow(), 0);
}

// The rows are those of the opening: a record added since by another
// connection is not among them until the grid is opened again.
TEST_P(GridEndTest, ReadsTheRowsAsTheyWereWhenOpened) {
  show(kByName);
  db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,UserID) VALUES('ID-new','C99999','E1')"));
  db().execute(QStringLiteral("DELETE FROM CLIENTINFO WHERE ClientID = ?"), {idOf(kRows - 2)});
  QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
  ASSERT_EQ(model->rowCount(), kRows);
  EXPECT_EQ(model->clientIdAt(kRows - 1), idOf(kRows - 1));
  EXPECT_EQ(model->clientIdAt(kRows - 2), idOf(kRows - 2));
}

// Records this dataset took out or added since it opened stay so: the
// rest of the result is read from the opening's snapshot, which still has
// the one and lacks the other.
TEST_P(GridEndTest, KeepsTheRecordsTakenOutAndAddedMeanwhile) {
  show(kByName);
  ASSERT_TRUE(ds->moveTo(5));
  ds->deleteRecord();
  ASSERT_TRUE(ds->moveTo(10));
  ds->insert();
  ds->setValue(QStringLiteral("ClientID"), QStringLiteral("ID-added"));
  ds->setValue(QStringLiteral("ClientName"), QStringLiteral("C00007a"));
  ds->setValue(QStringLiteral("UserID"), QStringLiteral("E1"));
  ASSERT_TRUE(ds->post());
  ASSERT_TRUE(model->canFetchMore({}));
  QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
  ASSERT_EQ(model->rowCount(), kRows);  // one out, one in
  EXPECT_FALSE(model->canFetchMore({}));
  QStringList ids;
  for (int row = 0; row < kRows; ++row) ids << model->clientIdAt(row);
  EXPECT_EQ(ids.count(QStringLiteral("ID-added")), 1);
  EXPECT_FALSE(ids.contains(idOf(5)));
  EXPECT_EQ(ids.last(), idOf(kRows - 1));
  EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), kRows);
}

TEST_P(GridEndTest, AStopLeavesTheGridUsable) {
  show(kByName);
  QTest::keyClick(grid.get(), Qt::Key_Down);
  const int loaded = model->rowCount();
  // The user presses Esc while the keys are read.
  vm::SetBesideRunner([](const std::function<void()>& work, const std::function<void()>& interrupt) {
    interrupt();
    std::thread worker(work);
    worker.join();
    return false;
  });
  QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(model->rowCount(), loaded);
  EXPECT_TRUE(model->canFetchMore({}));
  EXPECT_EQ(grid->currentIndex().row(), 1);
  EXPECT_EQ(ds->currentRow(), 1);
  // Reading on and going to the end still work.
  QTest::keyClick(grid.get(), Qt::Key_PageDown);
  EXPECT_EQ(model->clientIdAt(grid->currentIndex().row()), idOf(grid->currentIndex().row()));
  vm::SetBesideRunner(runOnThread);
  QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
  expectAtTheEnd(true);
}

// The end first: with the number of records known, the last rows show at
// once and the keys of the rows between come behind them.
class GridEndFirstTest : public GridEndTest {
 protected:
  void TearDown() override {
    release();
    vm::SetKeysBehindHook(nullptr);
    GridEndTest::TearDown();
  }
  // The keys behind the tail wait until release() (or a stop).
  void holdKeys() {
    held = std::make_shared<std::atomic<bool>>(true);
    vm::SetKeysBehindHook([h = held](const std::atomic<bool>& stopped) {
      while (*h && !stopped) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
  }
  // The keys behind the tail come a little later, whatever the window does.
  void delayKeys(int ms) {
    vm::SetKeysBehindHook(
        [ms](const std::atomic<bool>&) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
  }
  void release() {
    if (held) *held = false;
  }
  // The grid over the name order, counted as the view counts it.
  void showCounted(int count) {
    show(kByName);
    if (HasFatalFailure()) return;
    ds->reserveRows(count);
  }
  // Ctrl+End showing a tail, and the move to its last row, made in a
  // later turn of the loop.
  void pressCtrlEndForTail() {
    QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(ds->readingBehind());
    ASSERT_TRUE(vmtest::WaitForState([&] { return grid->currentIndex().row() == model->rowCount() - 1; }));
  }
  void expectTailShown(int count) {
    ASSERT_TRUE(ds->readingBehind());
    ASSERT_EQ(model->rowCount(), count);
    ASSERT_TRUE(vmtest::WaitForState([&] { return grid->currentIndex().row() == count - 1; }));
    EXPECT_EQ(grid->currentIndex().row(), count - 1);
    EXPECT_EQ(ds->currentRow(), count - 1);
    EXPECT_TRUE(grid->viewport()->rect().intersects(grid->visualRect(model->index(count - 1, 0))));
    // The engine's last rows, in their order, as the last rows of a result
    // of that many records.
    for (int i = 1; i <= 200; ++i) {
      ASSERT_EQ(model->clientIdAt(count - i), idOf(kRows - i)) << "row " << count - i;
      ASSERT_EQ(model->data(model->index(count - i, 0)).toString(), nameOf(kRows - i));
    }
    // Between the rows read from the front and the tail: no record yet.
    EXPECT_TRUE(ds->isInGap(count - 201));
    EXPECT_TRUE(ds->valueAt(count / 2, ds->fieldIndex(QStringLiteral("ClientID"))).isNull());
    EXPECT_EQ(model->data(model->index(count / 2, 0)).toString(), QString());
    EXPECT_EQ(ds->text(QStringLiteral("Remark")), QStringLiteral("remark %1").arg(kRows - 1));
  }

  std::shared_ptr<std::atomic<bool>> held;
};

// The count may be a few records off (it is taken beside the reading): the
// final list holds, and the last record stays current.
TEST_P(GridEndFirstTest, TheTailShowsFirstAndTheWholeListFollows) {
  for (const int off : {0, 3, -3}) {
    SCOPED_TRACE(off);
    showCounted(kRows + off);
    if (HasFatalFailure()) return;
    holdKeys();
    QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
    // The move to the last row and its paint come a turn of the loop after
    // the rows went in: the view's taking in a million rows and the paint
    // do not hold the window up together.
    ASSERT_EQ(model->rowCount(), kRows + off);
    EXPECT_NE(grid->currentIndex().row(), kRows + off - 1) << "moved in the turn that took the rows in";
    expectTailShown(kRows + off);
    if (HasFatalFailure()) return;
    // The grid stays in use meanwhile: the rows shown can be scrolled.
    QTest::keyClick(grid.get(), Qt::Key_Up);
    EXPECT_EQ(ds->currentRow(), kRows + off - 2);
    QTest::keyClick(grid.get(), Qt::Key_Down);
    release();
    EXPECT_TRUE(vmtest::WaitForState([&] { return !ds->readingBehind(); }));
    // Rows that now hold another record than the tail put there show it.
    for (int row = kRows - 1; row >= kRows - 190; --row)
      ASSERT_EQ(model->data(model->index(row, 0)).toString(), nameOf(row)) << "row " << row;
    expectAtTheEnd(true);
  }
}

// The rows of a tail go into the view in one turn of the event loop and
// the move to the last row (with its paint) in a later one, after the
// loop's timers had their turn: the view's taking in the rows and the
// paint never hold the window up together.
TEST_P(GridEndFirstTest, TheMoveToTheTailComesAfterTheLoopsTimers) {
  const std::vector<std::pair<const char*, std::function<void(QTableView&)>>> ways = {
      {"Ctrl+End", [](QTableView& g) { QTest::keyClick(&g, Qt::Key_End, Qt::ControlModifier); }},
      {"scroll bar", [](QTableView& g) { dragToBottom(g); }}};
  for (const auto& [way, go] : ways) {
    SCOPED_TRACE(way);
    showCounted(kRows);
    if (HasFatalFailure()) return;
    holdKeys();
    int ticks = 0, ticksAtInsertion = -1, ticksAtMove = -1;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start();
    QObject::connect(model.get(), &QAbstractItemModel::rowsInserted, &ticker, [&] { ticksAtInsertion = ticks; });
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, &ticker,
                     [&](const QModelIndex& current) {
                       if (current.row() == kRows - 1 && ticksAtMove < 0) ticksAtMove = ticks;
                     });
    go(*grid);
    ASSERT_TRUE(vmtest::WaitForState([&] { return ticksAtMove >= 0; }));
    ASSERT_GE(ticksAtInsertion, 0);
    EXPECT_GT(ticksAtMove, ticksAtInsertion) << "moved before the loop's timers ran";
    expectTailShown(kRows);
    if (HasFatalFailure()) return;
    release();
    ASSERT_TRUE(vmtest::WaitForState([&] { return !ds->readingBehind(); }));
  }
}

TEST_P(GridEndFirstTest, TheScrollBarsBottomShowsTheTailToo) {
  showCounted(kRows);
  holdKeys();
  dragToBottom(*grid);
  (void)vmtest::WaitForState([&] { return grid->currentIndex().row() == kRows - 1; });
  EXPECT_EQ(grid->currentIndex().row(), kRows - 1);
  expectTailShown(kRows);
  release();
  EXPECT_TRUE(vmtest::WaitForState([&] { return !ds->readingBehind(); }));
  expectAtTheEnd(true);
}

// A move into the rows between waits for their keys and lands on the
// record that is there.
TEST_P(GridEndFirstTest, AMoveIntoTheGapWaitsAndLandsOnItsRecord) {
  showCounted(kRows);
  delayKeys(150);
  pressCtrlEndForTail();
  if (HasFatalFailure()) return;
  grid->setCurrentIndex(model->index(2500, 0));
  EXPECT_FALSE(ds->readingBehind());
  EXPECT_EQ(ds->currentRow(), 2500);
  EXPECT_EQ(grid->currentIndex().row(), 2500);
  EXPECT_EQ(model->clientIdAt(2500), idOf(2500));
  EXPECT_EQ(ds->text(QStringLiteral("Remark")), QStringLiteral("remark 2500"));
  EXPECT_EQ(model->data(model->index(2501, 0)).toString(), nameOf(2501));
}

// A selection reaching over the rows between names their records: a
// command on it gets them (it waits for them).
TEST_P(GridEndFirstTest, ASelectionOverTheGapNamesItsRecords) {
  showCounted(kRows);
  delayKeys(100);
  pressCtrlEndForTail();
  if (HasFatalFailure()) return;
  grid->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(kRows - 1, 0)),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  const QModelIndexList rows = grid->selectionModel()->selectedRows();
  ASSERT_EQ(rows.size(), kRows);
  std::unique_ptr<QMimeData> mime(model->mimeData(rows));
  ASSERT_NE(mime, nullptr);
  const QStringList ids =
      QString::fromUtf8(mime->data(QString::fromLatin1(vm::ClientIdsMimeType))).split(QLatin1Char('\n'));
  EXPECT_FALSE(ds->readingBehind());
  ASSERT_EQ(ids.size(), kRows);
  for (int row = 0; row < kRows; ++row) ASSERT_EQ(ids[row], idOf(row)) << "row " << row;
}

// Deleting or adding a record while the keys come waits for them: the
// final list lacks the one and has the other, each record once.
TEST_P(GridEndFirstTest, RecordsDeletedAndAddedMeanwhileStaySo) {
  showCounted(kRows);
  delayKeys(100);
  pressCtrlEndForTail();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(ds->moveTo(kRows - 3));
  ds->deleteRecord();
  ASSERT_FALSE(ds->readingBehind());
  ASSERT_TRUE(ds->moveTo(7));
  ds->insert();
  ds->setValue(QStringLiteral("ClientID"), QStringLiteral("ID-added"));
  ds->setValue(QStringLiteral("ClientName"), QStringLiteral("C00007a"));
  ds->setValue(QStringLiteral("UserID"), QStringLiteral("E1"));
  ASSERT_TRUE(ds->post());
  ASSERT_EQ(model->rowCount(), kRows);
  QStringList ids;
  for (int row = 0; row < kRows; ++row) ids << model->clientIdAt(row);
  EXPECT_EQ(ids.count(QStringLiteral("ID-added")), 1);
  EXPECT_FALSE(ids.contains(idOf(kRows - 3)));
  EXPECT_EQ(ids.last(), idOf(kRows - 1));
  EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), kRows);
}

// Esc while the keys come: the tail and the gap go, the last row read from
// the front is current, and the grid reads on and reaches the end again.
TEST_P(GridEndFirstTest, EscDropsTheTailAndTheGridStaysUsable) {
  showCounted(kRows);
  const int loaded = model->rowCount();
  QString status;
  auto* reader = grid->findChild<vm::GridEndReader*>();
  ASSERT_NE(reader, nullptr);
  QObject::connect(reader, &vm::GridEndReader::statusChanged, grid.get(), [&status](const QString& s) { status = s; });
  holdKeys();
  pressCtrlEndForTail();
  if (HasFatalFailure()) return;
  EXPECT_FALSE(status.isEmpty());
  QTest::keyClick(grid.get(), Qt::Key_Escape);
  EXPECT_FALSE(ds->readingBehind());
  EXPECT_EQ(status, QString::fromUtf8(vm::kStoppedMessage));
  EXPECT_EQ(model->rowCount(), loaded);
  EXPECT_EQ(ds->currentRow(), loaded - 1);
  EXPECT_EQ(grid->currentIndex().row(), loaded - 1);
  EXPECT_TRUE(model->canFetchMore({}));
  QTest::keyClick(grid.get(), Qt::Key_PageDown);
  const int row = grid->currentIndex().row();
  EXPECT_EQ(model->clientIdAt(row), idOf(row));
  vm::SetKeysBehindHook(nullptr);
  QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_TRUE(vmtest::WaitForState([&] { return !ds->readingBehind(); }));
  expectAtTheEnd(true);
}

// The status pane names the record a move selects, as the window does; a
// move to the end that reads the keys behind the tail shows that reading
// in the pane from the start, not the name of the last record until the
// first progress report.
TEST_P(GridEndFirstTest, ThePaneShowsTheReadingFromTheStart) {
  struct Move {
    const char* name;
    std::function<void(QTableView&)> ask;
  };
  const Move moves[] = {
      {"Ctrl+End", [](QTableView& g) { QTest::keyClick(&g, Qt::Key_End, Qt::ControlModifier); }},
      {"Ctrl+Shift+End",
       [](QTableView& g) { QTest::keyClick(&g, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier); }},
      {"scroll bar", [](QTableView& g) { dragToBottom(g); }},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(move.name);
    showCounted(kRows);
    if (HasFatalFailure()) return;
    QString pane;
    auto* reader = grid->findChild<vm::GridEndReader*>();
    ASSERT_NE(reader, nullptr);
    QObject::connect(reader, &vm::GridEndReader::statusChanged, grid.get(), [&pane](const QString& s) { pane = s; });
    QObject::connect(
        grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid.get(),
        [&](const QModelIndex& current) { pane = model->clientIdAt(current.row()) + QStringLiteral(" 被选中!"); });
    holdKeys();
    move.ask(*grid);
    ASSERT_TRUE(vmtest::WaitForState([&] { return grid->currentIndex().row() == kRows - 1; }));
    ASSERT_TRUE(ds->readingBehind());
    EXPECT_TRUE(vmtest::WaitForState([&] { return pane.startsWith(QStringLiteral("正在读取到最后一条记录")); }))
        << qPrintable(pane);
    // A move of the user's own names its record again.
    QTest::keyClick(grid.get(), Qt::Key_Up);
    EXPECT_EQ(pane, idOf(kRows - 2) + QStringLiteral(" 被选中!"));
    release();
    ASSERT_TRUE(vmtest::WaitForState([&] { return !ds->readingBehind(); }));
    EXPECT_EQ(pane, QString());
  }
}

// Another workstation changes, deletes and adds records, in the tail and
// in the rows not read yet, while the keys come: the list is the one of the
// opening, each row shows its own record's values (as read at the opening
// or as they now are), the current record stays current, and reading the
// list again shows the changes.
TEST_P(GridEndFirstTest, AnotherWorkstationChangingTheRowsMeanwhile) {
  showCounted(kRows);
  holdKeys();
  pressCtrlEndForTail();
  if (HasFatalFailure()) return;
  const int current = kRows - 10;
  grid->setCurrentIndex(model->index(current, 0));
  ASSERT_EQ(ds->currentRow(), current);
  ASSERT_TRUE(ds->readingBehind());

  std::unique_ptr<vm::Database> other = db().clone();
  ASSERT_NE(other, nullptr);
  const QList<int> changed = {kRows - 5, 2500, current};
  const QList<int> deleted = {kRows - 3, 2600};
  for (int i : changed)
    other->execute(QStringLiteral("UPDATE CLIENTINFO SET ClientName = ?, Remark = ? WHERE ClientID = ?"),
                   {nameOf(i) + QStringLiteral("改"), QStringLiteral("changed %1").arg(i), idOf(i)});
  for (int i : deleted) other->execute(QStringLiteral("DELETE FROM CLIENTINFO WHERE ClientID = ?"), {idOf(i)});
  other->execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,UserID) VALUES('ID-new1','C02500a','E1')"));
  other->execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,UserID) VALUES('ID-new2','C99999','E1')"));

  release();
  ASSERT_TRUE(vmtest::WaitForState([&] { return !ds->readingBehind(); }));
  ASSERT_EQ(model->rowCount(), kRows);
  EXPECT_EQ(ds->currentRow(), current);
  EXPECT_EQ(grid->currentIndex().row(), current);
  EXPECT_EQ(ds->text(QStringLiteral("ClientID")), idOf(current));
  EXPECT_EQ(ds->text(QStringLiteral("Remark")), QStringLiteral("changed %1").arg(current));
  for (int row = 0; row < kRows; ++row) {
    ASSERT_EQ(model->clientIdAt(row), idOf(row)) << "row " << row;
    const QString name = model->data(model->index(row, 0)).toString();
    QStringList allowed = {nameOf(row)};
    if (changed.contains(row)) allowed << nameOf(row) + QStringLiteral("改");
    if (deleted.contains(row)) allowed << QString();
    ASSERT_TRUE(allowed.contains(name)) << "row " << row << " shows " << qPrintable(name);
  }
  EXPECT_EQ(model->data(model->index(2500, 0)).toString(), nameOf(2500) + QStringLiteral("改"));

  // Read again: the changes are in the list.
  ds->refresh();
  QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
  ASSERT_TRUE(vmtest::WaitForState([&] { return !ds->readingBehind() && !model->canFetchMore({}); }));
  QStringList ids;
  for (int row = 0; row < model->rowCount(); ++row) ids << model->clientIdAt(row);
  EXPECT_EQ(ids.size(), kRows);
  EXPECT_TRUE(ids.contains(QStringLiteral("ID-new1")));
  EXPECT_EQ(ids.last(), QStringLiteral("ID-new2"));
  for (int i : deleted) EXPECT_FALSE(ids.contains(idOf(i)));
  EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
}

// The reading behind the tail fails on the way: a row's step fails
// (SQLite: an I/O error), or the server ends the session reading the keys
// or the one the result is read on (PostgreSQL). The user is told, the tail
// goes and no half list stays; the grid stays usable and the list can be
// read again.
namespace {

// The probe where each engine evaluates it for every row it reads: SQLite
// drops a column the keys' statement does not use, PostgreSQL keeps a
// volatile one (and would evaluate a condition before sorting). SQLite's
// is FailingStep's: one record's step fails with an I/O error while armed.
const char* kProbedSqlite =
    "select CI.*,Employee.Name from CLIENTINFO AS CI,Employee "
    "where (CI.UserID = Employee.ID) AND vm_probe(CI.ClientID, 'ID-02500') = 0 ORDER BY CI.ClientName";
const char* kProbedPostgres =
    "select CI.*,Employee.Name,vm_probe(CI.ClientID) AS Probe from CLIENTINFO AS CI,Employee "
    "where (CI.UserID = Employee.ID) ORDER BY CI.ClientName";

}  // namespace

TEST_P(GridEndFirstTest, AFailedReadingBehindIsReportedAndTheGridStaysUsable) {
  enum class Failure { StepFails, KeySessionEnded, ReaderSessionEnded };
  std::vector<Failure> failures;
  std::optional<vmtest::FailingStep> failingStep;
  if (engine() == vm::DbEngine::SQLite) {
    failingStep.emplace(db());
    failures = {Failure::StepFails};
  } else {
    // Armed through a sequence, which every snapshot sees as it now is;
    // armed, it waits for the session's end.
    db().execute(QStringLiteral("CREATE SEQUENCE vm_armed MINVALUE 1 START 1"));
    db().execute(QStringLiteral(
        "CREATE FUNCTION vm_probe(id text) RETURNS int AS $$ BEGIN "
        "IF id = 'ID-02500' AND (SELECT last_value FROM vm_armed) > 1 THEN PERFORM pg_sleep(30); END IF; "
        "RETURN 0; END $$ LANGUAGE plpgsql VOLATILE"));
    failures = {Failure::KeySessionEnded, Failure::ReaderSessionEnded};
  }
  const auto arm = [&](bool on) {
    if (failingStep)
      failingStep->arm(on);
    else
      db().execute(QStringLiteral("SELECT setval('vm_armed', %1)").arg(on ? 2 : 1));
  };
  for (const Failure failure : failures) {
    SCOPED_TRACE(static_cast<int>(failure));
    show(engine() == vm::DbEngine::SQLite ? kProbedSqlite : kProbedPostgres);
    if (HasFatalFailure()) return;
    ds->reserveRows(kRows);
    const int loaded = model->rowCount();
    vm::MessageBoxHook boxes;
    holdKeys();
    pressCtrlEndForTail();
    if (HasFatalFailure()) return;
    ASSERT_EQ(ds->currentRow(), kRows - 1);
    switch (failure) {
      case Failure::StepFails:
        arm(true);
        release();
        break;
      case Failure::KeySessionEnded: {
        arm(true);
        release();
        // The session reading the keys, once it waits on the way.
        const auto ended = [&] {
          return vm::QueryScalar(db(),
                                 QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                                "WHERE datname = current_database() AND query LIKE 'SELECT vm_k.%' "
                                                "AND wait_event = 'PgSleep'"))
                     .toInt() > 0;
        };
        ASSERT_TRUE(vmtest::WaitForState(ended));
        break;
      }
      case Failure::ReaderSessionEnded:
        ASSERT_GE(vmtest::TerminateOtherSessions(db()), 1);
        release();
        break;
    }
    ASSERT_TRUE(vmtest::WaitForState([&] { return !ds->readingBehind(); }));
    arm(false);
    ASSERT_TRUE(vmtest::WaitForState([&] { return !boxes.records().isEmpty(); })) << "no message";
    EXPECT_EQ(boxes.records().front().icon, QMessageBox::Critical);
    // No half list: the rows read from the front (the grid may read on from
    // there), the last of those before current.
    ASSERT_GE(model->rowCount(), loaded);
    ASSERT_LT(model->rowCount(), kRows - 256);
    EXPECT_EQ(ds->currentRow(), loaded - 1);
    EXPECT_EQ(grid->currentIndex().row(), loaded - 1);
    for (int row = 0; row < model->rowCount(); ++row) {
      ASSERT_EQ(model->clientIdAt(row), idOf(row)) << "row " << row;
      ASSERT_EQ(model->data(model->index(row, 0)).toString(), nameOf(row)) << "row " << row;
    }
    // The grid stays usable, and the list read again reaches its end.
    QTest::keyClick(grid.get(), Qt::Key_Up);
    EXPECT_EQ(ds->currentRow(), loaded - 2);
    EXPECT_EQ(ds->text(QStringLiteral("Remark")), QStringLiteral("remark %1").arg(loaded - 2));
    ds->refresh();
    ds->reserveRows(kRows);
    vm::SetKeysBehindHook(nullptr);
    QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(vmtest::WaitForState([&] { return !ds->readingBehind(); }));
    expectAtTheEnd(true);
    grid.reset();
    model.reset();
    ds.reset();
  }
}

// Reading the result again ends the reading behind the tail: the rows are
// then those of the new reading, the last record still current.
TEST_P(GridEndFirstTest, ARefreshEndsTheReadingBehind) {
  showCounted(kRows);
  holdKeys();
  pressCtrlEndForTail();
  if (HasFatalFailure()) return;
  ds->refresh();
  EXPECT_FALSE(ds->readingBehind());
  EXPECT_EQ(ds->currentRow(), kRows - 1);
  EXPECT_EQ(model->clientIdAt(kRows - 1), idOf(kRows - 1));
  EXPECT_EQ(model->clientIdAt(2500), idOf(2500));
}

// Records that share their sort value (5 values, 1,000 records each, in no
// index): the last rows Ctrl+End shows first, read by the turned-around
// statement, are the engine's last rows of the view's order, and stay
// those rows once the whole list is in place. The order the view asks for
// ends in the key; without it the engines give ties in either direction
// in an order of their own (SQLite in the order it found them), and the
// tail would show other records than the list later holds.
TEST_P(GridEndFirstTest, TiesEndInTheSameRowsAtFirstPaintAndInPlace) {
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET Remark = substr(ClientName, 1, 4)"));
  if (engine() == vm::DbEngine::PostgreSQL) db().execute(QStringLiteral("ANALYZE CLIENTINFO"));
  const QString sql = QStringLiteral(
                          "select CI.*,Employee.Name from CLIENTINFO AS CI,Employee where (CI.UserID = "
                          "Employee.ID)") +
                      vm::WithKeyLast(QStringLiteral(" ORDER BY CI.Remark"));
  QString engineLast;  // the engine's last 26, one plain statement
  {
    vm::Query q(db());
    q.open(QStringLiteral("SELECT vm_o.ClientID FROM (%1) vm_o").arg(sql));
    QStringList all;
    while (q.next()) all << q.text(QStringLiteral("ClientID"));
    ASSERT_EQ(all.size(), kRows);
    engineLast = all.mid(kRows - 26).join(u' ');
  }
  const QByteArray text = sql.toUtf8();
  show(text.constData());
  if (HasFatalFailure()) return;
  ds->reserveRows(kRows);
  holdKeys();
  pressCtrlEndForTail();
  if (HasFatalFailure()) return;
  const auto lastShown = [&] {
    QStringList ids;
    for (int row = kRows - 26; row < kRows; ++row) ids << model->clientIdAt(row);
    return ids.join(u' ');
  };
  EXPECT_EQ(lastShown(), engineLast) << "at first paint";
  const QString current = model->clientIdAt(kRows - 1);
  release();
  ASSERT_TRUE(vmtest::WaitForState([&] { return !ds->readingBehind(); }));
  EXPECT_EQ(lastShown(), engineLast) << "with the list in place";
  EXPECT_EQ(ds->currentRow(), kRows - 1);
  EXPECT_EQ(model->clientIdAt(ds->currentRow()), current) << "the editor stays on its record";
}

}  // namespace

VM_INSTANTIATE_ENGINE_TEST(GridEndTest);
VM_INSTANTIATE_ENGINE_TEST(GridEndFirstTest);
