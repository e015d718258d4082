// The record editor's own behaviours on every engine, driven through its
// widgets: the identity number per state, the lunar boxes, the owner box by
// user kind, the group and initials dialogs, the switchable number editors
// with their Config.ini choice, the mail, chat and web links through the
// shell hook, and the address and number lookups over small side files.
#include "controls/CheckTreeView.h"
#include "core/app/AppState.h"
#include "core/app/PersonName.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/database/Schema.h"
#include "core/records/IdentityNumber.h"
#include "core/users/LoginAuth.h"
#include "dialogs/records/PinyinCorrectionDialog.h"
#include "dialogs/records/RecordGroupsDialog.h"
#include "dialogs/users/OwnerPickerDialog.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/MainWindow.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Query.h"
#include "platform/files/AppPaths.h"
#include "platform/system/Shell.h"
#include "platform/system/SystemHelpers.h"
#include "platform/ui/FieldBinder.h"
#include "platform/ui/MessageBox.h"
#include "tests/querytool/SideFileFixture.h"
#include "tests/support/Builders.h"
#include "tests/support/ProgramWorld.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <memory>

using namespace vm;

// Exercises the record editor of a live MainWindow on each database engine. A fixture builds the
// program world, a customer group and the window, and shows a freshly inserted customer through
// the client view. Each test then drives the editor's widgets and reads the outcome from the
// dataset, the status bar pane, captured message boxes, captured shell calls or the database
// itself. Modal dialogs are answered by a polling timer that has to be armed before the action
// that opens them. Most tests walk a table of cases in order, and some cases rely on state left by
// earlier ones. The PrintTo overload lets gtest print QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// An identity number of 17 digits with its check character.
QString withCheck(const char* digits17) {
  // The 17 digits are padded with a placeholder '0' so GetIDCheckChar receives an 18-character
  // number. The cases below treat its result as the correct check character for those digits; the
  // wrong-check case is built by swapping it for another digit.
  const QString n = QString::fromLatin1(digits17);
  return n + GetIDCheckChar(n + QLatin1Char('0'));
}

// Parameterised per engine by VM_INSTANTIATE_ENGINE_TEST at the end. Each test gets a fresh world,
// a group captioned as the customer group, and a MainWindow whose editor is published through the
// global Fmain.
class RecordEditorExtrasTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    // Steps run in order: engine setup, world preparation, the dat folder that writeSideFiles
    // needs, the two ProgramOptions values, then attaching the world. Any of the
    // ASSERT_NO_FATAL_FAILURE checks stops SetUp early.
    EngineTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(m_world.prepare(db()));
    QDir(m_world.folder()).mkpath(QStringLiteral("dat"));
    ProgramOptions.PromptSeconds = 0;
    ProgramOptions.IsShowMsgSort = false;
    ASSERT_NO_FATAL_FAILURE(m_world.attach(db()));
    adminId = m_world.adminId;
    group = vmtest::GroupBuilder(db()).caption(QStringLiteral("客户")).insert();
    window = std::make_unique<MainWindow>();
    // Made in turns after the first showing in the program; at once here.
    window->FEditor->makePage(window->FEditor->TabSheetPerson);
    window->FEditor->makePage(window->FEditor->TabSheetCompany);
    // Code that reaches the window through Fmain sees this instance; TearDown clears it again.
    Fmain = window.get();
    editor = window->FEditor;
  }

  void TearDown() override {
    // The window goes first, while Fmain still points at it and the world it uses is still
    // running; the world stops only after that.
    window.reset();
    Fmain = nullptr;
    m_world.stop();
    EngineTest::TearDown();
  }

  void loginAs(const QString& userId, const QString& shownName) {
    vmtest::ProgramWorld::login(*DM->ADOCM, userId, shownName);
  }
  QString addUser(const QString& name, const QList<int>& categories) {
    return vmtest::UserBuilder(db())
        .name(name)
        .rightsGroup(vmtest::AddRightsGroup(db(), QStringLiteral("业务组"), categories))
        .range(30)
        .insert();
  }
  // A record shown in the editor (the group's node opened).
  QString showRecord(vmtest::CustomerBuilder builder) {
    // Every shown record is owned by the administrator and filed in the fixture's group, so
    // opening that group's node loads it into QryViewClient.
    const QString id = builder.owner(adminId).inGroup(group).insert();
    CatalogRow node;
    node.ID = group;
    node.IsGroup = 1;
    node.Caption = QStringLiteral("客户");
    window->FClientView->OpenNode(node);
    // locate moves the dataset's cursor to the new row, which is what the editor displays. EXPECT
    // rather than ASSERT keeps the helper returning the id even when the row is not found.
    EXPECT_TRUE(q()->locate(QStringLiteral("ClientID"), id));
    return id;
  }
  QString showRecord(const QString& name) { return showRecord(vmtest::CustomerBuilder(db()).name(name)); }
  Dataset* q() const { return DM->QryViewClient; }
  QString value(const QString& id, const QString& field) {
    // Reads straight from CLIENTINFO, so it shows what has been saved, not a pending edit in the
    // dataset. The column name is spliced into the SQL, so only fixed column names are passed.
    return QueryScalar(db(), QStringLiteral("SELECT %1 FROM CLIENTINFO WHERE ClientID = ?").arg(field), {id})
        .toString();
  }
  // Text of the status bar pane. Tests set it to "-" before an action so that an unchanged pane
  // can be told apart from one that was cleared.
  QString status() const { return window->RzSP2->text(); }
  QLineEdit* line(const char* name) const { return editor->widgetAs<QLineEdit>(QString::fromLatin1(name)); }
  QComboBox* combo(const char* name) const { return editor->widgetAs<QComboBox>(QString::fromLatin1(name)); }
  QAction* button(const char* name) const {
    QWidget* w = editor->widget(QString::fromLatin1(name));
    // The button is the action embedded in the named editor, whose object name adds the suffix
    // "Button"; a name with no such widget yields nullptr.
    return w ? w->findChild<QAction*>(QString::fromLatin1(name) + QStringLiteral("Button")) : nullptr;
  }
  void editMode(bool on) {
    // Triggers the edit toggle only when its checked state differs, so asking for the current mode
    // changes nothing.
    if (editor->BXItemTEdit->isChecked() != on) editor->BXItemTEdit->trigger();
  }
  QStringList boxTexts() const {
    QStringList texts;
    // Only the texts of the captured message boxes, in the order they were shown.
    for (const MessageBoxRecord& r : boxes.records()) texts << r.text;
    return texts;
  }
  // Runs `work` on the next modal window as soon as it is up (the modal
  // loop keeps running meanwhile); records the window's class.
  void whenModal(std::function<void(QWidget*)> work) {
    // The timer is parented to the window, so one that never finds a modal is destroyed with the
    // window. The work must be armed before the call that runs the modal loop, because that call
    // does not return until the dialog closes.
    auto* timer = new QTimer(window.get());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, window.get(), [this, timer, work] {
      QWidget* modal = QApplication::activeModalWidget();
      // Polls every 10 ms until a visible modal window exists. It then stops and deletes itself,
      // so `work` runs once, for the first such window only.
      if (!modal || !modal->isVisible()) return;
      timer->stop();
      timer->deleteLater();
      modalClasses << QString::fromLatin1(modal->metaObject()->className());
      work(modal);
    });
    timer->start();
  }
  void writeSideFiles(bool city = true, bool mobile = true) {
    // Both files are removed first, so passing false for either leaves that file absent rather
    // than keeping one from an earlier case.
    const QString dat = m_world.folder() + QStringLiteral("/dat/");
    QFile::remove(dat + QStringLiteral("city.dat"));
    QFile::remove(dat + QStringLiteral("mob.dat"));
    if (city) vm::test::WriteCityFile(dat + QStringLiteral("city.dat"));
    if (mobile) vm::test::WriteMobileFile(dat + QStringLiteral("mob.dat"));
  }
  static QStringList items(const QComboBox* c) {
    QStringList out;
    // The combo's list items in order; the edit text is not included.
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
  }
  static void leave(QWidget* w) {
    // The focus-out event is delivered directly to the widget without moving real focus, which
    // runs the editor's on-leave handling.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w, &out);
  }
  // Left press at (3,3), just inside the widget's corner, with no release.
  static void press(QWidget* w) { QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3)); }

  QString adminId;
  int group = 0;
  std::unique_ptr<MainWindow> window;
  RecordEditor* editor = nullptr;
  // These hooks belong to the fixture, so message boxes and shell launches are captured for the
  // whole test, and tests clear them between cases.
  MessageBoxHook boxes;
  ShellHook shell;
  // Class names of the modal windows that whenModal handled, filled in the order they appeared.
  QStringList modalClasses;

 private:
  vmtest::ProgramWorld m_world;
};

// ------------------------------------------------------------ identity

TEST_P(RecordEditorExtrasTest, IdentityNumberFillsBirthdayAndSexByState) {
  // Each case gives the number stored on a record, whether it is typed into a new record instead,
  // and the expected status text, birthday and sex. A null birthday means the record's birthday
  // and sex are expected to stay untouched.
  const struct {
    const char* what;
    QString number;
    bool insert;
    QString status;
    QDate birthday;  // null: unchanged
    QString sex;
  } cases[] = {
      {"18 characters, male, browsed", withCheck("11010519900307123"), false, QStringLiteral("身份证有效"),
       QDate(1990, 3, 7), QStringLiteral("男")},
      {"18 characters, female", withCheck("11010519491231002"), false, QStringLiteral("身份证有效"),
       QDate(1949, 12, 31), QStringLiteral("女")},
      {"15 characters", QStringLiteral("110105491231002"), false, QStringLiteral("身份证有效"), QDate(1949, 12, 31),
       QStringLiteral("女")},
      {"a new record gets the status only", withCheck("11010519900307123"), true, QStringLiteral("身份证有效"), {}, {}},
      {"wrong check character", QStringLiteral("11010519900307123") + (withCheck("11010519900307123").endsWith('0')
                                                                          ? QStringLiteral("1")
                                                                          : QStringLiteral("0")),
       false, QStringLiteral("身份证校验错误"), {}, {}},
      // Other faults say nothing, and the status of an earlier number goes.
      {"not a number", QStringLiteral("1101051990"), false, QString(), {}, {}},
      {"16 characters", QStringLiteral("1101051990030712"), false, QString(), {}, {}},
      {"no real date", withCheck("11010519901307123"), false, QString(), {}, {}},
      {"born in the future", QStringLiteral("110105209901010039"), false, QString(), {}, {}},
  };
  // Every case closes the dataset and inserts a new record with sex "保密". This lets a filled-in
  // sex show as a change that is not yet saved.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    q()->close();
    const QString id = showRecord(vmtest::CustomerBuilder(db())
                                      .name(QStringLiteral("证"))
                                      .field(QStringLiteral("IDNumber"), c.number)
                                      .field(QStringLiteral("ClientSex"), QStringLiteral("保密")));
    if (c.insert) {
      // Starts a blank record in insert state; the number is then set on the dataset, not on the
      // displayed record.
      editor->BtnEmptyClick();
      ASSERT_EQ(q()->state(), Dataset::State::Insert);
      q()->setValue(QStringLiteral("IDNumber"), c.number);
    }
    EXPECT_EQ(line("cxIDNumber")->text(), c.number);
    window->RzSP2->setText(QStringLiteral("-"));
    // The button beside the ID editor validates the number. A valid number on an existing record
    // moves it into edit state with birthday and sex filled: the 15-character 110105491231002
    // gives 1949-12-31 and female, like its 18-character form. A new record gets only the status.
    button("cxIDNumber")->trigger();
    EXPECT_EQ(status(), c.status);
    if (c.birthday.isValid()) {
      EXPECT_EQ(q()->state(), Dataset::State::Edit);
      EXPECT_EQ(q()->value(QStringLiteral("Birthday")).toDate(), c.birthday);
      EXPECT_EQ(q()->text(QStringLiteral("ClientSex")), c.sex);
      // The database still holds the original sex because nothing has been posted.
      EXPECT_EQ(value(id, QStringLiteral("ClientSex")), QStringLiteral("保密"));  // not saved yet
    } else if (c.insert) {
      EXPECT_EQ(q()->state(), Dataset::State::Insert);
      EXPECT_TRUE(q()->value(QStringLiteral("Birthday")).isNull());
    } else {
      EXPECT_EQ(q()->state(), Dataset::State::Browse);
    }
    // Cancel and the RecordOpState reset leave the next case starting from a closed, idle dataset.
    q()->cancel();
    RecordOpState = 0;
  }
}

// --------------------------------------------------------------- lunar

TEST_P(RecordEditorExtrasTest, StoredLunarBirthdaySplitsByCharacters) {
  // Stored lunar text splits by position: the last two characters are the day, the two before them
  // are the month, and the rest is the year. "1正月初一" thus gives year "1". The shorter strings and
  // the null value shown here leave all three boxes empty.
  const struct {
    QString stored;
    QString year, month, day;
  } cases[] = {
      {QStringLiteral("甲子(1984)正月初一"), QStringLiteral("甲子(1984)"), QStringLiteral("正月"),
       QStringLiteral("初一")},
      {QStringLiteral("(2001)冬月三十"), QStringLiteral("(2001)"), QStringLiteral("冬月"), QStringLiteral("三十")},
      {QStringLiteral("庚子(2020)闰四初一"), QStringLiteral("庚子(2020)"), QStringLiteral("闰四"),
       QStringLiteral("初一")},
      {QStringLiteral("1正月初一"), QStringLiteral("1"), QStringLiteral("正月"), QStringLiteral("初一")},
      {QStringLiteral("正月初"), {}, {}, {}},
      {QStringLiteral("初一"), {}, {}, {}},
      {QString(), {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    q()->close();
    // A null QString is stored as a null QVariant, so the empty case puts NULL in the column, not
    // an empty string.
    showRecord(vmtest::CustomerBuilder(db()).name(QStringLiteral("农")).field(QStringLiteral("CnBirthday"),
                                                                              c.stored.isNull() ? QVariant() : c.stored));
    EXPECT_EQ(editor->EdtYearCn->text(), c.year);
    EXPECT_EQ(editor->cboxCnMonth->currentText(), c.month);
    EXPECT_EQ(editor->cboxCnDay->currentText(), c.day);
    // Showing a record is no change of the user's.
    EXPECT_EQ(q()->state(), Dataset::State::Browse);
  }
}

TEST_P(RecordEditorExtrasTest, LunarButtonsAndTheirSave) {
  const QString id = showRecord(QStringLiteral("农历"));
  editMode(true);
  // In edit mode the lists hold 12 months and 30 days.
  EXPECT_EQ(editor->cboxCnMonth->count(), 12);
  EXPECT_EQ(editor->cboxCnDay->count(), 30);
  EXPECT_EQ(editor->btnGetCnBirthday->toolTip(), QStringLiteral("计算农历生日"));
  EXPECT_EQ(editor->SpeedButton1->toolTip(), QStringLiteral("直接变成农历"));

  // Without a birthday: every box empty, and SpeedButton1 does nothing.
  editor->EdtYearCn->setText(QStringLiteral("旧"));
  // With no birthday on the record, the compute button clears the year, month and zodiac boxes,
  // including text typed there before. The direct button leaves them as they are.
  editor->btnGetCnBirthday->click();
  EXPECT_EQ(editor->EdtYearCn->text(), QString());
  EXPECT_EQ(editor->cboxCnMonth->currentText(), QString());
  EXPECT_EQ(editor->lblShenXiao->text(), QString());
  editor->EdtYearCn->setText(QStringLiteral("旧"));
  editor->SpeedButton1->click();
  EXPECT_EQ(editor->EdtYearCn->text(), QStringLiteral("旧"));

  const struct {
    const char* what;
    QDate birthday;
    // Pointer to the editor's button member, so one table can exercise both buttons with
    // `(editor->*c.button)`.
    QToolButton* RecordEditor::*button;
    QString year, month, day, animal;
  } cases[] = {
      {"computed, a leap month", QDate(2020, 5, 23), &RecordEditor::btnGetCnBirthday, QStringLiteral("庚子(2020)"),
       QStringLiteral("闰四"), QStringLiteral("初一"), QStringLiteral("鼠")},
      {"computed", QDate(2021, 3, 15), &RecordEditor::btnGetCnBirthday, QStringLiteral("辛丑(2021)"),
       QStringLiteral("二月"), QStringLiteral("初三"), QStringLiteral("牛")},
      {"taken as lunar", QDate(2021, 3, 15), &RecordEditor::SpeedButton1, QStringLiteral("(2021)"),
       QStringLiteral("三月"), QStringLiteral("十五"), QString()},
      {"taken as lunar, the 31st", QDate(1999, 12, 31), &RecordEditor::SpeedButton1, QStringLiteral("(1999)"),
       QStringLiteral("腊月"), QString(), QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // After the previous case's save the record is browsing again, so edit() is called only from
    // Browse.
    if (q()->state() == Dataset::State::Browse) q()->edit();
    q()->setValue(QStringLiteral("Birthday"), c.birthday);
    (editor->*c.button)->click();
    EXPECT_EQ(editor->EdtYearCn->text(), c.year);
    EXPECT_EQ(editor->cboxCnMonth->currentText(), c.month);
    EXPECT_EQ(editor->cboxCnDay->currentText(), c.day);
    EXPECT_EQ(editor->lblShenXiao->text(), c.animal);
    // Saved as written and read back by the fixed split.
    editor->BtnACKClick();
    ASSERT_EQ(q()->state(), Dataset::State::Browse);
    // The column holds year, month and day concatenated with no separator. Reopening the group
    // below reads it back through the positional split.
    EXPECT_EQ(value(id, QStringLiteral("CnBirthday")), c.year + c.month + c.day);
    q()->close();
    // The client view is reopened and the group node opened again, so the boxes are filled from
    // the stored text and not from the editor's own values.
    window->FClientView->OpenClientView();
    CatalogRow node;
    node.ID = group;
    node.IsGroup = 1;
    window->FClientView->OpenNode(node);
    ASSERT_TRUE(q()->locate(QStringLiteral("ClientID"), id));
    EXPECT_EQ(editor->EdtYearCn->text() + editor->cboxCnMonth->currentText() + editor->cboxCnDay->currentText(),
              c.year + c.month + c.day);
  }

  // A box change by the user puts the record into edit state; undo shows
  // the stored value again.
  const QString day = editor->cboxCnDay->currentText();
  // A change made through the box itself counts as a user change and moves the record into edit
  // state, unlike the filling done when a record is shown.
  editor->cboxCnDay->setCurrentIndex(4);
  EXPECT_EQ(q()->state(), Dataset::State::Edit);
  // The queued Ok answers the message box that the undo shows before it discards the edit.
  boxes.queueAnswer(QMessageBox::Ok);
  editor->BXItemTUndoClick();
  EXPECT_EQ(q()->state(), Dataset::State::Browse);
  EXPECT_EQ(editor->cboxCnDay->currentText(), day);
  // Browse mode: the lunar boxes are disabled.
  editMode(false);
  EXPECT_FALSE(editor->cboxCnMonth->isEnabled());
}

// --------------------------------------------------------------- owner

TEST_P(RecordEditorExtrasTest, OwnerBoxByUserKind) {
  // Takes the department of the first Dept row, so the new seller shares the administrator's
  // department and the button text can be predicted.
  const QString dept = QueryScalar(db(), QStringLiteral("SELECT DeptName FROM Dept")).toString();
  const QString seller = vmtest::UserBuilder(db()).name(QStringLiteral("李四")).department(dept).insert();
  const QString id = showRecord(QStringLiteral("主"));
  EXPECT_EQ(editor->btnEdtUserName->text(), QStringLiteral("管理员(%1)").arg(dept));

  // Cases run in order and share the record. The second and third expect 李四, who is still the
  // owner left by the first case.
  const struct {
    const char* what;
    bool admin;
    QString tick;  // employee ticked in the picker; empty: none
    QString owner;
    QString shown;
  } cases[] = {
      {"administrator picks 李四", true, QStringLiteral("李四"), seller, QStringLiteral("李四")},
      {"administrator unticks everybody", true, QString(), seller, QStringLiteral("李四")},
      {"a user is refused", false, QStringLiteral("管理员"), seller, QStringLiteral("李四")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // CurrentUserIsSystem is the global that decides whether the picker opens at all.
    CurrentUserIsSystem = c.admin;
    boxes.clear();
    modalClasses.clear();
    whenModal([&](QWidget* modal) {
      auto* picker = qobject_cast<OwnerPickerDialog*>(modal);
      ASSERT_NE(picker, nullptr);
      // The picker's tree may fill after the dialog is shown. If it is still empty, the handler
      // waits up to 10 seconds for treeFilled before ticking.
      if (picker->VSTreeQuery->topLevelItemCount() == 0) {
        QSignalSpy filled(picker, &OwnerPickerDialog::treeFilled);
        filled.wait(10000);
      }
      for (QTreeWidgetItemIterator it(picker->VSTreeQuery); *it; ++it) {
        // Only checkable rows are employees. Each one is ticked when its text matches the case's
        // name and unticked otherwise, so an empty name unticks everyone.
        if (!((*it)->flags() & Qt::ItemIsUserCheckable)) continue;
        const bool on = (*it)->text(0) == c.tick;
        (*it)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
      }
      picker->btnApply->click();
    });
    editor->btnEdtUserName->findChild<QAction*>(QStringLiteral("btnEdtUserNameButton"))->trigger();
    if (c.admin) {
      EXPECT_EQ(modalClasses, QStringList{QStringLiteral("vm::OwnerPickerDialog")});
      EXPECT_TRUE(boxes.records().isEmpty());
    } else {
      EXPECT_TRUE(modalClasses.isEmpty());
      // A refused user sees exactly one Information box and no dialog, and the owner stays as it
      // was.
      EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("只有管理员可以进行此操作。")});
      EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Information);
    }
    EXPECT_EQ(q()->text(QStringLiteral("UserID")), c.owner);
    // Only the start of the text is compared, because the button appends the department in
    // parentheses after the name.
    EXPECT_TRUE(editor->btnEdtUserName->text().startsWith(c.shown));
  }
  // Saving persists the owner chosen in the first case, which the later cases left in place.
  editor->BtnACKClick();
  EXPECT_EQ(value(id, QStringLiteral("UserID")), seller);
}

// -------------------------------------------------- groups and initials

TEST_P(RecordEditorExtrasTest, GroupButtonOpensTheChooserOnlyWhileEditing) {
  const int other = vmtest::GroupBuilder(db()).caption(QStringLiteral("伙伴")).insert();
  const QString id = showRecord(QStringLiteral("组"));
  // Browse mode: nothing opens.
  button("cxClassView")->trigger();
  QCoreApplication::processEvents();  // a dialog opened from a posted call would be up now
  EXPECT_TRUE(modalClasses.isEmpty());
  editMode(true);
  whenModal([&](QWidget* modal) {
    auto* chooser = qobject_cast<RecordGroupsDialog*>(modal);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->FClientID, id);
    // Ticks the second group in addition to the record's current one. The editor then shows both
    // captions joined by "/", in the order the test expects.
    chooser->CheckTree->SetChecked(chooser->nodeOfGroup(other), true);
    chooser->BtnYes->click();
  });
  button("cxClassView")->trigger();
  EXPECT_EQ(modalClasses, QStringList{QStringLiteral("vm::RecordGroupsDialog")});
  EXPECT_EQ(editor->cxClassView->text(), QStringLiteral("客户/伙伴"));
  editor->BtnACKClick();
  EXPECT_EQ(value(id, QStringLiteral("ClassView")), QStringLiteral("客户/伙伴"));
}

TEST_P(RecordEditorExtrasTest, InitialsCommandOnlyInEditModeAndKeptBySave) {
  // The initials command is also listed in the main window's Edit menu, with this caption.
  EXPECT_TRUE(window->mnuEdit->actions().contains(editor->BXItemEditPY));
  EXPECT_EQ(editor->BXItemEditPY->text(), QStringLiteral("编辑当前拼音"));
  const QString id = showRecord(QStringLiteral("曾小贤"));
  editor->BXItemEditPY->trigger();
  QCoreApplication::processEvents();  // a dialog opened from a posted call would be up now
  EXPECT_TRUE(modalClasses.isEmpty());

  editMode(true);
  // The name is being edited: the typed initials win over the computed ones.
  editor->cxClientName->selectAll();
  QTest::keyClicks(editor->cxClientName, QStringLiteral("Zeng"));
  whenModal([](QWidget* modal) {
    auto* dlg = qobject_cast<PinyinCorrectionDialog*>(modal);
    ASSERT_NE(dlg, nullptr);
    // Initials typed in lower case in the dialog are saved in upper case, and they replace
    // whatever would be derived from the typed name.
    QTest::keyClicks(dlg->Edit1, QStringLiteral("zxx"));
    dlg->BitBtn1->click();
  });
  editor->BXItemEditPY->trigger();
  EXPECT_EQ(modalClasses, QStringList{QStringLiteral("vm::PinyinCorrectionDialog")});
  editor->BtnACKClick();
  EXPECT_EQ(value(id, QStringLiteral("ClientName")), QStringLiteral("Zeng"));
  EXPECT_EQ(value(id, QStringLiteral("ClientSName")), QStringLiteral("ZXX"));
}

// ------------------------------------------------------- number editors

TEST_P(RecordEditorExtrasTest, PhoneFieldsFollowConfigAndTheMenu) {
  // Renames the HomeTel column's display caption in VIEWCFG; reloading the menu captions picks up
  // the new text.
  db().execute(QStringLiteral("UPDATE VIEWCFG SET DisplayName = '宅电' WHERE OldFieldName = 'HomeTel'"));
  editor->LoadPhoneMenuCaptions();
  QStringList captions;
  for (QAction* a : editor->pmSField->actions()) captions << a->text();
  ASSERT_EQ(captions.size(), 8);
  // Menu items are padded by PadPersonName: a two-character caption gets full-width spaces between
  // its characters, and QQ gets the same padding.
  EXPECT_EQ(captions[4], QStringLiteral("宅　　电"));  // padded as a two-character name
  EXPECT_EQ(captions[7], PadPersonName(QStringLiteral("QQ")));

  // Each case sets the four Config.ini choices and expects the fields bound to editors cxEF1 to
  // cxEF4. A name is matched regardless of case ("qq" binds QQ). Names that are not phone fields,
  // and an empty one, fall back to that slot's default: MobileTel, COTel and COFax for slots 1 to
  // 3.
  const struct {
    const char* what;
    QString configured[4];
    QString fields[4];
    QString label1;
  } cases[] = {
      {"Config.ini values",
       {QStringLiteral("HomeTel"), QStringLiteral("qq"), QStringLiteral("COTel"), QStringLiteral("HomeFax")},
       {QStringLiteral("HomeTel"), QStringLiteral("QQ"), QStringLiteral("COTel"), QStringLiteral("HomeFax")},
       QStringLiteral("宅　　电")},
      {"bogus names fall back",
       {QStringLiteral("ClientName"), QStringLiteral("x'; DROP TABLE CLIENTINFO;--"), QString(),
        QStringLiteral("MoveTel")},
       {QStringLiteral("MobileTel"), QStringLiteral("COTel"), QStringLiteral("COFax"), QStringLiteral("MoveTel")},
       QStringLiteral("手　　机")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MainWindowSettings& s = window->settings();
    s.Edit1 = c.configured[0];
    s.Edit2 = c.configured[1];
    s.Edit3 = c.configured[2];
    s.Edit4 = c.configured[3];
    // Re-applies the choice from the settings object; the binder and label cxLF1 follow the field
    // now bound to slot 1.
    editor->ApplyPhoneFieldChoice();
    for (int i = 1; i <= 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(editor->phoneField(i), c.fields[i - 1]);
      EXPECT_EQ(editor->binder()->fieldOf(editor->widget(QStringLiteral("cxEF%1").arg(i))), c.fields[i - 1]);
    }
    EXPECT_EQ(qobject_cast<QLabel*>(editor->widget(QStringLiteral("cxLF1")))->text(), c.label1);
  }
  // The table still exists and holds no rows after the configured values were applied, so the
  // count query succeeds with 0.
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO")).toInt(), 0);

  // A press on a label opens the menu for it; an item switches the editor.
  window->show();
  showRecord(vmtest::CustomerBuilder(db()).name(QStringLiteral("号")).field(QStringLiteral("QQ"), QStringLiteral("10001")));
  // A press on label 3 remembers slot 3 in FPhoneLabel and pops up the shared field menu for it.
  press(editor->widget(QStringLiteral("cxLF3")));
  EXPECT_EQ(editor->FPhoneLabel, 3);
  EXPECT_TRUE(editor->pmSField->isVisible());
  editor->pmSField->hide();
  // NC8 is the eighth item, QQ. Triggering it rebinds slot 3: the label takes that caption, the
  // editor shows the record's QQ value, and the choice is written to settings Edit3.
  editor->pmSField->findChild<QAction*>(QStringLiteral("NC8"))->trigger();
  EXPECT_EQ(qobject_cast<QLabel*>(editor->widget(QStringLiteral("cxLF3")))->text(), captions[7]);
  EXPECT_EQ(line("cxEF3")->text(), QStringLiteral("10001"));
  EXPECT_EQ(window->settings().Edit3, QStringLiteral("QQ"));
  // Its button now opens the chat address instead of a lookup.
  button("cxEF3")->trigger();
  // With QQ bound, the slot's button builds a tencent message address from the number instead of
  // running a number lookup.
  ASSERT_EQ(shell.calls().size(), 1);
  EXPECT_EQ(shell.calls()[0].target, QStringLiteral("tencent://message/?uin=10001&Menu=yes"));
}

// --------------------------------------------------------------- links

TEST_P(RecordEditorExtrasTest, LinksOpenOnlySafeAddresses) {
  showRecord(QStringLiteral("链"));
  // Each case puts text into one link editor and triggers its button. The expected target is what
  // the shell hook receives, or nothing when the text is refused.
  const struct {
    const char* editor;
    QString text;
    QString opened;  // empty: nothing handed to the desktop
  } cases[] = {
      {"cxEmail", QStringLiteral(" sales@example.com "), QStringLiteral("mailto:sales@example.com")},
      {"cxEmail2", QStringLiteral("a@b.com?attach=/etc/passwd"), QStringLiteral("mailto:a@b.com%3Fattach%3D%2Fetc%2Fpasswd")},
      {"cxHEmail", QStringLiteral("a@b.com&cc=x@evil.com"), QStringLiteral("mailto:a@b.com%26cc%3Dx@evil.com")},
      {"cxMSN", QStringLiteral("张@例子.cn"), QStringLiteral("mailto:张@例子.cn")},
      {"cxEmail", QString(), QString()},
      {"cxQQ", QStringLiteral("123456"), QStringLiteral("tencent://message/?uin=123456&Menu=yes")},
      {"cxQQ", QStringLiteral("123&Menu=no"), QString()},
      {"cxHomeWeb", QStringLiteral("www.example.com"), QStringLiteral("http://www.example.com")},
      {"cxCOWeb", QStringLiteral("HTTPS://example.com/a b"), QStringLiteral("https://example.com/a b")},
      {"cxCOWeb", QStringLiteral("example.com:8080/x"), QStringLiteral("http://example.com:8080/x")},
      {"cxHomeWeb", QStringLiteral("javascript:alert(1)"), QString()},
      {"cxHomeWeb", QStringLiteral("file:///etc/passwd"), QString()},
      {"cxCOWeb", QStringLiteral("ftp://example.com"), QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.editor) + " " + c.text.toStdString());
    shell.clear();
    line(c.editor)->setText(c.text);
    button(c.editor)->trigger();
    if (c.opened.isEmpty()) {
      EXPECT_TRUE(shell.calls().isEmpty());
    } else {
      ASSERT_EQ(shell.calls().size(), 1);
      EXPECT_EQ(shell.calls()[0].target, c.opened);
    }
  }
}

// ------------------------------------------------------------- addresses

TEST_P(RecordEditorExtrasTest, AddressBoxesFillAndRefill) {
  writeSideFiles();
  // The three province boxes are filled from city.dat in the file's order, and each holds the same
  // list.
  editor->LoadEditorLists();
  EXPECT_EQ(items(combo("cxCOProvince")),
            (QStringList{QStringLiteral("浙江省"), QStringLiteral("福建省"), QStringLiteral("北京市"),
                         QStringLiteral("湖南省"), QStringLiteral("Hong Kong")}));
  EXPECT_EQ(items(combo("cxHomeProvince")), items(combo("cxCCOProvince")));
  // Each list opens wide enough for its items, however narrow its box.
  for (const char* name : {"cxCOProvince", "cxHomeProvince", "cxCCOProvince"}) {
    QComboBox* box = combo(name);
    // Even at 40 pixels wide, each box's list view must be at least the width of its longest item,
    // "Hong Kong", plus 16 pixels.
    box->resize(40, box->height());
    EXPECT_GE(box->view()->minimumWidth(), box->view()->fontMetrics().horizontalAdvance(QStringLiteral("Hong Kong")) + 16)
        << name;
  }
  showRecord(QStringLiteral("址"));
  editMode(true);
  const struct {
    const char* province;
    const char* area;
    const char* city;
  } pages[] = {{"cxCOProvince", "cxCOCArea", "cxCOCity"},
               {"cxCCOProvince", "cxCCOArea", "cxCCOCity"},
               {"cxHomeProvince", "cxHomeArea", "cxHomeCity"}};
  // The same province, region and city steps are repeated on the company, second company and home
  // pages.
  for (const auto& p : pages) {
    SCOPED_TRACE(p.province);
    combo(p.province)->setCurrentText(QStringLiteral("浙江省"));
    // Leaving the province box fills the region box with that province's regions, each once and in
    // ID order. The city box is not cleared by this.
    leave(combo(p.province));
    // Each region once, in ID order; the city box keeps its list.
    EXPECT_EQ(items(combo(p.area)), (QStringList{QStringLiteral("杭州市"), QStringLiteral("宁波市")}));
    EXPECT_TRUE(items(combo(p.city)).isEmpty());
    combo(p.area)->setCurrentText(QStringLiteral("杭州市"));
    // Leaving the region box fills the city list, with the region itself first and its districts
    // after it.
    leave(combo(p.area));
    EXPECT_EQ(items(combo(p.city)),
              (QStringList{QStringLiteral("杭州市"), QStringLiteral("上城区"), QStringLiteral("西湖区")}));
    // The record's value is what was typed, not a list item.
    EXPECT_EQ(combo(p.area)->currentText(), QStringLiteral("杭州市"));
    // A press after a province change refills the regions once.
    combo(p.province)->setCurrentText(QStringLiteral("湖南省"));
    // A press on the region box after the province changed re-queries once. After clearing the
    // list, a second press with no province change in between runs no query and leaves it empty.
    press(combo(p.area));
    EXPECT_EQ(items(combo(p.area)), (QStringList{QStringLiteral("长沙市"), QStringLiteral("株洲市")}));
    combo(p.area)->clear();
    press(combo(p.area));
    EXPECT_TRUE(items(combo(p.area)).isEmpty());  // no change since: no query
    // And a press on the city box after a region change.
    combo(p.area)->setCurrentText(QStringLiteral("株洲市"));
    press(combo(p.city));
    EXPECT_EQ(items(combo(p.city)), QStringList{QStringLiteral("株洲市")});
  }
  // The dataset holds what was last typed: COProvince keeps 湖南省 from the company page, and the
  // home city box feeds HomeCountry.
  EXPECT_EQ(q()->text(QStringLiteral("COProvince")), QStringLiteral("湖南省"));
  EXPECT_EQ(q()->text(QStringLiteral("HomeCountry")), QStringLiteral("株洲市"));

  // Without city.dat: the status says so and the list stays.
  writeSideFiles(false, false);
  // With city.dat removed, leaving the province box only reports the missing file in the status
  // pane; the city list filled earlier stays.
  combo("cxCOProvince")->setCurrentText(QStringLiteral("浙江省"));
  leave(combo("cxCOProvince"));
  EXPECT_EQ(status(), QStringLiteral("省份城市数据库文件没找到!"));
  EXPECT_EQ(items(combo("cxCOCity")), QStringList{QStringLiteral("株洲市")});
}

TEST_P(RecordEditorExtrasTest, PostCodeButtons) {
  writeSideFiles();
  const QString id = showRecord(vmtest::CustomerBuilder(db())
                                    .name(QStringLiteral("邮"))
                                    .field(QStringLiteral("COPost"), QStringLiteral("999999"))
                                    .field(QStringLiteral("HomePost"), QStringLiteral("888888")));
  editMode(true);
  // Cases run in order on one record, so a case that keeps the field expects the code written by
  // an earlier case. The second company page's button writes COPost as well.
  const struct {
    const char* what;
    const char* button;
    QString area, city;
    bool cityFile;
    // The status field expects "-" where the pane is left unchanged. The box field holds the one
    // expected message box text, or is empty for none.
    QString field, value, status, box;
  } cases[] = {
      {"found", "cxCOPost", QStringLiteral("杭州市"), QStringLiteral(" 西湖区 "), true, QStringLiteral("COPost"),
       QStringLiteral("310013"), QStringLiteral("-"), {}},
      {"found on the home page", "cxHomePost", QStringLiteral("泉州市"), QStringLiteral("泉州市"), true,
       QStringLiteral("HomePost"), QStringLiteral("362000"), QStringLiteral("-"), {}},
      {"no such pair keeps the field", "cxCCOPost", QStringLiteral("杭州市"), QStringLiteral("宁波市"), true,
       QStringLiteral("COPost"), QStringLiteral("310013"), QStringLiteral(" 数据库中没有此城市邮编，请自行添加! "), {}},
      {"an empty code keeps the field", "cxHomePost", QStringLiteral("泉州市"), QStringLiteral("晋江市"), true,
       QStringLiteral("HomePost"), QStringLiteral("362000"), QStringLiteral(" 数据库中没有此城市邮编，请自行添加! "),
       {}},
      {"no city", "cxCOPost", QStringLiteral("杭州市"), QString(), true, QStringLiteral("COPost"),
       QStringLiteral("310013"), QStringLiteral("-"), QStringLiteral("请先选择省份!")},
      {"no city.dat", "cxCOPost", QStringLiteral("杭州市"), QStringLiteral("西湖区"), false, QStringLiteral("COPost"),
       QStringLiteral("310013"), QStringLiteral("省份城市数据库文件没找到!"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeSideFiles(c.cityFile, true);
    boxes.clear();
    window->RzSP2->setText(QStringLiteral("-"));
    const bool home = QString::fromLatin1(c.button) == QLatin1String("cxHomePost");
    const bool company = QString::fromLatin1(c.button) == QLatin1String("cxCCOPost");
    // Chooses the region and city boxes of the page the button belongs to; the company page is the
    // default.
    combo(home ? "cxHomeArea" : company ? "cxCCOArea" : "cxCOCArea")->setEditText(c.area);
    combo(home ? "cxHomeCity" : company ? "cxCCOCity" : "cxCOCity")->setEditText(c.city);
    button(c.button)->trigger();
    // Each button press leaves the record in edit state, including the presses that find no code.
    EXPECT_EQ(q()->state(), Dataset::State::Edit);
    EXPECT_EQ(q()->text(c.field), c.value);
    EXPECT_EQ(status(), c.status);
    // With no city chosen, the only feedback is a message box; the status pane stays at "-".
    EXPECT_EQ(boxTexts(), c.box.isEmpty() ? QStringList{} : QStringList{c.box});
  }
  // Saving persists the last codes found on each page, 310013 and 362000.
  editor->BtnACKClick();
  EXPECT_EQ(value(id, QStringLiteral("COPost")), QStringLiteral("310013"));
  EXPECT_EQ(value(id, QStringLiteral("HomePost")), QStringLiteral("362000"));
}

TEST_P(RecordEditorExtrasTest, TelephoneButtonTellsWhereANumberBelongs) {
  writeSideFiles();
  showRecord(QStringLiteral("电"));
  // IsShowMsgMob selects the output. When it is off, results go to the status pane. When it is on,
  // a message box is shown instead: a mobile result then leaves the pane at "-", while a landline
  // result also sets the pane to a success text.
  const struct {
    const char* what;
    QString number;
    bool showMsg;
    QString status;  // "-": unchanged
    QString box;
  } cases[] = {
      {"mobile", QStringLiteral("13800138000"), false,
       QStringLiteral(" 当前手机号码归属地 城市/卡型: ［北京 北京］/ ［中国移动］"), {}},
      {"mobile in a box", QStringLiteral(" 13800138000 "), true, QStringLiteral("-"),
       QStringLiteral("当前 1380013 的归属地为:\r\n北京 北京 -> 中国移动")},
      {"unknown mobile", QStringLiteral("17000000000"), false, QStringLiteral(" 没有查询到当前手机号码归属地!"), {}},
      {"mobile prefix with a letter", QStringLiteral("13a00138000"), false,
       QStringLiteral(" 没有查询到当前手机号码归属地!"), {}},
      {"four-digit code and dash", QStringLiteral("0571-88886666"), false,
       QStringLiteral(" 0571 的号码归属地 省份/城市 : ［浙江省］ / ［杭州市］"), {}},
      {"three-digit code and dash", QStringLiteral("010-12345678"), false,
       QStringLiteral(" 010 的号码归属地 省份/城市 : ［北京市］ / ［北京市］"), {}},
      {"eleven digits from 0: five, then four", QStringLiteral("07311234567"), false,
       QStringLiteral(" 0731 的号码归属地 省份/城市 : ［湖南省］ / ［长沙市/株洲市］"), {}},
      {"regions in a box", QStringLiteral("0731-1234567"), true, QStringLiteral(" 查询成功!"),
       QStringLiteral("当前 0731 的归属地为:\r\n湖南省 -> 长沙市\r\n株洲市\r\n")},
      {"unknown code, four then three", QStringLiteral("0999-1234"), false,
       QStringLiteral(" 没有查询到当前电话号码归属地!"), {}},
      {"two leading zeros", QStringLiteral("00571123456"), false, QStringLiteral("-"), {}},
      {"five characters", QStringLiteral("05711"), false, QStringLiteral("-"), {}},
      {"eleven, not from 1 or 0", QStringLiteral("23800138000"), false, QStringLiteral("-"), {}},
      {"non-digits", QStringLiteral("0a71-12345"), false, QStringLiteral("-"), {}},
      {"empty", QString(), false, QStringLiteral("-"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramOptions.IsShowMsgMob = c.showMsg;
    boxes.clear();
    window->RzSP2->setText(QStringLiteral("-"));
    line("cxEF2")->setText(c.number);
    button("cxEF2")->trigger();
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(boxTexts(), c.box.isEmpty() ? QStringList{} : QStringList{c.box});
  }
  // None of these lookups go through the shell, because slot 2 is still bound to a phone field
  // here.
  EXPECT_TRUE(shell.calls().isEmpty());

  // Missing side files are reported, not looked up.
  writeSideFiles(false, false);
  ProgramOptions.IsShowMsgMob = false;
  line("cxEF2")->setText(QStringLiteral("13800138000"));
  button("cxEF2")->trigger();
  EXPECT_EQ(status(), QStringLiteral(" 查询手机归属地的数据库文件不存在!"));
  line("cxEF2")->setText(QStringLiteral("0571-88886666"));
  button("cxEF2")->trigger();
  EXPECT_EQ(status(), QStringLiteral("查询电话号码归属地的数据库文件不存在!"));
}

}  // namespace

// Runs every test above once for each database engine the support code provides.
VM_INSTANTIATE_ENGINE_TEST(RecordEditorExtrasTest);
