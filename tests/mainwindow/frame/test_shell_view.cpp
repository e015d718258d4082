// The shell of the main window: View items in step with their panels and
// Config.ini, the search window's docking, the calendar pane, themes and
// tab styles, the tool-bar layout in a Registry folder of the test's own,
// the tool commands and the floating window.
// With VOMARK_SCREENSHOT_DIR set it also saves screenshots there (run under
// a virtual X display by scripts/screenshots-shell.sh).
#include "controls/calendar/MonthCalendar.h"
#include "core/app/ConfigFile.h"
#include "core/database/DataModule.h"
#include "dialogs/options/OptionsDialog.h"
#include "dialogs/options/OptionsGeneralPage.h"
#include "dialogs/tools/FloatingWindow.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/CalendarPane.h"
#include "mainwindow/frame/ShellTools.h"
#include "mainwindow/frame/ShellView.h"
#include "mainwindow/frame/Themes.h"
#include "mainwindow/frame/ToolBarLayout.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Query.h"
#include "platform/files/IniFile.h"
#include "platform/files/Registry.h"
#include "platform/system/Shell.h"
#include "platform/ui/MessageBox.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/StateWaits.h"
#include "tests/support/TestClock.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Adds to the main-window fixture a tool-bar registry folder of the test's own. It is set after
// the base SetUp and cleared only after the base TearDown has closed the window.
class ShellViewTest : public vmtest::MainWindowFixture {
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

  // Config.ini in the program folder, reopened on each call so reads see what the window last
  // saved.
  IniFile config() const { return IniFile(ConfigFilePath(ProgramFolder())); }
  void writeConfig(const QString& section, const QString& key, int value) {
    IniFile ini = config();
    ASSERT_TRUE(ini.writeInteger(section, key, value));
  }
  // -1 as the default tells a missing key apart from a stored 0.
  int readConfig(const QString& section, const QString& key) const { return config().readInteger(section, key, -1); }
  // Closes the window as the program does at its end (settings saved) and
  // starts a new one.
  MainWindow* restart() {
    // SaveSettings goes first so Config.ini holds the choices. The floating window is closed and
    // filling finished before the window is destroyed. Flushing DeferredDelete events then removes
    // pending deletions before the new window is shown.
    window->SaveSettings();
    window->shell()->closeFloat();
    waitForFill();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return showWindow();
  }
  Registry registry() const { return Registry(m_registry.path()); }
  // Finds a theme's menu item by the theme name in its data. It returns nullptr if there is none,
  // and callers dereference the result directly.
  QAction* themeItem(const QString& theme) {
    for (QAction* a : window->shell()->themeGroup->actions())
      if (a->data().toString() == theme) return a;
    return nullptr;
  }
  // Same lookup for tab-style items, by their integer code.
  QAction* pageStyleItem(int code) {
    for (QAction* a : window->shell()->pageStyleGroup->actions())
      if (a->data().toInt() == code) return a;
    return nullptr;
  }

  // A member so every message box in a test is recorded from the start; clear() separates the
  // parts of one test.
  MessageBoxHook boxes;
  QTemporaryDir m_registry;
};

// One View setting: its Config.ini section and key, its default, how to reach its menu item, and a
// check of whether the control it drives is actually shown.
struct ViewItem {
  const char* section;
  const char* key;
  bool defaultOn;
  std::function<QAction*(MainWindow&)> item;
  std::function<bool(MainWindow&)> shown;
};

// Built once on first use. The shown checks differ by item: the calendar counts only when open
// with a first splitter size above 0. The caption item is judged by text under the icons. The
// floating window is judged by the global FormFloat, and the login item by ProgramOptions. Only
// CalendarBar and IsShowLogin default to off.
const QList<ViewItem>& viewItems() {
  static const QList<ViewItem> items = {
      {"ToolBar", "ToolEnable", true, [](MainWindow& w) { return w.BXItemViewToolbar; },
       [](MainWindow& w) { return !w.bxbarTool->isHidden(); }},
      {"StateBar", "StateEnable", true, [](MainWindow& w) { return w.NStatusBar; },
       [](MainWindow& w) { return !w.RzSBar->isHidden(); }},
      {"FindBar", "FindEnable", true, [](MainWindow& w) { return w.shell()->BXItemViewSeach; },
       [](MainWindow& w) { return !w.shell()->bxWinSeach->isHidden(); }},
      {"TreeBar", "TreeEnable", true, [](MainWindow& w) { return w.BXItemViewTree; },
       [](MainWindow& w) { return !w.PLeft->isHidden(); }},
      {"GridBar", "GridEnable", true, [](MainWindow& w) { return w.BXItemViewGrid; },
       [](MainWindow& w) { return !w.PRbot->isHidden(); }},
      {"DisplayBar", "DisplayEnable", true, [](MainWindow& w) { return w.BXItemViewInfo; },
       [](MainWindow& w) { return !w.PRtop->isHidden(); }},
      {"FilterBar", "FilterEnable", true, [](MainWindow& w) { return w.BXItemViewPY; },
       [](MainWindow& w) { return w.FClientView->pinyinBarShown(); }},
      {"ToolCaption", "Enable", true, [](MainWindow& w) { return w.shell()->BXItemViewCaption; },
       [](MainWindow& w) { return w.bxbarTool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon; }},
      {"CalendarBar", "Enable", false, [](MainWindow& w) { return w.shell()->BXItemViewCalendar; },
       [](MainWindow& w) { return w.shell()->calendarOpen() && w.shell()->SplitterCale->sizes().value(0) > 0; }},
      {"FloatForm", "Enable", true, [](MainWindow& w) { return w.shell()->BXItemViewFloat; },
       [](MainWindow&) { return FormFloat && FormFloat->isVisible(); }},
      {"View", "ImageDisplay", true, [](MainWindow& w) { return w.shell()->BXItemViewPic; },
       [](MainWindow& w) { return w.photoPanelShown(); }},
      {"View", "TabCard", true, [](MainWindow& w) { return w.shell()->BXItemViewCard; },
       [](MainWindow& w) { return w.editorPageShown(MainWindowServices::EditorPage::Card); }},
      {"Others", "IsShowLogin", false, [](MainWindow& w) { return w.BXItemShowLogin; },
       [](MainWindow&) { return ProgramOptions.IsShowLogin; }},
  };
  return items;
}

}  // namespace

// Traced for a default-on item: 0 is written, so it starts unticked and hidden. One trigger ticks
// and shows it, and after the restart Config.ini holds 1 and it is shown again. Default-off items
// run the same way from 1 to 0.
TEST_P(ShellViewTest, ViewItemsFollowConfigAndSurviveARestart) {
  // Every item starts the other way from its default ...
  for (const ViewItem& v : viewItems())
    writeConfig(QString::fromLatin1(v.section), QString::fromLatin1(v.key), v.defaultOn ? 0 : 1);
  MainWindow* w = showWindow();
  for (const ViewItem& v : viewItems()) {
    SCOPED_TRACE(v.key);
    EXPECT_EQ(v.item(*w)->isChecked(), !v.defaultOn);
    EXPECT_EQ(v.shown(*w), !v.defaultOn);
  }
  // ... each click turns its control at once ...
  for (const ViewItem& v : viewItems()) v.item(*w)->trigger();
  // Lets queued reactions to the triggers run before the controls are checked.
  QCoreApplication::processEvents();
  for (const ViewItem& v : viewItems()) {
    SCOPED_TRACE(v.key);
    EXPECT_EQ(v.item(*w)->isChecked(), v.defaultOn);
    EXPECT_EQ(v.shown(*w), v.defaultOn);
  }
  // ... and the choice is saved and back at the next start.
  w = restart();
  for (const ViewItem& v : viewItems()) {
    SCOPED_TRACE(v.key);
    EXPECT_EQ(readConfig(QString::fromLatin1(v.section), QString::fromLatin1(v.key)), v.defaultOn ? 1 : 0);
    EXPECT_EQ(v.item(*w)->isChecked(), v.defaultOn);
    EXPECT_EQ(v.shown(*w), v.defaultOn);
  }
}

// The options dialog's 图片显示 and the view menu's 显示/隐藏图片 are one
// setting: unticked in the dialog, the item is unticked too, and the panel
// stays hidden at the next start.
TEST_P(ShellViewTest, ThePhotoBoxOfTheOptionsAndTheViewItemAreOneSetting) {
  MainWindow* w = showWindow();
  ASSERT_TRUE(w->shell()->BXItemViewPic->isChecked());
  {
    // Scoped so the dialog is gone before the restart. The click takes effect at once, without any
    // OK.
    OptionsDialog options(*DM->ADOCM, DM->QrySet, *w, w);
    options.show();
    ASSERT_TRUE(options.general->CheckBoxImage->isChecked());
    options.general->CheckBoxImage->click();
    EXPECT_FALSE(w->photoPanelShown());
    EXPECT_FALSE(w->shell()->BXItemViewPic->isChecked());
  }
  w = restart();
  EXPECT_EQ(readConfig(QStringLiteral("View"), QStringLiteral("ImageDisplay")), 0);
  EXPECT_FALSE(w->photoPanelShown());
  EXPECT_FALSE(w->shell()->BXItemViewPic->isChecked());
  // And the item back on shows the box ticked.
  w->shell()->BXItemViewPic->trigger();
  // A new dialog reads the setting afresh, so its box reflects the item turned back on.
  OptionsDialog options(*DM->ADOCM, DM->QrySet, *w, w);
  options.show();
  EXPECT_TRUE(options.general->CheckBoxImage->isChecked());
}

TEST_P(ShellViewTest, SearchWindowDocksUpDownFloatsAndStretchesAgain) {
  MainWindow* w = showWindow();
  ShellView* s = w->shell();
  QLineEdit* key = w->FClientView->Edtkey;
  // The key-word box is moved into the search window. The tree stays a child of the main window,
  // while LeftDocks is not a window of its own.
  ASSERT_EQ(key->parentWidget(), s->SeachPanel) << "the key-word box lives in the search window";
  EXPECT_FALSE(s->LeftDocks->isWindow());
  EXPECT_EQ(w->FGroupTree->window(), w) << "the tree stays inside the main window";
  EXPECT_EQ(s->LeftDocks->dockWidgetArea(s->bxWinSeach), Qt::TopDockWidgetArea);
  EXPECT_TRUE(s->BXItemSeachUp->isChecked());
  ASSERT_GT(s->bxWinSeach->width(), 140);
  // While docked and stretching, the box sits 4 pixels in and is 15 narrower than the search
  // window.
  EXPECT_EQ(key->x(), 4);
  EXPECT_EQ(key->width(), s->bxWinSeach->width() - 15);

  s->BXItemSeachUp->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(s->LeftDocks->dockWidgetArea(s->bxWinSeach), Qt::BottomDockWidgetArea);
  EXPECT_GT(s->bxWinSeach->y(), w->FGroupTree->y()) << "below the tree";

  // Floating stops the stretching, and the window takes LeftDocks' width. Widening it by 150
  // leaves the box's width as it was.
  s->bxWinSeach->setFloating(true);
  QCoreApplication::processEvents();
  EXPECT_FALSE(s->searchStretching());
  EXPECT_EQ(s->bxWinSeach->width(), s->LeftDocks->width());
  const int floatingBox = key->width();
  s->bxWinSeach->resize(s->bxWinSeach->width() + 150, s->bxWinSeach->height());
  QCoreApplication::processEvents();
  EXPECT_EQ(key->width(), floatingBox) << "a floating window does not stretch its box";

  // Triggering the item while floating docks the window back at the top and turns stretching on
  // again.
  s->BXItemSeachUp->trigger();  // docked above again: stretching again
  QCoreApplication::processEvents();
  EXPECT_FALSE(s->bxWinSeach->isFloating());
  EXPECT_EQ(s->LeftDocks->dockWidgetArea(s->bxWinSeach), Qt::TopDockWidgetArea);
  EXPECT_TRUE(s->searchStretching());
  EXPECT_EQ(key->width(), s->bxWinSeach->width() - 15);

  // Its own close button unticks its item; the item shows it again.
  s->bxWinSeach->close();
  // Closing by the window's own button must untick the View item, or the item and the window would
  // disagree.
  EXPECT_FALSE(s->BXItemViewSeach->isChecked());
  s->BXItemViewSeach->trigger();
  EXPECT_FALSE(s->bxWinSeach->isHidden());
}

TEST_P(ShellViewTest, CalendarPaneOpensOnTodayInStepWithItsSplitter) {
  // The fixed date lets the calendar be checked against a known today. The stored height of 150 is
  // what the splitter's first size should become on opening.
  vmtest::TestClock clock(QDate(2025, 2, 10));
  writeConfig(QStringLiteral("Others"), QStringLiteral("iCalHeigh"), 150);
  MainWindow* w = showWindow();
  ShellView* s = w->shell();
  EXPECT_FALSE(s->calendarOpen());
  EXPECT_TRUE(w->FGroupTree->VSTreeSort->isVisible());
  EXPECT_EQ(s->SplitterCale->sizes().value(0), 0);
  s->BXItemViewCalendar->trigger();
  EXPECT_EQ(s->SplitterCale->sizes().value(0), 150);
  EXPECT_TRUE(w->FGroupTree->VSTreeSort->isVisible()) << "the tree keeps the rest";
  EXPECT_EQ(s->FXCale->LCalendar->Date(), QDate(2025, 2, 10));
  EXPECT_TRUE(s->FXCale->LCalendar->ShowHint());

  // Dragging the splitter shut unticks the item, dragging it open ticks it.
  QSplitterHandle* handle = s->SplitterCale->handle(1);
  const QPoint grip(handle->width() / 2, handle->height() / 2);
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QTest::mouseMove(handle, grip - QPoint(0, 400));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, 400));
  EXPECT_EQ(s->SplitterCale->sizes().value(0), 0);
  EXPECT_FALSE(s->BXItemViewCalendar->isChecked());
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QTest::mouseMove(handle, grip + QPoint(0, 90));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, 90));
  EXPECT_GT(s->SplitterCale->sizes().value(0), 0);
  EXPECT_TRUE(s->BXItemViewCalendar->isChecked());
  // The dragged height is kept so that, after the double click closes the calendar, SaveSettings
  // can be seen to store this height rather than 0, together with Enable 0.
  const int dragged = s->SplitterCale->sizes().value(0);
  // A double click on the bar closes it; the height is kept for the next start.
  QTest::mouseDClick(handle, Qt::LeftButton, {}, grip);
  EXPECT_FALSE(s->BXItemViewCalendar->isChecked());
  EXPECT_EQ(s->SplitterCale->sizes().value(0), 0);
  w->SaveSettings();
  EXPECT_EQ(readConfig(QStringLiteral("Others"), QStringLiteral("iCalHeigh")), dragged);
  EXPECT_EQ(readConfig(QStringLiteral("CalendarBar"), QStringLiteral("Enable")), 0);
}

TEST_P(ShellViewTest, ThemesAndTabStylesApplyAtOnceAndAtTheNextStart) {
  MainWindow* w = showWindow();
  ShellView* s = w->shell();
  // Defaults: Office2003's theme, flat tabs.
  EXPECT_EQ(AppliedTheme(w), QStringLiteral("Office11Adaptive"));
  EXPECT_TRUE(themeItem(QStringLiteral("Office11Adaptive"))->isChecked());
  EXPECT_EQ(w->PageControlM->property("vmTabStyle").toString(), QStringLiteral("UltraFlat"));

  themeItem(QStringLiteral("Nexos3"))->trigger();
  EXPECT_EQ(AppliedTheme(w), QStringLiteral("Nexos3"));
  // The window's style sheet is the theme's own; the Default theme clears it to empty.
  EXPECT_EQ(w->styleSheet(), ThemeStyleSheet(QStringLiteral("Nexos3")));
  EXPECT_NE(w->styleSheet(), ThemeStyleSheet(QStringLiteral("Office11Adaptive")));
  themeItem(QStringLiteral("Default"))->trigger();
  EXPECT_TRUE(w->styleSheet().isEmpty());
  themeItem(QStringLiteral("Nexos3"))->trigger();

  // Office11 also restyles the filter tabs and the grid. OneNote changes only the page control and
  // leaves those two as they were. Slanted gives both tab bars triangular shapes.
  pageStyleItem(PageStyleOffice11)->trigger();
  EXPECT_EQ(w->FClientView->PCPYfilter->property("vmTabStyle").toString(), QStringLiteral("Office11"));
  EXPECT_EQ(w->FClientView->cxGDB->property("vmGridLook").toString(), QStringLiteral("lfOffice11"));
  pageStyleItem(PageStyleOneNote)->trigger();  // the page control only
  EXPECT_EQ(w->PageControlM->property("vmTabStyle").toString(), QStringLiteral("OneNote"));
  EXPECT_EQ(w->FClientView->PCPYfilter->property("vmTabStyle").toString(), QStringLiteral("Office11"));
  EXPECT_EQ(w->FClientView->cxGDB->property("vmGridLook").toString(), QStringLiteral("lfOffice11"));
  pageStyleItem(PageStyleSlanted)->trigger();
  EXPECT_EQ(w->PageControlM->tabShape(), QTabWidget::Triangular);
  EXPECT_EQ(w->FClientView->PCPYfilter->shape(), QTabBar::TriangularSouth);
  pageStyleItem(PageStyleOneNote)->trigger();

  // After the restart, Nexos3 is stored as Skin 2 and OneNote as PageStyle 10. Read at start,
  // OneNote resets the filter tabs and grid to flat, unlike the live switch above, which kept them
  // as Office11.
  w = restart();
  EXPECT_EQ(readConfig(QStringLiteral("View"), QStringLiteral("Skin")), 2);
  EXPECT_EQ(readConfig(QStringLiteral("View"), QStringLiteral("PageStyle")), 10);
  EXPECT_EQ(AppliedTheme(w), QStringLiteral("Nexos3"));
  EXPECT_TRUE(themeItem(QStringLiteral("Nexos3"))->isChecked());
  EXPECT_TRUE(pageStyleItem(PageStyleOneNote)->isChecked());
  // Read at the start, OneNote puts the tab bar and the grids back to flat.
  EXPECT_EQ(w->PageControlM->property("vmTabStyle").toString(), QStringLiteral("OneNote"));
  EXPECT_EQ(w->FClientView->PCPYfilter->property("vmTabStyle").toString(), QStringLiteral("UltraFlat"));
  EXPECT_EQ(w->FClientView->PCPYfilter->shape(), QTabBar::RoundedSouth);
  EXPECT_EQ(w->FClientView->cxGDB->property("vmGridLook").toString(), QStringLiteral("lfUltraFlat"));
  (void)s;
}

TEST_P(ShellViewTest, UnknownSkinCodeIsNoSkinAndSavesTen) {
  // 7 is not a code any theme uses. The window falls back to Default with an empty style sheet,
  // and SaveSettings then stores 10.
  writeConfig(QStringLiteral("View"), QStringLiteral("Skin"), 7);
  MainWindow* w = showWindow();
  EXPECT_EQ(AppliedTheme(w), QStringLiteral("Default"));
  EXPECT_TRUE(themeItem(QStringLiteral("Default"))->isChecked());
  EXPECT_TRUE(w->styleSheet().isEmpty());
  w->SaveSettings();
  EXPECT_EQ(readConfig(QStringLiteral("View"), QStringLiteral("Skin")), 10);
}

TEST_P(ShellViewTest, LayoutIsSavedRestoredAtCreationAndCleared) {
  MainWindow* w = showWindow();
  ShellView* s = w->shell();
  // The search window goes below the tree and the theme becomes Dream. TBXItem15 then saves the
  // layout, confirmed by one information box without a title and by Dream in the registry's Theme
  // key.
  s->BXItemSeachUp->trigger();  // the search window below the tree
  themeItem(QStringLiteral("Dream"))->trigger();
  s->TBXItem15->trigger();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("操作成功"));
  EXPECT_TRUE(boxes.records()[0].title.isEmpty());
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Information);
  EXPECT_EQ(registry().readString(ToolBarsKey + QStringLiteral("\\Theme"), QStringLiteral("Theme")),
            QStringLiteral("Dream"));

  // Config.ini says Nexos3: the stored theme applies before the first
  // showing (the set-up's own turn for it), the file's at the showing, and
  // wins.
  window->SaveSettings();
  // Written after SaveSettings so the save does not overwrite it, making Config.ini disagree with
  // the registry's Dream.
  writeConfig(QStringLiteral("View"), QStringLiteral("Skin"), 2);
  waitForFill();
  window.reset();
  {
    // Built but not shown: applyRestoredTheme gives the registry's Dream, and the search window's
    // lower dock is already restored at creation.
    MainWindow created;
    created.shell()->applyRestoredTheme();
    EXPECT_EQ(AppliedTheme(&created), QStringLiteral("Dream"));
    EXPECT_EQ(created.shell()->LeftDocks->dockWidgetArea(created.shell()->bxWinSeach), Qt::BottomDockWidgetArea);
    EXPECT_FALSE(created.shell()->BXItemSeachUp->isChecked());
  }
  // At the showing, Config.ini's Nexos3 replaces Dream, while the dock place from the registry
  // stays.
  w = showWindow();
  s = w->shell();
  EXPECT_EQ(AppliedTheme(w), QStringLiteral("Nexos3"));
  EXPECT_EQ(s->LeftDocks->dockWidgetArea(s->bxWinSeach), Qt::BottomDockWidgetArea);

  // Cleared: the key goes, the layout stays until the next start.
  boxes.clear();
  // Clearing removes the Fmain and Theme values, but the window keeps its current layout until a
  // restart.
  s->BXItem2->trigger();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("已经清空现有布局内容，重新启动软件后即可恢复到默认布局。"));
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Information);
  EXPECT_TRUE(registry().valueNames(ToolBarsKey + QStringLiteral("\\Fmain")).isEmpty());
  EXPECT_TRUE(registry().valueNames(ToolBarsKey + QStringLiteral("\\Theme")).isEmpty());
  EXPECT_EQ(s->LeftDocks->dockWidgetArea(s->bxWinSeach), Qt::BottomDockWidgetArea);
  // Saved again in the same run: stored again.
  s->TBXItem15->trigger();
  EXPECT_FALSE(registry().valueNames(ToolBarsKey + QStringLiteral("\\Fmain")).isEmpty());
}

// Both stored states are unreadable. The window keeps the default layout, with search at the top
// and the tool bar shown, and reports nothing.
TEST_P(ShellViewTest, UnreadableLayoutKeepsTheDefaultAndFailuresAreReported) {
  Registry store = registry();
  ASSERT_TRUE(
      store.writeString(ToolBarsKey + QStringLiteral("\\Fmain"), QStringLiteral("State"), QStringLiteral("AAAAAA==")));
  ASSERT_TRUE(store.writeString(ToolBarsKey + QStringLiteral("\\Fmain"), QStringLiteral("LeftState"),
                                QStringLiteral("garbage!")));
  MainWindow* w = showWindow();
  ShellView* s = w->shell();
  EXPECT_EQ(s->LeftDocks->dockWidgetArea(s->bxWinSeach), Qt::TopDockWidgetArea);
  EXPECT_FALSE(w->bxbarTool->isHidden());
  EXPECT_TRUE(boxes.records().isEmpty());

  // A plain file stands where a folder is needed, so the registry folder "file/sub" cannot be
  // made. Saving then fails and shows one warning titled 错误.
  QTemporaryDir dir;
  QFile blocker(dir.filePath(QStringLiteral("file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  SetToolBarRegistryFolder(dir.filePath(QStringLiteral("file/sub")));
  s->TBXItem15->trigger();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Warning);
  EXPECT_EQ(boxes.records()[0].title, QStringLiteral("错误"));
  EXPECT_TRUE(boxes.records()[0].text.startsWith(QStringLiteral("无法保存布局：")));
}

// Where the command table puts them: the looks under 设置, the card under
// 视图, and the record commands' keys.
TEST_P(ShellViewTest, MenuItemsAndKeysAsTheCommandTableHasThem) {
  MainWindow* w = showWindow();
  // Collects the texts of submenus only, so a plain action with the same text is not counted.
  const auto menuTitles = [](const QMenu* menu) {
    QStringList titles;
    for (const QAction* a : menu->actions())
      if (a->menu()) titles << a->text();
    return titles;
  };
  // The skin and tab-style submenus must sit under the settings menu and not under View.
  for (const QString& title : {QStringLiteral("皮肤"), QStringLiteral("信息栏样式")}) {
    EXPECT_TRUE(menuTitles(w->mnuSet).contains(title)) << title.toStdString();
    EXPECT_FALSE(menuTitles(w->mnuView).contains(title)) << title.toStdString();
  }
  EXPECT_TRUE(w->mnuSet->actions().contains(w->FClientView->BXItemConColor));
  EXPECT_TRUE(w->mnuView->actions().contains(w->shell()->BXItemViewCard));
  EXPECT_EQ(w->shell()->BXItemViewCard->text(), QStringLiteral("显示/隐藏名片"));
  // Record delete is Ctrl+Delete, and the pinyin edit command is Ctrl+Alt+E, also placed on the
  // edit menu.
  EXPECT_EQ(w->FEditor->BXItemRecordDelete->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
  EXPECT_EQ(w->FEditor->BXItemEditPY->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E));
  EXPECT_TRUE(w->mnuEdit->actions().contains(w->FEditor->BXItemEditPY));
}

TEST_P(ShellViewTest, ToolCommandsAreOnTheMenusAndReachTheShell) {
  MainWindow* w = showWindow();
  // Every entry of the command table must have an action found by its object name.
  for (const ShellToolCommand& c : ShellToolCommands())
    EXPECT_NE(w->findChild<QAction*>(QString::fromLatin1(c.objectName)), nullptr) << c.objectName;
  EXPECT_TRUE(w->mnuTool->actions().contains(w->findChild<QAction*>(QStringLiteral("NNote"))));
  EXPECT_TRUE(w->mnuHelp->actions().contains(w->shell()->Nhelp));
  EXPECT_EQ(w->shell()->Nhelp->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_TRUE(w->bxbarTool->actions().contains(w->shell()->NhelpTool));

  ShellHook shell;
  // The tool-bar help button and the F1 item reach the same command. With no page it warns, and
  // with an empty Help/index.html it makes one shell call to that page.
  w->shell()->NhelpTool->trigger();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("帮助文件不存在！"));
  QDir(ProgramFolder()).mkpath(QStringLiteral("Help"));
  QFile page(QDir(ProgramFolder()).filePath(QStringLiteral("Help/index.html")));
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.close();
  w->shell()->Nhelp->trigger();
  ASSERT_EQ(shell.calls().size(), 1);
  EXPECT_TRUE(shell.calls()[0].target.endsWith(QStringLiteral("Help/index.html")));

  boxes.clear();
  // The program folder holds no query tool, so the tray item gives that tool's missing-file
  // warning.
  w->shell()->NcodefindTray->trigger();  // the tray's query tool
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("文件不存在！"));
}

TEST_P(ShellViewTest, FloatingWindowAndTrayItemMirrorEachOtherAndToggleTheWindow) {
  MainWindow* w = showWindow();
  ShellView* s = w->shell();
  ASSERT_NE(FormFloat, nullptr) << "shown at the start by default";
  EXPECT_TRUE(s->NVFloat->isChecked());
  EXPECT_TRUE(w->pmMin->actions().contains(s->NVFloat));

  // A double click hides the shown window and brings it back.
  ASSERT_TRUE(MainWindowShown);
  // The point (18, 18) lies inside the floating window. The first double click hides the shown
  // main window and the second brings it back.
  QTest::mouseDClick(FormFloat, Qt::LeftButton, {}, QPoint(18, 18));
  EXPECT_TRUE(w->isHiddenAway());
  QTest::mouseDClick(FormFloat, Qt::LeftButton, {}, QPoint(18, 18));
  EXPECT_FALSE(w->isHiddenAway());

  // The QPointer becomes null once the window is destroyed. Posted deletions are flushed first so
  // that the check sees it.
  QPointer<FloatingWindow> shown = FormFloat;
  s->NVFloat->trigger();  // the tray item off
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(s->BXItemViewFloat->isChecked());
  EXPECT_TRUE(shown.isNull());
  EXPECT_EQ(FormFloat, nullptr);
  // Turning the View item on ticks the tray item as well and shows a new floating window.
  s->BXItemViewFloat->trigger();  // the View item on
  EXPECT_TRUE(s->NVFloat->isChecked());
  ASSERT_NE(FormFloat, nullptr);
  EXPECT_TRUE(FormFloat->isVisible());
}

// Wherever its place was stored, the floating window does not lie over the
// main window's menus, at any size of their text (a screen scaled by 1.5 or
// 2 widens them as a larger font does).
TEST_P(ShellViewTest, TheFloatingWindowKeepsClearOfTheMenusAtAnyScale) {
  MainWindow* w = showWindow();
  ShellView* s = w->shell();
  QMenuBar* bar = w->menuBar();
  const QFont normal = bar->font();
  for (const double scale : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE(scale);
    QFont font = normal;
    // A larger font widens the menu bar as a scaled screen would.
    font.setPointSizeF(normal.pointSizeF() * scale);
    bar->setFont(font);
    QCoreApplication::processEvents();
    QRect menus;
    // The union of every menu's rectangle, mapped to screen coordinates, is the area the floating
    // window must not cover.
    for (QAction* a : bar->actions()) menus |= bar->actionGeometry(a);
    menus = QRect(bar->mapToGlobal(menus.topLeft()), menus.size());
    const QRect file(bar->mapToGlobal(bar->actionGeometry(bar->actions().first()).topLeft()),
                     bar->actionGeometry(bar->actions().first()).size());
    // Stored over 文件, then over the last menu.
    for (const QPoint& over : {file.center(), QPoint(menus.right() - 10, menus.center().y())}) {
      // The window is turned off and its deletion flushed before the new place is written. The
      // stored corner is the target point minus 18, so the window's point (18, 18) lies over that
      // menu.
      s->BXItemViewFloat->setChecked(false);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      writeConfig(QStringLiteral("FPath"), QStringLiteral("Left"), over.x() - 18);
      writeConfig(QStringLiteral("FPath"), QStringLiteral("Top"), over.y() - 18);
      s->BXItemViewFloat->setChecked(true);
      ASSERT_NE(FormFloat, nullptr);
      // On showing it first takes the stored place. The test then waits for it to move off the
      // menus while staying inside the screen's available area.
      ASSERT_TRUE(FormFloat->frameGeometry().intersects(menus)) << "placed as stored first";
      // It moves off in a later turn of the loop.
      EXPECT_TRUE(vmtest::WaitForState([&] { return !FormFloat->frameGeometry().intersects(menus); }));
      EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(FormFloat->frameGeometry()));
    }
  }
  bar->setFont(normal);
}

// Every theme and tab style is shown and grabbed: into VOMARK_SCREENSHOT_DIR
// for a person to look at (scripts/screenshots-shell.sh), else into a
// folder of the test's own.
TEST_P(ShellViewTest, Screenshots) {
  QTemporaryDir own;
  const QString wanted = qEnvironmentVariable("VOMARK_SCREENSHOT_DIR");
  // A person's folder if set, otherwise a temporary one, so the grabs are still made and saved.
  const QString dir = wanted.isEmpty() ? own.path() : wanted;
  QDir().mkpath(dir);
  // Turned on so the first picture shows the calendar pane.
  writeConfig(QStringLiteral("CalendarBar"), QStringLiteral("Enable"), 1);
  MainWindow* w = showWindow();
  w->resize(1100, 720);
  const auto shot = [&](const QString& name) {
    if (!wanted.isEmpty()) QTest::qWait(300);  // for a person's eyes: whatever still moves settles
    ASSERT_TRUE(w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
  };
  shot(QStringLiteral("shell-office2003-flat-calendar"));
  themeItem(QStringLiteral("Nexos3"))->trigger();
  pageStyleItem(PageStyleOneNote)->trigger();
  shot(QStringLiteral("shell-nexos3-onenote"));
  themeItem(QStringLiteral("Tristan"))->trigger();
  pageStyleItem(PageStyleSlanted)->trigger();
  shot(QStringLiteral("shell-tristan-slanted"));
  ASSERT_NE(FormFloat, nullptr);
  // Moved near the main window's top-right corner so the desktop grab shows both.
  FormFloat->move(w->geometry().right() - 60, w->geometry().top() + 60);
  if (!wanted.isEmpty()) QTest::qWait(300);
  ASSERT_TRUE(FormFloat->grab().scaled(144, 144).save(QDir(dir).filePath(QStringLiteral("shell-float.png"))));
  // With no screen, the desktop picture is skipped.
  if (QScreen* screen = w->screen()) {
    ASSERT_TRUE(screen->grabWindow(0).save(QDir(dir).filePath(QStringLiteral("shell-desktop.png"))));
  }
}

// TEST_P tests run only once instantiated; this macro is the instantiation used for the fixture.
VM_INSTANTIATE_ENGINE_TEST(ShellViewTest);
