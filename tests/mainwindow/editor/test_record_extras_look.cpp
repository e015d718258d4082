// The group chooser, the initials dialog, the number editors' field menu and
// a filled address as a user sees them: texts fit their windows. With
// VOMARK_SCREENSHOT_DIR set it saves screenshots there (run under a virtual
// X display by scripts/screenshots-record-extras.sh).
#include "controls/CheckTreeView.h"
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/Schema.h"
#include "core/users/LoginAuth.h"
#include "dialogs/records/PinyinCorrectionDialog.h"
#include "dialogs/records/RecordGroupsDialog.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/MainWindow.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Query.h"
#include "platform/files/AppPaths.h"
#include "platform/system/SystemHelpers.h"
#include "tests/querytool/SideFileFixture.h"
#include "tests/support/Builders.h"
#include "tests/support/ProgramWorld.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WindowLook.h"

#include <QComboBox>
#include <QDir>
#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace vm;

namespace {

// Every screenshot in this file goes through this one helper, so each test only names its picture
// and all of them pass the same further arguments to SaveLook.
void save(QWidget* window, const QString& name) { vmtest::SaveLook(window, name, 150, true); }

// Every visible label and button shows its whole text inside the window.
void expectFits(QWidget* window) { vmtest::ExpectTextsFit(window, true, false); }

// Each test gets a fresh SQLite database holding one customer and a small group tree: a first
// top-level group with two child groups under it, and a second top-level group. The customer
// belongs to both top-level groups.
class RecordExtrasLookTest : public ::testing::Test {
 protected:
  // The order matters. prepare() comes first, so the world's folder is known before the dat folder
  // and city file are written into it. Only then is attach() called, so both files are in place
  // before any window is built. The city file is what the address test's province, area, city and
  // post code lists are read from.
  void SetUp() override {
    m_db = std::make_unique<vmtest::TempDatabase>(DbEngine::SQLite);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a database
    // that failed to open.
    ASSERT_TRUE(m_db->ok()) << m_db->error().toStdString();
    Database& db = m_db->db();
    ASSERT_NO_FATAL_FAILURE(m_world.prepare(db));
    QDir(m_world.folder()).mkpath(QStringLiteral("dat"));
    vm::test::WriteCityFile(m_world.folder() + QStringLiteral("/dat/city.dat"));
    ASSERT_NO_FATAL_FAILURE(m_world.attach(db));
    const QString admin = m_world.adminId;
    // The id of the first group is kept so the two regional groups can be inserted under it.
    // GroupChooser counts exactly these two children.
    const int customers = vmtest::GroupBuilder(db).caption(QStringLiteral("客户")).insert();
    vmtest::GroupBuilder(db).caption(QStringLiteral("华东区")).under(customers).insert();
    vmtest::GroupBuilder(db).caption(QStringLiteral("华南区")).under(customers).insert();
    const int partners = vmtest::GroupBuilder(db).caption(QStringLiteral("合作伙伴")).insert();
    // Holds the new customer's id. showMain locates the customer by it and GroupChooser hands it
    // to the dialog.
    client = vmtest::CustomerBuilder(db)
                 .name(QStringLiteral("张三丰"))
                 .field(QStringLiteral("ClientSName"), QStringLiteral("ZSF"))
                 .owner(admin)
                 .inGroup(customers)
                 .inGroup(partners)
                 .insert();
  }
  // The window is reset by hand before anything else. Members are destroyed in reverse order, so
  // without this the world and the database would go before the window that still uses them. The
  // global Fmain is cleared next so it never points at a freed window.
  void TearDown() override {
    window.reset();
    Fmain = nullptr;
    m_world.stop();
  }
  // Builds the main window, shows it at 1100 by 700 and waits until it is exposed. It then reopens
  // the customer query over all of CLIENTINFO and moves to the test customer, so the editor shows
  // that record in edit mode. Each test calls this before it touches the editor.
  void showMain() {
    window = std::make_unique<MainWindow>();
    // Made in turns after the first showing in the program; at once here.
    window->FEditor->makePage(window->FEditor->TabSheetPerson);
    window->FEditor->makePage(window->FEditor->TabSheetCompany);
    // The global is set only after the pages exist and before the window is shown, so code that
    // reaches the window through Fmain finds it fully built.
    Fmain = window.get();
    window->resize(1100, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The query is closed before its SQL changes and reopened afterwards. locate() fails the test
    // if the customer is not in the reopened set.
    DM->QryViewClient->close();
    DM->QryViewClient->setSql(QStringLiteral("SELECT * FROM CLIENTINFO"));
    DM->QryViewClient->open();
    ASSERT_TRUE(DM->QryViewClient->locate(QStringLiteral("ClientID"), client));
    // Edit mode (the window may start in it, as Config.ini has it).
    if (!window->FEditor->BXItemTEdit->isChecked()) window->FEditor->BXItemTEdit->trigger();
  }

  QString client;
  std::unique_ptr<MainWindow> window;

 private:
  std::unique_ptr<vmtest::TempDatabase> m_db;
  vmtest::ProgramWorld m_world;
};

// The dialog is given the customer id before it is shown, and its tree must then list the two
// regional groups under the first top-level item.
TEST_F(RecordExtrasLookTest, GroupChooser) {
  showMain();
  // The QPointer becomes null if the dialog deletes itself, so the delete at the end is then a
  // no-op instead of a double free.
  QPointer<RecordGroupsDialog> dlg = new RecordGroupsDialog;
  dlg->FClientID = client;
  dlg->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
  EXPECT_EQ(dlg->CheckTree->topLevelItem(0)->childCount(), 2);
  expectFits(dlg);
  save(dlg, QStringLiteral("dialog-select-class"));
  delete dlg;
}

// Three letters are typed into the edit before the fit check, so the layout is checked with text
// in the box, as a user would see it.
TEST_F(RecordExtrasLookTest, InitialsDialog) {
  showMain();
  QPointer<PinyinCorrectionDialog> dlg = new PinyinCorrectionDialog;
  dlg->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
  QTest::keyClicks(dlg->Edit1, QStringLiteral("zsf"));
  expectFits(dlg);
  save(dlg, QStringLiteral("dialog-pinyin"));
  delete dlg;
}

// Opens the phone field menu as a click on the cxLF2 label would. It passes field 2 and the global
// point at the label's bottom-left corner, then checks that the menu appears with its 8 actions.
TEST_F(RecordExtrasLookTest, PhoneFieldMenuAndFilledAddress) {
  showMain();
  RecordEditor* editor = window->FEditor;
  QWidget* label = editor->widget(QStringLiteral("cxLF2"));
  editor->cxLFMouseDown(2, label->mapToGlobal(QPoint(0, label->height())));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor->pmSField));
  EXPECT_EQ(editor->pmSField->actions().size(), 8);
  save(window.get(), QStringLiteral("record-phone-menu"));
  // The menu is hidden before the address steps so it covers nothing in the later screenshots.
  editor->pmSField->hide();

  auto* province = editor->widgetAs<QComboBox>(QStringLiteral("cxCOProvince"));
  auto* area = editor->widgetAs<QComboBox>(QStringLiteral("cxCOCArea"));
  auto* city = editor->widgetAs<QComboBox>(QStringLiteral("cxCOCity"));
  EXPECT_GT(province->count(), 0);  // the window's set-up filled it
  province->setCurrentText(QStringLiteral("浙江省"));
  // One focus-out event is sent after setting the province and again after the area, as tabbing
  // away from each box would, before the next box is set. The city gets none before the post code
  // button reads the three boxes.
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(province, &out);
  area->setCurrentText(QStringLiteral("杭州市"));
  QCoreApplication::sendEvent(area, &out);
  city->setCurrentText(QStringLiteral("西湖区"));
  editor->PostButtonClick(0);
  // For the province, area and city chosen above, the post code button must fill in this code from
  // the city data.
  EXPECT_EQ(editor->widgetAs<QLineEdit>(QStringLiteral("cxCOPost"))->text(), QStringLiteral("310013"));
  // Each box shows its whole name.
  for (QComboBox* box : {province, area, city}) {
    // The width the current text takes in the box's font must be at most the width of the combo's
    // edit field, so no name is cut off.
    EXPECT_LE(box->fontMetrics().horizontalAdvance(box->currentText()), box->lineEdit()->width())
        << box->currentText().toStdString();
  }
  auto* post = editor->widgetAs<QLineEdit>(QStringLiteral("cxCOPost"));
  // This check is stricter than the combo check: the text plus 20 must fit in the width less 4.
  // For example, a text 60 wide needs a box at least 84 wide.
  EXPECT_LE(post->fontMetrics().horizontalAdvance(post->text()) + 20, post->width() - 4);
  save(window.get(), QStringLiteral("record-address"));
  // The popup is opened only for the screenshot of the city list, then closed so the person page
  // is captured without it.
  city->showPopup();
  save(window.get(), QStringLiteral("record-address-cities"));
  city->hidePopup();

  // The personal page: its address and the lunar birthday row.
  window->PageControlM->setCurrentWidget(editor->TabSheetPerson);
  // The birthday is written straight into the current record, and the button derives the lunar
  // month from it; the month box must then show the expected month name.
  DM->QryViewClient->setValue(QStringLiteral("Birthday"), QDate(1990, 3, 7));
  editor->btnGetCnBirthday->click();
  EXPECT_EQ(editor->cboxCnMonth->currentText(), QStringLiteral("二月"));
  save(window.get(), QStringLiteral("record-person"));
}

// At the size a first run opens with, the editor pages are narrower than
// their columns: each page scrolls to them instead of cutting them off.
TEST_F(RecordExtrasLookTest, EditorPagesScrollToEveryColumnAtTheFirstRunSize) {
  // The window is shrunk after showMain, so the pages already laid out for 1100 by 700 must re-lay
  // out narrower.
  showMain();
  window->resize(792, 554);
  RecordEditor* editor = window->FEditor;
  for (QWidget* page : {editor->TabSheetNormal, editor->TabSheetPerson, editor->TabSheetCompany}) {
    window->PageControlM->setCurrentWidget(page);
    // Lets the page switch and the resize finish laying out before widths are read.
    QApplication::processEvents();
    auto* area = page->findChild<QScrollArea*>();
    ASSERT_TRUE(area) << page->objectName().toStdString();
    QWidget* panel = area->widget();
    // The panel must be wider than the viewport, and the horizontal bar shown, so the columns are
    // reached by scrolling.
    EXPECT_GT(panel->width(), area->viewport()->width()) << page->objectName().toStdString();
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible()) << page->objectName().toStdString();
    for (QWidget* w : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // Hidden children take no space, so only the visible ones are checked against the panel's
      // width.
      if (w->isHidden()) continue;
      EXPECT_LE(w->geometry().right(), panel->width()) << w->objectName().toStdString();
    }
  }
}

}  // namespace
