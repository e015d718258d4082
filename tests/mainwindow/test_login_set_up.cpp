// The main window's set-up after a login: what it shows is what it showed
// before its work moved off the window's thread or got cheaper, and the
// window's thread waits neither for the login's log line nor for looks it
// already has.
#include "core/AppState.h"
#include "core/DataModule.h"
#include "mainwindow/GroupTreePanel.h"
#include "mainwindow/RecordEditor.h"
#include "mainwindow/Themes.h"
#include "mainwindow/Umain.h"
#include "platform/Query.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace vm;

namespace {

// Counts the style changes a widget is sent (each one a polish of it).
class StyleChanges : public QObject {
 public:
  explicit StyleChanges(QWidget* watched) { watched->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::StyleChange) ++count;
    return false;
  }
};

// A look set again as it stands polishes nothing again (on the main window
// that costs a tenth of a second per setting); another look still takes.
TEST(LookSettings, SettingTheLookAWidgetHasPolishesNothing) {
  QMainWindow window;
  auto* bar = window.addToolBar(QStringLiteral("tools"));
  QAction* action = bar->addAction(QStringLiteral("删除"));
  auto* pages = new QTabWidget(&window);
  auto* page = new QLineEdit(pages);
  pages->addTab(page, QStringLiteral("常用信息"));
  window.setCentralWidget(pages);
  ApplyTheme(&window, QStringLiteral("Office11Adaptive"));
  ApplyPageControlStyle(pages, QStringLiteral("Office11"));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  StyleChanges button(bar->widgetForAction(action)), editor(page);
  ApplyTheme(&window, QStringLiteral("Office11Adaptive"));
  ApplyPageControlStyle(pages, QStringLiteral("Office11"));
  SetStyleSheetIfChanged(page, page->styleSheet());
  EXPECT_EQ(button.count, 0);
  EXPECT_EQ(editor.count, 0);
  EXPECT_EQ(AppliedTheme(&window), QStringLiteral("Office11Adaptive"));

  ApplyTheme(&window, QStringLiteral("Default"));
  EXPECT_GT(button.count, 0);
  EXPECT_EQ(AppliedTheme(&window), QStringLiteral("Default"));
  EXPECT_TRUE(window.styleSheet().isEmpty());
  ApplyPageControlStyle(pages, QStringLiteral("OneNote"));
  EXPECT_GT(editor.count, 0);
  EXPECT_EQ(pages->property("vmTabStyle").toString(), QStringLiteral("OneNote"));
}

// An editor made after its panel got its frame look takes that look
// without the look being set again.
TEST(LookSettings, AnEditorMadeLaterTakesItsPanelsSheet) {
  QWidget panel;
  auto* before = new QLineEdit(&panel);
  const QString sheet = QStringLiteral("QLineEdit { border: none; border-bottom: 1px solid #808080; background: #d4d0c8; }");
  SetStyleSheetIfChanged(&panel, sheet);
  auto* later = new QLineEdit(&panel);
  later->move(0, 40);
  panel.resize(200, 80);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  for (QLineEdit* editor : {before, later}) {
    const QImage image = editor->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(image.width() - 3, image.height() / 2)), QColor(0xd4, 0xd0, 0xc8));
    EXPECT_EQ(QColor(image.pixel(image.width() / 2, image.height() - 1)), QColor(0x80, 0x80, 0x80));
  }
}

class LoginSetUpTest : public vmtest::MainWindowFixture {
 protected:
  int loginLines() {
    return QueryScalar(db(), QStringLiteral("SELECT count(*) FROM XLOG WHERE Remark = '登陆系统' AND Operator = '管理员'"))
        .toInt();
  }
  // The line is written beside the window: it arrives a moment later.
  bool waitForLoginLines(int expected) {
    QElapsedTimer clock;
    clock.start();
    while (loginLines() != expected && clock.elapsed() < 10000) QTest::qWait(20);
    return loginLines() == expected;
  }
};

// Another workstation holding the log's table (SQLite: its write lock; a
// server: a lock on the table) does not hold the window's first showing:
// the line follows once the table is free.
TEST_P(LoginSetUpTest, TheLoginLineWaitsForTheLogNotTheWindow) {
  constexpr int kHeldMs = 3000;
  std::promise<bool> locked;
  std::future<bool> isLocked = locked.get_future();
  const ConnectionSettings settings = db().settings();
  std::thread other([&] {
    std::unique_ptr<Database> conn = Database::open(settings);
    bool ok = false;
    try {
      if (conn) {
        conn->beginTransaction();
        if (conn->engine() == DbEngine::SQLite)
          conn->execute(QStringLiteral("INSERT INTO XLOG(WriteDate, Operator, Remark) VALUES(GETDATE(), '别人', '占用')"));
        else
          conn->execute(QStringLiteral("LOCK TABLE XLOG IN EXCLUSIVE MODE"));
        ok = true;
      }
    } catch (const DbError&) {
    }
    locked.set_value(ok);
    if (!ok) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(kHeldMs));
    conn->rollback();
  });
  ASSERT_TRUE(isLocked.get());

  QElapsedTimer clock;
  clock.start();
  window = std::make_unique<TFmain>();
  Fmain = window.get();
  window->setTrayAvailableOverride(false);
  window->show();
  const qint64 shownAfter = clock.elapsed();
  EXPECT_TRUE(window->firstShowDone());
  EXPECT_LT(shownAfter, kHeldMs / 2) << "the window waited for the log's table";
  EXPECT_EQ(loginLines(), 0);
  other.join();
  EXPECT_TRUE(waitForLoginLines(1));
  waitForFill();
  EXPECT_NE(window->FGroupTree->tree().root()->childCount(), 0);
}

VM_INSTANTIATE_ENGINE_TEST(LoginSetUpTest);

}  // namespace
