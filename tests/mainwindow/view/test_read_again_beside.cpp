// Every command that reads the list of records (again) keeps the window's
// loop turning while the engine reads its first rows: a key-word search, a
// click on a group, and the refresh after a batch change or a numbering.
// The slow reading: the dataset's test pause before the first rows
// (platform/database/FirstRowsRace.h), the server or the worker thread
// sleeping; read in place, the loop stands still for the whole pause.
#include "mainwindow/grouptree/GroupTreeModel.h"
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Dataset.h"
#include "platform/database/FirstRowsRace.h"
#include "platform/database/Query.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/Builders.h"
#include "tests/support/StateWaits.h"

#include <QLineEdit>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

using namespace vm;

namespace {

constexpr int kGroup = 1;

class ReadAgainBesideTest : public vmtest::MainWindowFixture {
 public:
  vm::MainWindow* mainWindow() { return window.get(); }
  void search() {
    QLineEdit* box = window->FClientView->Edtkey;
    box->setText(QStringLiteral("客户"));
    QTest::keyClick(box, Qt::Key_Return);
  }
  void clickGroup() {
    QTreeView* tree = window->FGroupTree->VSTreeSort;
    const QModelIndex at = window->FGroupTree->model()->indexOf(groupNode(kGroup));
    ASSERT_TRUE(at.isValid());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(at).center());
  }

 protected:
  void TearDown() override {
    SetRaceDelaysForTests(0, 0);
    MainWindowFixture::TearDown();
  }
};

struct Reading {
  const char* what;
  bool serverOnly;                       // SQLite reads a group's first rows in place, without a race
  void (*before)(ReadAgainBesideTest*);  // what the user had open
  void (*read)(ReadAgainBesideTest*);
};

const Reading kReadings[] = {
    {"a key-word search", false, [](ReadAgainBesideTest*) {}, [](ReadAgainBesideTest* t) { t->search(); }},
    {"a click on a group", true, [](ReadAgainBesideTest*) {}, [](ReadAgainBesideTest* t) { t->clickGroup(); }},
    {"the refresh after a batch change", false, [](ReadAgainBesideTest* t) { t->search(); },
     [](ReadAgainBesideTest* t) { t->mainWindow()->RefreshView(); }},
};

TEST_P(ReadAgainBesideTest, TheLoopTurnsWhileTheFirstRowsAreRead) {
  vmtest::GroupBuilder(db()).id(kGroup).caption(QStringLiteral("甲组")).insert();
  db().beginTransaction();
  for (int i = 0; i < 30; ++i)
    vmtest::CustomerBuilder(db()).name(QStringLiteral("客户%1").arg(i)).owner(adminId).inGroup(kGroup).insert();
  db().commit();
  showWindow();
  ProgramOptions.PromptSeconds = 0;
  Dataset* list = DM->QryViewClient;
  for (const Reading& reading : kReadings) {
    SCOPED_TRACE(reading.what);
    if (reading.serverOnly && engine() != DbEngine::PostgreSQL) continue;
    reading.before(this);
    ASSERT_TRUE(vmtest::WaitForState([&] { return !window->FClientView->busy(); }));

    // The first rows wait a quarter of a second; the keys racing them far longer.
    SetRaceDelaysForTests(250, 20000);
    int ticks = 0, ticksWhileReading = 0;
    bool reading_ = false, read = false;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      ++ticks;
      if (reading_) ++ticksWhileReading;
    });
    ticker.start();
    const auto opening = QObject::connect(list, &Dataset::aboutToReset, [&] { reading_ = true; });
    const auto opened = QObject::connect(list, &Dataset::resetDone, [&] {
      reading_ = false;
      read = true;
    });
    reading.read(this);
    EXPECT_TRUE(vmtest::WaitForState([&] { return read && !window->FClientView->busy(); }));
    QObject::disconnect(opening);
    QObject::disconnect(opened);
    SetRaceDelaysForTests(0, 0);
    EXPECT_GT(ticksWhileReading, 0) << "the loop stood still while the first rows were read";
    EXPECT_GT(list->loadedRowCount(), 0);
  }
}

VM_INSTANTIATE_ENGINE_TEST(ReadAgainBesideTest);

}  // namespace
