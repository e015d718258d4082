// The options dialog on each engine: every control that edits an option
// shows it and writes it back (and nothing is written while it fills), the
// editor-page boxes, the per-page apply of the general page, the contact
// lead time, the field-list pages with their move buttons and stores, the
// field grid's defaults, the dictionary captions, a failing apply, the
// embedded dictionary editor and the ways of opening the dialog.
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/fields/FieldChoices.h"
#include "dialogs/common/FormOpening.h"
#include "dialogs/options/DictionaryDialog.h"
#include "dialogs/options/OptionsDialog.h"
#include "dialogs/options/OptionsDictionaryPage.h"
#include "dialogs/options/OptionsFieldGridPage.h"
#include "dialogs/options/OptionsFieldListPage.h"
#include "dialogs/options/OptionsGeneralPage.h"
#include "dialogs/options/OptionsReminderPage.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/files/Registry.h"
#include "platform/sql/SqlText.h"
#include "platform/system/SystemHelpers.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/Builders.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/FakeMainWindowServices.h"
#include "tests/support/InstalledDatabase.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace vm;
using EditorPage = MainWindowServices::EditorPage;

namespace {

// Builds a QString from a UTF-8 literal.
QString S(const char* text) { return QString::fromUtf8(text); }

// Saves a screenshot only when VM_GRAB_DIR is set. Otherwise it does nothing.
void saveGrab(QWidget* w, const char* name) {
  const QString dir = qEnvironmentVariable("VM_GRAB_DIR");
  if (dir.isEmpty()) return;
  w->grab().save(QDir(dir).filePath(QString::fromUtf8(name) + QStringLiteral(".png")));
}

// The message the tests expect after an apply on the quick-input page or after a page 4 name edit.
const QString kNextStart = S("当前设置下次启动才生效");

class OptionsDialogTest : public vmtest::InstalledEngineTest {
 protected:
  // ProgramOptions, AppFolder and the autostart folder are process-wide and the tests change them.
  // They are saved or redirected to temporary folders here and put back in TearDown.
  void SetUp() override {
    InstalledEngineTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    saved = ProgramOptions;
    savedAppFolder = AppFolder;
    ASSERT_TRUE(programDir.isValid() && autostartDir.isValid());
    AppFolder = programDir.path() + QLatin1Char('/');
    SetAutostartFolderOverride(autostartDir.path());
    // The dialog reads its connection and its QrySet dataset from this data module, so the module
    // must exist before open().
    dm = std::make_unique<vmtest::DataModuleScope>(db());
    ASSERT_TRUE(dm->ok());
  }
  void TearDown() override {
    // The dialog goes first because it uses the data module's objects. Then the module is freed,
    // and only then are the globals restored.
    delete set.data();
    dm.reset();
    SetAutostartFolderOverride({});
    AppFolder = savedAppFolder;
    ProgramOptions = saved;
    InstalledEngineTest::TearDown();
  }
  void open() {
    // Any earlier dialog is freed, so each open() fills a new dialog from the current
    // ProgramOptions and database.
    delete set.data();
    set = new OptionsDialog(*dm->get()->ADOCM, dm->get()->QrySet, main);
    set->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(set));
  }
  // The dialog closed and freed itself.
  bool closed() {
    // OK and close free the dialog through deleteLater. Flushing deferred deletes turns that into
    // a null QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !set;
  }
  int scalar(const QString& sql, const QVariantList& params = {}) { return QueryScalar(db(), sql, params).toInt(); }
  // A missing field yields 0, which the tests treat as not found.
  int fieldId(const QString& field) {
    return scalar(QStringLiteral("SELECT FieldID FROM VIEWCFG WHERE TableName = 'CLIENTINFO' AND OldFieldName = ?"),
                  {field});
  }
  QString displayName(int id) {
    return QueryScalar(db(), QStringLiteral("SELECT DisplayName FROM VIEWCFG WHERE FieldID = ?"), {id}).toString();
  }
  static QStringList texts(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  static QList<int> ids(QListWidget* list) {
    QList<int> out;
    // Each list item carries its FieldID under Qt::UserRole.
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->data(Qt::UserRole).toInt();
    return out;
  }
  // The chosen fields of a page as stored: FieldIDs in the order column's order.
  QList<int> storedChoice(const FieldListColumns& c) {
    Query q(db());
    // The page's choice and order column names are put into the SQL text, because column names
    // cannot be bound as parameters.
    q.open(QStringLiteral("SELECT FieldID FROM VIEWCFG WHERE TableName = 'CLIENTINFO' AND %1 = 1 ORDER BY %2")
               .arg(QString::fromLatin1(c.choice), QString::fromLatin1(c.order)));
    QList<int> out;
    while (q.next()) out << q.integer(QStringLiteral("FieldID"));
    return out;
  }
  // Installs a trigger that aborts any update setting the column to 1, while updates that set it
  // to 0 still pass. SQLite raises inside a WHEN trigger. The other engine needs a plpgsql
  // function and a row trigger.
  void refuseUpdatesOf(const QString& column) {
    if (engine() == DbEngine::SQLite) {
      db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF %1 ON VIEWCFG WHEN NEW.%1 = 1 "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                       .arg(column));
    } else {
      db().execute(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.%1 = 1 THEN "
                                  "RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql")
                       .arg(column));
      db().execute(
          QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON VIEWCFG FOR EACH ROW EXECUTE FUNCTION refuse()"));
    }
  }
  // Adds one customer with n contacts, each marked IsRemindOver = 1, so a later reset to 0 can be
  // counted.
  void addContacts(int n) {
    const QString client = vmtest::CustomerBuilder(db()).name(S("联系人")).insert();
    for (int i = 0; i < n; ++i)
      db().execute(QStringLiteral("INSERT INTO CONTACT(ContactID,ClientID,IsRemindOver) VALUES(?,?,1)"),
                   {NewGuidText(), client});
  }

  ProgramOptionsRecord saved;
  QString savedAppFolder;
  QTemporaryDir programDir;
  QTemporaryDir autostartDir;
  std::unique_ptr<vmtest::DataModuleScope> dm;
  vmtest::FakeMainWindowServices main;
  MessageBoxHook boxes;
  QPointer<OptionsDialog> set;
};

TEST_P(OptionsDialogTest, TheTreeHoldsTheEightPagesAndEachShowsItsSheet) {
  open();
  // Pages 1, 2, 3 and 5 share the tsView sheet. Page 7 has no node, so the eighth node leads to
  // page 8.
  const struct {
    const char* text;
    int page;
    const char* sheet;
  } nodes[] = {{"常规设置", 0, "tsForm"},   {"表格字段显示", 1, "tsView"}, {"查找设置", 2, "tsView"},
               {"快速输入", 3, "tsView"},   {"自定义字段", 4, "tsCfield"}, {"类似记录设置", 5, "tsView"},
               {"可选项编辑", 6, "tsBoxList"}, {"提示提醒设置", 8, "tsmsg"}};
  ASSERT_EQ(set->tvSelect->topLevelItemCount(), 8);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(nodes[i].text);
    QTreeWidgetItem* node = set->tvSelect->topLevelItem(i);
    EXPECT_EQ(node->text(0), S(nodes[i].text));
    set->tvSelect->setCurrentItem(node);
    EXPECT_EQ(set->currentPage(), nodes[i].page);
    EXPECT_EQ(set->pgc_set->currentWidget()->objectName(), QString::fromLatin1(nodes[i].sheet));
    EXPECT_EQ(set->lblView->text(), S(nodes[i].text));
    saveGrab(set, (std::string("options-page-") + std::to_string(nodes[i].page)).c_str());
  }
  set->fieldLists->BBtnFastInput->click();  // not on page 3: still shows its grid
  EXPECT_TRUE(set->selectPage(3));
  set->fieldLists->BBtnFastInput->click();
  saveGrab(set, "options-page-3-widths");
  // 7 is not a page, so selectPage refuses it.
  EXPECT_FALSE(set->selectPage(7));
}

// Every yes/no option edited at once: shown from the option, written by a
// click, and left alone while the dialog fills.
TEST_P(OptionsDialogTest, EveryOptionBoxShowsItsOptionAndWritesItBack) {
  using R = ProgramOptionsRecord;
  // Each row pairs a check box's object name with the ProgramOptions member it edits.
  const struct {
    const char* box;
    bool R::*option;
  } rows[] = {{"CheckBoxUDisk", &R::UDiskSave},     {"chkSplash", &R::IsViewSplash},
              {"CheckBoxUpdate", &R::IsCheckUpdate}, {"chkStartLoad", &R::IsStartLoad},
              {"chkCloseToIcon", &R::IsShowMinIcon}, {"chkMinToIcon", &R::IsMinIcon},
              {"chkViewSysNode", &R::IsViewSysNode}, {"chkSortSeach", &R::IsSortSeach},
              {"chkWav", &R::IsWav},                 {"CheckBoxRemind", &R::IsRemind},
              {"chkCnBirthday", &R::cnBirthdayRemind}, {"CheckBoxViewMessage", &R::IsVMessage},
              {"chkNoSort", &R::IsShowMsgSort},      {"chkmob", &R::IsShowMsgMob},
              {"chkSameNumber", &R::CheckSameNumber}, {"chkMobileValid", &R::CheckMobileValid}};
  // Two passes, so every box is seen both checked and unchecked. With value = true the options
  // alternate true, false, true, and so on down the rows.
  for (bool value : {true, false}) {
    // Alternate values, so a box wired to a neighbour's option shows wrong.
    bool v = value;
    for (const auto& row : rows) {
      ProgramOptions.*row.option = v;
      v = !v;
    }
    // Snapshot taken after the alternating values are set but before the dialog fills.
    const ProgramOptionsRecord before = ProgramOptions;
    open();
    v = value;
    for (const auto& row : rows) {
      SCOPED_TRACE(row.box);
      auto* box = set->findChild<QCheckBox*>(QString::fromLatin1(row.box));
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->isChecked(), v);
      // By this row, the earlier rows' boxes have already been clicked. This check therefore also
      // catches a click that wrote a later row's option, not only a write made while filling.
      EXPECT_EQ(ProgramOptions.*row.option, before.*row.option);  // filling wrote nothing
      box->click();
      // The option changes as soon as the box is clicked, with no apply.
      EXPECT_EQ(ProgramOptions.*row.option, !v);
      v = !v;
    }
  }
  // The sound box also switches its file controls.
  ProgramOptions.IsWav = false;
  open();
  EXPECT_FALSE(set->reminders->edtWav->isEnabled());
  EXPECT_FALSE(set->reminders->btnWavOpen->isEnabled());
  set->reminders->chkWav->click();
  EXPECT_TRUE(set->reminders->edtWav->isEnabled());
  EXPECT_TRUE(set->reminders->btnWavOpen->isEnabled());
}

TEST_P(OptionsDialogTest, ValueControlsShowTheirOptionAndWriteItAtOnce) {
  ProgramOptions.BirthdayRemindDays = 12;
  ProgramOptions.RemindPageIndex = 3;
  ProgramOptions.PromptSeconds = 30;
  ProgramOptions.PMinute = 15;
  ProgramOptions.WavPath = QStringLiteral("sound/ding.wav");
  main.DefaultViewPage = 4;
  open();
  EXPECT_EQ(set->reminders->SEditDays->value(), 12);
  EXPECT_EQ(set->reminders->cboxRemindPage->currentIndex(), 3);
  EXPECT_EQ(set->reminders->seCloseTime->value(), 30);
  // PMinute 15 is shown by its text in the combo box, not by its index.
  EXPECT_EQ(set->reminders->cbbDayContact->currentText(), S("15分钟"));
  EXPECT_EQ(set->reminders->edtWav->text(), QStringLiteral("sound/ding.wav"));
  // The default view page is read from the main window services, not from ProgramOptions.
  EXPECT_EQ(set->general->BoxDefaultViewPage->currentIndex(), 4);

  set->reminders->SEditDays->setValue(40);
  set->reminders->cboxRemindPage->setCurrentIndex(1);
  set->reminders->seCloseTime->setValue(0);
  set->general->BoxDefaultViewPage->setCurrentIndex(2);
  EXPECT_EQ(ProgramOptions.BirthdayRemindDays, 40);
  EXPECT_EQ(ProgramOptions.RemindPageIndex, 1);
  EXPECT_EQ(ProgramOptions.PromptSeconds, 0);
  EXPECT_EQ(main.DefaultViewPage, 2);
  set->reminders->seCloseTime->setValue(-5);  // below the range: kept at 0
  EXPECT_EQ(ProgramOptions.PromptSeconds, 0);

  set->reminders->N2->trigger();
  // The N2 action resets the path to the default sound, written with a backslash.
  EXPECT_EQ(set->reminders->edtWav->text(), QStringLiteral("sound\\remind.wav"));
  EXPECT_EQ(ProgramOptions.WavPath, QStringLiteral("sound\\remind.wav"));
  FileDialogHook files;
  // Answers are used in order: the first empty one counts as cancelled, the second is a chosen
  // file.
  files.queueAnswer(QString());  // cancelled: nothing changes
  files.queueAnswer(QStringLiteral("/music/bell.wav"));
  set->reminders->N5->trigger();
  EXPECT_EQ(ProgramOptions.WavPath, QStringLiteral("sound\\remind.wav"));
  set->reminders->N5->trigger();
  EXPECT_EQ(ProgramOptions.WavPath, QStringLiteral("/music/bell.wav"));
  EXPECT_EQ(set->reminders->edtWav->text(), QStringLiteral("/music/bell.wav"));
  ASSERT_EQ(files.records().size(), 2);
  // Two file dialogs were opened, and the first offered a *.wav filter.
  EXPECT_TRUE(files.records()[0].filter.contains(QStringLiteral("*.wav")));
}

TEST_P(OptionsDialogTest, TheLeadTimeStoresMinutesAndMakesEveryReminderDueAgain) {
  addContacts(3);
  const QString due = QStringLiteral("SELECT count(*) FROM CONTACT WHERE IsRemindOver = 0");
  ProgramOptions.PMinute = 7;  // not in the list
  open();
  // 7 minutes has no entry, so nothing is selected and the stored 7 is kept.
  EXPECT_EQ(set->reminders->cbbDayContact->currentIndex(), -1);
  EXPECT_EQ(ProgramOptions.PMinute, 7);
  ProgramOptions.PMinute = 5;
  open();  // filling chooses "5分钟" and writes nothing
  EXPECT_EQ(set->reminders->cbbDayContact->currentIndex(), 1);
  // Filling the box with 5 minutes did not reset any reminder.
  EXPECT_EQ(scalar(due), 0);
  set->reminders->cbbDayContact->setCurrentIndex(set->reminders->cbbDayContact->findText(S("10分钟")));
  EXPECT_EQ(ProgramOptions.PMinute, 10);
  // Choosing 10 minutes stores 10 and sets IsRemindOver back to 0 on all three contacts.
  EXPECT_EQ(scalar(due), 3);
}

TEST_P(OptionsDialogTest, EditorPageBoxesShowAndHideTheMainWindowsTabsAtOnce) {
  const struct {
    const char* box;
    EditorPage page;
  } rows[] = {{"CheckBoxNormal", EditorPage::Normal},   {"CheckBoxPerson", EditorPage::Person},
              {"CheckBoxCo", EditorPage::Company},      {"CheckBoxInput", EditorPage::FastInput},
              {"CheckBoxCard", EditorPage::Card},       {"CheckBoxDetail", EditorPage::Detail},
              {"CheckBoxContact", EditorPage::Contact}, {"chkAttachment", EditorPage::Attachment}};
  // Person and Attachment start hidden, so their boxes must show unchecked and every other box
  // checked.
  main.HiddenPages = {EditorPage::Person, EditorPage::Attachment};
  main.PhotoPanelShown = false;
  open();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.box);
    auto* box = set->findChild<QCheckBox*>(QString::fromLatin1(row.box));
    ASSERT_NE(box, nullptr);
    const bool shown = !main.HiddenPages.contains(row.page);
    EXPECT_EQ(box->isChecked(), shown);
    box->click();
    // Each click shows or hides the main window's tab at once.
    EXPECT_EQ(main.editorPageShown(row.page), !shown);
  }
  EXPECT_FALSE(set->general->CheckBoxImage->isChecked());
  set->general->CheckBoxImage->click();
  EXPECT_TRUE(main.PhotoPanelShown);
  // Closing does not undo a change made at once.
  set->BitBtnClose->click();
  // Contact was shown, its click hid it, and closing did not bring it back.
  EXPECT_FALSE(main.editorPageShown(EditorPage::Contact));
}

TEST_P(OptionsDialogTest, ApplyOnTheGeneralPageStoresCaptionNumberingAndCounter) {
  // Three customers exist, so a counter text that is not an integer falls back to 3.
  for (int i = 0; i < 3; ++i) vmtest::CustomerBuilder(db()).name(S("客户%1").arg(i)).insert();
  const struct {
    const char* caption;
    const char* pattern;
    const char* counter;
    const char* storedCaption;
    int storedCounter;
  } rows[] = {
      {"  我的客户  ", " B%.3d ", "12", "我的客户", 12},
      {"", "A%.4d", "abc", "", 3},  // no integer: the number of customers
      {"x", "%%%d", "-4", "x", -4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.counter);
    open();
    set->general->edtCaption->setText(S(row.caption));
    set->general->edtAutoID->setText(S(row.pattern));
    set->general->edtIDcount->setText(S(row.counter));
    // A valid apply closes the dialog and frees it.
    set->BitBtnOK->click();
    EXPECT_TRUE(closed());
    EXPECT_EQ(ProgramOptions.MainCaption, S(row.storedCaption));
    EXPECT_EQ(ProgramOptions.AutoIDFormat, S(row.pattern).trimmed());
    EXPECT_EQ(ProgramOptions.AutoIDCount, row.storedCounter);
  }
  EXPECT_TRUE(boxes.records().isEmpty());
}

TEST_P(OptionsDialogTest, ApplyRefusesAPatternThatCannotNumberAndStoresNothing) {
  ProgramOptions.MainCaption = QStringLiteral("old");
  ProgramOptions.AutoIDFormat = QStringLiteral("A%.4d");
  ProgramOptions.AutoIDCount = 5;
  // These patterns are refused: a %s conversion, two %d, and no conversion at all.
  for (const char* pattern : {"A%s", "A%d%d", "A"}) {
    SCOPED_TRACE(pattern);
    open();
    set->general->edtCaption->setText(QStringLiteral("new"));
    set->general->edtAutoID->setText(S(pattern));
    set->general->edtIDcount->setText(QStringLiteral("9"));
    // Cleared each pass, so the one expected box belongs to this pattern.
    boxes.clear();
    set->BitBtnOK->click();
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->isVisible());
    ASSERT_EQ(boxes.records().size(), 1);
    // The refusal also drops the new caption and counter typed on the same page.
    EXPECT_EQ(ProgramOptions.MainCaption, QStringLiteral("old"));
    EXPECT_EQ(ProgramOptions.AutoIDFormat, QStringLiteral("A%.4d"));
    EXPECT_EQ(ProgramOptions.AutoIDCount, 5);
  }
}

TEST_P(OptionsDialogTest, ApplyStoresOnlyTheShowingPage) {
  ProgramOptions.MainCaption = QStringLiteral("old");
  open();
  set->general->edtCaption->setText(QStringLiteral("new"));
  // OK is pressed with page 8 showing, so the caption typed on page 0 is not applied.
  set->selectPage(8);
  set->BitBtnOK->click();
  EXPECT_TRUE(closed());
  EXPECT_EQ(ProgramOptions.MainCaption, QStringLiteral("old"));
  // No call to the main window, so no view was refreshed either.
  EXPECT_TRUE(main.Calls.isEmpty());
}

// The four field-list pages: which fields each offers and has chosen, and
// the apply that stores the chosen list in its order.
TEST_P(OptionsDialogTest, FieldListPagesListOfferedAndChosenFieldsAndStoreTheChoice) {
  const int name = fieldId(QStringLiteral("ClientName"));
  const int sex = fieldId(QStringLiteral("ClientSex"));
  const int mobile = fieldId(QStringLiteral("MobileTel"));
  const int hidden = fieldId(QStringLiteral("COName"));
  ASSERT_TRUE(name && sex && mobile && hidden);
  // Pages 1, 2, 3 and 5 each keep their choice in their own VIEWCFG columns, given by
  // FieldListColumnsOfPage.
  for (int page : {1, 2, 3, 5}) {
    const FieldListColumns& c = *FieldListColumnsOfPage(page);
    SCOPED_TRACE(c.choice);
    const auto col = [](const char* n) { return QString::fromLatin1(n); };
    // Clearing both flags on every row leaves only the three updates below to decide the lists.
    db().execute(QStringLiteral("UPDATE VIEWCFG SET %1 = 0, %2 = 0").arg(col(c.choice), col(c.offer)));
    db().execute(QStringLiteral("UPDATE VIEWCFG SET %1 = 1, %2 = ? WHERE FieldID = ?").arg(col(c.choice), col(c.order)),
                 {2, name});
    db().execute(QStringLiteral("UPDATE VIEWCFG SET %1 = 1, %2 = ? WHERE FieldID = ?").arg(col(c.choice), col(c.order)),
                 {1, sex});
    db().execute(QStringLiteral("UPDATE VIEWCFG SET %1 = 1, %2 = 1 WHERE FieldID = ?").arg(col(c.choice), col(c.offer)),
                 {hidden});  // chosen, but not offered: on neither list
    main.Calls.clear();
    open();
    set->selectPage(page);
    // DstList follows the order column: sex has 1 and name has 2, so sex comes first.
    EXPECT_EQ(ids(set->fieldLists->DstList), (QList<int>{sex, name}));
    EXPECT_FALSE(ids(set->fieldLists->SrcList).contains(hidden));
    EXPECT_TRUE(ids(set->fieldLists->SrcList).contains(mobile));
    // Only page 3 names the 33-item limit in its label.
    EXPECT_EQ(set->fieldLists->DstLabel->text(), page == 3 ? S("已选择项目(有效项为前33项)") : S("已选择项目"));
    EXPECT_EQ(set->fieldLists->PanelFindView->isVisible(), page == 2);
    EXPECT_EQ(set->fieldLists->PnlFastInput->isVisible(), page == 3);

    // Move the mobile number in and apply: the list's order is stored
    // 0, 1, 2 and the field that is not offered loses its choice.
    set->fieldLists->SrcList->clearSelection();
    // Finds mobile's row in SrcList by its FieldID and selects only that row.
    set->fieldLists->SrcList->item(ids(set->fieldLists->SrcList).indexOf(mobile))->setSelected(true);
    set->fieldLists->IncludeBtn->click();
    // On page 2 the find-view choice is applied too. It lands in main.FindView.
    if (page == 2) set->fieldLists->BoxFindView->setCurrentIndex(3);
    boxes.clear();
    set->BitBtnOK->click();
    EXPECT_TRUE(closed());
    EXPECT_EQ(storedChoice(c), (QList<int>{sex, name, mobile}));
    // The order column is rewritten from 0, so mobile in third place gets 2.
    EXPECT_EQ(scalar(QStringLiteral("SELECT %1 FROM VIEWCFG WHERE FieldID = ?").arg(col(c.order)), {mobile}), 2);
    // Only the page 1 apply reopens the client view.
    EXPECT_EQ(main.Calls.contains(QStringLiteral("OpenClientView")), page == 1);
    if (page == 2) EXPECT_EQ(main.FindView, 3);
    EXPECT_EQ(boxes.records().size(), page == 3 ? 1 : 0);
    if (page == 3) EXPECT_EQ(boxes.records()[0].text, kNextStart);
  }
}

// Latin-only names (MSN, QQ) take rows as tall as the Chinese ones.
TEST_P(OptionsDialogTest, FieldListRowsAreAllOneHeight) {
  open();
  set->selectPage(3);
  QStringList names;
  for (QListWidget* list : {set->fieldLists->SrcList, set->fieldLists->DstList}) {
    // Rows of one list must share a single height, so the set holds at most one value.
    QSet<int> heights;
    for (int i = 0; i < list->count(); ++i) {
      heights << list->visualItemRect(list->item(i)).height();
      names << list->item(i)->text();
    }
    EXPECT_LE(heights.size(), 1) << list->objectName().toStdString();
  }
  EXPECT_TRUE(names.contains(QStringLiteral("MSN")));
  EXPECT_TRUE(names.contains(QStringLiteral("姓名")) || names.contains(QStringLiteral("手机")));
}

TEST_P(OptionsDialogTest, FastInputKeepsTheFirst33Fields) {
  // With both fast-input flags cleared, every field starts on SrcList.
  db().execute(QStringLiteral("UPDATE VIEWCFG SET IsFastInputView = 0, IsFastInput = 0"));
  open();
  set->selectPage(3);
  ASSERT_GE(set->fieldLists->SrcList->count(), 40);
  // Each pass moves SrcList's first row until 40 fields are chosen, more than the limit.
  while (set->fieldLists->DstList->count() < 40) {
    set->fieldLists->SrcList->clearSelection();
    set->fieldLists->SrcList->item(0)->setSelected(true);
    set->fieldLists->IncludeBtn->click();
  }
  const QList<int> chosen = ids(set->fieldLists->DstList);
  set->BitBtnOK->click();
  // Only the first kFastInputLimit chosen fields are stored, in their listed order.
  EXPECT_EQ(storedChoice(*FieldListColumnsOfPage(3)), chosen.mid(0, kFastInputLimit));
  // 32 is the last number given to 33 rows numbered from 0.
  EXPECT_EQ(scalar(QStringLiteral("SELECT max(InputSort) FROM VIEWCFG WHERE IsFastInput = 1")), 32);
}

TEST_P(OptionsDialogTest, ApplyWithoutMovesRewritesTheOrderAsListed) {
  // Spreads DisplaySort to values such as 50, 53 and 56, so a rewrite to 0, 1, 2 is visible.
  db().execute(QStringLiteral("UPDATE VIEWCFG SET DisplaySort = 50 + DisplaySort * 3 WHERE IsDisplay = 1"));
  open();
  set->selectPage(1);
  const QList<int> listed = ids(set->fieldLists->DstList);
  ASSERT_GE(listed.size(), 3);
  set->BitBtnOK->click();
  for (int i = 0; i < listed.size(); ++i)
    EXPECT_EQ(scalar(QStringLiteral("SELECT DisplaySort FROM VIEWCFG WHERE FieldID = ?"), {listed[i]}), i);
  EXPECT_EQ(main.Calls, QStringList{QStringLiteral("OpenClientView")});
}

TEST_P(OptionsDialogTest, AFailingApplySaysSoKeepsTheDialogAndStoresNothing) {
  // Only ClientName is chosen, so IncAllBtn below has many fields to add.
  db().execute(QStringLiteral("UPDATE VIEWCFG SET IsDisplay = 0"));
  db().execute(QStringLiteral("UPDATE VIEWCFG SET IsDisplay = 1 WHERE FieldID = ?"),
               {fieldId(QStringLiteral("ClientName"))});
  const QList<int> before = storedChoice(*FieldListColumnsOfPage(1));
  open();
  set->selectPage(1);
  set->fieldLists->IncAllBtn->click();
  refuseUpdatesOf(QStringLiteral("IsDisplay"));
  // The clearing statement passes (it sets 0), the first choice fails.
  set->BitBtnOK->click();
  ASSERT_TRUE(set);
  EXPECT_TRUE(set->isVisible());
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Critical);
  // The result equals the choice from before the apply, so the clearing statement that did pass is
  // not kept either.
  EXPECT_EQ(storedChoice(*FieldListColumnsOfPage(1)), before);
  EXPECT_FALSE(main.Calls.contains(QStringLiteral("OpenClientView")));
}

// One move-button case. It names the rows selected before the click and the expected contents and
// selection after it.
struct MoveCase {
  const char* name;
  const char* action;      // a button, or a move direction
  QList<int> selected;     // rows selected in the list the action works on
  bool onSource;           // act on SrcList (else DstList)
  QStringList source;      // SrcList afterwards
  QStringList destination; // DstList afterwards
  QList<int> stillSelected;
};

// SrcList starts A..E, DstList X, Y.
const MoveCase kMoves[] = {
    {"include three", ">", {0, 1, 2}, true, {"D", "E"}, {"X", "Y", "C", "B", "A"}, {0}},
    {"include the last", ">", {4}, true, {"A", "B", "C", "D"}, {"X", "Y", "E"}, {3}},
    {"exclude", "<", {0}, false, {"A", "B", "C", "D", "E", "X"}, {"Y"}, {}},
    {"include all", ">>", {}, true, {}, {"X", "Y", "A", "B", "C", "D", "E"}, {}},
    {"exclude all", "<<", {}, false, {"A", "B", "C", "D", "E", "X", "Y"}, {}, {}},
    {"top keeps the gap", "Top", {2, 4}, true, {"C", "A", "E", "B", "D"}, {"X", "Y"}, {0, 2}},
    {"top at the top", "Top", {0, 2}, true, {"A", "B", "C", "D", "E"}, {"X", "Y"}, {0, 2}},
    {"up", "Pre", {1, 3}, true, {"B", "A", "D", "C", "E"}, {"X", "Y"}, {0, 2}},
    {"down", "Next", {1, 3}, true, {"A", "C", "B", "E", "D"}, {"X", "Y"}, {2, 4}},
    {"down from the bottom", "Next", {4}, true, {"A", "B", "C", "D", "E"}, {"X", "Y"}, {4}},
    {"bottom keeps the gap", "Bott", {0, 2}, true, {"B", "D", "A", "E", "C"}, {"X", "Y"}, {2, 4}},
    {"nothing selected", "Top", {}, true, {"A", "B", "C", "D", "E"}, {"X", "Y"}, {}},
};

TEST_P(OptionsDialogTest, MoveButtons) {
  for (const MoveCase& m : kMoves) {
    SCOPED_TRACE(m.name);
    // Each case gets a new dialog on page 5. Both lists are then refilled with plain letters.
    open();
    set->selectPage(5);
    set->fieldLists->SrcList->clear();
    set->fieldLists->DstList->clear();
    set->fieldLists->SrcList->addItems({"A", "B", "C", "D", "E"});
    set->fieldLists->DstList->addItems({"X", "Y"});
    QListWidget* list = m.onSource ? set->fieldLists->SrcList : set->fieldLists->DstList;
    list->clearSelection();
    for (int row : m.selected) list->item(row)->setSelected(true);
    // The reorder buttons work on the focused list, so the acted-on list is given focus.
    list->setFocus();
    const QString action = QString::fromLatin1(m.action);
    if (action == QLatin1String(">"))
      set->fieldLists->IncludeBtn->click();
    else if (action == QLatin1String("<"))
      set->fieldLists->ExcludeBtn->click();
    else if (action == QLatin1String(">>"))
      set->fieldLists->IncAllBtn->click();
    else if (action == QLatin1String("<<"))
      set->fieldLists->ExAllBtn->click();
    else if (action == QLatin1String("Top"))
      set->fieldLists->SpeedButton1->click();
    else if (action == QLatin1String("Pre"))
      set->fieldLists->UpBtn->click();
    else if (action == QLatin1String("Next"))
      set->fieldLists->DownBtn->click();
    else
      set->fieldLists->SpeedButton2->click();
    EXPECT_EQ(texts(set->fieldLists->SrcList), m.source);
    EXPECT_EQ(texts(set->fieldLists->DstList), m.destination);
    if (!m.stillSelected.isEmpty()) {
      QList<int> selectedRows;
      for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) selectedRows << i;
      EXPECT_EQ(selectedRows, m.stillSelected);
    }
    // Include is enabled only while SrcList has items, and exclude only while DstList has items.
    EXPECT_EQ(set->fieldLists->IncludeBtn->isEnabled(), !m.source.isEmpty());
    EXPECT_EQ(set->fieldLists->ExcludeBtn->isEnabled(), !m.destination.isEmpty());
  }
  EXPECT_TRUE(boxes.records().isEmpty());
}

TEST_P(OptionsDialogTest, ReorderingWithoutAFocusedListAsksForOne) {
  open();
  set->selectPage(1);
  // With focus in a text box, neither list is focused.
  set->general->edtCaption->setFocus();
  set->fieldLists->UpBtn->click();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, S("请选择列表框"));
  EXPECT_EQ(boxes.records()[0].title, S("提示"));
}

TEST_P(OptionsDialogTest, RestoringDefaultsCopiesTheDefaultColumnOnPages3And4) {
  // Names get an "x" prefix and every width becomes 7, so both differ from their defaults.
  db().execute(QStringLiteral("UPDATE VIEWCFG SET DisplayName = 'x' || DisplayName, InputWidth = 7"));
  db().execute(QStringLiteral("UPDATE VIEWCFG SET IsFastInput = 1 WHERE FieldID = ?"),
               {fieldId(QStringLiteral("ClientName"))});
  // Counts the renameable CLIENTINFO rows (IsModify = 0) whose name differs from its default.
  // These are what restore must bring back on page 4.
  const QString changedNames = QStringLiteral(
      "SELECT count(*) FROM VIEWCFG WHERE TableName = 'CLIENTINFO' AND IsModify = 0 AND DisplayName <> "
      "DefaultDisplayName");
  const QString changedWidths =
      QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE IsFastInput = 1 AND InputWidth <> DefaultInputWidth");
  ASSERT_GT(scalar(changedNames), 0);
  ASSERT_GT(scalar(changedWidths), 0);
  // Rows that differ outside that set, which restore must leave as they are.
  const int otherNames = scalar(QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE DisplayName <> DefaultDisplayName")) -
                         scalar(changedNames);

  open();
  set->selectPage(4);
  // The first restore is cancelled, so names stay changed.
  boxes.queueAnswer(QMessageBox::Cancel);
  set->fieldGrid->BBtnRstore->click();
  EXPECT_GT(scalar(changedNames), 0);
  boxes.queueAnswer(QMessageBox::Ok);
  set->fieldGrid->BBtnRstore->click();
  ASSERT_EQ(boxes.records().size(), 2);
  // The second confirmation shows this question with the Question icon.
  EXPECT_EQ(boxes.records()[1].text, S("当前操作将恢复到默认值，原有设置将被覆盖。是否确认？"));
  EXPECT_EQ(boxes.records()[1].icon, QMessageBox::Question);
  EXPECT_EQ(scalar(changedNames), 0);
  EXPECT_GT(scalar(changedWidths), 0);  // page 4 copies names only
  EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE DisplayName <> DefaultDisplayName")),
            otherNames);

  set->selectPage(3);
  // The widths grid opened from page 3 has a close button, and its restore copies the widths.
  set->fieldLists->BBtnFastInput->click();
  EXPECT_TRUE(set->fieldGrid->BBtnCClose->isVisible());
  boxes.queueAnswer(QMessageBox::Ok);
  set->fieldGrid->BBtnRstore->click();
  EXPECT_EQ(scalar(changedWidths), 0);
  set->fieldGrid->BBtnCClose->click();
  EXPECT_EQ(set->pgc_set->currentWidget(), set->tsView);
  // Closing the grid returns to the field-list sheet and closes QrySet.
  EXPECT_FALSE(dm->get()->QrySet->isOpen());
}

TEST_P(OptionsDialogTest, ADisplayNameEditedOnPage4IsStoredByApply) {
  const int sex = fieldId(QStringLiteral("ClientSex"));
  // IsModify = 0 makes the name cell in column 2 editable.
  db().execute(QStringLiteral("UPDATE VIEWCFG SET IsModify = 0 WHERE FieldID = ?"), {sex});  // a renameable field
  open();
  set->selectPage(4);
  Dataset* q = dm->get()->QrySet;
  ASSERT_TRUE(q->locate(QStringLiteral("FieldID"), sex));
  // Uses the grid row of the dataset's current record, found by FieldID.
  const QModelIndex cell = set->fieldGrid->cxGridSet->model()->index(q->currentRow(), 2);
  EXPECT_TRUE(set->fieldGrid->cxGridSet->model()->flags(cell) & Qt::ItemIsEditable);
  EXPECT_EQ(set->fieldGrid->cxGridSet->model()->headerData(2, Qt::Horizontal).toString(), S("显示名"));
  ASSERT_TRUE(set->fieldGrid->cxGridSet->model()->setData(cell, S("男女")));
  set->BitBtnOK->click();
  EXPECT_TRUE(closed());
  EXPECT_EQ(displayName(sex), S("男女"));
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, kNextStart);
  // Apply stores the name, shows the next-start message and closes QrySet.
  EXPECT_FALSE(dm->get()->QrySet->isOpen());
}

TEST_P(OptionsDialogTest, UpdatingTheListsGivesTheDictionaryTheFieldsNames) {
  const auto addItem = [&](const char* caption, const char* field, const char* text) {
    db().execute(QStringLiteral("INSERT INTO DICT(SortName,SortSmName,SortSmOldName,Content,Taxis) VALUES(?,?,?,?,0)"),
                 {S("联系人信息"), S(caption), QString::fromLatin1(field), S(text)});
  };
  addItem("性别", "ClientSex", "男");
  addItem("性别", "ClientSex", "女");
  addItem("等级", "ClientGrade", "A");
  // Its field has no renamed display name, so its caption is expected to stay.
  addItem("联系方式", "ContactMode", "电话");  // not among the renamed lists
  db().execute(QStringLiteral("UPDATE VIEWCFG SET DisplayName = ? WHERE OldFieldName = 'ClientSex'"),
               {S("客户's 性别")});
  open();
  set->selectPage(4);
  // Rewrites each dictionary list's caption to its field's DisplayName, matched by SortSmOldName.
  set->fieldGrid->btnListBox->click();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, S("操作完成"));
  EXPECT_EQ(boxes.records()[0].title, QString());
  const auto captions = [&](const char* field) {
    Query q(db());
    q.open(QStringLiteral("SELECT DISTINCT SortSmName FROM DICT WHERE SortSmOldName = ?"), {QString::fromLatin1(field)});
    QStringList out;
    while (q.next()) out << q.text(QStringLiteral("SortSmName"));
    return out;
  };
  EXPECT_EQ(captions("ClientSex"), QStringList{S("客户's 性别")});
  EXPECT_EQ(captions("ClientGrade"), QStringList{displayName(fieldId(QStringLiteral("ClientGrade")))});
  EXPECT_EQ(captions("ContactMode"), QStringList{S("联系方式")});

  // A rename that fails says so instead of "操作完成", and renames nothing.
  db().execute(QStringLiteral("UPDATE VIEWCFG SET DisplayName = 'Grade' WHERE OldFieldName = 'ClientGrade'"));
  db().execute(QStringLiteral("UPDATE VIEWCFG SET DisplayName = 'Sex' WHERE OldFieldName = 'ClientSex'"));
  // With the dictionary table dropped, the renames cannot be written.
  db().execute(QStringLiteral("DROP TABLE DICT"));
  boxes.clear();
  set->fieldGrid->btnListBox->click();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Critical);
}

TEST_P(OptionsDialogTest, TheDictionaryPageEmbedsOneEditorAndApplyRefillsTheLists) {
  db().execute(QStringLiteral("INSERT INTO DICT(SortName,SortSmName,SortSmOldName,Content,Taxis) VALUES(?,?,?,?,0)"),
               {S("联系人信息"), S("性别"), QStringLiteral("ClientSex"), S("男")});
  open();
  set->selectPage(6);
  // The dictionary page builds its editor into pnlDict, without its header or close button.
  QPointer<DictionaryDialog> editor = set->dictionary->FDictEditor;
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_FALSE(editor->pnlHeader->isVisible());
  EXPECT_FALSE(editor->btnClose->isVisible());
  EXPECT_EQ(editor->parentWidget(), set->dictionary->pnlDict);
  EXPECT_EQ(editor->tvDict->topLevelItemCount(), 1);
  saveGrab(set, "options-page-6");
  set->selectPage(0);
  set->selectPage(6);
  // Leaving the page and coming back reuses the same editor rather than adding a second one.
  EXPECT_EQ(set->dictionary->FDictEditor, editor);
  EXPECT_EQ(set->dictionary->pnlDict->findChildren<DictionaryDialog*>().size(), 1);
  set->BitBtnOK->click();
  // OK on this page only asks the main window to refill its dictionary lists.
  EXPECT_EQ(main.Calls, QStringList{QStringLiteral("FillDictLists")});
  EXPECT_TRUE(closed());
  // The editor was a child of the dialog, so it was freed with it.
  EXPECT_FALSE(editor);  // went with the dialog
}

TEST_P(OptionsDialogTest, TheBackupFolderIsCheckedWhenShown) {
  ASSERT_TRUE(QDir(AppFolder).mkpath(QStringLiteral("Backups")));
  QTemporaryDir elsewhere;
  const struct {
    QString path;
    QString after;
  } rows[] = {
      {QStringLiteral("Backups"), QStringLiteral("Backups")},
      {QStringLiteral("NoSuchFolder"), QStringLiteral("DatBak")},
      {elsewhere.path(), elsewhere.path()},
      {elsewhere.path() + QStringLiteral("/gone"), QStringLiteral("DatBak")},
  };
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(QDir::tempPath());  // relative paths are not taken from here
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path.toStdString());
    ProgramOptions.BakPath = row.path;
    open();
    EXPECT_EQ(ProgramOptions.BakPath, row.after);
  }
  // Restores the working directory that the test changed.
  QDir::setCurrent(cwd);
}

TEST_P(OptionsDialogTest, AutostartBoxWritesTheEntry) {
  open();
  EXPECT_FALSE(set->general->chkAutoStart->isChecked());
  set->general->chkAutoStart->click();
  // The first click writes the autostart entry. The next dialog reads it back as checked.
  EXPECT_TRUE(IsAutoStart(QStringLiteral("vomarkcrm")));
  open();
  EXPECT_TRUE(set->general->chkAutoStart->isChecked());
  set->general->chkAutoStart->click();
  EXPECT_FALSE(IsAutoStart(QStringLiteral("vomarkcrm")));
  EXPECT_TRUE(boxes.records().isEmpty());
  // An entry that cannot be written is reported.
  QFile blocker(autostartDir.filePath(QStringLiteral("file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  SetAutostartFolderOverride(blocker.fileName() + QStringLiteral("/sub"));
  set->general->chkAutoStart->click();
  ASSERT_EQ(boxes.records().size(), 1);
}

TEST_P(OptionsDialogTest, InformationButtonsAndHelp) {
  open();
  set->general->btnAutoIdRead->click();
  set->general->btnIdCount->click();
  ASSERT_EQ(boxes.records().size(), 2);
  for (const MessageBoxRecord& r : boxes.records()) {
    EXPECT_TRUE(r.text.startsWith(S("说明：")));
    EXPECT_TRUE(r.text.contains(S("请输入数字，不要含有字符。")));
    EXPECT_EQ(r.icon, QMessageBox::Information);
    EXPECT_EQ(r.title, QString());
  }
  // programDir is an empty temporary folder, so no help pages can be found.
  set->Button1->click();  // no help pages in the program folder
  ASSERT_EQ(boxes.records().size(), 3);
  EXPECT_EQ(boxes.records()[2].text, S("帮助文件不存在！"));
}

TEST_P(OptionsDialogTest, OpenersShowTheRightPageAndMakeOneDialog) {
  // Registers a factory that builds the dialog on the fixture's data module and fake main window.
  // The previous factory is kept so it can be put back at the end.
  const FormFactory previous = RegisterFormClass(OptionsDialog::staticMetaObject, [this](QWidget* owner) -> QWidget* {
    return new OptionsDialog(*dm->get()->ADOCM, dm->get()->QrySet, main, owner);
  });
  int shownPage = -1;
  // ShowOptionsDialog returns only after its dialog closes. This zero-delay timer runs inside it,
  // reads the page and closes the dialog.
  QTimer::singleShot(0, [&] {
    if (Fset) {
      shownPage = Fset->currentPage();
      Fset->BitBtnClose->click();
    }
  });
  ShowOptionsDialog(2);
  EXPECT_EQ(shownPage, 2);
  // Fset is cleared once the shown dialog closes.
  EXPECT_FALSE(Fset);

  QWidget owner;
  // Opens a dialog owned by the widget and returns without waiting.
  OpenOptionsDialogFrom(&owner);
  QPointer<OptionsDialog> first = Fset;
  ASSERT_TRUE(first);
  EXPECT_EQ(first->parentWidget(), &owner);
  // A second open from the same owner reuses the first dialog.
  OpenOptionsDialogFrom(&owner);
  EXPECT_EQ(Fset, first);
  EXPECT_EQ(owner.findChildren<OptionsDialog*>().size(), 1);
  first->close();
  // Freeing the closed dialog clears Fset as well.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(Fset);
  // Puts back the factory that was registered before this test.
  RegisterFormClass(OptionsDialog::staticMetaObject, previous);
}

}  // namespace

// Instantiates every test above once per database engine.
VM_INSTANTIATE_ENGINE_TEST(OptionsDialogTest);
