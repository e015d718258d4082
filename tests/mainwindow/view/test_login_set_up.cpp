// The main window's set-up after a login: what it shows is what it showed
// before its work moved off the window's thread or got cheaper, and the
// window's thread waits neither for the login's log line nor for looks it
// already has.
#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/MainWindow.h"
#include "mainwindow/frame/Themes.h"
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/ui/FieldBinder.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/Builders.h"
#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/LockWaits.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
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
  // The tab style restyles the tabs alone, not the pages' editors.
  StyleChanges tabs(pages->tabBar()), pageEditor(page);
  ApplyPageControlStyle(pages, QStringLiteral("OneNote"));
  EXPECT_GT(tabs.count, 0);
  EXPECT_EQ(pageEditor.count, 0);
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
    return vmtest::WaitForState([&] { return loginLines() == expected; });
  }
};

// Another workstation holding the log's table (SQLite: its write lock; a
// server: a lock on the table) does not hold the window's first showing:
// the line follows once the table is free.
TEST_P(LoginSetUpTest, TheLoginLineWaitsForTheLogNotTheWindow) {
  // Held until the window has shown (or the state bound passed).
  vmtest::LockHeldElsewhere other(db().settings(), [](Database& conn) {
    if (conn.engine() == DbEngine::SQLite)
      conn.execute(QStringLiteral("INSERT INTO XLOG(WriteDate, Operator, Remark) VALUES(GETDATE(), '别人', '占用')"));
    else
      conn.execute(QStringLiteral("LOCK TABLE XLOG IN EXCLUSIVE MODE"));
  });
  ASSERT_TRUE(other.taken());

  window = std::make_unique<MainWindow>();
  Fmain = window.get();
  window->setTrayAvailableOverride(false);
  window->show();
  EXPECT_TRUE(window->firstShowDone());
  EXPECT_FALSE(other.gaveUp()) << "the window waited for the log's table";
  EXPECT_EQ(loginLines(), 0) << "the line was written while the table was held";
  other.release();
  other.join();
  EXPECT_TRUE(waitForLoginLines(1));
  waitForFill();
  EXPECT_NE(window->FGroupTree->tree().root()->childCount(), 0);
}

// How far the editor's later pages are made: the halves of 个人信息,
// then of 单位信息.
int pagesProgress(RecordEditor* editor) {
  return int(editor->PnlHome != nullptr) + int(editor->EdtYearCn != nullptr) + int(editor->PnlCO != nullptr) +
         int(editor->widget(QStringLiteral("cxCCOTel")) != nullptr);
}

// Text typed in one key press, as an input method delivers Chinese.
void typeInto(QLineEdit* editor, const QString& text) {
  editor->selectAll();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
  QCoreApplication::sendEvent(editor, &press);
}

// The window is built in slices: 常用信息's editors with the window, the
// other pages after the first showing, a slice a turn of the event loop,
// while the editor area keeps the room the made pages take.
TEST_P(LoginSetUpTest, TheLoopTurnsBetweenTheSlicesOfTheWindowsBuilding) {
  window = std::make_unique<MainWindow>();
  Fmain = window.get();
  window->setTrayAvailableOverride(false);
  RecordEditor* editor = window->FEditor;
  ASSERT_NE(editor->widget(QStringLiteral("cxClientName")), nullptr);
  EXPECT_EQ(pagesProgress(editor), 0);
  const QSize personRoom = editor->TabSheetPerson->sizeHint();
  const QSize companyRoom = editor->TabSheetCompany->sizeHint();

  window->show();
  ASSERT_TRUE(window->firstShowDone());
  EXPECT_EQ(pagesProgress(editor), 0) << "the first showing waited for pages out of view";
  QList<int> seen;  // the progress each turn of the loop found, when it moved
  QTimer turn;
  turn.setInterval(0);
  QObject::connect(&turn, &QTimer::timeout, [&] {
    const int progress = pagesProgress(editor);
    if (seen.isEmpty() || seen.last() != progress) seen << progress;
  });
  turn.start();
  EXPECT_TRUE(vmtest::WaitForState([editor] { return editor->allPagesMade(); }));
  // A turn of the loop after the last slice sees it.
  EXPECT_TRUE(vmtest::WaitForState([&] { return !seen.isEmpty() && seen.last() == pagesProgress(editor); }));
  turn.stop();
  // The loop may or may not turn once before the first slice.
  if (!seen.isEmpty() && seen.first() == 0) seen.removeFirst();
  EXPECT_EQ(seen, (QList<int>{1, 2, 3, 4})) << "a slice followed another without a turn of the loop";

  EXPECT_EQ(editor->TabSheetPerson->sizeHint(), personRoom);
  EXPECT_EQ(editor->TabSheetCompany->sizeHint(), companyRoom);
  // Made as the pages made with the window: read-only in browse mode, the
  // browse frames, the province list the set-up loaded.
  auto* homeTel = editor->widgetAs<QLineEdit>(QStringLiteral("cxHomeTel"));
  ASSERT_NE(homeTel, nullptr);
  EXPECT_TRUE(homeTel->isReadOnly());
  EXPECT_FALSE(editor->EdtYearCn->isEnabled());
  EXPECT_EQ(editor->PnlHome->styleSheet(), editor->PnlNL->styleSheet());
  EXPECT_EQ(editor->PnlCO->styleSheet(), editor->PnlNL->styleSheet());
  const auto* province = editor->widgetAs<QComboBox>(QStringLiteral("cxCOProvince"));
  const auto* homeProvince = editor->widgetAs<QComboBox>(QStringLiteral("cxHomeProvince"));
  ASSERT_NE(homeProvince, nullptr);
  EXPECT_EQ(homeProvince->count(), province->count());
}

// A page not made yet that a command reaches is made there and then: it
// shows the record in the editor, and what is typed in it is saved.
TEST_P(LoginSetUpTest, APageMadeOnDemandShowsTheRecordAndSavesEdits) {
  const int group = vmtest::GroupBuilder(db()).caption(QStringLiteral("客户")).insert();
  const QString adminId = QueryScalar(db(), QStringLiteral("SELECT ID FROM Employee WHERE Name = '管理员'")).toString();
  const QString id = vmtest::CustomerBuilder(db())
                         .name(QStringLiteral("张三"))
                         .owner(adminId)
                         .inGroup(group)
                         .field(QStringLiteral("HomeTel"), QStringLiteral("021-1234"))
                         .field(QStringLiteral("COBankName"), QStringLiteral("旧银行"))
                         .field(QStringLiteral("CnBirthday"), QStringLiteral("甲子正月初一"))
                         .insert();
  window = std::make_unique<MainWindow>();
  Fmain = window.get();
  window->setTrayAvailableOverride(false);
  RecordEditor* editor = window->FEditor;
  // The opening below may turn the loop while it reads (beside it): the
  // pages made in turns would be made there too.
  window->holdEditorPagesInTurns(true);
  window->show();
  ASSERT_EQ(pagesProgress(editor), 0);
  CatalogRow node;
  node.ID = group;
  node.IsGroup = 1;
  node.Caption = QStringLiteral("客户");
  window->FClientView->OpenNode(node);
  Dataset* q = DM->QryViewClient;
  ASSERT_TRUE(q->locate(QStringLiteral("ClientID"), id));
  ASSERT_EQ(pagesProgress(editor), 0) << "showing a record made a page out of view";

  editor->BXItemTEdit->setChecked(true);
  editor->BXItemTEditClick();
  window->PageControlM->setCurrentWidget(editor->TabSheetPerson);
  auto* homeTel = editor->widgetAs<QLineEdit>(QStringLiteral("cxHomeTel"));
  ASSERT_NE(homeTel, nullptr);
  EXPECT_EQ(homeTel->text(), QStringLiteral("021-1234"));
  EXPECT_FALSE(homeTel->isReadOnly());
  EXPECT_EQ(editor->widgetAs<QLineEdit>(QStringLiteral("cxHClientName"))->text(), QStringLiteral("张三"));
  EXPECT_EQ(editor->cboxCnMonth->currentText(), QStringLiteral("正月"));
  EXPECT_EQ(editor->cboxCnDay->currentText(), QStringLiteral("初一"));
  EXPECT_TRUE(editor->EdtYearCn->isEnabled());
  EXPECT_EQ(editor->PnlCO, nullptr) << "only the page reached is made";
  typeInto(homeTel, QStringLiteral("0571-8888"));

  window->PageControlM->setCurrentWidget(editor->TabSheetCompany);
  auto* bank = editor->widgetAs<QLineEdit>(QStringLiteral("cxCOBankName"));
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->text(), QStringLiteral("旧银行"));
  EXPECT_EQ(q->state(), Dataset::State::Edit);
  typeInto(bank, QStringLiteral("新银行"));
  ASSERT_TRUE(editor->PostClient());
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT HomeTel FROM CLIENTINFO WHERE ClientID = ?"), {id}).toString(),
            QStringLiteral("0571-8888"));
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT COBankName FROM CLIENTINFO WHERE ClientID = ?"), {id}).toString(),
            QStringLiteral("新银行"));
  // Leaving edit mode reaches the made pages as the others.
  editor->BXItemTEdit->setChecked(false);
  editor->BXItemTEditClick();
  EXPECT_TRUE(homeTel->isReadOnly());
  EXPECT_TRUE(bank->isReadOnly());
  EXPECT_FALSE(editor->EdtYearCn->isEnabled());
}

VM_INSTANTIATE_ENGINE_TEST(LoginSetUpTest);

}  // namespace
