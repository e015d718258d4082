// The record editor driven through the main window's widgets on every
// engine: blank and similar adds by node kind, saves with and without a
// name, the bookkeeping row, undo and the leave-record question, deletes
// with their remarks, cancellation and a failure, the field checks, the
// pages, the fast-input page and the customer numbers. Prompts are answered
// through the message-box hook.
#include "controls/calendar/LunarDatePicker.h"
#include "core/app/AppState.h"
#include "core/app/PersonName.h"
#include "core/app/ProgramOptions.h"
#include "core/database/ConflictRetry.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/database/Schema.h"
#include "core/numbering/CustomerNumberCounter.h"
#include "core/records/RecordEditorStore.h"
#include "core/users/LoginAuth.h"
#include "dialogs/common/SelfClosingQuestion.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/editor/CustomerNumberPanel.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/MainWindow.h"
#include "mainwindow/view/CustomerGrid.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Query.h"
#include "platform/files/AppPaths.h"
#include "platform/system/SystemHelpers.h"
#include "platform/system/WorkerThreads.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/FieldBinder.h"
#include "platform/ui/GridStrings.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/Builders.h"
#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/LockWaits.h"
#include "tests/support/ProgramWorld.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

using namespace vm;

namespace {

// Each test runs once per engine on a prepared program world, with its own main window, the
// window's record editor and customer view, and a hook that records every message box. The window
// lives only for one test and is destroyed in TearDown before the world stops.
class RecordEditorTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // ASSERT_NO_FATAL_FAILURE ends SetUp here if prepare failed, so no window is built on a
    // half-made world.
    ASSERT_NO_FATAL_FAILURE(m_world.prepare(db()));
    ProgramOptions.PromptSeconds = 0;
    // The static hook is saved before it is replaced and is put back in TearDown. Without that,
    // the next test would still see a lambda that captured this fixture's `this`.
    m_savedAsk = RecordEditor::AskSaveWithoutGroup;
    // Every group question is counted in groupQuestions and answered with groupAnswer. A test sets
    // the answer before a save and checks the count after it. The bool* argument is ignored.
    RecordEditor::AskSaveWithoutGroup = [this](bool*) {
      ++groupQuestions;
      return groupAnswer;
    };
    LocalizeGridStrings();
    // The world is attached before adminId is read from it, because the id is copied out on the
    // next step.
    ASSERT_NO_FATAL_FAILURE(m_world.attach(db()));
    adminId = m_world.adminId;
    // The department id is kept for addUser and for the owner and department texts the tests
    // compare.
    deptId = QueryScalar(db(), QStringLiteral("SELECT DeptID FROM Dept")).toString();
    // New records from customer() are linked to this group, and groupNode(group, ...) opens it.
    group = vmtest::GroupBuilder(db()).caption(QStringLiteral("客户")).insert();
    // The window is built last, after the world is attached and the group exists.
    window = std::make_unique<MainWindow>();
    // Made in turns after the first showing in the program; at once here.
    window->FEditor->makePage(window->FEditor->TabSheetPerson);
    window->FEditor->makePage(window->FEditor->TabSheetCompany);
    // The global Fmain points at this window while the test runs. TearDown clears it only after
    // the window is gone.
    Fmain = window.get();
    // editor and view are non-owning pointers into the window. They dangle once TearDown resets
    // the window.
    editor = window->FEditor;
    view = window->FClientView;
  }

  void TearDown() override {
    // Teardown runs in the reverse of SetUp's order: the window is destroyed, then the global is
    // cleared, then the world stops, then the saved question hook is restored.
    window.reset();
    Fmain = nullptr;
    m_world.stop();
    RecordEditor::AskSaveWithoutGroup = m_savedAsk;
    EngineTest::TearDown();
  }

  void loginAs(const QString& userId, const QString& shownName) {
    // Switches the logged-in user on the window's connection, so later opens and rights checks act
    // as that user.
    vmtest::ProgramWorld::login(*DM->ADOCM, userId, shownName);
  }
  // A user whose rights group holds only these categories.
  QString addUser(const QString& name, const QList<int>& categories) {
    // The builder takes a department name, so the name is looked up through the id kept in SetUp.
    const QString dept =
        QueryScalar(db(), QStringLiteral("SELECT DeptName FROM Dept WHERE DeptID = ?"), {deptId}).toString();
    // Returns the new user's id, which is what loginAs takes.
    return vmtest::UserBuilder(db())
        .name(name)
        .department(dept)
        .rightsGroup(vmtest::AddRightsGroup(db(), QStringLiteral("业务组"), categories))
        .range(30)
        .insert();
  }

  // An ordinary, non-system catalog row. Callers pass a group id from GroupBuilder, such as the
  // fixture's group.
  static CatalogRow groupNode(int id, const QString& caption) {
    CatalogRow d;
    d.ID = id;
    d.IsGroup = 1;
    d.Caption = caption;
    return d;
  }
  // A system row, told apart from other system rows by Kind alone. userId is filled only for the
  // owner node in BlankAddByNodeKind.
  static CatalogRow systemNode(int kind, const QString& caption, const QString& userId = {}) {
    CatalogRow d;
    d.IsSystem = 1;
    d.Kind = kind;
    d.Caption = caption;
    d.UserID = userId;
    return d;
  }
  CatalogRow allRecords() const { return systemNode(KindAllRecords, QStringLiteral("所有记录")); }
  // OpenNode runs the view's own query for the node. An ASSERT inside a void helper returns only
  // from the helper, so the calling test goes on after a failure here.
  void open(const CatalogRow& node) {
    view->OpenNode(node);
    ASSERT_TRUE(q()->isOpen());
  }
  // The client query is shared by the customer view and the record editor. Every move, add, save
  // and delete in these tests acts on it.
  Dataset* q() const { return DM->QryViewClient; }
  // The new record is owned by the admin and linked to the fixture's group, so opening that group
  // shows it.
  QString customer(const QString& name) {
    return vmtest::CustomerBuilder(db()).name(name).owner(adminId).inGroup(group).insert();
  }
  // Locating the row makes it current, and that is what makes the editor show the record. As in
  // open(), a failed assert ends only this helper.
  void moveTo(const QString& id) { ASSERT_TRUE(q()->locate(QStringLiteral("ClientID"), id)); }
  // The shown record's last change, once it shows.
  bool waitForLastChange() {
    // Polls until the last-change box has text. It returns false if the text never comes within
    // WaitForState's bound.
    return vmtest::WaitForState([this] { return !editor->cxLastDateView->text().isEmpty(); });
  }
  int count(const QString& sql, const QVariantList& params = {}) { return QueryScalar(db(), sql, params).toInt(); }
  // The table and key names are pasted into the SQL text and only the id is bound, so callers pass
  // fixed names only.
  int rowsOf(const QString& table, const QString& key, const QString& id) {
    return count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, key), {id});
  }
  int logLines(const QString& remark) {
    // This matches the whole Remark exactly, so tests build the expected remark with
    // BuildLogRemark rather than a LIKE pattern.
    return count(QStringLiteral("SELECT COUNT(*) FROM XLOG WHERE Remark = ?"), {remark});
  }
  QString value(const QString& id, const QString& field) {
    // The field name is pasted into the SQL text, as in rowsOf.
    return QueryScalar(db(), QStringLiteral("SELECT %1 FROM CLIENTINFO WHERE ClientID = ?").arg(field), {id})
        .toString();
  }
  void type(QWidget* w, const QString& text) {
    auto* e = qobject_cast<QLineEdit*>(w);
    ASSERT_NE(e, nullptr);
    // Refusing a read-only editor makes a test fail at the typing step when the editor is not in
    // an editable mode. It does not fail later on a value that never changed.
    ASSERT_FALSE(e->isReadOnly()) << e->objectName().toStdString();
    // The whole content is selected first, so the typed text replaces it rather than adding to it.
    e->selectAll();
    typeInto(e, text);
  }
  // Key presses carrying the text, as an input method delivers Chinese.
  static void typeInto(QWidget* w, const QString& text) {
    // A key event with empty text would change nothing. So clearing sends Delete onto the
    // selection that type() made.
    if (text.isEmpty()) {
      QTest::keyClick(w, Qt::Key_Delete);
      return;
    }
    // One event carries the whole string. A 10000-character text therefore arrives in a single key
    // press, and the editor's length limit is what cuts it.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
  }
  // FocusOut is sent directly, without moving the focus anywhere. The reason lets a test tell a
  // real leave (Tab) from a window switch or a pop-up, which FieldChecksWarn expects to trigger no
  // check.
  void leave(QWidget* w, Qt::FocusReason reason = Qt::TabFocusReason) {
    QFocusEvent out(QEvent::FocusOut, reason);
    QCoreApplication::sendEvent(w, &out);
  }
  QStringList boxTexts() const {
    QStringList texts;
    for (const MessageBoxRecord& r : boxes.records()) texts << r.text;
    return texts;
  }
  // RzSP2 is the status pane that the editor writes its messages to.
  QString status() const { return window->RzSP2->text(); }
  // Selects the rows as a user would with Ctrl+click; the last one is current.
  void selectRows(const QStringList& ids) {
    // All rows are collected before anything is selected, because each moveTo changes the current
    // row. The last id located stays current.
    QList<int> rows;
    for (const QString& id : ids) {
      moveTo(id);
      rows << q()->currentRow();
    }
    // Select without Clear adds to what is already selected. Rows selected earlier stay selected.
    QItemSelectionModel* sel = view->cxGDB->selectionModel();
    for (int row : rows)
      sel->select(view->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Every record, owned or not, in the client query.
  void openAllRows() {
    // The query is closed, given new SQL and reopened, so every CLIENTINFO row is in it whatever
    // node or owner would filter. Rows are ordered by ClientName.
    q()->close();
    q()->setSql(QStringLiteral("SELECT * FROM CLIENTINFO ORDER BY ClientName"));
    q()->open();
  }

  QString adminId, deptId;
  int group = 0;
  int groupQuestions = 0;
  // The default answer is Yes, so a save that meets the group question goes ahead unless a test
  // changes the answer.
  int groupAnswer = SelfClosingQuestion::mrYes;
  std::unique_ptr<MainWindow> window;
  RecordEditor* editor = nullptr;
  CustomerView* view = nullptr;
  // Records every box shown during the test and answers it with the next queued answer.
  MessageBoxHook boxes;

 private:
  vmtest::ProgramWorld m_world;
  std::function<int(bool*)> m_savedAsk;
};

// ------------------------------------------------------------------ adding

TEST_P(RecordEditorTest, BlankAddByNodeKind) {
  // An existing record in the group, so the group node opens on a non-empty grid.
  customer(QStringLiteral("老客户"));
  // linked says whether the add ties the new record to the opened group, with a CLASSRECORD row
  // and the caption in cxClassView. Only the ordinary group does.
  const struct {
    const char* what;
    CatalogRow node;
    bool linked;
  } cases[] = {
      {"ordinary group", groupNode(group, QStringLiteral("客户")), true},
      {"all records", allRecords(), false},
      {"public records", systemNode(KindPublic, QStringLiteral("公共信息")), false},
      {"owner node", systemNode(KindOwner, QStringLiteral("管理员"), adminId), false},
  };
  // n counts the adds, so the expected numbers run A0001 to A0004: the fourth is arg(4, width 4,
  // padded with '0').
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.node);
    // A blank add puts the query in Insert, sets CurrentClientID to the new 36-character id and
    // writes the CLIENTMAIN row at once. The row exists before any save.
    editor->BtnEmptyClick();
    ASSERT_EQ(q()->state(), Dataset::State::Insert);
    const QString id = q()->text(QStringLiteral("ClientID"));
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(CurrentClientID, id);
    EXPECT_EQ(RecordOpState, 1);
    EXPECT_EQ(status(), QStringLiteral("插入一条空的记录"));
    EXPECT_EQ(rowsOf(QStringLiteral("CLIENTMAIN"), QStringLiteral("CMID"), id), 1);
    EXPECT_EQ(rowsOf(QStringLiteral("CLASSRECORD"), QStringLiteral("CID"), id), c.linked ? 1 : 0);
    EXPECT_EQ(editor->cxClassView->text(), c.linked ? QStringLiteral("客户") : QString());
    EXPECT_EQ(q()->text(QStringLiteral("AutoID")), QStringLiteral("A%1").arg(++n, 4, 10, QLatin1Char('0')));
    EXPECT_EQ(q()->value(QStringLiteral("InputDate")).toDate(), QDate::currentDate());
    EXPECT_FALSE(editor->cxClientName->isReadOnly());
    // Undo drops the new record with its companion rows.
    boxes.queueAnswer(QMessageBox::Ok);
    editor->BXItemTUndoClick();
    EXPECT_EQ(q()->state(), Dataset::State::Browse);
    EXPECT_EQ(rowsOf(QStringLiteral("CLIENTMAIN"), QStringLiteral("CMID"), id), 0);
    EXPECT_EQ(rowsOf(QStringLiteral("CLASSRECORD"), QStringLiteral("CID"), id), 0);
    // Set back to 0 so that each case's add starts from the same state a fresh test has.
    RecordOpState = 0;
  }
  // Four adds took four numbers. Undoing them did not give the numbers back, so the counter ends
  // at 4.
  EXPECT_EQ(ProgramOptions.AutoIDCount, 4);
}

TEST_P(RecordEditorTest, AddWithoutAnOpenViewOrRightIsRefused) {
  // With no node opened yet, the add is refused with one box and nothing else happens.
  editor->BtnEmptyClick();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("当前数据库没有被打开，请先点击分组名。"));
  // The similar add has its own message. It is checked on the last box because the earlier box is
  // still recorded.
  editor->BtnAnalogyClick();
  EXPECT_EQ(boxes.records().back().text, QStringLiteral("请先选择一条记录，再进行相似记录增加。"));
  // This user's rights group holds only category 103. In this test the add is refused and the
  // query stays in Browse.
  loginAs(addUser(QStringLiteral("只读"), {103}), QStringLiteral("只读"));
  open(groupNode(group, QStringLiteral("客户")));
  // Cleared so that the count of one covers only the rights box.
  boxes.clear();
  editor->BtnEmptyClick();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("您无权进行此操作。"));
  EXPECT_EQ(q()->state(), Dataset::State::Browse);
}

TEST_P(RecordEditorTest, SaveWithAndWithoutAName) {
  open(groupNode(group, QStringLiteral("客户")));
  editor->BtnEmptyClick();
  // Kept now, because the checks below need this record's id after the save.
  const QString id = CurrentClientID;
  // Without a name: the message, and the record stays as typed.
  type(editor->widget(QStringLiteral("cxCOName")), QStringLiteral("蓝栎公司"));
  // A save without a name is refused. The query stays in Insert with what was typed, no CLIENTINFO
  // row is written, and no add is logged. The CLIENTMAIN row from the add stays.
  editor->BtnACKClick();
  EXPECT_TRUE(boxTexts().contains(QStringLiteral("姓名一栏不能为空")));
  EXPECT_EQ(q()->state(), Dataset::State::Insert);
  EXPECT_EQ(q()->text(QStringLiteral("COName")), QStringLiteral("蓝栎公司"));
  EXPECT_EQ(rowsOf(QStringLiteral("CLIENTINFO"), QStringLiteral("ClientID"), id), 0);
  EXPECT_EQ(rowsOf(QStringLiteral("CLIENTMAIN"), QStringLiteral("CMID"), id), 1);
  EXPECT_EQ(RecordOpState, 0);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM XLOG WHERE Remark LIKE '添加%'")), 0);

  // With one (and a quote in it): saved, owned by the user, logged.
  type(editor->cxClientName, QStringLiteral("O'Neil 张"));
  EXPECT_TRUE(editor->nameChanged());
  // ClientSName comes out as ONEILZ: uppercase letters, with the quote and the space dropped and 张
  // giving Z. The owner is the logged-in admin, and Frequency starts at 1.
  editor->BtnACKClick();
  EXPECT_EQ(q()->state(), Dataset::State::Browse);
  EXPECT_EQ(value(id, QStringLiteral("ClientName")), QStringLiteral("O'Neil 张"));
  EXPECT_EQ(value(id, QStringLiteral("ClientSName")), QStringLiteral("ONEILZ"));
  EXPECT_EQ(value(id, QStringLiteral("UserID")), adminId);
  EXPECT_EQ(value(id, QStringLiteral("IsPublic")).toInt(), 0);
  EXPECT_EQ(value(id, QStringLiteral("RangeEdit")).toInt(), 0);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT Frequency FROM CLIENTMAIN WHERE CMID = ?"), {id}).toInt(), 1);
  EXPECT_FALSE(editor->cxLastDateView->text().isEmpty());
  EXPECT_EQ(status(), QStringLiteral(" 操作成功!"));
  // Exactly one log line is written for this save, with the remark BuildLogRemark makes from kind
  // 1, the id and the name.
  EXPECT_EQ(logLines(BuildLogRemark(1, id, QStringLiteral("O'Neil 张"))), 1);
  EXPECT_EQ(RecordOpState, 0);
  // Browse mode: the editors are read-only again.
  EXPECT_TRUE(editor->cxClientName->isReadOnly());
}

// Each text box holds its column's declared length (name 50, a telephone
// 50, an address 255; the memo's column has none): typing and pasting stop
// there and the save stores at most that. A longer value that reached the
// record another way is refused with the field named.
TEST_P(RecordEditorTest, TextsAreHeldToTheirColumnsLength) {
  open(groupNode(group, QStringLiteral("客户")));
  editor->BtnEmptyClick();
  const QString id = CurrentClientID;
  // Finds the first line edit or memo in the window that the binder maps to the field. When a
  // field is bound on several pages, whichever is found first is tested.
  const auto boundTo = [this](const QString& field) -> QWidget* {
    for (QWidget* w : window->findChildren<QWidget*>())
      if ((qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) && editor->binder()->fieldOf(w) == field)
        return w;
    return nullptr;
  };
  const struct {
    const char* field;
    int limit;  // 0: none
    bool paste;
  } cases[] = {{"ClientName", 50, false}, {"MobileTel", 50, true}, {"COAddress", 255, false}, {"Remark", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const QString field = QString::fromLatin1(c.field);
    QWidget* w = boundTo(field);
    ASSERT_NE(w, nullptr);
    const QString text(10000, QChar(0x540D));  // 名
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
      line->selectAll();
      if (c.paste)
        line->insert(text);
      else
        typeInto(line, text);
      // For a limit of 50, the 10000 characters are cut to 50. The memo has no limit and keeps all
      // 10000.
      EXPECT_EQ(line->text().size(), c.limit ? c.limit : 10000);
      if (c.limit) {
        typeInto(line, QStringLiteral("x"));  // full: one more is refused
        EXPECT_EQ(line->text().size(), c.limit);
      }
    } else {
      auto* memo = qobject_cast<QPlainTextEdit*>(w);
      memo->insertPlainText(text);
      EXPECT_EQ(memo->toPlainText().size(), c.limit ? c.limit : 10000);
    }
  }
  // The save stores exactly what the editors held: 50, 50, 255 and 10000 characters.
  editor->BtnACKClick();
  ASSERT_EQ(q()->state(), Dataset::State::Browse) << boxTexts().join(QLatin1Char('|')).toStdString();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(value(id, QString::fromLatin1(c.field)).size(), c.limit ? c.limit : 10000);
  }

  // Longer than the column by another way: named, and not saved.
  q()->edit();
  // setValue goes around the editor's limit: 256 characters is one over 255. The save names 单位地址
  // with both counts, stays in Edit, and the stored address keeps its earlier 255.
  q()->setValue(QStringLiteral("COAddress"), QString(256, QLatin1Char('a')));
  editor->BtnACKClick();
  EXPECT_TRUE(boxTexts().contains(QStringLiteral("「单位地址」最多 255 个字符，现在有 256 个字符。请缩短后再保存。")))
      << boxTexts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(q()->state(), Dataset::State::Edit);
  EXPECT_EQ(value(id, QStringLiteral("COAddress")).size(), 255);
  // The group text is made from the groups chosen, not typed: it is saved.
  q()->setValue(QStringLiteral("COAddress"), QStringLiteral("短"));
  // Thirty copies of a seven-character caption joined by 29 slashes make 30 × 7 + 29 = 239
  // characters.
  const QString groups = QStringList(30, QStringLiteral("很长的分组名称")).join(QLatin1Char('/'));
  q()->setValue(QStringLiteral("ClassView"), groups);
  editor->BtnACKClick();
  EXPECT_EQ(q()->state(), Dataset::State::Browse);
  EXPECT_EQ(value(id, QStringLiteral("ClassView")), groups);
}

// The count pane follows each add and delete at once, and a new row shows
// its owner and department in the grid as a read row does.
TEST_P(RecordEditorTest, CountsFollowAddsAndDeletes) {
  open(groupNode(group, QStringLiteral("客户")));
  // RzSP1 is the pane that shows the record count.
  const auto pane = [this] { return window->RzSP1->text(); };
  EXPECT_EQ(pane(), QStringLiteral("记录数为: 0"));
  QStringList added;
  // After each save the pane shows the number of adds so far, 1 and then 2. The new row also shows
  // the owner's name and department, read as for any other row.
  for (const QString& name : {QStringLiteral("甲"), QStringLiteral("乙")}) {
    editor->BtnEmptyClick();
    added << CurrentClientID;
    type(editor->cxClientName, name);
    editor->BtnACKClick();
    ASSERT_EQ(q()->state(), Dataset::State::Browse);
    EXPECT_EQ(pane(), QStringLiteral("记录数为: %1").arg(added.size()));
    EXPECT_EQ(q()->text(QStringLiteral("Name")), QStringLiteral("管理员"));
    EXPECT_EQ(q()->text(QStringLiteral("DeptName")),
              QueryScalar(db(), QStringLiteral("SELECT DeptName FROM Dept WHERE DeptID = ?"), {deptId}).toString());
  }
  // Deleting the first added record brings the pane from 2 to 1 without a refresh.
  selectRows({added[0]});
  boxes.queueAnswer(QMessageBox::Ok);
  editor->BtnDelClick();
  EXPECT_EQ(pane(), QStringLiteral("记录数为: 1"));
  // The third record is written through db() and not through the window, so only the Refresh
  // brings the pane to 2.
  const QString third = customer(QStringLiteral("丙"));
  view->Refresh();
  EXPECT_EQ(pane(), QStringLiteral("记录数为: 2"));
  selectRows({added[1], third});
  ASSERT_EQ(view->selectedIds().size(), 2);
  boxes.queueAnswer(QMessageBox::Ok);
  editor->BtnDelClick();
  EXPECT_EQ(pane(), QStringLiteral("记录数为: 0"));
}

// A birthday after today is said and not saved; the record stays as typed.
TEST_P(RecordEditorTest, ABirthdayInTheFutureIsNotSaved) {
  const QString id = customer(QStringLiteral("未来"));
  open(groupNode(group, QStringLiteral("客户")));
  moveTo(id);
  const QDate today = QDate::currentDate();
  // Tomorrow and seventy years ahead are refused, and today is accepted, so the check lets today's
  // date through.
  for (const auto& [day, saved] :
       {std::pair{today.addDays(1), false}, std::pair{today.addYears(70), false}, std::pair{today, true}}) {
    SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
    boxes.clear();
    // A refused save leaves the query in Edit, so edit() is called only when an earlier accepted
    // case left it in Browse.
    if (q()->state() == Dataset::State::Browse) q()->edit();
    q()->setValue(QStringLiteral("Birthday"), day);
    editor->BtnACKClick();
    EXPECT_EQ(boxTexts().contains(QStringLiteral("生日晚于今天，请改正后再保存。")), !saved);
    EXPECT_EQ(q()->state(), saved ? Dataset::State::Browse : Dataset::State::Edit);
    const QVariant stored =
        QueryScalar(db(), QStringLiteral("SELECT Birthday FROM CLIENTINFO WHERE ClientID = ?"), {id});
    // A refused day never reaches the stored row, and an accepted one does.
    EXPECT_EQ(stored.toDate() == day, saved);
  }
}

TEST_P(RecordEditorTest, SaveWithoutGroupAsksFirst) {
  // The all-records node links a new record to no group, so its save meets the group question.
  open(allRecords());
  const struct {
    const char* what;
    bool ask;
    int answer;
    bool saved;
  } cases[] = {
      {"answered No keeps editing", true, SelfClosingQuestion::mrNo, false},
      {"answered Cancel keeps editing", true, SelfClosingQuestion::mrCancel, false},
      {"answered Yes saves", true, SelfClosingQuestion::mrYes, true},
      {"not asked when switched off", false, SelfClosingQuestion::mrNo, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // IsShowMsgSort switches the question on or off.
    ProgramOptions.IsShowMsgSort = c.ask;
    groupQuestions = 0;
    groupAnswer = c.answer;
    editor->BtnEmptyClick();
    const QString id = CurrentClientID;
    type(editor->cxClientName, QStringLiteral("无组"));
    editor->BtnACKClick();
    // Each case starts a new blank add. The question comes once when it is switched on, and never
    // when it is off.
    EXPECT_EQ(groupQuestions, c.ask ? 1 : 0);
    EXPECT_EQ(rowsOf(QStringLiteral("CLIENTINFO"), QStringLiteral("ClientID"), id), c.saved ? 1 : 0);
    EXPECT_EQ(q()->state(), c.saved ? Dataset::State::Browse : Dataset::State::Insert);
    EXPECT_EQ(logLines(BuildLogRemark(1, id, QStringLiteral("无组"))), c.saved ? 1 : 0);
    // No and Cancel leave the add in Insert. Undo, confirmed with Ok, drops it so the next case
    // starts in Browse.
    if (!c.saved) {
      boxes.queueAnswer(QMessageBox::Ok);
      editor->BXItemTUndoClick();
    }
  }
}

TEST_P(RecordEditorTest, EditTwiceCountsTwoSaves) {
  const QString id = customer(QStringLiteral("张三"));
  // The owner is cleared and RangeEdit and IsPublic are set outside the window, so the effect of
  // the saves on them can be checked.
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET UserID = NULL, RangeEdit = 3, IsPublic = 1 WHERE ClientID = ?"),
               {id});
  // The owner-less record is put in the query whatever a node would show.
  openAllRows();
  moveTo(id);
  ASSERT_TRUE(waitForLastChange());  // the showing's repair is written
  // Read after the repair has been written, so the difference below counts only the two saves.
  const int before = QueryScalar(db(), QStringLiteral("SELECT Frequency FROM CLIENTMAIN WHERE CMID = ?"), {id}).toInt();
  // Turns edit mode on, and the status pane says so.
  window->FEditor->BXItemTEdit->trigger();
  EXPECT_EQ(status(), QStringLiteral("当前模式在编辑状态下。要退出编辑状态请按编辑键!"));
  for (const QString& name : {QStringLiteral("张三丰"), QStringLiteral("李四")}) {
    type(editor->cxClientName, name);
    ASSERT_EQ(q()->state(), Dataset::State::Edit);
    editor->BtnACKClick();
    EXPECT_EQ(q()->state(), Dataset::State::Browse);
    // Each save writes one log line with kind 4 and the name that was typed.
    EXPECT_EQ(logLines(BuildLogRemark(4, id, name)), 1);
  }
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT Frequency FROM CLIENTMAIN WHERE CMID = ?"), {id}).toInt(),
            before + 2);
  // ClientSName follows the last name saved: 李四 gives LS.
  EXPECT_EQ(value(id, QStringLiteral("ClientSName")), QStringLiteral("LS"));
  EXPECT_EQ(value(id, QStringLiteral("UserID")), adminId);  // an owner-less record gets the user
  // RangeEdit and IsPublic keep the values from the direct update.
  EXPECT_EQ(value(id, QStringLiteral("RangeEdit")).toInt(), 3);
  EXPECT_EQ(value(id, QStringLiteral("IsPublic")).toInt(), 1);
  // Edit mode: the editors stay editable after the save.
  EXPECT_FALSE(editor->cxClientName->isReadOnly());
  // A second trigger turns edit mode off, the editors become read-only again and BXItemRecordEdit
  // is unchecked.
  window->FEditor->BXItemTEdit->trigger();
  EXPECT_TRUE(editor->cxClientName->isReadOnly());
  EXPECT_FALSE(editor->BXItemRecordEdit->isChecked());
}

TEST_P(RecordEditorTest, ShowingRepairsTheBookkeepingRow) {
  const QString missing = customer(QStringLiteral("甲"));
  const QString twice = customer(QStringLiteral("乙"));
  // One record loses its bookkeeping row. The other gets a second one with Frequency 7 and a 2020
  // date.
  db().execute(QStringLiteral("DELETE FROM CLIENTMAIN WHERE CMID = ?"), {missing});
  db().execute(QStringLiteral("INSERT INTO CLIENTMAIN(CMID,LastModifyDate,Frequency) VALUES(?,?,7)"),
               {twice, QDateTime(QDate(2020, 1, 1), QTime(0, 0))});
  open(groupNode(group, QStringLiteral("客户")));
  for (const QString& id : {missing, twice}) {
    moveTo(id);
    EXPECT_EQ(CurrentClientID, id);
    // Written beside the window's loop; the date shows once it is.
    EXPECT_TRUE(waitForLastChange());
    // Showing either record leaves exactly one row, with Frequency 1 and today's date.
    EXPECT_EQ(rowsOf(QStringLiteral("CLIENTMAIN"), QStringLiteral("CMID"), id), 1);
    EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT Frequency FROM CLIENTMAIN WHERE CMID = ?"), {id}).toInt(), 1);
    // left(10) keeps the yyyy-MM-dd part, so only the date is compared and the time is not.
    EXPECT_EQ(editor->cxLastDateView->text().left(10), QDate::currentDate().toString(Qt::ISODate));
  }
}

// Browsing never waits for the bookkeeping row: with another workstation
// holding CLIENTMAIN, a move to a record lacking its row shows the record at
// once, and its date follows when the row could be written.
TEST_P(RecordEditorTest, ARecordLackingItsBookkeepingRowShowsWithoutWaitingForTheWrite) {
  const QString dated = customer(QStringLiteral("甲"));
  const QString missing = customer(QStringLiteral("乙"));
  // A fixed date on this record, so its shown text can be told apart from a repair's today.
  db().execute(QStringLiteral("UPDATE CLIENTMAIN SET LastModifyDate = ? WHERE CMID = ?"),
               {QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)), dated});
  open(groupNode(group, QStringLiteral("客户")));
  moveTo(dated);
  EXPECT_EQ(editor->cxLastDateView->text(), QStringLiteral("2025-01-02 03:04:05"));
  // The opening may have shown the other first: its repair ends, then its
  // row goes.
  ASSERT_TRUE(WorkerThreads().waitForDone(vmtest::kStateBoundMs));
  QCoreApplication::processEvents();
  // Deleted only after the earlier repair has finished, so that repair cannot write the row back
  // before the hold.
  db().execute(QStringLiteral("DELETE FROM CLIENTMAIN WHERE CMID = ?"), {missing});

  // Another workstation holds the table until the move has shown the record.
  vmtest::Hold tableHeld;
  // A separate workstation connection, opened from the same settings the test database uses.
  vmtest::Workstation holder(temp().settings());
  holder.holdsAt(tableHeld);
  // On SQLite the open transaction is the lock. On PostgreSQL the table is locked in exclusive
  // mode. arriveAndWait signals that the hold is in place and blocks until release().
  holder.start([&tableHeld](Database& conn) {
    conn.beginTransaction();  // SQLite: the write lock
    if (conn.engine() == DbEngine::PostgreSQL) conn.execute(QStringLiteral("LOCK TABLE CLIENTMAIN IN EXCLUSIVE MODE"));
    tableHeld.arriveAndWait();
    conn.commit();
  });
  // Waits until the other workstation holds the table. If it never does, its error is shown.
  ASSERT_TRUE(tableHeld.waitArrived()) << holder.error().toStdString();
  moveTo(missing);
  // The holder is still running, so the move finished without waiting for the lock.
  EXPECT_FALSE(holder.finished()) << "the move waited for the other workstation";
  EXPECT_EQ(CurrentClientID, missing);
  EXPECT_EQ(editor->cxClientName->text(), QStringLiteral("乙"));
  // The date stays empty while the write waits for the lock.
  EXPECT_TRUE(editor->cxLastDateView->text().isEmpty());
  // Once the lock is released, the queued write goes through and the date shows today.
  tableHeld.release();
  EXPECT_TRUE(waitForLastChange());
  // Joined before threw() is read, so the holder's outcome is final.
  holder.join();
  EXPECT_FALSE(holder.threw()) << holder.error().toStdString();
  EXPECT_EQ(editor->cxLastDateView->text().left(10), QDate::currentDate().toString(Qt::ISODate));
  EXPECT_EQ(rowsOf(QStringLiteral("CLIENTMAIN"), QStringLiteral("CMID"), missing), 1);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT Frequency FROM CLIENTMAIN WHERE CMID = ?"), {missing}).toInt(), 1);
  // Back on the dated one: its stored date, the repair's date not carried over.
  moveTo(dated);
  EXPECT_EQ(editor->cxLastDateView->text(), QStringLiteral("2025-01-02 03:04:05"));
}

// The date and the owner read beside the record come fresh at every showing:
// what another workstation changed shows when the record is next shown.
TEST_P(RecordEditorTest, AShownRecordsDateAndOwnerAreWhatOthersLastSaved) {
  const QString first = customer(QStringLiteral("甲"));
  const QString second = customer(QStringLiteral("乙"));
  open(groupNode(group, QStringLiteral("客户")));
  const QString dept =
      QueryScalar(db(), QStringLiteral("SELECT DeptName FROM Dept WHERE DeptID = ?"), {deptId}).toString();
  // A null deptName keeps the department's original name for that round.
  const struct {
    QDateTime date;
    const char* owner;
    const char* deptName;
  } changes[] = {
      {QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)), "管理员", nullptr},
      {QDateTime(QDate(2025, 6, 7), QTime(8, 9, 10)), "管理员", "销售部"},
      {QDateTime(QDate(2026, 11, 12), QTime(13, 14, 15)), "王经理", "市场部"},
  };
  for (const auto& c : changes) {
    // Moving to the second record first makes the move back to the first a new showing that reads
    // everything again.
    moveTo(second);
    // Another workstation: db() is not the window's connection.
    db().execute(QStringLiteral("UPDATE CLIENTMAIN SET LastModifyDate = ? WHERE CMID = ?"), {c.date, first});
    // The admin employee's name and the department name are changed through db(). The owner button
    // must show the new names.
    db().execute(QStringLiteral("UPDATE Employee SET Name = ? WHERE ID = ?"), {QString::fromUtf8(c.owner), adminId});
    const QString deptName = c.deptName ? QString::fromUtf8(c.deptName) : dept;
    db().execute(QStringLiteral("UPDATE Dept SET DeptName = ? WHERE DeptID = ?"), {deptName, deptId});
    moveTo(first);
    // TimestampText formats the date the way the last-change box shows it.
    EXPECT_EQ(editor->cxLastDateView->text(), TimestampText(c.date));
    // The owner button reads "name(department)", for example 王经理(市场部) in the last round.
    EXPECT_EQ(editor->btnEdtUserName->text(), QStringLiteral("%1(%2)").arg(QString::fromUtf8(c.owner), deptName));
  }
}

TEST_P(RecordEditorTest, SimilarAddCopiesRepeatedFieldsAndGroups) {
  // Every repeat flag is cleared, then the listed CLIENTINFO fields are marked IsAgain and
  // COAddress is also marked IsAgainView.
  db().execute(QStringLiteral("UPDATE VIEWCFG SET IsAgain = 0, IsAgainView = 0"));
  db().execute(
      QStringLiteral("UPDATE VIEWCFG SET IsAgain = 1 WHERE TableName = 'CLIENTINFO' AND OldFieldName IN "
                     "('COName','COAddress','ClassView','ClientID','IsPublic','AutoID','InputDate')"));
  db().execute(QStringLiteral("UPDATE VIEWCFG SET IsAgainView = 1 WHERE OldFieldName = 'COAddress'"));
  const int other = vmtest::GroupBuilder(db()).caption(QStringLiteral("供应商")).insert();
  const QString source = vmtest::CustomerBuilder(db())
                             .name(QStringLiteral("源"))
                             .owner(adminId)
                             .inGroup(group)
                             .inGroup(other)
                             .field(QStringLiteral("COName"), QStringLiteral("O'Neil公司"))
                             .field(QStringLiteral("COAddress"), QStringLiteral("长街1号"))
                             .field(QStringLiteral("MobileTel"), QStringLiteral("13800000000"))
                             .field(QStringLiteral("IsPublic"), 1)
                             .field(QStringLiteral("AutoID"), QStringLiteral("A0007"))
                             .field(QStringLiteral("InputDate"), QDate(2001, 2, 3))
                             .insert();
  // Opened from all records, and the copy still takes both groups of the source.
  open(allRecords());
  moveTo(source);
  editor->BtnAnalogyClick();
  ASSERT_EQ(q()->state(), Dataset::State::Insert);
  const QString id = CurrentClientID;
  EXPECT_NE(id, source);
  EXPECT_EQ(q()->text(QStringLiteral("ClientID")), id);
  EXPECT_EQ(RecordOpState, 2);
  EXPECT_EQ(status(), QStringLiteral("插入一条类似记录"));
  // Only COName is copied. COAddress, although marked, and MobileTel, which is not marked, come
  // out empty. ClientID, AutoID, InputDate and IsPublic get new values (a new id, A0001, today and
  // 0) even though they are marked.
  EXPECT_EQ(q()->text(QStringLiteral("COName")), QStringLiteral("O'Neil公司"));
  EXPECT_TRUE(q()->text(QStringLiteral("COAddress")).isEmpty());
  EXPECT_TRUE(q()->text(QStringLiteral("MobileTel")).isEmpty());
  EXPECT_TRUE(q()->text(QStringLiteral("ClientName")).isEmpty());
  EXPECT_EQ(q()->text(QStringLiteral("AutoID")), QStringLiteral("A0001"));
  EXPECT_EQ(q()->value(QStringLiteral("InputDate")).toDate(), QDate::currentDate());
  EXPECT_EQ(q()->value(QStringLiteral("IsPublic")).toInt(), 0);
  // Two CLASSRECORD rows, one for each group of the source.
  EXPECT_EQ(rowsOf(QStringLiteral("CLASSRECORD"), QStringLiteral("CID"), id), 2);
  type(editor->cxClientName, QStringLiteral("仿"));
  editor->BtnACKClick();
  EXPECT_EQ(value(id, QStringLiteral("COName")), QStringLiteral("O'Neil公司"));
  EXPECT_EQ(value(id, QStringLiteral("IsPublic")).toInt(), 0);
  // The similar add is logged once, with kind 2.
  EXPECT_EQ(logLines(BuildLogRemark(2, id, QStringLiteral("仿"))), 1);
}

// A similar record shows the groups it was linked to, so its save asks for
// no group, whether or not the group text is a repeated field.
TEST_P(RecordEditorTest, SimilarAddShowsTheCopiedGroups) {
  const int other = vmtest::GroupBuilder(db()).caption(QStringLiteral("供应商")).insert();
  // One round with the group text as a repeated field and one round without.
  for (const bool repeated : {false, true}) {
    SCOPED_TRACE(repeated);
    db().execute(QStringLiteral("UPDATE VIEWCFG SET IsAgain = ?, IsAgainView = 0 WHERE OldFieldName = 'ClassView'"),
                 {repeated ? 1 : 0});
    // A new source each round. The copy saved in the first round stays in the table and is in the
    // all-records query of the second.
    const QString source =
        vmtest::CustomerBuilder(db()).name(QStringLiteral("源")).owner(adminId).inGroup(group).inGroup(other).insert();
    open(allRecords());
    moveTo(source);
    ProgramOptions.IsShowMsgSort = true;
    groupQuestions = 0;
    editor->BtnAnalogyClick();
    ASSERT_EQ(q()->state(), Dataset::State::Insert);
    const QString id = CurrentClientID;
    // The copied groups show as 客户/供应商. That is the text the save stores, and the question is not
    // asked even though IsShowMsgSort is on.
    EXPECT_EQ(editor->cxClassView->text(), QStringLiteral("客户/供应商"));
    type(editor->cxClientName, QStringLiteral("仿"));
    editor->BtnACKClick();
    EXPECT_EQ(groupQuestions, 0);
    EXPECT_EQ(value(id, QStringLiteral("ClassView")), QStringLiteral("客户/供应商"));
  }
}

// --------------------------------------------------------- undo and leaving

TEST_P(RecordEditorTest, UndoOfAnEditKeepsTheRecordsLinks) {
  const QString id = customer(QStringLiteral("张三"));
  // A contact row linked to the record, which the undo must leave in place.
  db().execute(QStringLiteral("INSERT INTO CONTACT(ContactID,ClientID) VALUES(?,?)"), {NewGuidText(), id});
  open(groupNode(group, QStringLiteral("客户")));
  moveTo(id);
  editor->BXItemTEdit->trigger();
  type(editor->cxClientName, QStringLiteral("改名"));
  // A stale operation state from an add must not remove this record's rows.
  RecordOpState = 1;
  // Cancel to the undo question keeps the edit. Ok, queued for the second undo, goes back to the
  // stored record.
  boxes.queueAnswer(QMessageBox::Cancel);
  editor->BXItemTUndoClick();
  EXPECT_EQ(q()->state(), Dataset::State::Edit);
  boxes.queueAnswer(QMessageBox::Ok);
  editor->BXItemTUndoClick();
  EXPECT_EQ(q()->state(), Dataset::State::Browse);
  EXPECT_EQ(q()->text(QStringLiteral("ClientName")), QStringLiteral("张三"));
  // The group link, the bookkeeping row and the contact all stay after the undo.
  EXPECT_EQ(rowsOf(QStringLiteral("CLASSRECORD"), QStringLiteral("CID"), id), 1);
  EXPECT_EQ(rowsOf(QStringLiteral("CLIENTMAIN"), QStringLiteral("CMID"), id), 1);
  EXPECT_EQ(rowsOf(QStringLiteral("CONTACT"), QStringLiteral("ClientID"), id), 1);
}

TEST_P(RecordEditorTest, LeavingAnUnsavedRecord) {
  const QString other = customer(QStringLiteral("别人"));
  open(groupNode(group, QStringLiteral("客户")));
  // mayLeave is what cxGDBCanFocusRecord must return. saved says whether the add and its
  // CLIENTMAIN and CLASSRECORD rows remain.
  const struct {
    const char* what;
    QString name;
    MsgButton answer;  // NoButton: no question expected
    bool mayLeave;
    bool saved;
  } cases[] = {
      {"empty name", QString(), QMessageBox::NoButton, false, false},
      {"answered No", QStringLiteral("新甲"), QMessageBox::No, true, false},
      {"answered Yes", QStringLiteral("新乙"), QMessageBox::Yes, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from browsing a stored record before adding.
    moveTo(other);
    editor->BtnEmptyClick();
    const QString id = CurrentClientID;
    if (!c.name.isEmpty()) type(editor->cxClientName, c.name);
    boxes.clear();
    // With an empty name, a message comes that needs no queued answer. Otherwise the answer to the
    // leave question is queued.
    if (c.answer != QMessageBox::NoButton) boxes.queueAnswer(c.answer);
    // Asks as the grid does before moving to another row. Each case shows exactly one box.
    EXPECT_EQ(editor->cxGDBCanFocusRecord(), c.mayLeave);
    ASSERT_EQ(boxes.records().size(), 1);
    if (c.name.isEmpty())
      EXPECT_TRUE(boxes.records()[0].text.startsWith(QStringLiteral("添加或者编辑时，")));
    else
      EXPECT_EQ(boxes.records()[0].title, QStringLiteral("系统提示"));
    // All three cases end in Browse: the empty-name add and the No answer are dropped together
    // with their rows, and Yes saves all three.
    EXPECT_EQ(q()->state(), Dataset::State::Browse);
    EXPECT_EQ(rowsOf(QStringLiteral("CLIENTINFO"), QStringLiteral("ClientID"), id), c.saved ? 1 : 0);
    EXPECT_EQ(rowsOf(QStringLiteral("CLIENTMAIN"), QStringLiteral("CMID"), id), c.saved ? 1 : 0);
    EXPECT_EQ(rowsOf(QStringLiteral("CLASSRECORD"), QStringLiteral("CID"), id), c.saved ? 1 : 0);
  }
}

TEST_P(RecordEditorTest, AFailedSaveWhenLeavingKeepsTheRecord) {
  const QString id = customer(QStringLiteral("张三"));
  // This user's rights group holds only category 102. Here, saving a change to an existing record
  // is refused.
  loginAs(addUser(QStringLiteral("只加"), {102}), QStringLiteral("只加"));
  openAllRows();
  moveTo(id);
  editor->BXItemTEdit->trigger();
  type(editor->cxClientName, QStringLiteral("张三丰"));
  boxes.queueAnswer(QMessageBox::Yes);
  // Yes asks to save, the save is refused for lack of the right, and the row may not be left. The
  // query stays in Edit with the typed name, and the stored name is unchanged.
  EXPECT_FALSE(editor->cxGDBCanFocusRecord());
  EXPECT_TRUE(boxTexts().contains(QStringLiteral("您无权进行此操作。")));
  EXPECT_EQ(q()->state(), Dataset::State::Edit);
  EXPECT_EQ(q()->text(QStringLiteral("ClientName")), QStringLiteral("张三丰"));
  EXPECT_EQ(value(id, QStringLiteral("ClientName")), QStringLiteral("张三"));
}

TEST_P(RecordEditorTest, ADatabaseErrorKeepsWhatWasTyped) {
  open(groupNode(group, QStringLiteral("客户")));
  editor->BtnEmptyClick();
  // A value too long for the column is refused by PostgreSQL; on SQLite a
  // key already taken does it.
  const QString taken = customer(QStringLiteral("已有"));
  // The new record is given the id of a record that is already stored.
  q()->setValue(QStringLiteral("ClientID"), taken);
  type(editor->cxClientName, QStringLiteral("重复"));
  editor->BtnACKClick();
  // After the engine's error the query stays in Insert with the typed name. The last box has the
  // 错误 title, the status shows no success and RecordOpState is 0.
  EXPECT_EQ(q()->state(), Dataset::State::Insert);
  EXPECT_EQ(q()->text(QStringLiteral("ClientName")), QStringLiteral("重复"));
  ASSERT_FALSE(boxes.records().isEmpty());
  EXPECT_EQ(boxes.records().back().title, QStringLiteral("错误"));
  EXPECT_NE(status(), QStringLiteral(" 操作成功!"));
  EXPECT_EQ(RecordOpState, 0);
}

// ----------------------------------------------------------------- deletes

TEST_P(RecordEditorTest, DeleteOneRecord) {
  // A name with a quote in it, which the delete's log remark has to carry.
  const QString a = customer(QStringLiteral("O'Neil"));
  const QString b = customer(QStringLiteral("乙"));
  // A contact and an attachment on the record, which the delete has to remove as well.
  db().execute(QStringLiteral("INSERT INTO CONTACT(ContactID,ClientID) VALUES(?,?)"), {NewGuidText(), a});
  db().execute(QStringLiteral("INSERT INTO ATTACHMENT(ClientID) VALUES(?)"), {a});
  open(groupNode(group, QStringLiteral("客户")));
  selectRows({a});
  ASSERT_EQ(view->selectedIds(), QStringList{a});
  // Cancelled: nothing goes.
  boxes.queueAnswer(QMessageBox::Cancel);
  // Cancel leaves the record, writes no log line, and says so in the status pane. The question
  // asks about a single record.
  editor->BtnDelClick();
  EXPECT_EQ(status(), QStringLiteral(" 删除操作被取消!"));
  EXPECT_EQ(rowsOf(QStringLiteral("CLIENTINFO"), QStringLiteral("ClientID"), a), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM XLOG WHERE Remark LIKE '删除%'")), 0);
  EXPECT_EQ(boxes.records().back().text, QStringLiteral("你确信要删除记录吗？此操作不可恢复!"));
  // Confirmed.
  boxes.queueAnswer(QMessageBox::Ok);
  editor->BtnDelClick();
  EXPECT_EQ(status(), QStringLiteral(" 操作成功! 成功删除了记录。"));
  // None of the five tables keeps a row for the deleted record.
  for (const auto& [table, key] :
       {std::pair{"CLIENTINFO", "ClientID"}, std::pair{"CLIENTMAIN", "CMID"}, std::pair{"CLASSRECORD", "CID"},
        std::pair{"CONTACT", "ClientID"}, std::pair{"ATTACHMENT", "ClientID"}})
    EXPECT_EQ(rowsOf(QString::fromLatin1(table), QString::fromLatin1(key), a), 0) << table;
  EXPECT_EQ(logLines(BuildLogRemark(3, a, QStringLiteral("O'Neil"))), 1);
  // The record that was not selected is untouched.
  EXPECT_EQ(rowsOf(QStringLiteral("CLIENTINFO"), QStringLiteral("ClientID"), b), 1);
  EXPECT_EQ(RecordOpState, 0);
  // busy() is false again once the delete has ended.
  EXPECT_FALSE(editor->busy());
}

TEST_P(RecordEditorTest, DeleteOfARowOtherThanTheShownOneDoesNothing) {
  const QString a = customer(QStringLiteral("甲"));
  const QString b = customer(QStringLiteral("乙"));
  open(groupNode(group, QStringLiteral("客户")));
  selectRows({a});
  // The selected row is not the shown record, so the delete does nothing and shows no box.
  CurrentClientID = b;
  editor->BtnDelClick();
  EXPECT_TRUE(boxes.records().isEmpty());
  EXPECT_EQ(rowsOf(QStringLiteral("CLIENTINFO"), QStringLiteral("ClientID"), a), 1);
}

TEST_P(RecordEditorTest, DeleteSeveralRecords) {
  QStringList ids;
  for (int i = 0; i < 4; ++i) ids << customer(QStringLiteral("客户%1").arg(i));
  open(groupNode(group, QStringLiteral("客户")));
  // Three of the four records are chosen.
  const QStringList chosen = ids.mid(0, 3);
  selectRows(chosen);
  ASSERT_EQ(view->selectedIds().size(), 3);
  boxes.queueAnswer(QMessageBox::Cancel);
  editor->BtnDelClick();
  EXPECT_EQ(status(), QStringLiteral(" 删除操作被取消!"));
  // With several rows selected, the question uses its plural text.
  EXPECT_EQ(boxes.records().back().text, QStringLiteral("你确信要删除所有选中记录吗？此操作不可恢复!"));
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO")), 4);
  // The three rows are selected again before the confirmed try. selectRows adds to any selection
  // left behind.
  selectRows(chosen);
  boxes.queueAnswer(QMessageBox::Ok);
  editor->BtnDelClick();
  // One log line covers the whole batch, with the count of 3, rather than one line per record.
  EXPECT_EQ(status(), QStringLiteral(" 操作成功! 成功删除了 3 条记录。"));
  EXPECT_EQ(logLines(QStringLiteral("删除了3条记录")), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO")), 1);
  // Only the remaining record's group link is left.
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CLASSRECORD")), 1);
  // The query drops the deleted rows without being reopened. The progress bar RzPS is hidden and
  // FSelectedIDs is emptied afterwards.
  EXPECT_EQ(q()->recordCount(), 1);
  EXPECT_FALSE(window->RzPS->isVisible());
  EXPECT_TRUE(window->FSelectedIDs.isEmpty());
}

// Rows read again (as after a batch change) keep their selection, and the
// word on it stays true; once one row is picked it goes.
TEST_P(RecordEditorTest, ASelectionCountFollowsTheSelection) {
  QStringList ids;
  for (int i = 0; i < 3; ++i) ids << customer(QStringLiteral("客户%1").arg(i));
  open(groupNode(group, QStringLiteral("客户")));
  selectRows(ids);
  EXPECT_EQ(status(), QStringLiteral("当前操作已选择了 3 条记录"));
  // Refresh reads the rows again, and the three rows stay selected along with their status text.
  view->Refresh();
  EXPECT_EQ(view->selectedIds().size(), 3);
  EXPECT_EQ(status(), QStringLiteral("当前操作已选择了 3 条记录"));
  // Selecting a single row replaces the selection, and the count text goes.
  view->cxGDB->selectRow(0);
  ASSERT_EQ(view->selectedIds().size(), 1);
  EXPECT_FALSE(status().contains(QStringLiteral("已选择了 3 条")));
}

// The delete runs beside the window: Escape while it waits for the engine
// (another connection holds the tables) stops it, and every record stays
// whole.
TEST_P(RecordEditorTest, EscapeStopsADeleteOfSeveralAndKeepsThemAll) {
  QStringList ids;
  for (int i = 0; i < 3; ++i) ids << customer(QStringLiteral("客户%1").arg(i));
  open(groupNode(group, QStringLiteral("客户")));
  selectRows(ids);
  // Another connection takes the locks that the delete needs to write.
  vmtest::LockHeldElsewhere held(db().settings(), vmtest::TakeWhatDeletesWrite);
  ASSERT_TRUE(held.taken());
  // Escape once the delete waits for the other workstation, which then
  // lets go: the stop is taken first.
  vmtest::OnLockWait pressEscape(
      db().settings(),
      [&] {
        // Escape goes to the grid, where the delete listens for it. The other connection lets go
        // only after the key, so the stop is seen first.
        QTest::keyClick(view->cxGDB, Qt::Key_Escape);
        held.release();
      },
      [&] { held.release(); });
  // Ok confirms the delete, which then waits on the lock.
  boxes.queueAnswer(QMessageBox::Ok);
  editor->BtnDelClick();
  // acted() shows that the delete really reached the wait.
  EXPECT_TRUE(pressEscape.acted()) << "the delete never waited for the other workstation";
  EXPECT_EQ(status(), QStringLiteral(" 删除操作被取消!"));
  // All three tables still hold three rows each, so nothing was half deleted.
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO")), 3);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CLASSRECORD")), 3);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CLIENTMAIN")), 3);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM XLOG WHERE Remark LIKE '删除%'")), 0);
  EXPECT_EQ(q()->recordCount(), 3);
  EXPECT_FALSE(window->RzPS->isVisible());
  EXPECT_EQ(RecordOpState, 0);
  // Nothing is left behind to hinder the next delete.
  selectRows(ids.mid(0, 2));
  boxes.queueAnswer(QMessageBox::Ok);
  editor->BtnDelClick();
  EXPECT_EQ(status(), QStringLiteral(" 操作成功! 成功删除了 2 条记录。"));
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO")), 1);
}

TEST_P(RecordEditorTest, AFailedDeleteSaysSo) {
  QStringList ids;
  for (int i = 0; i < 3; ++i) ids << customer(QStringLiteral("客户%1").arg(i));
  // Only the second record has an attachment, so only its delete meets the trigger.
  db().execute(QStringLiteral("INSERT INTO ATTACHMENT(ClientID) VALUES(?)"), {ids[1]});
  // A trigger refuses every delete from ATTACHMENT with the word refused. On SQLite it uses
  // RAISE(ABORT). On PostgreSQL it is a plpgsql function called by a row trigger.
  if (engine() == DbEngine::SQLite) {
    db().execute(
        QStringLiteral("CREATE TRIGGER keep_att BEFORE DELETE ON ATTACHMENT BEGIN SELECT RAISE(ABORT, "
                       "'refused'); END"));
  } else {
    db().execute(
        QStringLiteral("CREATE FUNCTION keep_att() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
                       "'refused'; END $$ LANGUAGE plpgsql"));
    db().execute(
        QStringLiteral("CREATE TRIGGER keep_att BEFORE DELETE ON ATTACHMENT FOR EACH ROW EXECUTE FUNCTION keep_att()"));
  }
  open(groupNode(group, QStringLiteral("客户")));
  selectRows(ids);
  boxes.queueAnswer(QMessageBox::Ok);
  editor->BtnDelClick();
  // The status shows no success and carries a count of 0. All three records stay, even those with
  // no attachment, so the batch was deleted as a whole or not at all.
  EXPECT_FALSE(status().contains(QStringLiteral("操作成功")));
  EXPECT_TRUE(status().contains(QStringLiteral("0")));
  EXPECT_EQ(boxes.records().back().title, QStringLiteral("错误"));
  // The engine's own words reach the error box.
  EXPECT_TRUE(boxes.records().back().text.contains(QStringLiteral("refused")));
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO")), 3);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM XLOG WHERE Remark LIKE '删除%'")), 0);
  EXPECT_EQ(RecordOpState, 0);
}

TEST_P(RecordEditorTest, DeletingTheLastRecordLeavesEditMode) {
  const QString a = customer(QStringLiteral("唯一"));
  open(groupNode(group, QStringLiteral("客户")));
  // Edit mode is on, and deleting the only record turns off both actions.
  editor->BXItemTEdit->trigger();
  ASSERT_TRUE(editor->BXItemRecordEdit->isChecked());
  selectRows({a});
  boxes.queueAnswer(QMessageBox::Ok);
  editor->BtnDelClick();
  EXPECT_FALSE(editor->BXItemTEdit->isChecked());
  EXPECT_FALSE(editor->BXItemRecordEdit->isChecked());
  // Style 3 is the same style that SetEditorFrameStyle(3) sets in the next test, where it shows
  // the browse color.
  EXPECT_EQ(editor->editorFrameStyle(), 3);
}

// A change of mode restyles the panel in view at once and each other panel
// as its page comes into view (restyling them all at once is felt).
TEST_P(RecordEditorTest, EachPanelShowsTheFramesOfTheModeWhenItComesIntoView) {
  // The window is shown, because restyling follows pages as they come into view.
  window->show();
  QTabWidget* pages = window->PageControlM;
  pages->setCurrentWidget(editor->TabSheetNormal);
  // The two border colors that the style sheets are searched for.
  const QString edit = QStringLiteral("#7f9db9"), browse = QStringLiteral("#d4d0c8");
  // Style 2 reaches PnlNL at once because its page is current. PnlHome gets it only when the
  // person page is shown.
  editor->SetEditorFrameStyle(2);
  EXPECT_TRUE(editor->PnlNL->styleSheet().contains(edit));
  pages->setCurrentWidget(editor->TabSheetPerson);
  EXPECT_TRUE(editor->PnlHome->styleSheet().contains(edit));
  // Style 3 restyles the visible PnlHome at once. The other three panels take it as the loop shows
  // each of their pages.
  editor->SetEditorFrameStyle(3);
  EXPECT_TRUE(editor->PnlHome->styleSheet().contains(browse));
  for (QWidget* page : {editor->TabSheetCompany, editor->TabSheetFastInput, editor->TabSheetNormal})
    pages->setCurrentWidget(page);
  for (QWidget* panel : {editor->PnlNL, editor->PnlHome, editor->PnlCO, editor->PnlFastInput})
    EXPECT_TRUE(panel->styleSheet().contains(browse)) << qPrintable(panel->objectName());
}

TEST_P(RecordEditorTest, DeleteNeedsItsRight) {
  const QString a = customer(QStringLiteral("甲"));
  // This user's rights group holds 102 and 103. The delete asks nothing and shows only the rights
  // box.
  loginAs(addUser(QStringLiteral("无删"), {102, 103}), QStringLiteral("无删"));
  openAllRows();
  selectRows({a});
  editor->BtnDelClick();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("您无权进行此操作。"));
  EXPECT_EQ(rowsOf(QStringLiteral("CLIENTINFO"), QStringLiteral("ClientID"), a), 1);
  // The grid's Delete key goes the same way.
  QTest::keyClick(view->cxGDB, Qt::Key_Delete);
  // The Delete key adds a second rights box, and it deletes nothing either.
  EXPECT_EQ(boxes.records().size(), 2);
}

// ------------------------------------------------------------ field checks

TEST_P(RecordEditorTest, FieldChecksWarn) {
  // A stored record, not in any group, holding the name, company and office number that the cases
  // below repeat.
  vmtest::CustomerBuilder(db())
      .name(QStringLiteral("张三"))
      .field(QStringLiteral("COName"), QStringLiteral("蓝栎公司"))
      .field(QStringLiteral("COTel"), QStringLiteral("010-88886666"))
      .insert();
  open(groupNode(group, QStringLiteral("客户")));
  editor->BtnEmptyClick();
  // vmessage sets IsVMessage. With it on, a duplicate name shows as a box ending in "!!". With it
  // off, it goes to the status pane ending in "!", and a number goes there too. A 12-digit mobile
  // warns and 11 digits do not. For "88886, 010-88886666" only the first number is reported.
  const struct {
    const char* what;
    const char* editor;
    const char* text;
    bool vmessage;
    QStringList boxes;
    QString status;
  } cases[] = {
      {"duplicate name in a box",
       "cxClientName",
       "张三",
       true,
       {QStringLiteral("提示: 当前 张三 在数据库中已存在!!")},
       {}},
      {"duplicate name in the status pane",
       "cxHClientName",
       "张三",
       false,
       {},
       QStringLiteral(" 提示: 当前 张三 在数据库中已存在!")},
      {"new name", "cxClientName", "王五", true, {}, {}},
      {"duplicate company", "cxCOName", "蓝栎公司", true, {QStringLiteral(" 提示: 当前单位名称在数据库中已存在!")}, {}},
      {"mobile of 12 digits", "cxEF1", "138001380001", true, {QStringLiteral("非有效手机号码")}, {}},
      {"mobile of 11 digits", "cxHMobileTel", "13800138000", true, {}, {}},
      {"10 digits in an office number", "cxCCOTel", "0108888666", true, {}, {}},
      {"part of another record's number, first one only",
       "cxCCOFax",
       "88886, 010-88886666",
       true,
       {QStringLiteral("提示: 当前号码 88886 在数据库中已存在!")},
       {}},
      {"number in the status pane",
       "cxHomeTel",
       "8888",
       false,
       {},
       QStringLiteral("提示: 当前号码 8888 在数据库中已存在!")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramOptions.IsVMessage = c.vmessage;
    // The status pane is cleared each round, so any status text comes from this case.
    window->RzSP2->clear();
    boxes.clear();
    QWidget* w = editor->widget(QString::fromLatin1(c.editor));
    ASSERT_NE(w, nullptr);
    type(w, QString::fromUtf8(c.text));
    ASSERT_EQ(q()->state(), Dataset::State::Insert);
    // Leaving the editor is what runs the check.
    leave(w);
    EXPECT_EQ(boxTexts(), c.boxes);
    if (!c.status.isEmpty()) {
      EXPECT_EQ(status(), c.status);
    }
    // A warning box has the title 提示 and the question icon.
    if (!c.boxes.isEmpty()) {
      EXPECT_EQ(boxes.records()[0].title, QStringLiteral("提示"));
      EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Question);
    }
    // The value stays as typed.
    EXPECT_EQ(qobject_cast<QLineEdit*>(w)->text(), QString::fromUtf8(c.text));
  }
  // Switching to another window or opening a pop-up menu is no leaving.
  boxes.clear();
  // A window switch and a pop-up are not a leave, so neither brings a box.
  type(editor->cxClientName, QStringLiteral("张三"));
  leave(editor->cxClientName, Qt::ActiveWindowFocusReason);
  leave(editor->cxClientName, Qt::PopupFocusReason);
  EXPECT_TRUE(boxes.records().isEmpty());
  // A name check never blocks the save.
  type(editor->cxClientName, QStringLiteral("张三"));
  ProgramOptions.IsShowMsgSort = false;
  editor->BtnACKClick();
  // The save goes through with a duplicate name, and two records are named 张三 afterwards.
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO WHERE ClientName = '张三'")), 2);
}

TEST_P(RecordEditorTest, ChecksOfAShownRecord) {
  const QString id = customer(QStringLiteral("张三"));
  customer(QStringLiteral("李四"));
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET MobileTel = '13912345678' WHERE ClientID = ?"), {id});
  open(groupNode(group, QStringLiteral("客户")));
  moveTo(id);
  // Browse state: no duplicate check, but the mobile length still warns.
  ProgramOptions.IsVMessage = true;
  // A 10-digit mobile set directly, with the exit handler called while in Browse. No duplicate
  // check runs, but the length warning still comes.
  editor->widgetAs<QLineEdit>(QStringLiteral("cxEF1"))->setText(QStringLiteral("1391234567"));
  editor->cxEF1Exit(editor->widget(QStringLiteral("cxEF1")));
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("非有效手机号码")});
  // refresh puts the stored values back into the editors before edit mode starts.
  editor->binder()->refresh();
  editor->BXItemTEdit->trigger();
  boxes.clear();
  // Its own number and its own unchanged name are not duplicates.
  leave(editor->widget(QStringLiteral("cxEF1")));
  leave(editor->cxClientName);
  EXPECT_TRUE(boxes.records().isEmpty());
  type(editor->cxClientName, QStringLiteral("李四"));
  leave(editor->cxClientName);
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("提示: 当前 李四 在数据库中已存在!!")});
  boxes.clear();
  type(editor->cxClientName, QStringLiteral("张三"));
  leave(editor->cxClientName);
  EXPECT_TRUE(boxes.records().isEmpty());
}

// ------------------------------------------------------------------- pages

TEST_P(RecordEditorTest, PagesInOrderAndBound) {
  QTabWidget* pages = window->PageControlM;
  // Eight pages, expected in this order.
  const QStringList titles = {QStringLiteral("常用信息"), QStringLiteral("个人信息"), QStringLiteral("单位信息"),
                              QStringLiteral("快速输入"), QStringLiteral("名片模式"), QStringLiteral("细节显示"),
                              QStringLiteral("联系记录"), QStringLiteral("附件")};
  ASSERT_EQ(pages->count(), titles.size());
  for (int i = 0; i < titles.size(); ++i) EXPECT_EQ(pages->tabText(i), titles[i]);
  // Editors on different pages may share a field: cxClientName and cxHClientName both hold
  // ClientName, and cxECFN1 and cxECF1 both hold Item1.
  const struct {
    const char* editor;
    const char* field;
  } bindings[] = {{"cxClientName", "ClientName"},
                  {"cxHClientName", "ClientName"},
                  {"cxCOName", "COName"},
                  {"cxCCOName", "COName"},
                  {"cxEF1", "MobileTel"},
                  {"cxEF4", "MoveTel"},
                  {"cxCOCArea", "COCountry"},
                  {"cxHomeArea", "HomeCountry"},
                  {"cxSkpye", "Skype"},
                  {"cxHLike", "Love"},
                  {"cxECFN1", "Item1"},
                  {"cxECF1", "Item1"},
                  {"cxECF10", "Item10"},
                  {"cxRemark", "Remark"},
                  {"cxDBRemark", "Remark"},
                  {"cxCORemark", "CORemark"},
                  {"cbb_textcolor", "TextColor"},
                  {"btnEdtAutoID", "AutoID"},
                  {"cxClassView", "ClassView"},
                  {"EdtBirthday", "Birthday"},
                  {"cxCOOperation", "COOperation"}};
  for (const auto& b : bindings) {
    SCOPED_TRACE(b.editor);
    QWidget* w = editor->widget(QString::fromLatin1(b.editor));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(editor->binder()->fieldOf(w), QString::fromLatin1(b.field));
  }
  // A record shown: every page shows the same field of the same row; a
  // memo stores its line breaks as CR LF.
  const QString id = customer(QStringLiteral("O'Neil"));
  open(groupNode(group, QStringLiteral("客户")));
  moveTo(id);
  EXPECT_EQ(editor->cxHClientName->text(), QStringLiteral("O'Neil"));
  editor->BXItemTEdit->trigger();
  // Text typed on the company page shows in the other COName editor before any save.
  type(editor->widget(QStringLiteral("cxCCOName")), QStringLiteral("公司"));
  EXPECT_EQ(editor->widgetAs<QLineEdit>(QStringLiteral("cxCOName"))->text(), QStringLiteral("公司"));
  auto* remark = editor->widgetAs<QPlainTextEdit>(QStringLiteral("cxRemark"));
  remark->setFocus();
  // Return separates the two typed lines. The stored memo has "\r\n" between them, while
  // cxDBRemark shows "\n".
  typeInto(remark, QStringLiteral("一"));
  QTest::keyClick(remark, Qt::Key_Return);
  typeInto(remark, QStringLiteral("二"));
  auto* colors = editor->widgetAs<QComboBox>(QStringLiteral("cbb_textcolor"));
  const int red = colors->findData(0x0000FF);
  ASSERT_GE(red, 0);
  colors->setCurrentIndex(red);
  // activated is emitted by hand because setCurrentIndex does not emit it. Qt emits activated only
  // for a user's choice.
  emit colors->activated(red);
  editor->BtnACKClick();
  EXPECT_EQ(value(id, QStringLiteral("Remark")), QStringLiteral("一\r\n二"));
  EXPECT_EQ(value(id, QStringLiteral("COName")), QStringLiteral("公司"));
  EXPECT_EQ(value(id, QStringLiteral("TextColor")).toInt(), 0x0000FF);
  EXPECT_EQ(editor->widgetAs<QPlainTextEdit>(QStringLiteral("cxDBRemark"))->toPlainText(), QStringLiteral("一\n二"));
}

TEST_P(RecordEditorTest, CaptionsAndListsFromTheDatabase) {
  // Display names in VIEWCFG become the label captions on every page, padded by PadPersonName.
  db().execute(QStringLiteral("UPDATE VIEWCFG SET DisplayName = '客户名' WHERE OldFieldName = 'ClientName'"));
  db().execute(QStringLiteral("UPDATE VIEWCFG SET DisplayName = '手机号码' WHERE OldFieldName = 'MobileTel'"));
  // DICT is emptied, then three entries go in: two for ClientSex and one for Gov, a name with a
  // quote in it.
  db().execute(QStringLiteral("DELETE FROM DICT"));
  for (const auto& [field, content, order] :
       {std::tuple{"ClientSex", "男", 1}, std::tuple{"ClientSex", "女", 2}, std::tuple{"Gov", "O'Neil党", 1}})
    db().execute(QStringLiteral("INSERT INTO DICT(SortName,SortSmOldName,SortSmName,Content,Taxis) VALUES(?,?,?,?,?)"),
                 {QStringLiteral("联系人信息"), QString::fromLatin1(field), QString::fromLatin1(field),
                  QString::fromUtf8(content), order});
  editor->LoadLabelCaptions();
  editor->LoadDictionaryLists();
  EXPECT_EQ(editor->widgetAs<QLabel>(QStringLiteral("lblClientName"))->text(), PadPersonName(QStringLiteral("客户名")));
  EXPECT_EQ(editor->widgetAs<QLabel>(QStringLiteral("lblHClientName"))->text(),
            PadPersonName(QStringLiteral("客户名")));
  EXPECT_EQ(editor->widgetAs<QLabel>(QStringLiteral("lblHMobileTel"))->text(),
            PadPersonName(QStringLiteral("手机号码")));
  // Both sex boxes hold exactly the two entries, in Taxis order.
  for (const char* name : {"cxClientSex", "cxHClientSex"}) {
    auto* box = editor->widgetAs<QComboBox>(QString::fromLatin1(name));
    ASSERT_EQ(box->count(), 2) << name;
    EXPECT_EQ(box->itemText(1), QStringLiteral("女"));
  }
  EXPECT_EQ(editor->widgetAs<QComboBox>(QStringLiteral("cxGov"))->itemText(0), QStringLiteral("O'Neil党"));
  // cxSchool is not a combo box, so asking for it as one gives nullptr.
  EXPECT_EQ(editor->widgetAs<QComboBox>(QStringLiteral("cxSchool")), nullptr);  // a plain text box
}

TEST_P(RecordEditorTest, CloseButtonOnlyHidesThePanel) {
  window->PRtop->show();
  window->BXItemViewInfo->setChecked(true);
  // A close request hides PRtop and unchecks BXItemViewInfo, but all eight pages stay.
  editor->PageControlMCanClose();
  EXPECT_TRUE(window->PRtop->isHidden());
  EXPECT_FALSE(window->BXItemViewInfo->isChecked());
  EXPECT_EQ(window->PageControlM->count(), 8);
  // Adding a record brings it back.
  open(groupNode(group, QStringLiteral("客户")));
  // A blank add shows the panel and checks the action again.
  editor->BtnEmptyClick();
  EXPECT_FALSE(window->PRtop->isHidden());
  EXPECT_TRUE(window->BXItemViewInfo->isChecked());
}

TEST_P(RecordEditorTest, ResizeRules) {
  const struct {
    const char* panel;
    int width;
    const char* target;
    int expectedWidth;
  } cases[] = {
      {"PnlNL", 1200, "cxRemark", 1200 - (432 + 56 + 140 + 15)},
      {"PnlHome", 1200, "cxDBRemark", 1200 - (614 + 56 + 130 + 15) - 8},
      {"PnlHome", 1200, "cxIDNumber", 1200 - 64 - 15},
      {"PnlHome", 1200, "cxECF10", 1200 - 64 - 15},
      {"PnlCO", 1200, "cxCORemark", 1200 - (650 + 56 + 140) - 15},
      // Narrower than its columns the panel keeps its least width (the
      // page scrolls), and the widened memo the least it keeps.
      {"PnlHome", 700, "cxDBRemark", 60 - 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.panel).arg(c.width).arg(c.target).toStdString());
    QWidget* panel = window->findChild<QWidget*>(QString::fromLatin1(c.panel));
    ASSERT_NE(panel, nullptr);
    QWidget* target = editor->widget(QString::fromLatin1(c.target));
    // A hidden panel gets its resize event only when shown: run the rule.
    const auto resize = [&](int width) {
      panel->resize(width, panel->height());
      if (panel == editor->PnlNL) editor->PnlNLResize();
      if (panel == editor->PnlHome) editor->PnlHomeResize();
      if (panel == editor->PnlCO) editor->PnlCOResize();
    };
    // Every case first goes to 1200, so it starts from the same wide state before taking its own
    // width.
    resize(1200);
    resize(c.width);
    EXPECT_EQ(target->width(), c.expectedWidth);
  }
}

// -------------------------------------------------------------- fast input

TEST_P(RecordEditorTest, FastInputEditorsFollowTheSettings) {
  // Fast input is switched off for every field, then five fields are switched on with their class
  // and their order.
  db().execute(QStringLiteral("UPDATE VIEWCFG SET IsFastInput = 0"));
  const struct {
    const char* field;
    int cls;
    int sort;
  } rows[] = {{"ClientName", 1, 1}, {"ClientSex", 2, 2}, {"Birthday", 3, 3}, {"MobileTel", 1, 4}, {"Remark", 4, 5}};
  for (const auto& r : rows)
    db().execute(QStringLiteral("UPDATE VIEWCFG SET IsFastInput = 1, InputClass = ?, InputSort = ?, InputWidth = 120 "
                                "WHERE TableName = 'CLIENTINFO' AND OldFieldName = ?"),
                 {r.cls, r.sort, QString::fromLatin1(r.field)});
  editor->BuildFastInputEditors();
  QWidget* panel = editor->PnlFastInput;
  // Four labels are expected for the five fields, InputLabel1 to InputLabel4, and no InputLabel5.
  for (int i = 1; i <= 4; ++i)
    EXPECT_NE(panel->findChild<QLabel*>(QStringLiteral("InputLabel%1").arg(i)), nullptr) << i;
  EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("InputLabel5")), nullptr);
  auto* remark = panel->findChild<QPlainTextEdit*>(QStringLiteral("FcxRemark"));
  ASSERT_NE(remark, nullptr);
  // The picker takes its own width, wider than the field's 120.
  EXPECT_EQ(remark->x(), 69 + std::max(120, LunarDatePicker::WholeWidth()) + 10);
  EXPECT_EQ(remark->height(), 230);
  QWidget* picker = panel->findChild<QWidget*>(QStringLiteral("fastcndayName"));
  ASSERT_NE(picker, nullptr);
  // The editors take part in the read-only switch and the checks.
  const QString id = customer(QStringLiteral("张三"));
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET MobileTel = '13912345678' WHERE ClientID = ?"), {id});
  open(groupNode(group, QStringLiteral("客户")));
  // In a blank add the fast-input mobile editor is editable. Leaving it holding another record's
  // number brings the duplicate box.
  editor->BtnEmptyClick();
  QLineEdit* mobile = nullptr;
  for (QWidget* w : editor->fastInputWidgets())
    if (editor->binder()->fieldOf(w) == QLatin1String("MobileTel")) mobile = qobject_cast<QLineEdit*>(w);
  ASSERT_NE(mobile, nullptr);
  EXPECT_FALSE(mobile->isReadOnly());
  type(mobile, QStringLiteral("13912345678"));
  leave(mobile);
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("提示: 当前号码 13912345678 在数据库中已存在!")});
  // The read-only switch also reaches the fast-input editors: the picker is disabled, and the
  // other editors are made read-only.
  editor->SetEditorsReadOnly(true);
  EXPECT_TRUE(mobile->isReadOnly());
  EXPECT_FALSE(picker->isEnabled());
  EXPECT_TRUE(remark->isReadOnly());
  editor->SetEditorsReadOnly(false);
  EXPECT_FALSE(mobile->isReadOnly());
  EXPECT_TRUE(picker->isEnabled());
}

// What is typed into a record's date boxes is saved as typed or refused
// with a word; a date still being typed is part of a save from the tool
// bar; the boxes and the fast-input picker show their whole date, and the
// picker takes a date typed into it.
TEST_P(RecordEditorTest, TypedDatesAreSavedAsTypedOrRefused) {
  window->FEditor->makePage(window->FEditor->TabSheetPerson);
  open(groupNode(group, QStringLiteral("客户")));
  editor->BtnEmptyClick();
  type(editor->cxClientName, QStringLiteral("日期"));
  const QString id = CurrentClientID;
  auto* birthday = qobject_cast<DateEdit*>(editor->widget(QStringLiteral("EdtBirthday")));
  auto* comDay = qobject_cast<DateEdit*>(editor->widget(QStringLiteral("cxHComDay")));
  ASSERT_NE(birthday, nullptr);
  ASSERT_NE(comDay, nullptr);
  // Each date box is at least as wide as its minimum size hint. The birthday box does not overlap
  // the remind check box.
  for (DateEdit* box : {birthday, comDay}) {
    EXPECT_GE(box->width(), box->minimumSizeHint().width()) << "the whole date shows";
    const QRect remind = editor->widget(QStringLiteral("chkBirthRemind"))->geometry();
    if (box == birthday) {
      EXPECT_FALSE(box->geometry().intersects(remind)) << "beside 提醒, not under it";
    }
  }
  // Typed digit by digit: 1981-02-2 on the way is no date taken.
  QTest::keyClick(birthday, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(birthday, QStringLiteral("1981-02-29"));
  EXPECT_TRUE(q()->value(QStringLiteral("Birthday")).isNull());
  // 1981 is not a leap year, so 1981-02-29 is no date. The field stays null, and the box is marked
  // refused once it is left.
  leave(birthday);
  EXPECT_TRUE(birthday->isMarkedRefused());
  EXPECT_TRUE(q()->value(QStringLiteral("Birthday")).isNull());
  // A date typed and not yet left is saved with the record.
  QTest::keyClick(comDay, Qt::Key_A, Qt::ControlModifier);
  // Typed but not left. The save still takes it, as 1980-02-09.
  QTest::keyClicks(comDay, QStringLiteral("1980-2-9"));
  editor->BtnACKClick();
  ASSERT_EQ(q()->state(), Dataset::State::Browse) << boxTexts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT ComDay FROM CLIENTINFO WHERE ClientID = ?"), {id}).toDate(),
            QDate(1980, 2, 9));
  // The refused birthday never reached the stored row.
  EXPECT_TRUE(QueryScalar(db(), QStringLiteral("SELECT Birthday FROM CLIENTINFO WHERE ClientID = ?"), {id}).isNull());
}

TEST_P(RecordEditorTest, TheFastInputPickerShowsItsDateWholeAndTakesATypedOne) {
  db().execute(QStringLiteral("UPDATE VIEWCFG SET IsFastInput = 0"));
  const struct {
    const char* field;
    int cls;
    int sort;
  } rows[] = {{"ClientName", 1, 1}, {"Birthday", 3, 2}, {"ComDay", 3, 3}, {"MobileTel", 1, 4}};
  for (const auto& r : rows)
    db().execute(QStringLiteral("UPDATE VIEWCFG SET IsFastInput = 1, InputClass = ?, InputSort = ?, InputWidth = 120 "
                                "WHERE TableName = 'CLIENTINFO' AND OldFieldName = ?"),
                 {r.cls, r.sort, QString::fromLatin1(r.field)});
  editor->BuildFastInputEditors();
  auto* picker = editor->PnlFastInput->findChild<LunarDatePicker*>(QStringLiteral("fastcndayName"));
  ASSERT_NE(picker, nullptr);
  EXPECT_GE(picker->width(), LunarDatePicker::WholeWidth()) << "the picker's own width, not the field's 120";
  DateEdit* comDay = nullptr;
  for (QWidget* w : editor->fastInputWidgets())
    if (editor->binder()->fieldOf(w) == QLatin1String("ComDay")) comDay = qobject_cast<DateEdit*>(w);
  ASSERT_NE(comDay, nullptr);
  EXPECT_GE(comDay->width(), comDay->minimumSizeHint().width());
  // The picker itself, non-widget objects and labels are skipped. No other editor may overlap the
  // picker.
  for (QWidget* w : editor->fastInputWidgets()) {
    if (w == picker || !w->isWidgetType() || qobject_cast<QLabel*>(w)) continue;
    EXPECT_FALSE(w->geometry().intersects(picker->geometry())) << "nothing over the picker";
  }

  const QString id = customer(QStringLiteral("张三"));
  open(groupNode(group, QStringLiteral("客户")));
  moveTo(id);
  // The editors are made editable directly, without edit mode, so the picker can take the typed
  // date.
  editor->SetEditorsReadOnly(false);
  // A valid date typed into the year box and left sets Birthday, and the picker still shows it.
  picker->YearBox()->setText(QStringLiteral("1981-02-28"));
  leave(picker->YearBox());
  EXPECT_EQ(q()->value(QStringLiteral("Birthday")).toDate(), QDate(1981, 2, 28));
  EXPECT_EQ(picker->DateTime(), QDate(1981, 2, 28)) << "and it still shows it";
  // An impossible date is refused with RefusedDateMessage naming the text. Birthday keeps
  // 1981-02-28, and that date is what gets saved.
  picker->YearBox()->setText(QStringLiteral("1981-02-29"));
  leave(picker->YearBox());
  EXPECT_EQ(boxTexts(), QStringList{RefusedDateMessage(QStringLiteral("1981-02-29"))});
  EXPECT_EQ(q()->value(QStringLiteral("Birthday")).toDate(), QDate(1981, 2, 28));
  editor->BtnACKClick();
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT Birthday FROM CLIENTINFO WHERE ClientID = ?"), {id}).toDate(),
            QDate(1981, 2, 28));
}

// ------------------------------------------- two workstations, one record

// This window is workstation A; db(), a connection of its own, is B, which
// saves or deletes the record between A's typing and A's save.
TEST_P(RecordEditorTest, ASaveAfterAnotherWorkstationsChangeAsksFirst) {
  enum Meanwhile { OtherField, SameField, Deleted };
  struct Case {
    const char* what;
    Meanwhile meanwhile;
    MsgButton answer;  // to the conflict box
    bool asked;
    bool stillEditing;
    const char* storedMobile;  // null: the record is gone
  };
  // answer is the reply to the conflict box: Yes reloads, No writes anyway, and Cancel goes on
  // editing. storedMobile is the stored value expected after the save.
  const Case cases[] = {
      {"B saved another field", OtherField, QMessageBox::NoButton, false, false, "13800000011"},
      {"same field, reload", SameField, QMessageBox::Yes, true, false, "13800000022"},
      {"same field, write anyway", SameField, QMessageBox::No, true, false, "13800000011"},
      {"same field, go on editing", SameField, QMessageBox::Cancel, true, true, "13800000022"},
      {"deleted, write anyway", Deleted, QMessageBox::No, true, false, "13800000011"},
      {"deleted, reload", Deleted, QMessageBox::Yes, true, false, nullptr},
  };
  auto* mobile = window->findChild<QLineEdit*>(QStringLiteral("cxHMobileTel"));
  ASSERT_NE(mobile, nullptr);
  // Edit mode is turned on once and stays on through every case.
  window->FEditor->BXItemTEdit->trigger();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh record each case, with mobile 13800000000 and no company.
    const QString id = customer(QStringLiteral("王伟"));
    db().execute(QStringLiteral("UPDATE CLIENTINFO SET MobileTel = '13800000000', COName = NULL WHERE ClientID = ?"),
                 {id});
    // Reopened so the query reads the row as it is now, before A types.
    openAllRows();
    moveTo(id);
    type(mobile, QStringLiteral("13800000011"));
    ASSERT_EQ(q()->state(), Dataset::State::Edit);
    // B changes the row between A's typing and A's save.
    switch (c.meanwhile) {
      case OtherField:
        db().execute(QStringLiteral("UPDATE CLIENTINFO SET COName = 'B的单位' WHERE ClientID = ?"), {id});
        break;
      case SameField:
        db().execute(QStringLiteral("UPDATE CLIENTINFO SET MobileTel = '13800000022' WHERE ClientID = ?"), {id});
        break;
      case Deleted:
        db().execute(QStringLiteral("DELETE FROM CLIENTINFO WHERE ClientID = ?"), {id});
        break;
    }
    boxes.clear();
    if (c.asked) boxes.queueAnswer(c.answer);
    editor->BtnACKClick();
    ASSERT_EQ(boxes.records().size(), c.asked ? 1 : 0) << boxTexts().join(QLatin1Char('|')).toStdString();
    if (c.asked) {
      EXPECT_TRUE(boxes.records()[0].text.contains(c.meanwhile == Deleted ? QStringLiteral("已被其他用户删除")
                                                                          : QStringLiteral("已被其他用户修改")))
          << boxes.records()[0].text.toStdString();
      // When the same field changed, the box names it as （手机）.
      if (c.meanwhile == SameField) {
        EXPECT_TRUE(boxes.records()[0].text.contains(QStringLiteral("（手机）")))
            << boxes.records()[0].text.toStdString();
      }
    }
    // The success status shows only when no question was asked or when the answer was No.
    EXPECT_EQ(status() == QStringLiteral(" 操作成功!"), !c.asked || c.answer == QMessageBox::No);
    if (c.storedMobile) {
      EXPECT_EQ(value(id, QStringLiteral("MobileTel")), QString::fromLatin1(c.storedMobile));
      EXPECT_EQ(value(id, QStringLiteral("ClientName")), QStringLiteral("王伟"));
    } else {
      EXPECT_EQ(rowsOf(QStringLiteral("CLIENTINFO"), QStringLiteral("ClientID"), id), 0);
      // Reloading after B's delete drops the row from the query as well.
      EXPECT_FALSE(q()->locate(QStringLiteral("ClientID"), id));
    }
    // A's save did not overwrite B's change to another field.
    if (c.meanwhile == OtherField) {
      EXPECT_EQ(value(id, QStringLiteral("COName")), QStringLiteral("B的单位"));
    }
    EXPECT_EQ(q()->state(), c.stillEditing ? Dataset::State::Edit : Dataset::State::Browse);
    // Reloading shows B's value; going on keeps what A typed.
    if (c.storedMobile) {
      EXPECT_EQ(mobile->text(), QString::fromLatin1(c.stillEditing ? "13800000011" : c.storedMobile));
    }
    // The Cancel case is still editing, so its edit is ended and the status cleared before the
    // next case.
    if (c.stillEditing) editor->CancelClientEdit();
    window->RzSP2->clear();
  }
}

// -------------------------------------------------------- customer numbers

TEST_P(RecordEditorTest, NumberButtonGivesEachRecordItsOwnNumber) {
  const QString a = customer(QStringLiteral("甲"));
  const QString b = customer(QStringLiteral("乙"));
  // From a counter of 41, the two records get A0042 and A0043, and the counter ends at 43.
  ProgramOptions.AutoIDCount = 41;
  open(groupNode(group, QStringLiteral("客户")));
  for (const auto& [id, expected] : {std::pair{a, "A0042"}, std::pair{b, "A0043"}}) {
    moveTo(id);
    // Button 0 puts the shown record into Edit with a new number, which the save then stores.
    editor->btnEdtAutoIDPropertiesButtonClick(0);
    EXPECT_EQ(q()->state(), Dataset::State::Edit);
    EXPECT_EQ(q()->text(QStringLiteral("AutoID")), QString::fromLatin1(expected));
    editor->BtnACKClick();
    EXPECT_EQ(value(id, QStringLiteral("AutoID")), QString::fromLatin1(expected));
  }
  EXPECT_EQ(ProgramOptions.AutoIDCount, 43);
  // While adding, the number of the add stays.
  editor->BtnEmptyClick();
  EXPECT_EQ(q()->text(QStringLiteral("AutoID")), QStringLiteral("A0044"));
  editor->btnEdtAutoIDPropertiesButtonClick(0);
  EXPECT_EQ(q()->text(QStringLiteral("AutoID")), QStringLiteral("A0044"));
  EXPECT_EQ(ProgramOptions.AutoIDCount, 44);
  // Another workstation gives the next number meanwhile: this one goes on
  // past it, and shows the counter it took.
  editor->CancelClientEdit();
  // Taken through db(), as by another workstation, and it gets A0045. The next add goes on to
  // A0046, and the counter follows it.
  EXPECT_EQ(TakeCustomerNumber(db(), QStringLiteral("A%.4d"), 0).number, QStringLiteral("A0045"));
  editor->BtnEmptyClick();
  EXPECT_EQ(q()->text(QStringLiteral("AutoID")), QStringLiteral("A0046"));
  EXPECT_EQ(ProgramOptions.AutoIDCount, 46);
}

TEST_P(RecordEditorTest, ABadPatternLeavesTheNumberEmpty) {
  // A pattern that cannot number. The add still goes into Insert with an empty AutoID and a box
  // quoting the pattern.
  ProgramOptions.AutoIDFormat = QStringLiteral("A%s%s");
  open(groupNode(group, QStringLiteral("客户")));
  editor->BtnEmptyClick();
  EXPECT_EQ(q()->state(), Dataset::State::Insert);
  EXPECT_TRUE(q()->text(QStringLiteral("AutoID")).isEmpty());
  ASSERT_FALSE(boxes.records().isEmpty());
  EXPECT_TRUE(boxes.records()[0].text.contains(QStringLiteral("A%s%s")));
}

TEST_P(RecordEditorTest, NumberPanel) {
  ProgramOptions.AutoIDCount = 7;
  // Button 1 opens the number panel. Its size and control positions are compared as fixed values.
  editor->btnEdtAutoIDPropertiesButtonClick(1);
  CustomerNumberPanel* panel = editor->numberPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->size(), QSize(193, 98));
  EXPECT_EQ(panel->edtFormat->geometry(), QRect(7, 23, 89, 21));
  EXPECT_EQ(panel->edtCount->geometry(), QRect(7, 67, 89, 21));
  EXPECT_EQ(panel->btnOK->geometry(), QRect(128, 22, 57, 66));
  EXPECT_EQ(panel->edtFormat->text(), QStringLiteral("A%.4d"));
  EXPECT_EQ(panel->edtCount->text(), QStringLiteral("7"));
  // OK without typing keeps both.
  panel->btnOK->click();
  EXPECT_EQ(ProgramOptions.AutoIDFormat, QStringLiteral("A%.4d"));
  EXPECT_EQ(ProgramOptions.AutoIDCount, 7);
  // A letter in the counter: the message, and the last valid number counts.
  panel->edtCount->clear();
  // After 12, the letter x brings the box, and OK takes 12 as the count together with the new
  // pattern.
  QTest::keyClicks(panel->edtCount, QStringLiteral("12"));
  QTest::keyClicks(panel->edtCount, QStringLiteral("x"));
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("请输入有效数字")});
  panel->edtFormat->setText(QStringLiteral("K%.3d"));
  panel->btnOK->click();
  EXPECT_EQ(ProgramOptions.AutoIDFormat, QStringLiteral("K%.3d"));
  EXPECT_EQ(ProgramOptions.AutoIDCount, 12);
  // A pattern that cannot number is refused and the old one kept.
  boxes.clear();
  // The pattern K%s is refused with one box, and K%.3d stays.
  panel->edtFormat->setText(QStringLiteral("K%s"));
  panel->btnOK->click();
  EXPECT_EQ(ProgramOptions.AutoIDFormat, QStringLiteral("K%.3d"));
  ASSERT_EQ(boxes.records().size(), 1);
  // Losing the activation closes it; what was not confirmed is dropped.
  panel->edtCount->setText(QStringLiteral("99"));
  // textEdited is emitted by hand because setText does not emit it.
  emit panel->edtCount->textEdited(QStringLiteral("99"));
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(panel, &deactivate);
  // Pending deferred deletions are run, so a panel closed by deleteLater is gone before the check.
  // The unconfirmed 99 is dropped and the count stays 12.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(editor->numberPanel(), nullptr);
  EXPECT_EQ(ProgramOptions.AutoIDCount, 12);
}

// The fixture runs once for each engine.
VM_INSTANTIATE_ENGINE_TEST(RecordEditorTest);

// ------------------------------------------- another workstation writing

// SQLite: another workstation's write transaction makes a save meet a busy
// database. The save runs again as batch commands do; while the writer
// holds on, it gives up in Chinese with the engine's words below, keeping
// what was typed. (The program waits ten seconds a run for the lock; the
// test a tenth of one.)
class RecordEditorBusyTest : public RecordEditorTest {
 protected:
  // Another connection's write transaction, ended by release() or at the
  // end of the test.
  class WriterElsewhere {
   public:
    // The constructor blocks until the thread has opened its connection and started writing, or
    // has failed. ok() reports which.
    explicit WriterElsewhere(const ConnectionSettings& settings, std::function<bool()> releaseWhen = {}) {
      std::promise<bool> started;
      std::future<bool> ready = started.get_future();
      // settings and releaseWhen are captured by value. The promise is moved into the mutable
      // lambda that fulfils it.
      m_thread = std::thread([this, settings, releaseWhen, started = std::move(started)]() mutable {
        std::unique_ptr<Database> conn = Database::open(settings);
        bool ok = false;
        try {
          if (conn) {
            conn->beginTransaction();  // a writer's: holds the write lock from here
            // The statement matches no row, so it changes nothing. The rollback leaves the table
            // as it was.
            conn->execute(QStringLiteral("UPDATE CLIENTINFO SET COName = COName WHERE 1 = 0"));
            ok = true;
          }
        } catch (const DbError&) {
        }
        // Set only after the write has begun. On a failure the thread returns at once with nothing
        // to roll back.
        started.set_value(ok);
        if (!ok) return;
        while (!m_release && !(releaseWhen && releaseWhen())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Reached once release() sets the flag or releaseWhen returns true. The loop checks both
        // every 5 ms.
        conn->rollback();
      });
      // Waits here until the thread reports.
      m_ok = ready.get();
    }
    // Releasing in the destructor joins the thread even when an assertion ends the test early.
    ~WriterElsewhere() { release(); }
    bool ok() const { return m_ok; }
    void release() {
      // The flag is set before the join, so the loop ends and join returns. A second call finds
      // the thread not joinable.
      m_release = true;
      if (m_thread.joinable()) m_thread.join();
    }

   private:
    // Atomic, because the writer thread reads it while the test thread sets it.
    std::atomic<bool> m_release{false};
    bool m_ok = false;
    std::thread m_thread;
  };

  void editName(const QString& id, const QString& typed) {
    openAllRows();
    moveTo(id);
    editor->BXItemTEdit->trigger();
    type(editor->cxClientName, typed);
    // Set on the window's own connection after the edit has started, so only the save's waits are
    // shortened.
    DM->ADOCM->execute(QStringLiteral("PRAGMA busy_timeout = 100"));
  }
};

TEST_P(RecordEditorBusyTest, ASaveTriesAgainWhileAnotherWorkstationWritesThenSaysSo) {
  const QString id = customer(QStringLiteral("张三"));
  editName(id, QStringLiteral("张三丰"));
  WriterElsewhere writer(temp().settings());
  ASSERT_TRUE(writer.ok());
  const int before = ConflictsMet();
  editor->BtnACKClick();
  // Every try met the writer, so the number of conflicts met rises by exactly kConflictAttempts.
  EXPECT_EQ(ConflictsMet() - before, kConflictAttempts) << "every run met the writer";
  ASSERT_EQ(boxes.records().size(), 1);
  const MessageBoxRecord box = boxes.records().back();
  EXPECT_EQ(box.title, QStringLiteral("错误"));
  // The box starts with the Chinese words and still carries the engine's "locked".
  EXPECT_TRUE(box.text.startsWith(QStringLiteral("其他工作站正在修改相同的记录"))) << box.text.toStdString();
  EXPECT_TRUE(box.text.contains(QStringLiteral("locked"))) << "the engine's words below: " << box.text.toStdString();
  // What was typed stays, to be saved once the writer is done.
  EXPECT_EQ(q()->state(), Dataset::State::Edit);
  EXPECT_EQ(editor->cxClientName->text(), QStringLiteral("张三丰"));
  // The writer lets go. The stored name is still 张三, and the next save goes through with no box.
  writer.release();
  EXPECT_EQ(value(id, QStringLiteral("ClientName")), QStringLiteral("张三"));
  boxes.clear();
  editor->BtnACKClick();
  EXPECT_TRUE(boxes.records().isEmpty()) << boxTexts().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(value(id, QStringLiteral("ClientName")), QStringLiteral("张三丰"));
}

TEST_P(RecordEditorBusyTest, ASaveWhoseWriterFinishesMeanwhileIsSaved) {
  const QString id = customer(QStringLiteral("李四"));
  editName(id, QStringLiteral("李四光"));
  const int before = ConflictsMet();
  // The writer holds on until the save met it once.
  WriterElsewhere writer(temp().settings(), [before] { return ConflictsMet() > before; });
  ASSERT_TRUE(writer.ok());
  editor->BtnACKClick();
  EXPECT_GE(ConflictsMet() - before, 1);
  EXPECT_TRUE(boxes.records().isEmpty()) << boxTexts().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(q()->state(), Dataset::State::Browse);
  EXPECT_EQ(value(id, QStringLiteral("ClientName")), QStringLiteral("李四光"));
}

// Run on SQLite only.
INSTANTIATE_TEST_SUITE_P(SQLite, RecordEditorBusyTest, ::testing::Values(DbEngine::SQLite), vmtest::EngineName);

}  // namespace
