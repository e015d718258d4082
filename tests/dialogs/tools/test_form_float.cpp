// The floating window: its size and look, its place from Config.ini and back
// at every close, the double click against the main window, and its use
// while a modal dialog is open.
#include "core/app/AppState.h"
#include "dialogs/tools/FloatingWindow.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "tests/support/FakeMainWindowServices.h"

#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vm;

namespace {

class FormFloatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.isValid());
    SetProgramFolderOverride(m_folder.path());
    AppFolder = ProgramFolder();
    MainWindowShown = false;
  }
  void TearDown() override {
    delete FormFloat;
    SetProgramFolderOverride({});
    AppFolder.clear();
    MainWindowShown = false;
  }
  IniFile config() const { return IniFile(QDir(m_folder.path()).filePath(QStringLiteral("Config.ini"))); }
  void store(int left, int top) {
    IniFile ini = config();
    ASSERT_TRUE(ini.writeInteger(QStringLiteral("FPath"), QStringLiteral("Left"), left));
    ASSERT_TRUE(ini.writeInteger(QStringLiteral("FPath"), QStringLiteral("Top"), top));
  }
  FloatingWindow* open() {
    FormFloat = new FloatingWindow(services);
    FormFloat->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FormFloat));
    return FormFloat;
  }

  vmtest::FakeMainWindowServices services;
  QTemporaryDir m_folder;
};

}  // namespace

TEST_F(FormFloatTest, AWindowOfItsOwnAboveTheOthers) {
  FloatingWindow* f = open();
  EXPECT_EQ(f->size(), QSize(36, 36));
  EXPECT_NEAR(f->windowOpacity(), 200.0 / 255.0, 0.01);
  const Qt::WindowFlags flags = f->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(f->windowType(), Qt::Tool);  // no task-bar entry
  EXPECT_EQ(f->grab().toImage().pixelColor(18, 18).alpha(), 255) << "the picture fills the window";
  // Never placed: the top right corner, off the main window's menu.
  const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(f->pos(), QPoint(free.right() + 1 - 10 - 36, free.top() + 10)) << "default place";
}

TEST_F(FormFloatTest, StoredPlaceWithTheOffScreenRulePerCoordinate) {
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  struct Case {
    int left, top;
    QPoint placed;
  } const cases[] = {
      {120, 80, {120, 80}},
      {screen.width() + 1, 80, {10, 80}},
      {120, screen.height() + 1, {120, 10}},
      {-20, -30, {-20, -30}},  // negatives kept (a screen left of the primary)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    EXPECT_EQ(FloatingWindow::PlacedPosition(c.left, c.top, screen), c.placed);
    store(c.left, c.top);
    FloatingWindow f(services);
    EXPECT_EQ(f.pos(), c.placed);
  }
}

TEST_F(FormFloatTest, EveryCloseSavesThePlaceAndFreesTheWindow) {
  store(-5, 3000);  // the top is off screen: shown at 10, and saved so
  QPointer<FloatingWindow> f = open();
  EXPECT_TRUE(f->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(f.isNull());
  EXPECT_EQ(FormFloat, nullptr);
  EXPECT_EQ(config().readInteger(QStringLiteral("FPath"), QStringLiteral("Left"), 0), -5);
  EXPECT_EQ(config().readInteger(QStringLiteral("FPath"), QStringLiteral("Top"), 0), 10);

  f = open();
  f->move(200, 150);
  f->close();
  EXPECT_EQ(config().readInteger(QStringLiteral("FPath"), QStringLiteral("Left"), 0), 200);
  EXPECT_EQ(config().readInteger(QStringLiteral("FPath"), QStringLiteral("Top"), 0), 150);
}

TEST_F(FormFloatTest, UsableWhileAModalDialogIsOpen) {
  FloatingWindow* f = open();
  f->move(100, 100);
  QDialog modal;
  modal.setWindowModality(Qt::ApplicationModal);
  modal.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&modal));
  QCoreApplication::processEvents();
  QWindow* window = f->windowHandle();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(QGuiApplication::modalWindow(), modal.windowHandle());

  // Through the window system, where modality blocks input: any button drags.
  QTest::mouseMove(window, QPoint(10, 10));
  QTest::mousePress(window, Qt::RightButton, {}, QPoint(10, 10));
  QTest::mouseMove(window, QPoint(30, 25));
  QTest::mouseRelease(window, Qt::RightButton, {}, QPoint(30, 25));
  QCoreApplication::processEvents();
  // Offscreen replays the cursor against the moved window, so only the
  // direction of the drag is certain.
  EXPECT_GT(f->x(), 100);
  EXPECT_GT(f->y(), 100);

  MainWindowShown = true;
  QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(18, 18));
  EXPECT_EQ(services.Calls, QStringList{QStringLiteral("HideWindow")});
}

TEST_F(FormFloatTest, DoubleClickHidesAShownMainWindowAndRestoresAHiddenOne) {
  FloatingWindow* f = open();
  MainWindowShown = true;
  QTest::mouseDClick(f, Qt::LeftButton, {}, QPoint(18, 18));
  MainWindowShown = false;
  QTest::mouseDClick(f, Qt::LeftButton, {}, QPoint(18, 18));
  EXPECT_EQ(services.Calls, (QStringList{QStringLiteral("HideWindow"), QStringLiteral("RestoreWindow")}));
}

// Where the window system moves windows (a real desktop), a move it starts
// takes the pointer from the window: started at the press, it swallowed the
// double click. The move starts only once the mouse moves with a button
// down, so a double click still reaches the window.
TEST_F(FormFloatTest, APressStartsNoMoveSoADoubleClickArrives) {
  const auto saved = FloatingWindow::StartSystemMove;
  int moves = 0;
  FloatingWindow::StartSystemMove = [&moves](QWindow*) {
    ++moves;
    return true;  // as a window manager takes the drag
  };
  FloatingWindow* f = open();
  f->move(100, 100);
  QWindow* window = f->windowHandle();
  ASSERT_NE(window, nullptr);

  MainWindowShown = false;
  QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(18, 18));
  EXPECT_EQ(moves, 0) << "a click is not a drag";
  EXPECT_EQ(services.Calls, QStringList{QStringLiteral("RestoreWindow")});

  // A drag hands the move to the window system, once.
  QTest::mousePress(window, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseMove(window, QPoint(11, 10));
  EXPECT_EQ(moves, 0) << "within the drag distance";
  QTest::mouseMove(window, QPoint(30, 25));
  QTest::mouseMove(window, QPoint(35, 30));
  QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(35, 30));
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(f->pos(), QPoint(100, 100)) << "the window system moves it, not this window";
  FloatingWindow::StartSystemMove = saved;
}
