// The batch window and its group chooser on each engine, driven through
// their widgets with every prompt answered by the message-box hook: the
// look when shown, the scopes, the question sequence with each answer, the
// failures with their codes, the owner change, and choosing groups.
#include "controls/CheckTreeView.h"
#include "core/fields/FieldSettings.h"
#include "core/records/BatchModify.h"
#include "core/users/SessionMarks.h"
#include "dialogs/common/GradientBanner.h"
#include "dialogs/records/BatchEditors.h"
#include "dialogs/records/BatchModifyDialog.h"
#include "dialogs/records/TargetGroupDialog.h"
#include "dialogs/users/OwnerChangeDialog.h"
#include "platform/database/ConnectionAhead.h"
#include "platform/database/Query.h"
#include "platform/ui/GridDelegates.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/Builders.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/FakeMainWindowServices.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/StateWaits.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <memory>

using namespace vm;

// Printers so failed expectations show QString values quoted and QStringList values as one
// bracketed line joined with "|".
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}

namespace {

// Expected prompt texts shared by several tests. The 2 is the count of the two records, a and b,
// that SetUp leaves selected in the grid.
const QString kCount2 = QStringLiteral("即将修改 2 条记录，此操作不能恢复，是否要执行？");
const QString kGroupCount2 = QStringLiteral("即将修改 2 条记录的隶属分组内容，此操作不能恢复，是否要执行？");
const QString kQuitNoRecord = QStringLiteral("当前操作没有选中任何要修改的记录,是否要退出");
const QString kQuitNothing = QStringLiteral("当前操作没有修改任何内容,是否要退出");
const QString kFieldsDone = QStringLiteral("当前记录内容修改操作成功。");
const QString kGroupsDone = QStringLiteral("当前隶属分组修改操作成功。");

// Runs `act` on the modal dialog of the class as soon as its loop runs (the
// window's own loop may run before, while it counts beside it).
template <class Dialog>
void WhenModal(std::function<void(Dialog*)> act, std::shared_ptr<QElapsedTimer> looking = {}) {
  // The first call creates and starts the shared timer; each retry passes the same one on. The
  // total search across all retries is therefore bounded by kStateBoundMs, not reset on each
  // attempt.
  const bool first = !looking;
  if (first) {
    looking = std::make_shared<QElapsedTimer>();
    looking->start();
  }
  // Queued before the caller's click that opens the dialog, so the callback fires inside that
  // dialog's event loop. The first try comes at once, then one every 10 ms.
  QTimer::singleShot(first ? 0 : 10, [act, looking] {
    auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    // No modal widget yet, or one of another class, means try again while time remains.
    if (!d && looking->elapsed() < vmtest::kStateBoundMs) return WhenModal<Dialog>(act, looking);
    if (!d) {
      ADD_FAILURE() << "no modal " << Dialog::staticMetaObject.className();
      // On giving up, closes whatever modal widget is up so the blocked click returns and the test
      // can end instead of hanging.
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
      return;
    }
    act(d);
  });
}

// A click on the button's label (the middle of a wide radio button is not
// part of it).
void ClickRadio(QRadioButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2)); }

// Walks every item of the tree, depth first, and returns the first whose column-0 caption matches,
// or nullptr when none does.
QTreeWidgetItem* NodeOf(CheckTreeView* tree, const QString& caption) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if ((*it)->text(0) == caption) return *it;
  return nullptr;
}

// Groups 客户 (1) and 供应商 (2, sorted first); records a and b in 客户,
// c in 供应商, all owned by 张三 of 销售部; 李四 of 财务部 owns nothing.
class BatchDialogTest : public vmtest::InstalledEngineTest {
 protected:
  // Stops early when the base class failed or skipped the engine, so the builders never run
  // without a database. zhang and li keep the user ids returned by insert, and later tests compare
  // UserID values against them. Group 2 gets sort 1, so it comes before group 1 in every tree.
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    dm = std::make_unique<vmtest::DataModuleScope>(db());
    zhang = vmtest::UserBuilder(db()).name(QStringLiteral("张三")).department(QStringLiteral("销售部")).insert();
    li = vmtest::UserBuilder(db()).name(QStringLiteral("李四")).department(QStringLiteral("财务部")).insert();
    vmtest::GroupBuilder(db()).id(1).caption(QStringLiteral("客户")).sort(2).insert();
    vmtest::GroupBuilder(db()).id(2).caption(QStringLiteral("供应商")).sort(1).insert();
    for (const char* id : {"a", "b", "c"})
      vmtest::CustomerBuilder(db()).id(QLatin1String(id)).name(QLatin1String(id)).owner(zhang)
          .inGroup(*id == 'c' ? 2 : 1).field(QStringLiteral("ClientGrade"), QStringLiteral("普通")).insert();
    // The default grid selection; tests that need another one set it before opening the window.
    services.SelectedIDs = {QStringLiteral("a"), QStringLiteral("b")};
  }
  // The dialog goes first because it works over the data module. The group-write hook is cleared
  // so a throwing hook set by one test cannot reach the next. The data module goes before the base
  // class tears the database down.
  void TearDown() override {
    delete dialog;
    SetGroupWriteHook({});
    dm.reset();
    vmtest::InstalledEngineTest::TearDown();
  }

  // Deletes any earlier window so each call gives a fresh one over the records as they now stand.
  // The QPointer is null once a window has been destroyed, so the delete is then a no-op.
  BatchModifyDialog* open() {
    delete dialog;
    dialog = new BatchModifyDialog(db(), services);
    dialog->show();
    return dialog;
  }
  // Counts a destroyed window and a hidden one alike as closed.
  bool closed() const { return !dialog || !dialog->isVisible(); }

  // Types into a text row through its cell editor and presses Enter.
  void type(const char* column, const QString& text) {
    // valueIndex finds the value cell of the named column. The editor that edit() opens is looked
    // up as a direct child of the viewport, and selectAll makes the typed text replace whatever
    // the cell held. The last check proves the model took the value.
    const QModelIndex index = dialog->valueIndex(QLatin1String(column));
    ASSERT_TRUE(index.isValid()) << column;
    dialog->vGridB->setCurrentIndex(index);
    dialog->vGridB->edit(index);
    auto* editor = dialog->vGridB->viewport()->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(editor, nullptr) << column;
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits on its next turn
    EXPECT_EQ(index.data().toString(), text);
  }
  // Picks a date in a date row's editor and presses Enter.
  void pickDate(const char* column, const QDate& date) {
    // Same path as type, for date rows. The model keeps the date as text in the same yyyy-MM-dd
    // form the editor displays.
    const QModelIndex index = dialog->valueIndex(QLatin1String(column));
    ASSERT_TRUE(index.isValid()) << column;
    dialog->vGridB->setCurrentIndex(index);
    dialog->vGridB->edit(index);
    auto* editor = dialog->vGridB->viewport()->findChild<QDateEdit*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(editor, nullptr) << column;
    EXPECT_EQ(editor->displayFormat(), QStringLiteral("yyyy-MM-dd"));
    editor->setDate(date);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(index.data().toString(), date.toString(QStringLiteral("yyyy-MM-dd")));
  }
  // Chooses the groups with these captions in the group chooser.
  void chooseGroups(const QStringList& captions) {
    // The handler is queued before the click because the click blocks in the chooser's modal loop
    // until the chooser closes. The group row has no cell editor; its GroupCell widget carries the
    // button that opens the chooser.
    WhenModal<TargetGroupDialog>([captions](TargetGroupDialog* chooser) {
      for (const QString& caption : captions) chooser->CheckTree->SetChecked(NodeOf(chooser->CheckTree, caption), true);
      QTest::mouseClick(chooser->btnYes, Qt::LeftButton);
    });
    auto* cell = qobject_cast<GroupCell*>(dialog->vGridB->indexWidget(dialog->valueIndex(QStringLiteral("ClassView"))));
    ASSERT_NE(cell, nullptr);
    QTest::mouseClick(cell->button, Qt::LeftButton);
  }

  // Texts of the boxes the hook recorded since its last clear, in the order they were shown.
  QStringList boxTexts() const {
    QStringList out;
    for (const MessageBoxRecord& r : boxes.records()) out << r.text;
    return out;
  }
  // Reads one column of one record straight from CLIENTINFO. The id is bound as a parameter, while
  // the column name is spliced into the SQL text.
  QString stored(const char* id, const char* column) {
    return QueryScalar(db(), QStringLiteral("SELECT %1 FROM CLIENTINFO WHERE ClientID = ?").arg(QLatin1String(column)),
                       {QString::fromLatin1(id)})
        .toString();
  }
  // Every group link as "CID:CLASSID", for example "a:1" for record a in group 1. The list is
  // sorted so comparisons do not depend on row order.
  QStringList links() {
    QStringList out;
    Query q(db());
    q.open(QStringLiteral("SELECT CID, CLASSID FROM CLASSRECORD"));
    while (q.next()) out << q.text(QStringLiteral("CID")) + QLatin1Char(':') + q.text(QStringLiteral("CLASSID"));
    out.sort();
    return out;
  }
  // Marks in the Command set; a count of 0 shows that no record was marked for a change.
  int marked() { return CountMarks(db(), MarkSet::Command); }

  std::unique_ptr<vmtest::DataModuleScope> dm;
  // Stands in for the main window: it supplies SelectedIDs and records calls such as RefreshView
  // in Calls.
  vmtest::FakeMainWindowServices services;
  // Answers each message box from its queue of buttons and records the box's text, title, icon and
  // buttons.
  MessageBoxHook boxes;
  QPointer<BatchModifyDialog> dialog;
  QString zhang, li;
};

// Checks the window as it first shows. The scope starts at the grid's selection, and the group
// tree and the gauge stay hidden until something needs them.
TEST_P(BatchDialogTest, ShowsTheScopesTheFieldsAndTheWarning) {
  BatchModifyDialog* d = open();
  EXPECT_EQ(d->windowTitle(), QStringLiteral("批量修改"));
  EXPECT_EQ(d->PaintBox->title()->text(), QStringLiteral("批量修改"));
  ASSERT_EQ(d->PaintBox->lines().size(), 2);
  EXPECT_EQ(d->PaintBox->lines()[0]->text(), QStringLiteral("先在左边选择要进行修改的记录，不要修改的字段内容请留空。"));
  EXPECT_EQ(d->PaintBox->lines()[1]->text(),
            QStringLiteral("当前操作执行后不能恢复，请谨慎使用！(选择修改的记录为全部记录,无查看权限限制)"));
  EXPECT_EQ(d->gbScope->title(), QStringLiteral(" 选择要修改的记录 "));
  EXPECT_EQ(d->RBtnAll->text(), QStringLiteral("全部记录"));
  EXPECT_EQ(d->RBtnSelect->text(), QStringLiteral("当前表格中选中的记录"));
  EXPECT_EQ(d->RBtnView->text(), QStringLiteral("当前表格中显示的记录"));
  EXPECT_EQ(d->RBtnTree->text(), QStringLiteral("下面选中的分组记录"));
  EXPECT_TRUE(d->RBtnSelect->isChecked());
  EXPECT_EQ(d->scope(), BatchScope::Selected);
  EXPECT_FALSE(d->CTree->isVisible());
  EXPECT_FALSE(d->Gauge->isVisible());
  EXPECT_EQ(d->btnYes->text(), QStringLiteral("确认(&A)"));
  EXPECT_EQ(d->btnClose->text(), QStringLiteral("取消(&C)"));
  EXPECT_TRUE(d->btnClose->isDefault());
  EXPECT_EQ(d->btnHelp->text(), QStringLiteral("帮助(&H)"));
  EXPECT_EQ(d->btnUserID->text(), QStringLiteral("修改所属人员"));

  // One row per changeable field, in order, with the editor its field needs.
  const QList<EditableField> fields = ReadEditableFields(db());
  // One grid row per field from ReadEditableFields, in the same order. Column 0 holds the caption,
  // and column 1 holds the field id under FieldIdRole with an empty value. The row delegate
  // follows EditorOfColumn: date and memo rows get their own delegates, text rows get none, and
  // the group row is not editable in place.
  const QAbstractItemModel* model = d->vGridB->model();
  ASSERT_EQ(model->rowCount(), fields.size());
  for (int row = 0; row < fields.size(); ++row) {
    EXPECT_EQ(model->index(row, 0).data().toString(), fields[row].caption);
    EXPECT_EQ(model->index(row, 1).data(BatchModifyDialog::FieldIdRole).toInt(), fields[row].fieldId);
    EXPECT_TRUE(model->index(row, 1).data().toString().isEmpty());
    QAbstractItemDelegate* delegate = d->vGridB->itemDelegateForRow(row);
    switch (EditorOfColumn(fields[row].column)) {
      case BatchEditor::Date:
        EXPECT_NE(dynamic_cast<DateTextDelegate*>(delegate), nullptr) << fields[row].column.toStdString();
        break;
      case BatchEditor::Memo:
        EXPECT_NE(dynamic_cast<MemoColumnDelegate*>(delegate), nullptr) << fields[row].column.toStdString();
        break;
      case BatchEditor::Groups:
        EXPECT_EQ(row, d->classViewRow());
        EXPECT_FALSE(model->flags(model->index(row, 1)) & Qt::ItemIsEditable);
        break;
      case BatchEditor::Text:
        EXPECT_EQ(delegate, nullptr) << fields[row].column.toStdString();
        break;
    }
  }
  // The group row uses a cell widget instead; its text field is read-only and only its button
  // changes the choice.
  ASSERT_GE(d->classViewRow(), 0);
  auto* cell = qobject_cast<GroupCell*>(d->vGridB->indexWidget(model->index(d->classViewRow(), 1)));
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(cell->text->isReadOnly());
  EXPECT_EQ(cell->toolTip(), QStringLiteral("请点击右边小按钮进行操作"));
}

// Choosing the last scope shows the tree. The root "总目录" has id 0, and its children follow
// ClassSort: 供应商 (sort 1) before 客户 (sort 2). Nothing starts checked and the root has a check box.
// Every other scope hides the tree again.
TEST_P(BatchDialogTest, TheRadioButtonsSetTheScopeAndTheGroupTreeComesWithTheLast) {
  BatchModifyDialog* d = open();
  ClickRadio(d->RBtnTree);
  EXPECT_EQ(d->scope(), BatchScope::Groups);
  ASSERT_TRUE(d->CTree->isVisible());
  ASSERT_EQ(d->CTree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = d->CTree->topLevelItem(0);
  EXPECT_EQ(root->text(0), QStringLiteral("总目录"));
  EXPECT_EQ(root->data(0, Qt::UserRole).toInt(), 0);
  ASSERT_EQ(root->childCount(), 2);
  EXPECT_EQ(root->child(0)->text(0), QStringLiteral("供应商")) << "in ClassSort order";
  EXPECT_EQ(root->child(1)->text(0), QStringLiteral("客户"));
  EXPECT_TRUE(root->isExpanded());
  for (QTreeWidgetItemIterator it(d->CTree); *it; ++it) EXPECT_FALSE(d->CTree->GetChecked(*it));
  EXPECT_FALSE(d->CTree->StateIconRect(root).isEmpty()) << "the root can be checked";

  const struct {
    QRadioButton* button;
    BatchScope scope;
  } others[] = {{d->RBtnAll, BatchScope::All}, {d->RBtnView, BatchScope::View}, {d->RBtnSelect, BatchScope::Selected}};
  for (const auto& o : others) {
    ClickRadio(o.button);
    EXPECT_EQ(d->scope(), o.scope);
    EXPECT_FALSE(d->CTree->isVisible());
  }
}

// Each case: a fresh window over the records as set up, what is filled in,
// the answers to the questions, and what comes of it.
TEST_P(BatchDialogTest, TheQuestionsComeInOrderAndEachAnswerIsHonoured) {
  // Each case gives the grid selection, whether grade and birthday are filled in, whether both
  // groups are chosen, the queued answers in order, the expected box texts, whether the window
  // closes, a's grade afterwards and the links afterwards.
  struct Case {
    const char* what;
    QStringList selected;
    bool fillFields;
    bool chooseGroups;
    QList<MsgButton> answers;
    QStringList texts;
    bool closes;
    QString gradeOfA;  // after
    QStringList linksAfter;
  };
  // Choosing both groups links a and b to groups 1 and 2, while c, which is not selected, keeps
  // only its link to 2.
  const QStringList before{"a:1", "b:1", "c:2"};
  const QStringList regrouped{"a:1", "a:2", "b:1", "b:2", "c:2"};
  const auto Y = QMessageBox::Yes;
  const auto N = QMessageBox::No;
  // Traced for "fields and groups": Yes to the count, Ok to the fields done, Yes to the group
  // count, Ok to the groups done, and the window closes. With fields alone the window stays after
  // the done notice. With nothing selected, an Ok notice comes first, then the quit question.
  const Case cases[] = {
      {"nothing selected, quit", {}, true, false, {QMessageBox::Ok, Y},
       {"对不起,您没有选择任何记录。", kQuitNoRecord}, true, "普通", before},
      {"nothing selected, stay", {}, true, false, {QMessageBox::Ok, N},
       {"对不起,您没有选择任何记录。", kQuitNoRecord}, false, "普通", before},
      {"count question declined", {"a", "b"}, true, true, {N}, {kCount2}, false, "普通", before},
      {"fields changed, the window stays", {"a", "b"}, true, false, {Y, QMessageBox::Ok},
       {kCount2, kFieldsDone}, false, "VIP", before},
      {"nothing filled, quit", {"a", "b"}, false, false, {Y, Y}, {kCount2, kQuitNothing}, true, "普通", before},
      {"nothing filled, stay", {"a", "b"}, false, false, {Y, N}, {kCount2, kQuitNothing}, false, "普通", before},
      {"fields and groups", {"a", "b"}, true, true, {Y, QMessageBox::Ok, Y, QMessageBox::Ok},
       {kCount2, kFieldsDone, kGroupCount2, kGroupsDone}, true, "VIP", regrouped},
      {"fields, groups declined", {"a", "b"}, true, true, {Y, QMessageBox::Ok, N},
       {kCount2, kFieldsDone, kGroupCount2}, false, "VIP", before},
      {"groups alone count as a change", {"a", "b"}, false, true, {Y, Y, QMessageBox::Ok},
       {kCount2, kGroupCount2, kGroupsDone}, true, "普通", regrouped},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Puts grade, birthday, group text and links back as SetUp left them, so every case starts
    // from the same records.
    db().execute(QStringLiteral("UPDATE CLIENTINFO SET ClientGrade = '普通', Birthday = NULL, ClassView = '客户'"));
    db().execute(QStringLiteral("UPDATE CLIENTINFO SET ClassView = '供应商' WHERE ClientID = 'c'"));
    db().execute(QStringLiteral("DELETE FROM CLASSRECORD"));
    for (const char* link : {"1,'a'", "1,'b'", "2,'c'"})
      db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(%1)").arg(QLatin1String(link)));
    services.SelectedIDs = k.selected;
    services.Calls.clear();
    BatchModifyDialog* d = open();
    if (k.fillFields) {
      type("ClientGrade", QStringLiteral("VIP"));
      pickDate("Birthday", QDate(1980, 5, 6));
    }
    if (k.chooseGroups) chooseGroups({QStringLiteral("客户"), QStringLiteral("供应商")});
    // Cleared after the groups are chosen so only the boxes raised by the confirm click are
    // compared. All answers are queued first because that one click runs the whole question
    // sequence.
    boxes.clear();
    for (MsgButton answer : k.answers) boxes.queueAnswer(answer);
    QTest::mouseClick(d->btnYes, Qt::LeftButton);
    EXPECT_EQ(boxTexts(), k.texts);
    EXPECT_EQ(closed(), k.closes);
    EXPECT_EQ(stored("a", "ClientGrade"), k.gradeOfA);
    EXPECT_EQ(stored("b", "ClientGrade"), k.gradeOfA);
    EXPECT_EQ(stored("c", "ClientGrade"), QStringLiteral("普通"));
    EXPECT_EQ(links(), k.linksAfter);
    // Derived from the expected outcome and used for the birthday, the group text and the refresh
    // checks below.
    const bool fieldsChanged = k.gradeOfA == QStringLiteral("VIP");
    const bool groupsChanged = k.linksAfter == regrouped;
    if (fieldsChanged) {
      // Only the first 10 characters, the date part, are compared, so any time part the engine
      // returns is ignored.
      EXPECT_EQ(QDate::fromString(stored("a", "Birthday").left(10), Qt::ISODate), QDate(1980, 5, 6));
    }
    // The group text changes with the links, or not at all; in tree order.
    EXPECT_EQ(stored("a", "ClassView"), groupsChanged ? QStringLiteral("供应商/客户") : QStringLiteral("客户"));
    // The main window is asked to refresh exactly when a field or a link changed.
    EXPECT_EQ(services.Calls.contains(QStringLiteral("RefreshView")), fieldsChanged || groupsChanged);
    // Each question is a Yes/No question.
    for (const MessageBoxRecord& r : boxes.records()) {
      // Questions are recognised by the count's prefix or the quit question's suffix, and each
      // must offer Yes and No only.
      if (r.text.startsWith(QStringLiteral("即将")) || r.text.endsWith(QStringLiteral("是否要退出"))) {
        EXPECT_EQ(r.buttons, QMessageBox::Yes | QMessageBox::No) << r.text.toStdString();
      }
    }
  }
}

// Each change's connection logs in while its question is shown (the count's
// for the fields, the group rewrite's for the groups): the change's time
// holds no log-in. "No" leaves no connection open and changes nothing.
TEST_P(BatchDialogTest, EachChangesConnectionOpensWhileItsQuestionIsShown) {
  // Round false answers No to the count question; round true answers all four boxes. openBefore
  // and aliveBefore are the baselines against which opened and closed connections are judged.
  for (const bool go : {false, true}) {
    SCOPED_TRACE(go ? "go" : "stay");
    BatchModifyDialog* d = open();
    type("ClientGrade", QStringLiteral("VIP"));
    chooseGroups({QStringLiteral("客户"), QStringLiteral("供应商")});
    const int openBefore = ConnectionAhead::connectionsOpen();
    const int aliveBefore = ConnectionAhead::workersAlive();
    QStringList openWhileAsked;
    boxes.clear();
    // Runs while each box is shown, before its answer. For a count question it waits for a
    // connection beyond the baseline to open and, if one does, records that box's text.
    boxes.onAsked([&](const MessageBoxRecord& box) {
      if (box.text.startsWith(QStringLiteral("即将")) &&
          vmtest::WaitForState([&] { return ConnectionAhead::connectionsOpen() > openBefore; }))
        openWhileAsked << box.text;
    });
    for (MsgButton answer : go ? QList<MsgButton>{QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Ok}
                               : QList<MsgButton>{QMessageBox::No})
      boxes.queueAnswer(answer);
    QTest::mouseClick(d->btnYes, Qt::LeftButton);
    // Cleared because the callback captures this round's locals by reference.
    boxes.onAsked({});
    EXPECT_EQ(openWhileAsked, go ? (QStringList{kCount2, kGroupCount2}) : (QStringList{kCount2}));
    // Afterwards the connection count and the live workers must come back to their baselines,
    // after "No" as well as after the change.
    EXPECT_TRUE(vmtest::WaitForState([&] {
      return ConnectionAhead::connectionsOpen() == openBefore && ConnectionAhead::workersAlive() == aliveBefore;
    })) << "a connection opened for the change was left open";
    EXPECT_EQ(stored("a", "ClientGrade"), go ? QStringLiteral("VIP") : QStringLiteral("普通"));
    // 5 links after the rewrite against the 3 set up.
    EXPECT_EQ(links().size(), go ? 5 : 3);
  }
}

// The group rewrite's gauge ends at the count the question gave, not at
// the number of keys the grid handed over (one of them names no stored
// record), and never goes back. (Reports the window has no time for are
// merged, so how many it shows is not fixed; the core's tests follow each.)
TEST_P(BatchDialogTest, TheGroupRewritesGaugeEndsAtTheQuestionsCount) {
  // "gone" names no record, so the grid hands over 3 keys while the count question says 2.
  services.SelectedIDs = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("gone")};
  BatchModifyDialog* d = open();
  chooseGroups({QStringLiteral("客户"), QStringLiteral("供应商")});
  // Skips the values the bar takes while it has no end (maximum 0) and negative values.
  QList<QPair<int, int>> shown;  // (end, value) while the gauge has an end
  QObject::connect(d->Gauge, &QProgressBar::valueChanged, d, [&](int value) {
    if (d->Gauge->maximum() > 0 && value >= 0) shown << qMakePair(d->Gauge->maximum(), value);
  });
  boxes.clear();
  // No field is filled in, so there is no fields-done notice: Yes to the count, Yes to the group
  // question, Ok to the done notice.
  for (MsgButton answer : {QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Ok}) boxes.queueAnswer(answer);
  // A step size of 1 makes the rewrite report after every record, so the gauge moves several
  // times. The step size is set back to 0 right after the click.
  SetBatchStepSize(1);
  QTest::mouseClick(d->btnYes, Qt::LeftButton);
  SetBatchStepSize(0);
  EXPECT_EQ(boxTexts(), (QStringList{kCount2, kGroupCount2, kGroupsDone}));
  EXPECT_EQ(links(), (QStringList{"a:1", "a:2", "b:1", "b:2", "c:2"}));
  ASSERT_FALSE(shown.isEmpty());
  // The end is 2, the count, and the last value reaches it.
  EXPECT_EQ(shown.last(), qMakePair(2, 2)) << "the gauge ends full";
  for (qsizetype i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].first, 2) << "end at step " << i;
    if (i > 0) EXPECT_GE(shown[i].second, shown[i - 1].second) << "back at step " << i;
  }
}

// Each case picks a scope that holds no records. The grid's query is not open, no group is
// checked, or the selection is emptied after the window opened, which shows the selection is read
// at the click. The notice is answered Ok and the quit question No, so the window stays and
// nothing is marked or written.
TEST_P(BatchDialogTest, EachScopeSaysWhyItHasNoRecords) {
  struct Case {
    const char* what;
    std::function<void(BatchModifyDialog*)> pick;
    QString text;
    QString title;
    MsgIcon icon;
  };
  const Case cases[] = {
      {"grid query closed", [](BatchModifyDialog* d) { ClickRadio(d->RBtnView); },
       QStringLiteral("当前数据表没有打开。"), QStringLiteral("提示"), QMessageBox::Information},
      {"no group checked", [](BatchModifyDialog* d) { ClickRadio(d->RBtnTree); },
       QStringLiteral("请至少选择一个分组。"), QStringLiteral("提示"), QMessageBox::Question},
      {"nothing selected",
       [this](BatchModifyDialog*) { services.SelectedIDs.clear(); },
       QStringLiteral("对不起,您没有选择任何记录。"), QStringLiteral("系统提示"), QMessageBox::Question},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    BatchModifyDialog* d = open();
    k.pick(d);
    type("ClientGrade", QStringLiteral("VIP"));
    boxes.clear();
    boxes.queueAnswer(QMessageBox::Ok);
    boxes.queueAnswer(QMessageBox::No);
    QTest::mouseClick(d->btnYes, Qt::LeftButton);
    ASSERT_EQ(boxes.records().size(), 2);
    EXPECT_EQ(boxes.records()[0].text, k.text);
    EXPECT_EQ(boxes.records()[0].title, k.title);
    EXPECT_EQ(boxes.records()[0].icon, k.icon);
    EXPECT_EQ(boxes.records()[1].text, kQuitNoRecord);
    EXPECT_EQ(boxes.records()[1].title, QStringLiteral("提示"));
    EXPECT_FALSE(closed());
    EXPECT_EQ(marked(), 0);
    EXPECT_NE(stored("a", "ClientGrade"), QStringLiteral("VIP")) << "a refused scope changes nothing";
    // Restores the selection the third case cleared, ready for the next round.
    services.SelectedIDs = {QStringLiteral("a"), QStringLiteral("b")};
  }
}

TEST_P(BatchDialogTest, TheGridRowsAndCheckedGroupsAreCounted) {
  // The grid's rows: what its open query shows.
  DM->QryViewClient->setSql(QStringLiteral("SELECT * FROM CLIENTINFO WHERE ClientID <> 'b' ORDER BY ClientName"));
  DM->QryViewClient->open();
  BatchModifyDialog* d = open();
  ClickRadio(d->RBtnView);
  // No declines the count question, so only the count is checked and nothing is written.
  boxes.queueAnswer(QMessageBox::No);
  QTest::mouseClick(d->btnYes, Qt::LeftButton);
  ASSERT_EQ(boxTexts(), QStringList{"即将修改 2 条记录，此操作不能恢复，是否要执行？"});
  EXPECT_EQ(marked(), 0) << "nothing is marked before the answer";

  // Checked groups; the root stands for the records linked to group 0.
  db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(0, 'b')"));
  ClickRadio(d->RBtnTree);
  d->CTree->SetChecked(d->CTree->topLevelItem(0), true);
  d->CTree->SetChecked(NodeOf(d->CTree, QStringLiteral("供应商")), true);
  boxes.clear();
  boxes.queueAnswer(QMessageBox::No);
  QTest::mouseClick(d->btnYes, Qt::LeftButton);
  ASSERT_EQ(boxTexts(), QStringList{"即将修改 2 条记录，此操作不能恢复，是否要执行？"});
  EXPECT_EQ(marked(), 0);

  // All records, above every view level too.
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET RangeEdit = 99 WHERE ClientID = 'a'"));
  ClickRadio(d->RBtnAll);
  boxes.clear();
  boxes.queueAnswer(QMessageBox::No);
  QTest::mouseClick(d->btnYes, Qt::LeftButton);
  ASSERT_EQ(boxTexts(), QStringList{"即将修改 3 条记录，此操作不能恢复，是否要执行？"});
}

TEST_P(BatchDialogTest, AnInvalidDateIsRefusedBeforeAnythingChanges) {
  BatchModifyDialog* d = open();
  type("ClientGrade", QStringLiteral("VIP"));
  // 1981 is not a leap year, so 29 February is no date. The text goes straight into the model,
  // past the date editor.
  d->vGridB->model()->setData(d->valueIndex(QStringLiteral("Birthday")), QStringLiteral("1981-02-29"));
  QTest::mouseClick(d->btnYes, Qt::LeftButton);
  // The date is refused with a warning before any question; no mark is set and no record changes.
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_TRUE(boxes.records()[0].text.contains(QStringLiteral("1981-02-29")));
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Warning);
  EXPECT_EQ(marked(), 0);
  EXPECT_EQ(stored("a", "ClientGrade"), QStringLiteral("普通"));
  EXPECT_FALSE(closed());
}

// A value longer than its column is refused with the field named, as the
// record editor refuses it, before any question or change.
TEST_P(BatchDialogTest, AValueLongerThanItsColumnIsRefusedBeforeAnythingChanges) {
  BatchModifyDialog* d = open();
  // A fitting sex value beside a grade of 51 characters against a limit of 50. The refusal names
  // the field by its caption with both numbers, and not even the fitting value is written.
  d->vGridB->model()->setData(d->valueIndex(QStringLiteral("ClientSex")), QStringLiteral("男"));
  d->vGridB->model()->setData(d->valueIndex(QStringLiteral("ClientGrade")), QString(51, QChar(u'级')));
  QTest::mouseClick(d->btnYes, Qt::LeftButton);
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("「等级」最多 50 个字符，现在有 51 个字符。请缩短后再保存。"));
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Warning);
  EXPECT_EQ(stored("a", "ClientGrade"), QStringLiteral("普通"));
  EXPECT_NE(stored("a", "ClientSex"), QStringLiteral("男"));
  EXPECT_FALSE(closed());
}

TEST_P(BatchDialogTest, AFailedChangeGivesItsCodeAndKeepsTheRecords) {
  const bool sqlite = engine() == DbEngine::SQLite;
  // Installs a trigger that makes the engine refuse any update of the column. SQLite raises inside
  // the trigger; PostgreSQL needs a plpgsql function, whose body is quoted with doubled single
  // quotes, and a trigger that calls it.
  const auto refuseUpdateOf = [&](const char* column) {
    if (sqlite) {
      db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF %1 ON CLIENTINFO "
                                  "BEGIN SELECT RAISE(ABORT, 'refused by the server'); END")
                       .arg(QLatin1String(column)));
    } else {
      db().execute(QStringLiteral("CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                  "'BEGIN RAISE EXCEPTION ''refused by the server''; END'"));
      db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF %1 ON CLIENTINFO "
                                  "FOR EACH ROW EXECUTE FUNCTION refuse()")
                       .arg(QLatin1String(column)));
    }
  };
  // PostgreSQL names the table when dropping a trigger; SQLite does not.
  const auto dropTrigger = [&] {
    db().execute(sqlite ? QStringLiteral("DROP TRIGGER refuse") : QStringLiteral("DROP TRIGGER refuse ON CLIENTINFO"));
  };

  // 2560: the field change.
  refuseUpdateOf("ClientGrade");
  BatchModifyDialog* d = open();
  type("ClientGrade", QStringLiteral("VIP"));
  boxes.queueAnswer(QMessageBox::Yes);
  QTest::mouseClick(d->btnYes, Qt::LeftButton);
  // The first box is the count question answered Yes; the second is the error, with its code, a
  // line break and the engine's message.
  ASSERT_EQ(boxes.records().size(), 2);
  EXPECT_TRUE(boxes.records()[1].text.startsWith(QStringLiteral("当前操作出错。错误代码为 2560。\n")));
  EXPECT_TRUE(boxes.records()[1].text.contains(QStringLiteral("refused by the server")));
  EXPECT_EQ(boxes.records()[1].icon, QMessageBox::Critical);
  EXPECT_EQ(stored("a", "ClientGrade"), QStringLiteral("普通"));
  dropTrigger();

  // 2555: the owner change.
  refuseUpdateOf("UserID");
  boxes.clear();
  boxes.queueAnswer(QMessageBox::Yes);
  // Queued before the owner button's click. It picks the department, then 李四 by the user id kept
  // in the combo's data.
  WhenModal<OwnerChangeDialog>([this](OwnerChangeDialog* owner) {
    owner->cbbDept->setCurrentIndex(owner->cbbDept->findText(QStringLiteral("财务部")));
    owner->cbbUser->setCurrentIndex(owner->cbbUser->findData(li));
    QTest::mouseClick(owner->btnOk, Qt::LeftButton);
  });
  QTest::mouseClick(d->btnUserID, Qt::LeftButton);
  ASSERT_EQ(boxes.records().size(), 2);
  EXPECT_TRUE(boxes.records()[1].text.startsWith(QStringLiteral("当前操作出错。错误代码为 2555。\n")));
  EXPECT_EQ(boxes.records()[1].icon, QMessageBox::Critical);
  EXPECT_EQ(stored("a", "UserID"), zhang);
  dropTrigger();

  // 2561: the group rewrite, failing half-way, keeps every link and text.
  const QStringList linksBefore = links();
  // The hook is called with the number of each statement of the group rewrite and throws on the
  // third, so the rewrite fails part-way. Every link and every group text must stay as before.
  // TearDown clears the hook.
  SetGroupWriteHook([](int statement) {
    if (statement == 3) throw DbError(QStringLiteral("lost the connection"), QString());
  });
  // A fresh window; open deletes the earlier one.
  d = open();
  chooseGroups({QStringLiteral("客户"), QStringLiteral("供应商")});
  boxes.clear();
  boxes.queueAnswer(QMessageBox::Yes);
  boxes.queueAnswer(QMessageBox::Yes);
  QTest::mouseClick(d->btnYes, Qt::LeftButton);
  // Count, group question and error: nothing was typed, so no fields notice. DbError got an empty
  // second text, so the message ends with the error's own text.
  ASSERT_EQ(boxTexts().size(), 3);
  EXPECT_EQ(boxTexts()[1], kGroupCount2);
  EXPECT_EQ(boxTexts()[2], QStringLiteral("当前操作出错。错误代码为 2561。\nlost the connection"));
  EXPECT_EQ(links(), linksBefore);
  EXPECT_EQ(stored("a", "ClassView"), QStringLiteral("客户"));
  EXPECT_FALSE(closed());
  EXPECT_FALSE(d->Gauge->isVisible());
}

// Counting and changing run beside the window: Escape while the change
// waits for the engine (another connection holds the table) stops it, and
// every record stays as it was; asked again, the change goes through.
// Counting only reads, so it waits for no writer on either engine.
TEST_P(BatchDialogTest, EscapeStopsTheChangeAndKeepsEveryRecord) {
  // The count of every record, for the All scope.
  const QString count3 = QStringLiteral("即将修改 3 条记录，此操作不能恢复，是否要执行？");
  const bool sqlite = engine() == DbEngine::SQLite;
  const struct {
    const char* what;
    bool every;           // all records (counted without a write lock) or the grid's selection
    QStringList texts;    // the boxes shown
  } cases[] = {
      {"the grid's selection (a and b), while changing", false,
       {QStringLiteral("即将修改 2 条记录，此操作不能恢复，是否要执行？"), kBatchStoppedMessage}},
      {"every record, while changing", true, {count3, kBatchStoppedMessage}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    BatchModifyDialog* d = open();
    if (k.every) ClickRadio(d->RBtnAll);
    type("ClientGrade", QStringLiteral("VIP"));
    // A second connection holds the write lock. BEGIN IMMEDIATE takes it on SQLite; on PostgreSQL
    // an EXCLUSIVE table lock still lets plain reads through, so the count runs while the write
    // waits.
    std::unique_ptr<Database> blocker = db().clone();
    ASSERT_TRUE(blocker);
    QSqlQuery hold(blocker->handle());
    if (sqlite) {
      ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
    } else {
      ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN")));
      // Readers pass (the count), writers wait.
      ASSERT_TRUE(hold.exec(QStringLiteral("LOCK TABLE CLIENTINFO IN EXCLUSIVE MODE")));
    }
    bool pressed = false;
    // Escape once the change runs (the count's question answered), however
    // long the count took.
    QTimer press;
    // Checked every 200 ms. It acts only once the count question is recorded and the gauge shows
    // the change running. It then presses Escape on the grid and only then releases the lock, so
    // the write is still waiting when Escape comes.
    QObject::connect(&press, &QTimer::timeout, [&] {
      if (boxes.records().isEmpty() || !d->Gauge->isVisible()) return;
      press.stop();
      QTest::keyClick(d->vGridB, Qt::Key_Escape);
      pressed = true;
      QSqlQuery(blocker->handle()).exec(QStringLiteral("ROLLBACK"));
    });
    press.start(200);
    boxes.clear();
    boxes.queueAnswer(QMessageBox::Yes);
    // The timer can only fire while this click is still running, so the window keeps handling
    // events while the change waits.
    QTest::mouseClick(d->btnYes, Qt::LeftButton);
    press.stop();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(boxTexts(), k.texts);
    for (const char* id : {"a", "b", "c"}) EXPECT_EQ(stored(id, "ClientGrade"), QStringLiteral("普通")) << id;
    EXPECT_FALSE(closed()) << "Escape stopped the work, not the window";
    EXPECT_FALSE(d->Gauge->isVisible());
  }
  // The window from the last case is still open with VIP typed and the All scope chosen, and the
  // lock is gone, so asking again changes all 3 records.
  boxes.clear();
  boxes.queueAnswer(QMessageBox::Yes);
  QTest::mouseClick(dialog->btnYes, Qt::LeftButton);
  EXPECT_EQ(boxTexts(), (QStringList{count3, kFieldsDone}));
  for (const char* id : {"a", "b", "c"}) EXPECT_EQ(stored(id, "ClientGrade"), QStringLiteral("VIP")) << id;
}

// A change waiting for another workstation's locks (a row lock on
// PostgreSQL, the write lock on SQLite): on PostgreSQL the window says so
// once it has waited a second; Escape and "取消" both stop the change, the
// window stays and no record is written.
TEST_P(BatchDialogTest, AWaitForAnotherWorkstationsLocksIsSaidAndStopped) {
  const bool postgres = engine() == DbEngine::PostgreSQL;
  const QString count2 = QStringLiteral("即将修改 2 条记录，此操作不能恢复，是否要执行？");
  for (const bool byButton : {false, true}) {
    SCOPED_TRACE(byButton ? "取消" : "Escape");
    BatchModifyDialog* d = open();
    type("ClientGrade", QStringLiteral("VIP"));
    // Another workstation's connection: on PostgreSQL it locks only row b, and on SQLite it holds
    // the write lock.
    std::unique_ptr<Database> workstation = db().clone();
    ASSERT_TRUE(workstation);
    QSqlQuery hold(workstation->handle());
    if (postgres) {
      ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN")));
      ASSERT_TRUE(hold.exec(QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE ClientID = 'b' FOR UPDATE")));
    } else {
      ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
    }
    bool shownAtOnce = true;
    bool shown = false;
    QString shownText;
    int ticks = 0;
    QTimer watch;
    // Ticks every 50 ms. At tick 6 (300 ms) it notes whether the wait label is already up, which
    // it must not be. It stops the change once the label shows on PostgreSQL, or after 24 ticks
    // (1200 ms) on SQLite, and only while the gauge is visible. Then it clicks 取消 or presses
    // Escape and releases the lock.
    QObject::connect(&watch, &QTimer::timeout, [&] {
      ++ticks;
      if (ticks == 6) shownAtOnce = d->lblWait->isVisible();  // well within the first second
      if (d->lblWait->isVisible()) {
        shown = true;
        shownText = d->lblWait->text();
      }
      // On SQLite nothing is said: the stop comes after the same second.
      if (!(shown || (!postgres && ticks >= 24)) || !d->Gauge->isVisible()) return;
      watch.stop();
      if (byButton)
        QTest::mouseClick(d->btnClose, Qt::LeftButton);
      else
        QTest::keyClick(d->vGridB, Qt::Key_Escape);
      QSqlQuery(workstation->handle()).exec(QStringLiteral("ROLLBACK"));
    });
    watch.start(50);
    boxes.clear();
    boxes.queueAnswer(QMessageBox::Yes);
    QTest::mouseClick(d->btnYes, Qt::LeftButton);
    watch.stop();
    EXPECT_FALSE(shownAtOnce);
    EXPECT_EQ(shown, postgres);
    if (postgres) EXPECT_EQ(shownText, QString::fromUtf8(kWaitingForLocksText));
    EXPECT_EQ(boxTexts(), (QStringList{count2, kBatchStoppedMessage}));
    for (const char* id : {"a", "b", "c"}) EXPECT_EQ(stored(id, "ClientGrade"), QStringLiteral("普通")) << id;
    EXPECT_FALSE(closed()) << "the stop ends the change, not the window";
    EXPECT_FALSE(d->lblWait->isVisible());
    // Ends the workstation's transaction even if the watch never acted.
    QSqlQuery(workstation->handle()).exec(QStringLiteral("ROLLBACK"));
  }
  // Not running, "取消" closes the window as before.
  QTest::mouseClick(dialog->btnClose, Qt::LeftButton);
  EXPECT_TRUE(closed());
}

// Each case answers the owner dialog differently on the same window. Cancel and OK without an
// employee both leave 张三. Choosing 李四 sets the owner of the selected a and b only, never c, and is
// followed by the fields-done notice and a refresh.
TEST_P(BatchDialogTest, TheOwnerChangesOnlyWhenAnEmployeeIsChosen) {
  struct Case {
    const char* what;
    std::function<void(OwnerChangeDialog*)> act;
    QString ownerAfter;
  };
  const Case cases[] = {
      {"cancelled", [](OwnerChangeDialog* o) { QTest::mouseClick(o->btnCancel, Qt::LeftButton); }, zhang},
      {"OK without an employee",
       [](OwnerChangeDialog* o) {
         o->cbbDept->setCurrentIndex(o->cbbDept->findText(QStringLiteral("财务部")));
         QTest::mouseClick(o->btnOk, Qt::LeftButton);
       },
       zhang},
      {"an employee chosen",
       [this](OwnerChangeDialog* o) {
         // The owner dialog opens with no owner set and no employee chosen.
         EXPECT_EQ(o->FUserID, QString()) << "opened without an owner";
         EXPECT_EQ(o->cbbUser->currentIndex(), -1);
         o->cbbDept->setCurrentIndex(o->cbbDept->findText(QStringLiteral("财务部")));
         o->cbbUser->setCurrentIndex(o->cbbUser->findData(li));
         QTest::mouseClick(o->btnOk, Qt::LeftButton);
       },
       li},
  };
  BatchModifyDialog* d = open();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    services.Calls.clear();
    boxes.clear();
    boxes.queueAnswer(QMessageBox::Yes);
    WhenModal<OwnerChangeDialog>(k.act);
    QTest::mouseClick(d->btnUserID, Qt::LeftButton);
    const bool changed = k.ownerAfter == li;
    const QStringList expected = changed ? QStringList{kCount2, kFieldsDone} : QStringList{kCount2};
    EXPECT_EQ(boxTexts(), expected);
    EXPECT_EQ(stored("a", "UserID"), k.ownerAfter);
    EXPECT_EQ(stored("b", "UserID"), k.ownerAfter);
    EXPECT_EQ(stored("c", "UserID"), zhang);
    EXPECT_EQ(services.Calls.contains(QStringLiteral("RefreshView")), changed);
    EXPECT_FALSE(closed()) << "the window stays open";
  }

  // Declining the count question opens no owner dialog.
  boxes.clear();
  boxes.queueAnswer(QMessageBox::No);
  QTest::mouseClick(d->btnUserID, Qt::LeftButton);
  EXPECT_EQ(boxTexts(), QStringList{kCount2});
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_P(BatchDialogTest, ChoosingGroupsTwiceKeepsTheSecondChoiceInTreeOrder) {
  BatchModifyDialog* d = open();
  // classIds gives the chosen group ids in tree order.
  chooseGroups({QStringLiteral("客户")});
  EXPECT_EQ(d->classIds(), QStringList{"1"});
  // A second choice replaces the first; 供应商, id 2, sorts first, hence "2" before "1".
  chooseGroups({QStringLiteral("客户"), QStringLiteral("供应商")});
  EXPECT_EQ(d->classIds(), (QStringList{"2", "1"}));
  const QModelIndex cell = d->valueIndex(QStringLiteral("ClassView"));
  EXPECT_EQ(cell.data().toString(), QStringLiteral("供应商/客户"));
  EXPECT_EQ(qobject_cast<GroupCell*>(d->vGridB->indexWidget(cell))->text->text(), QStringLiteral("供应商/客户"));
  // Focus returns to the confirm button, unless no widget has focus at all.
  EXPECT_TRUE(d->btnYes->hasFocus() || QApplication::focusWidget() == nullptr);

  // Closing the chooser keeps the choice.
  WhenModal<TargetGroupDialog>([](TargetGroupDialog* chooser) { QTest::mouseClick(chooser->btnClose, Qt::LeftButton); });
  QTest::mouseClick(qobject_cast<GroupCell*>(d->vGridB->indexWidget(cell))->button, Qt::LeftButton);
  EXPECT_EQ(d->classIds(), (QStringList{"2", "1"}));
  EXPECT_EQ(cell.data().toString(), QStringLiteral("供应商/客户"));
}

TEST_P(BatchDialogTest, TheChooserRefusesTheRootAndStaysOpen) {
  // The chooser on its own, outside the batch window.
  QPointer<TargetGroupDialog> chooser = new TargetGroupDialog;
  chooser->show();
  EXPECT_EQ(chooser->windowTitle(), QStringLiteral("分组选择窗口"));
  EXPECT_EQ(chooser->PaintBox->title()->text(), QStringLiteral("隶属分组选择"));
  EXPECT_EQ(chooser->PaintBox->lines().value(0)->text(), QStringLiteral("请为修改的记录选择一个或多个分组名。"));
  EXPECT_EQ(chooser->btnYes->text(), QStringLiteral("确认"));
  EXPECT_TRUE(chooser->btnYes->isDefault());
  EXPECT_EQ(chooser->btnClose->text(), QStringLiteral("关闭"));
  QTreeWidgetItem* root = chooser->CheckTree->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text(0), QStringLiteral("总目录"));
  // With the root checked, confirming is refused with a message box; the chooser stays up as
  // Rejected and keeps no ids.
  chooser->CheckTree->SetChecked(root, true);
  chooser->CheckTree->SetChecked(NodeOf(chooser->CheckTree, QStringLiteral("客户")), true);
  QTest::mouseClick(chooser->btnYes, Qt::LeftButton);
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("请不要选择总目录"));
  ASSERT_TRUE(chooser);
  EXPECT_TRUE(chooser->isVisible());
  EXPECT_EQ(chooser->result(), QDialog::Rejected);
  EXPECT_TRUE(chooser->FClassIDs.isEmpty());

  // With the root unchecked, confirming raises no further box and keeps 客户's id and caption.
  chooser->CheckTree->SetChecked(root, false);
  QTest::mouseClick(chooser->btnYes, Qt::LeftButton);
  EXPECT_EQ(boxes.records().size(), 1);
  // This block runs only while the QPointer still holds the chooser.
  if (chooser) {
    EXPECT_EQ(chooser->FClassIDs, QStringList{"1"});
    EXPECT_EQ(chooser->FClassCaptions, QStringLiteral("客户"));
    delete chooser;
  }
}

// Help looks for its pages in the program folder. The test program folder has none, so a notice
// appears and the window stays open.
TEST_P(BatchDialogTest, HelpOpensTheBatchTopic) {
  BatchModifyDialog* d = open();
  QTest::mouseClick(d->btnHelp, Qt::LeftButton);
  // The test program folder has no help pages.
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("帮助文件不存在！"));
  EXPECT_EQ(boxes.records()[0].title, QStringLiteral("提示"));
  EXPECT_FALSE(closed());
}

// Runs every BatchDialogTest once for each database engine the macro supplies.
VM_INSTANTIATE_ENGINE_TEST(BatchDialogTest);

}  // namespace
