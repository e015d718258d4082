// The main window's commands: each checks its right (or the administrator
// flag) before it opens anything, opens its window the way it should, and
// answers its shortcut; the top tab "短信群发"; the services dialogs call.
#include "core/database/DataModule.h"
#include "core/records/PinyinCode.h"
#include "core/users/SessionMarks.h"
#include "core/view/CustomerQuery.h"
#include "dialogs/common/FormOpening.h"
#include "dialogs/export/ExportWizard.h"
#include "dialogs/export/PrintWindow.h"
#include "dialogs/import/ImportWizard.h"
#include "dialogs/options/OptionsDialog.h"
#include "dialogs/records/AdvancedSearchDialog.h"
#include "dialogs/records/BatchModifyDialog.h"
#include "dialogs/records/CustomerNumberDialog.h"
#include "dialogs/tools/AboutDialog.h"
#include "dialogs/tools/DatabaseRepairDialog.h"
#include "dialogs/tools/OperationLogWindow.h"
#include "dialogs/users/EmployeeBrowser.h"
#include "dialogs/users/RightsWindow.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Query.h"
#include "platform/ui/FilterBuilderDialog.h"
#include "platform/ui/MessageBox.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/Builders.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// The refusal text for a command whose category the user's rights group lacks; each refused case
// expects exactly one recorded box with this text.
const QString kNoRight = QStringLiteral("您无权进行此操作。");
// The refusal text for commands with right 0, which only administrators may run; the SMS tab and
// the automatic groups command show it too.
const QString kAdminOnly = QStringLiteral("只有管理员可以进行此操作。");

// The three users each command is tried with: the fixture's administrator, a user whose group
// holds the command's category, and a user whose group holds none.
enum class UserKind { Administrator, WithRight, WithoutRight };

// One command under test: the QAction's object name, the window class its handler is expected to
// make, and the right category it checks.
struct CommandCase {
  const char* action;
  const QMetaObject* formClass;
  int right;  // 0: administrators only
};

// Three actions open OptionsDialog under category 15, so the options dialog is reached three ways.
// Entries with right 0 expect the administrators' refusal, with its timeout.
const CommandCase kCommands[] = {
    {"BXItemInput", &ImportWizard::staticMetaObject, 10}, {"BXItemOutput", &ExportWizard::staticMetaObject, 11},
    {"BXItemPrint", &PrintWindow::staticMetaObject, 12},  {"BXItemToolRepair", &DatabaseRepairDialog::staticMetaObject, 0},
    {"TBXItem6", &EmployeeBrowser::staticMetaObject, 13},  {"TBXItem7", &RightsWindow::staticMetaObject, 14},
    {"bxtmLog", &OperationLogWindow::staticMetaObject, 0},
    {"BXItemOption", &OptionsDialog::staticMetaObject, 15},
    {"BXItemFindOption", &OptionsDialog::staticMetaObject, 15},
    {"BXItemFConfig", &OptionsDialog::staticMetaObject, 15},
    {"TBXItem10", &CustomerNumberDialog::staticMetaObject, 13},
    {"BXItemBatch", &BatchModifyDialog::staticMetaObject, 0},
};

// Puts a counting fake in a window class's place: a dialog that ends as
// soon as its modal loop runs.
class FakeFormScope {
 public:
  // Registers a factory in the class's place and keeps the one RegisterFormClass hands back. The
  // factory counts each window it makes and returns a QDialog that ends on the next turn of the
  // event loop, so a handler that runs exec() returns at once.
  explicit FakeFormScope(const QMetaObject& formClass) : m_class(formClass) {
    m_saved = RegisterFormClass(formClass, [this](QWidget* owner) -> QWidget* {
      ++made;
      auto* d = new QDialog(owner);
      // The dialog is the timer's context, so the call is dropped if the dialog goes first;
      // without this call, exec() would block the test.
      QTimer::singleShot(0, d, [d] { d->done(QDialog::Accepted); });
      return d;
    });
  }
  // Puts the saved factory back, so later cases and tests make the real class again; each loop
  // pass builds and drops its own scope.
  ~FakeFormScope() { RegisterFormClass(m_class, m_saved); }
  int made = 0;

 private:
  // A reference is enough: a class's staticMetaObject lives as long as the program.
  const QMetaObject& m_class;
  FormFactory m_saved;
};

class MainCommandsTest : public vmtest::MainWindowFixture {
 protected:
  // Logs in a user of the given kind; `right` is the category the user's
  // group holds when WithRight.
  void loginKind(UserKind kind, int right) {
    // The caller has just logged the administrator in again, so nothing more is needed.
    if (kind == UserKind::Administrator) return;  // the fixture's login
    // Only WithRight with a nonzero category gets a category. For example, WithRight on
    // BXItemBatch (right 0) gets an empty group and so must be refused with kAdminOnly.
    const QList<int> categories = kind == UserKind::WithRight && right ? QList<int>{right} : QList<int>{};
    const QString module = vmtest::AddRightsGroup(db(), QStringLiteral("业务组"), categories);
    const QString id = vmtest::UserBuilder(db()).name(QStringLiteral("业务员")).rightsGroup(module).insert();
    loginAs(id, QStringLiteral("业务员"));
  }
  // Finds the action by object name among the window's children; the result is null when no child
  // has that name, which the caller asserts.
  QAction* action(const char* name) { return window->findChild<QAction*>(QString::fromLatin1(name)); }

  // Records the message boxes the window raises, with their text and timeout; the checks read them
  // from records().
  MessageBoxHook boxes;
};

// Tries every kind of user on every command: 3 × 12 cases, each traced with the action's name and
// the kind's number.
TEST_P(MainCommandsTest, EveryCommandChecksBeforeItOpensItsWindow) {
  for (UserKind kind : {UserKind::Administrator, UserKind::WithRight, UserKind::WithoutRight}) {
    for (const CommandCase& c : kCommands) {
      SCOPED_TRACE(std::string(c.action) + " user kind " + std::to_string(int(kind)));
      // Going back to the administrator first makes each case start from the same login, whatever
      // the last case left.
      loginAs(adminId, QStringLiteral("管理员"));
      loginKind(kind, c.right);
      // The window is made on the first case only and reused after that.
      if (!window) showWindow();
      FakeFormScope fake(*c.formClass);
      boxes.clear();
      QAction* a = action(c.action);
      ASSERT_NE(a, nullptr);
      a->trigger();
      // An administrator is always allowed; WithRight is allowed only when the command has a
      // category. WithoutRight is always refused.
      const bool allowed = kind == UserKind::Administrator || (kind == UserKind::WithRight && c.right != 0);
      if (allowed) {
        EXPECT_EQ(fake.made, 1);
        EXPECT_TRUE(boxes.records().isEmpty());
      } else {
        EXPECT_EQ(fake.made, 0);  // nothing is made on a refusal
        ASSERT_EQ(boxes.records().size(), 1);
        EXPECT_EQ(boxes.records()[0].text, c.right ? kNoRight : kAdminOnly);
        // The administrators' refusal closes itself.
        if (!c.right) {
          // Compared with the global prompt length, so the check follows whatever the options set.
          EXPECT_EQ(boxes.records()[0].timeoutSeconds, ProgramOptions.PromptSeconds);
        }
      }
      // Nothing is left open.
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == window.get()) continue;
        EXPECT_FALSE(w->isVisible() && qobject_cast<QDialog*>(w)) << w->metaObject()->className();
      }
    }
  }
}

TEST_P(MainCommandsTest, CommandsSitInTheirMenusAndAnswerTheirShortcuts) {
  showWindow();
  EXPECT_TRUE(window->mnuFile->actions().contains(window->BXItemInput));
  EXPECT_TRUE(window->mnuFile->actions().contains(window->BXItemOutput));
  EXPECT_TRUE(window->mnuFile->actions().contains(window->BXItemPrint));
  EXPECT_TRUE(window->bxbarTool->actions().contains(window->BXItemPrint));
  EXPECT_TRUE(window->mnuTool->actions().contains(window->BXItemToolRepair));
  EXPECT_TRUE(window->mnuTool->actions().contains(window->NCheckPY));
  EXPECT_EQ(window->BXItemPrint->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
  // The grid's pop-up offers the record commands first.
  const QList<QAction*> popup = window->FClientView->cxGDB->actions();
  ASSERT_GE(popup.size(), 4);
  EXPECT_EQ(popup[0]->text(), QStringLiteral("添加空白记录"));
  EXPECT_EQ(popup[1]->text(), QStringLiteral("添加类似记录"));
  EXPECT_EQ(popup[2]->text(), QStringLiteral("删除记录"));
  EXPECT_TRUE(popup[3]->isSeparator());

  // The fake keeps Ctrl+P from opening a real print window.
  FakeFormScope print(PrintWindow::staticMetaObject);
  window->activateWindow();
  // The shortcut only reaches an active window, so the test waits up to 20 seconds for the
  // activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 20000));
  QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(print.made, 1);
}

TEST_P(MainCommandsTest, SearchCommandsOpenTheirDialogs) {
  showWindow();
  {
    // The block ends this fake before the sort dialog runs, so its real class is in place again.
    FakeFormScope search(AdvancedSearchDialog::staticMetaObject);
    window->BXItemDateSeach->trigger();
    EXPECT_EQ(search.made, 1);
  }
  // "自定义排序": the custom sort dialog, answered here with OK on the keys
  // it preselects; the grid then sorts by the terms it stored.
  QString shown;
  // trigger() blocks in the dialog's modal loop, so the zero-time timer runs inside it. It reads
  // the title and accepts the keys as preselected; if no modal widget is there, `shown` stays
  // empty and the check fails.
  QTimer::singleShot(0, [&shown] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    shown = d->windowTitle();
    d->accept();
  });
  window->FClientView->actSortbyCustom->trigger();
  EXPECT_EQ(shown, QStringLiteral("选择排序窗口"));
  // Both the grid and the global ORDER BY must come from the terms the window stored.
  EXPECT_EQ(window->FClientView->sortTerms(), window->FSortTerms);
  EXPECT_EQ(CurrentOrderBy, BuildOrderBy(window->FSortTerms));
}

TEST_P(MainCommandsTest, AboutBoxIsBroughtForwardWhileOpenAndPasswordChangeAsksForTheOldOne) {
  showWindow();
  // The about box is modal when it is made; asked for again while it shows,
  // the same box comes forward and no second one is made.
  int aboutBoxes = 0;
  // This runs inside the about box's modal loop. Triggering the tray's about action there must
  // raise the same box, so one visible AboutDialog is counted; closing it then ends the loop that
  // BXItemAbout started.
  QTimer::singleShot(0, [this, &aboutBoxes] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_TRUE(box && box->inherits("vm::AboutDialog"));
    window->BXItemAboutTray->trigger();
    for (QWidget* w : QApplication::topLevelWidgets()) aboutBoxes += w->inherits("vm::AboutDialog") && w->isVisible();
    box->close();
  });
  window->BXItemAbout->trigger();
  EXPECT_EQ(aboutBoxes, 1);

  QString title;
  bool oldBoxEnabled = true;
  bool oldBoxFound = false;
  // Records the password dialog's title and its old-password box, then rejects so no password
  // changes.
  QTimer::singleShot(0, [&title, &oldBoxEnabled, &oldBoxFound] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    title = d->windowTitle();
    if (auto* old = d->findChild<QLineEdit*>(QStringLiteral("edtOld"))) {
      oldBoxFound = true;
      oldBoxEnabled = old->isEnabled();
    }
    d->reject();
  });
  window->BXItemChangePassword->trigger();
  EXPECT_EQ(title, QStringLiteral("修改密码"));
  // The administrator of a fresh database has the empty password: nothing
  // to type as the old one.
  EXPECT_TRUE(oldBoxFound);
  EXPECT_FALSE(oldBoxEnabled);
}

TEST_P(MainCommandsTest, SmsTabIsForAdministratorsAndKeepsOnePage) {
  // Any window class serves as the SMS page here.
  int made = 0;
  // QLabel stands in as the SMS page class; the factory registered before is saved and put back at
  // the end.
  const FormFactory saved = RegisterFormClass(QLabel::staticMetaObject, [&made](QWidget* owner) -> QWidget* {
    ++made;
    return new QLabel(QStringLiteral("短信"), owner);
  });
  loginKind(UserKind::WithoutRight, 0);
  showWindow();
  // The tab shows even to a user without rights; the refusal comes only when its page is chosen.
  EXPECT_TRUE(window->TabCtlMenu->isVisibleTo(window.get()));
  window->setSmsFormClass(&QLabel::staticMetaObject);

  // Chosen by a non-administrator: one kAdminOnly box, no page made, pgcmenu keeps its single
  // page, and the tab goes back to index 0.
  window->TabCtlMenu->setCurrentIndex(1);
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, kAdminOnly);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(window->pgcmenu->count(), 1);
  EXPECT_EQ(window->TabCtlMenu->currentIndex(), 0);

  // Logs in again as the administrator in the same window, which keeps its tabs.
  loginAs(adminId, QStringLiteral("管理员"));
  window->TabCtlMenu->setCurrentIndex(1);
  // The first allowed choice makes the page and adds it as pgcmenu's second page; going to tab 0
  // and back shows the same page without making another.
  EXPECT_EQ(made, 1);
  EXPECT_EQ(window->pgcmenu->count(), 2);
  EXPECT_EQ(window->pgcmenu->currentIndex(), 1);
  window->TabCtlMenu->setCurrentIndex(0);
  EXPECT_EQ(window->pgcmenu->currentIndex(), 0);
  window->TabCtlMenu->setCurrentIndex(1);
  EXPECT_EQ(made, 1);  // the page is reused
  EXPECT_EQ(window->pgcmenu->count(), 2);
  EXPECT_EQ(window->pgcmenu->currentIndex(), 1);
  RegisterFormClass(QLabel::staticMetaObject, saved);
}

TEST_P(MainCommandsTest, RefusedAutomaticGroupsStillClearTheImportMark) {
  loginKind(UserKind::WithoutRight, 0);
  showWindow();
  // The flag stands for the mark the last import left; the refusal must still clear it.
  window->setOnlySelected(true);
  window->NAutoAddsortClick();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, kAdminOnly);
  EXPECT_FALSE(window->onlySelected());
}

TEST_P(MainCommandsTest, PinyinCheckFillsOnlyTheMarkedRowsAfterAnImport) {
  QStringList imported;
  // The IDs of the marked clients go into `imported`, which becomes the session's LastImport mark
  // set after the window shows.
  const auto addClient = [&](const QString& name, bool marked, const QString& initials = {}) {
    const QString id = NewGuidText();
    // The shared column of stored databases says the opposite: it is not read.
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,ClientSName,UserID,IsPublic,RangeEdit,"
                                "IsSelect) VALUES(?,?,?,?,1,0,?)"),
                 {id, name, initials, adminId, marked ? 0 : 1});
    if (marked) imported << id;
    return id;
  };
  const QString marked = addClient(QStringLiteral("王小明"), true);
  const QString markedWithInitials = addClient(QStringLiteral("李四"), true, QStringLiteral("ZDY"));
  const QString unmarked = addClient(QStringLiteral("赵六"), false);
  // The ID is pasted into the SQL text; these IDs are GUID text made by the test.
  const auto initials = [this](const QString& id) {
    return QueryScalar(db(), QStringLiteral("SELECT ClientSName FROM CLIENTINFO WHERE ClientID = '%1'").arg(id))
        .toString();
  };
  showWindow();
  // The import of this session marked them on the window's connection.
  AddMarks(*DM->ADOCM, MarkSet::LastImport, imported);

  // With the mark on, only marked rows without initials are filled. 王小明 gets a 3-letter code, 李四
  // keeps ZDY and 赵六 stays empty, so the status counts 1; the flag is then cleared.
  window->setOnlySelected(true);
  window->NCheckPY->trigger();
  EXPECT_EQ(initials(marked), GetPinyinCode(QStringLiteral("王小明"), 3));
  EXPECT_FALSE(initials(marked).isEmpty());
  EXPECT_EQ(initials(markedWithInitials), QStringLiteral("ZDY"));  // kept
  EXPECT_EQ(initials(unmarked), QString());
  EXPECT_FALSE(window->onlySelected());
  EXPECT_EQ(window->RzSP2->text(), QStringLiteral(" 成功添加了 1 条记录的首字拼音。"));

  // Without the mark every record without initials gets them.
  window->NCheckPY->trigger();
  // The flag was cleared, so every row without initials is filled. Only 赵六 is left without them,
  // so the count is 1 again.
  EXPECT_EQ(initials(unmarked), GetPinyinCode(QStringLiteral("赵六"), 3));
  EXPECT_EQ(window->RzSP2->text(), QStringLiteral(" 成功添加了 1 条记录的首字拼音。"));
}

TEST_P(MainCommandsTest, ServicesReachTheWindowsParts) {
  showWindow();
  // The window is reached through its services interface, as dialogs reach it.
  MainWindowServices& services = *window;
  // Hiding the company page leaves the normal page shown; the pages are set one by one.
  services.setEditorPageShown(MainWindowServices::EditorPage::Company, false);
  EXPECT_FALSE(services.editorPageShown(MainWindowServices::EditorPage::Company));
  EXPECT_TRUE(services.editorPageShown(MainWindowServices::EditorPage::Normal));
  services.setStatusText(QStringLiteral("共 3 条"));
  EXPECT_EQ(window->RzSP2->text(), QStringLiteral("共 3 条"));
  // One call sets both the window's stored terms and the grid's terms.
  services.setSortTerms(QStringLiteral("ClientName DESC"));
  EXPECT_EQ(window->FSortTerms, QStringLiteral("ClientName DESC"));
  EXPECT_EQ(window->FClientView->sortTerms(), QStringLiteral("ClientName DESC"));
  EXPECT_FALSE(services.locateClient(QStringLiteral("no-such-id")));
}

TEST_P(MainCommandsTest, CombinedSearchFiltersTheGridThroughItsBuilder) {
  // Three clients, two of them starting with 张, so the filter below should leave 2 rows.
  for (const char* name : {"张三", "李四", "张五"}) {
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,ClientSName,UserID,IsPublic,RangeEdit) "
                                "VALUES(?,?,'',?,1,0)"),
                 {NewGuidText(), QString::fromUtf8(name), adminId});
  }
  showWindow();
  // Focusing "所有记录" makes the grid show all three clients before any filter.
  GroupNode* root = window->FGroupTree->tree().root();
  GroupNode* all = nullptr;
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i)->data.Caption == QStringLiteral("所有记录")) all = root->child(i);
  ASSERT_NE(all, nullptr);
  window->FGroupTree->focusNode(all);
  QTableView* grid = window->FClientView->cxGDB;
  // The name column is found by its header caption, "姓名"; it stays -1 if no header matches, which
  // the test asserts.
  int nameColumn = -1;
  for (int c = 0; c < grid->model()->columnCount(); ++c)
    if (grid->model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("姓名")) nameColumn = c;
  ASSERT_GE(nameColumn, 0);
  // Counts the rows the view does not hide, so a filter that hides rows shows up in the count.
  const auto shownRows = [grid] {
    int shown = 0;
    for (int r = 0; r < grid->model()->rowCount(); ++r) shown += grid->isRowHidden(r) ? 0 : 1;
    return shown;
  };
  ASSERT_EQ(shownRows(), 3);

  // Show is a replaceable hook that drives the builder in place of a user; it is saved here and
  // restored at the end.
  const auto savedShow = FilterBuilderDialog::Show;
  FilterBuilderDialog::Show = [nameColumn](FilterBuilderDialog* builder) {
    // One condition, "name begins with 张", then OK: 张三 and 张五 stay, so 2 rows show.
    builder->setCondition(builder->addCondition(), nameColumn, FilterOperator::BeginsWith, QStringLiteral("张"));
    QTest::mouseClick(builder->btnOK, Qt::LeftButton);
  };
  window->BXItemAdvSeach->trigger();
  EXPECT_EQ(shownRows(), 2);
  // Opened again, the builder starts from the filter in force; clearing it
  // shows every row.
  FilterBuilderDialog::Show = [](FilterBuilderDialog* builder) {
    // The second builder must start from the filter in force; Clear All and OK then bring back all
    // 3 rows.
    ASSERT_FALSE(builder->filter().isEmpty());
    QTest::mouseClick(builder->btnClearAll, Qt::LeftButton);
    QTest::mouseClick(builder->btnOK, Qt::LeftButton);
  };
  window->BXItemAdvSeach->trigger();
  EXPECT_EQ(shownRows(), 3);
  FilterBuilderDialog::Show = savedShow;
}

// Runs every test of this fixture once for each database engine.
VM_INSTANTIATE_ENGINE_TEST(MainCommandsTest);

}  // namespace
