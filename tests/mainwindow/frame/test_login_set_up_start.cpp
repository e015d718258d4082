// The start-up's making of the main window after a login: the window's
// parts and its first showing's set-up each take a turn of the event loop
// of their own, and the window they make works as one made at once; the
// list's columns are read once at the first showing; the calendar pane is
// made when it first opens.
#include "controls/calendar/MonthCalendar.h"
#include "core/app/AppState.h"
#include "core/app/ConfigFile.h"
#include "core/database/DataModule.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/CalendarPane.h"
#include "mainwindow/frame/MainWindow.h"
#include "mainwindow/frame/MainWindowRun.h"
#include "mainwindow/frame/ShellView.h"
#include "mainwindow/frame/ToolBarLayout.h"
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Query.h"
#include "platform/files/IniFile.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/TestClock.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace vm;

namespace {

// Runs the program's main window until a check of the test ends its loop;
// false when `limitMs` passed first.
bool RunMainWindowWithin(int limitMs) {
  bool timedOut = false;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, qApp, [&] {
    timedOut = true;
    QCoreApplication::exit(0);
  });
  watchdog.start(limitMs);
  RunMainWindow();
  return !timedOut;
}

class StartUpTest : public vmtest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    ASSERT_TRUE(m_registry.isValid());
    SetToolBarRegistryFolder(m_registry.path());
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    SetToolBarRegistryFolder({});
  }
  void writeConfig(const QString& section, const QString& key, int value) {
    IniFile ini(ConfigFilePath(ProgramFolder()));
    ASSERT_TRUE(ini.writeInteger(section, key, value));
  }

 private:
  QTemporaryDir m_registry;
};

// The parts of the window made and slices of its set-up run, with the first
// showing as the last step.
int startUpProgress() {
  if (!Fmain) return -1;
  return Fmain->builtParts() + Fmain->setUpSlices() + int(Fmain->firstShowDone());
}

// The start-up makes the window a part a turn: the tree and the list, the
// editor, the commands and panels, the stored layout; then the first
// showing's set-up a slice a turn (the list's columns, the settings, the
// frames of the edit mode they keep, the calendar pane they keep open, the
// card, the dictionary, the editor's lists and captions), and shows it.
// What was made in turns works: the settings took, the list has its
// columns, the editor its lists.
TEST_P(StartUpTest, TheLoopTurnsBetweenThePartsOfTheWindowAndOfItsSetUp) {
  constexpr int kParts = 4, kSlices = 8;
  writeConfig(QStringLiteral("CalendarBar"), QStringLiteral("Enable"), 1);
  writeConfig(QStringLiteral("ToolBar"), QStringLiteral("ToolEnable"), 0);
  writeConfig(QStringLiteral("EditState"), QStringLiteral("Enable"), 1);
  db().execute(QStringLiteral("UPDATE VIEWCFG SET DisplayName = '客户名' WHERE OldFieldName = 'ClientName'"));
  db().execute(QStringLiteral("DELETE FROM DICT"));
  for (const char* content : {"男", "女"})
    db().execute(QStringLiteral("INSERT INTO DICT(SortName,SortSmOldName,SortSmName,Content,Taxis) VALUES(?,?,?,?,0)"),
                 {QStringLiteral("联系人信息"), QStringLiteral("ClientSex"), QStringLiteral("ClientSex"),
                  QString::fromUtf8(content)});
  QList<int> seen;  // the progress each turn of the loop found, when it moved
  QString framesBeforeShowing;
  QTimer turn;
  turn.setInterval(0);
  QObject::connect(&turn, &QTimer::timeout, [&] {
    const int progress = startUpProgress();
    if (progress >= 0 && (seen.isEmpty() || seen.last() != progress)) seen << progress;
    // The frames of the edit mode the settings keep, on the page in view.
    if (progress >= 0 && !Fmain->firstShowDone() && Fmain->setUpSlices() > 2)
      framesBeforeShowing = Fmain->FEditor->PnlNL->styleSheet();
  });
  turn.start();

  bool shownWhole = false, calendarMade = false, toolBarHidden = false, dictionary = false, captionTaken = false,
       editState = false;
  int columns = 0, columnReads = -1;
  // The list's columns are read in a slice before the showing: counted
  // from the window's making on.
  std::unique_ptr<QSignalSpy> resets;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!Fmain) return;
    if (!resets && Fmain->FClientView)
      resets = std::make_unique<QSignalSpy>(Fmain->FClientView->cxGDB->model(), &QAbstractItemModel::modelReset);
    if (!Fmain->firstShowDone() || !Fmain->FEditor->allPagesMade()) return;
    watch.stop();
    shownWhole = Fmain->isVisible();
    calendarMade = Fmain->shell()->FXCale != nullptr && Fmain->shell()->calendarOpen();
    toolBarHidden = Fmain->bxbarTool->isHidden();
    columns = Fmain->FClientView->cxGDB->model()->columnCount();
    columnReads = resets ? int(resets->count()) : -1;
    const auto* sex = Fmain->FEditor->widgetAs<QComboBox>(QStringLiteral("cxClientSex"));
    dictionary = sex && sex->count() == 2;
    if (const auto* caption = Fmain->FEditor->widgetAs<QLabel>(QStringLiteral("lblClientName")))
      captionTaken = caption->text().remove(QLatin1Char(' ')).remove(QChar(0x3000)) == QStringLiteral("客户名");
    editState = Fmain->FEditor->BXItemTEdit->isChecked();
    if (Fmain->FGroupTree->isFilling()) QSignalSpy(Fmain->FGroupTree, &GroupTreePanel::treeFilled).wait(20000);
    // Not quit(): a quit closes the windows through the window system,
    // which would end the next test's loop as well.
    QCoreApplication::exit(0);
  });
  watch.start();
  const bool timedOut = !RunMainWindowWithin(vmtest::kStateBoundMs);
  turn.stop();
  ASSERT_FALSE(timedOut);

  QList<int> expected;
  for (int i = 0; i <= kParts + kSlices + 1; ++i) expected << i;
  EXPECT_EQ(seen, expected) << "a part or a slice followed another without a turn of the loop";
  EXPECT_TRUE(shownWhole);
  EXPECT_TRUE(calendarMade) << "the calendar pane the settings keep open";
  EXPECT_TRUE(toolBarHidden) << "the settings";
  EXPECT_GT(columns, 0);
  EXPECT_EQ(columnReads, 1) << "the list's columns are read once at the first showing";
  EXPECT_TRUE(dictionary) << "the editor's drop-down lists";
  EXPECT_TRUE(captionTaken) << "the editor's captions";
  // Framed in a slice of their own, not by the showing.
  EXPECT_TRUE(framesBeforeShowing.contains(QStringLiteral("#7f9db9"))) << framesBeforeShowing.toStdString();
  EXPECT_TRUE(editState) << "the settings";
}

// Cases for PostgreSQL alone: an SQLite writer holds no reader back.
class StartUpPostgresTest : public StartUpTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(StartUpPostgresTest, vm::DbEngine::PostgreSQL);

// The editor's lists are read beside the loop, on a connection of their
// own: a server holding the dictionary's table holds neither the loop nor
// the window, which shows with the lists once the table is free.
TEST_P(StartUpPostgresTest, TheEditorsListsAreReadBesideTheLoop) {
  db().execute(QStringLiteral("DELETE FROM DICT"));
  db().execute(
      QStringLiteral("INSERT INTO DICT(SortName,SortSmOldName,SortSmName,Content,Taxis) VALUES(?,?,?,?,0)"),
      {QStringLiteral("联系人信息"), QStringLiteral("ClientSex"), QStringLiteral("ClientSex"), QStringLiteral("男")});
  // Held from before the window's making, by a thread of its own: the
  // loop it would hold could not end it. Let go once the loop has turned
  // while the lists' reading waits for the table.
  vmtest::LockHeldElsewhere other(
      db().settings(), [](Database& conn) { conn.execute(QStringLiteral("LOCK TABLE DICT IN ACCESS EXCLUSIVE MODE")); });
  ASSERT_TRUE(other.taken());
  const auto readerWaits = [this] {
    return QueryScalar(db(), QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                            "AND wait_event_type = 'Lock' AND pid <> pg_backend_pid()"))
               .toInt() > 0;
  };

  constexpr int kTurnsWhileHeld = 20;
  int turnsWhileHeld = 0;
  bool shownWhileHeld = false, shown = false, listFilled = false;
  QTimer turn;
  turn.setInterval(0);
  QObject::connect(&turn, &QTimer::timeout, [&] {
    if (!Fmain) return;
    if (!other.released()) {
      ++turnsWhileHeld;
      if (Fmain->firstShowDone()) shownWhileHeld = true;
      if (turnsWhileHeld >= kTurnsWhileHeld && readerWaits()) other.release();
      return;
    }
    if (!shown && Fmain->firstShowDone()) {
      shown = true;
      const auto* sex = Fmain->FEditor->widgetAs<QComboBox>(QStringLiteral("cxClientSex"));
      listFilled = sex && sex->count() == 1;
    }
    if (shown && Fmain->FEditor->allPagesMade() && !Fmain->FGroupTree->isFilling()) QCoreApplication::exit(0);
  });
  turn.start();
  const bool timedOut = !RunMainWindowWithin(vmtest::kStateBoundMs);
  turn.stop();
  other.release();
  other.join();
  ASSERT_FALSE(timedOut);
  EXPECT_GE(turnsWhileHeld, kTurnsWhileHeld) << "the loop waited for the dictionary's table";
  EXPECT_FALSE(other.gaveUp()) << "the lists' reading never waited for the table";
  EXPECT_FALSE(shownWhileHeld) << "the window showed before its lists were read";
  EXPECT_TRUE(listFilled);
}

// A window shown at once (not through the start-up) reads the list's
// columns once at its first showing too, and again at each later showing
// after a login, for the rights of the user.
TEST_P(StartUpTest, TheFirstShowingReadsTheListsColumnsOnce) {
  window = std::make_unique<MainWindow>();
  Fmain = window.get();
  window->setTrayAvailableOverride(false);
  QSignalSpy resets(window->FClientView->cxGDB->model(), &QAbstractItemModel::modelReset);
  window->show();
  ASSERT_TRUE(window->firstShowDone());
  EXPECT_EQ(resets.count(), 1);
  EXPECT_GT(window->FClientView->cxGDB->model()->columnCount(), 0);
  waitForFill();
  window->hide();
  resets.clear();
  window->show();
  EXPECT_EQ(resets.count(), 1) << "a later showing reads them for the user logged in";
}

// The calendar pane the settings keep closed is not made with the window:
// it is made as it opens, by its item or by dragging its splitter, and
// opens on today.
TEST_P(StartUpTest, TheCalendarIsMadeWhenItsPaneFirstOpens) {
  vmtest::TestClock clock(QDate(2025, 3, 8));
  MainWindow* w = showWindow();
  ShellView* s = w->shell();
  ASSERT_FALSE(s->calendarOpen());
  EXPECT_EQ(s->FXCale, nullptr);
  s->BXItemViewCalendar->trigger();
  ASSERT_NE(s->FXCale, nullptr);
  EXPECT_TRUE(s->FXCale->isVisible());
  EXPECT_GT(s->SplitterCale->sizes().value(0), 0);
  EXPECT_EQ(s->FXCale->LCalendar->Date(), QDate(2025, 3, 8));
  EXPECT_TRUE(s->FXCale->LCalendar->ShowHint());

  window.reset();
  Fmain = nullptr;
  w = showWindow();
  s = w->shell();
  ASSERT_EQ(s->FXCale, nullptr);
  // The splitter dragged open (as its handle does).
  s->SplitterCale->setSizes({120, s->SplitterCale->height() - 120});
  emit s->SplitterCale->splitterMoved(120, 1);
  ASSERT_NE(s->FXCale, nullptr);
  EXPECT_TRUE(s->calendarOpen());
  EXPECT_TRUE(s->BXItemViewCalendar->isChecked());
  EXPECT_EQ(s->FXCale->LCalendar->Date(), QDate(2025, 3, 8));
}

VM_INSTANTIATE_ENGINE_TEST(StartUpTest);

}  // namespace
