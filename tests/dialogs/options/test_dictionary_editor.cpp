// The data dictionary editor on each engine: the tree of groups and lists,
// the items by Taxis, adding (Taxis count + 1, listed with its ID, so it can
// be changed at once), changing only one item, deleting without a question,
// texts with quotes; and the input dialog's three ways of closing.
#include "dialogs/options/AddDictionaryItemDialog.h"
#include "dialogs/options/DictionaryDialog.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/InstalledDatabase.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

using namespace vm;

namespace {

// Builds a QString from a UTF-8 literal; every Chinese caption, group and item text in these tests
// goes through it.
QString S(const char* text) { return QString::fromUtf8(text); }

// Answers the next input dialog once its modal loop runs; the timer stops
// after one answer (delete it to stop waiting).
QTimer* WhenAsked(std::function<void(AddDictionaryItemDialog*)> answer) {
  // The timer has no parent and polls every 5 ms. The click that opens the input dialog blocks
  // inside the dialog's modal loop, so the answer can only come from a timer tick that runs inside
  // that loop.
  auto* timer = new QTimer;
  timer->setInterval(5);
  // The lambda owns the moved answer and keeps the raw timer so it can stop and free it from
  // inside its own timeout.
  QObject::connect(timer, &QTimer::timeout, [timer, answer = std::move(answer)] {
    auto* dialog = qobject_cast<AddDictionaryItemDialog*>(QApplication::activeModalWidget());
    // A tick that finds no AddDictionaryItemDialog modal returns without stopping. If no dialog
    // ever opens, the timer keeps polling until someone deletes it.
    if (!dialog) return;
    // It stops before answering, so a tick that comes during the answer's nested events cannot
    // answer a second time. It uses deleteLater because the timer is still inside its own slot.
    timer->stop();
    timer->deleteLater();
    answer(dialog);
  });
  // It is started before the caller's click, so it is already running when that click enters the
  // modal loop.
  timer->start();
  return timer;
}
// Queues a reply that types the text and presses the confirm button of the next input dialog.
void Type(const QString& text) {
  WhenAsked([text](AddDictionaryItemDialog* d) {
    d->edtInput->setText(text);
    d->btnYes->click();
  });
}

// Runs once per installed engine, each time against a dictionary rebuilt by SetUp.
class DictEditorTest : public vmtest::InstalledEngineTest {
 protected:
  // Six rows are inserted out of order: the 性别 rows with Taxis 0, 1 and 2 have 等级 rows between
  // them. The list order can then only come from Taxis, not from insertion.
  void SetUp() override {
    InstalledEngineTest::SetUp();
    // When the engine is not available or base setup failed, the dictionary is left untouched and
    // the test body is skipped or stops.
    if (HasFatalFailure() || IsSkipped()) return;
    // Clears whatever dictionary the installed database ships with, so counts such as 6 and 7
    // below are exact.
    db().execute(QStringLiteral("DELETE FROM DICT"));
    add("联系人信息", "性别", "ClientSex", "男", 0);
    add("联系人信息", "等级", "ClientGrade", "A", 0);
    add("联系人信息", "性别", "ClientSex", "女", 1);
    add("联系人信息", "性别", "ClientSex", "未知", 2);
    add("联系记录", "联系方式", "ContactMode", "电话", 0);
    add("联系人信息", "等级", "ClientGrade", "B", 1);
  }
  // Deleting through the QPointer's data is a no-op when open() was never called or the dialog is
  // already gone.
  void TearDown() override {
    delete editor.data();
    InstalledEngineTest::TearDown();
  }
  // Every value is bound as a parameter. The field name goes into SortSmOldName as Latin-1, the
  // captions and texts as UTF-8.
  void add(const char* group, const char* caption, const char* field, const char* text, int taxis) {
    db().execute(QStringLiteral("INSERT INTO DICT(SortName,SortSmName,SortSmOldName,Content,Taxis) VALUES(?,?,?,?,?)"),
                 {S(group), S(caption), QString::fromLatin1(field), S(text), taxis});
  }
  void open() {
    editor = new DictionaryDialog(db());
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  }
  // Finds the first top-level group with this text. It then finds that group's first child with
  // the caption, or returns the group itself when no caption is given. It returns nullptr when
  // nothing matches.
  QTreeWidgetItem* node(const char* group, const char* caption = nullptr) {
    for (int i = 0; i < editor->tvDict->topLevelItemCount(); ++i) {
      QTreeWidgetItem* top = editor->tvDict->topLevelItem(i);
      if (top->text(0) != S(group)) continue;
      if (!caption) return top;
      for (int j = 0; j < top->childCount(); ++j)
        if (top->child(j)->text(0) == S(caption)) return top->child(j);
    }
    return nullptr;
  }
  // Making a node current is what fills ListBox and lblName, so the tests call this before reading
  // items().
  void choose(const char* group, const char* caption = nullptr) {
    QTreeWidgetItem* n = node(group, caption);
    ASSERT_NE(n, nullptr);
    editor->tvDict->setCurrentItem(n);
  }
  QStringList items() const {
    QStringList out;
    for (int i = 0; i < editor->ListBox->count(); ++i) out << editor->ListBox->item(i)->text();
    return out;
  }
  // Clears the selection first, so only the given rows end up selected. Every row must exist in
  // ListBox.
  void select(const QList<int>& rows) {
    editor->ListBox->clearSelection();
    for (int r : rows) editor->ListBox->item(r)->setSelected(true);
  }
  // Content and Taxis of a list's rows, in Taxis order.
  QStringList stored(const char* caption) {
    // Ties in Taxis fall back to ID. Each entry reads "text:taxis", for example "男:0".
    Query q(db());
    q.open(QStringLiteral("SELECT Content, Taxis FROM DICT WHERE SortSmName = ? ORDER BY Taxis, ID"), {S(caption)});
    QStringList out;
    while (q.next()) out << q.text(QStringLiteral("Content")) + QLatin1Char(':') + q.text(QStringLiteral("Taxis"));
    return out;
  }

  // Records every message box the dialog raises, so a test can check that none was shown.
  MessageBoxHook boxes;
  // Tracks the dialog so TearDown never deletes it twice.
  QPointer<DictionaryDialog> editor;
};

TEST_P(DictEditorTest, TreeListsGroupsAndTheirListsAndItemsComeByTaxis) {
  open();
  // Two groups are expected, in the order each group first appears in SetUp.
  ASSERT_EQ(editor->tvDict->topLevelItemCount(), 2);
  EXPECT_EQ(editor->tvDict->topLevelItem(0)->text(0), S("联系人信息"));
  EXPECT_EQ(editor->tvDict->topLevelItem(1)->text(0), S("联系记录"));
  QTreeWidgetItem* people = editor->tvDict->topLevelItem(0);
  ASSERT_EQ(people->childCount(), 2);
  EXPECT_EQ(people->child(0)->text(0), S("性别"));
  EXPECT_EQ(people->child(1)->text(0), S("等级"));

  choose("联系人信息", "性别");
  // The order 男, 女, 未知 follows Taxis 0, 1, 2, even though 等级 rows were inserted between them.
  EXPECT_EQ(items(), (QStringList{S("男"), S("女"), S("未知")}));
  EXPECT_EQ(editor->lblName->text(), S("性别"));
  // chosenList().field is the list's SortSmOldName, not its caption.
  EXPECT_EQ(editor->chosenList().field, QStringLiteral("ClientSex"));
  if (const QString dir = qEnvironmentVariable("VM_GRAB_DIR"); !dir.isEmpty())
    editor->grab().save(QDir(dir).filePath(QStringLiteral("dictionary-editor.png")));

  // A group node empties the list, and "增加" then does nothing.
  choose("联系人信息");
  EXPECT_TRUE(items().isEmpty());
  EXPECT_EQ(editor->lblName->text(), S("联系人信息"));
  Type(S("新项"));
  editor->btnInsert->click();
  // Still six rows, so the queued text was never written.
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM DICT")).toInt(), 6);
}

TEST_P(DictEditorTest, AddingTakesCountPlusOneAndCanBeChangedAndDeletedAtOnce) {
  open();
  choose("联系人信息", "性别");
  // The surrounding spaces must be trimmed away before the text is stored.
  Type(S("  保密  "));
  editor->btnInsert->click();
  EXPECT_EQ(items().last(), S("保密"));
  // The list held three items, so the count plus one gives Taxis 3 + 1 = 4.
  EXPECT_EQ(stored("性别").last(), S("保密:4"));
  // The new row copies the chosen list's field name.
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT SortSmOldName FROM DICT WHERE Content = ?"), {S("保密")})
                .toString(),
            QStringLiteral("ClientSex"));

  // Row 3 is the item just added. It can be selected at once because the list already shows it.
  select({3});
  Type(S("不详"));
  editor->btnEdit->click();
  EXPECT_EQ(items().last(), S("不详"));
  // Changing the text keeps the item's Taxis of 4.
  EXPECT_EQ(stored("性别").last(), S("不详:4"));

  select({3});
  editor->btnDelete->click();
  EXPECT_EQ(stored("性别"), (QStringList{S("男:0"), S("女:1"), S("未知:2")}));
  EXPECT_TRUE(boxes.records().isEmpty());  // no question
}

TEST_P(DictEditorTest, TextsWithQuotesAreStoredAsTyped) {
  open();
  choose("联系人信息", "等级");
  // The text holds quotes and SQL keywords. It must come back exactly as typed.
  const QString text = QStringLiteral("O'Brien'); DELETE FROM DICT; --");
  Type(text);
  editor->btnInsert->click();
  // 等级 holds two items, so the new one gets Taxis 2 + 1 = 3.
  EXPECT_EQ(stored("等级").last(), text + QStringLiteral(":3"));
  select({0});
  Type(QStringLiteral("a'b"));
  editor->btnEdit->click();
  EXPECT_EQ(stored("等级").first(), QStringLiteral("a'b:0"));
  // Seven rows means six plus the one insert. The edit added nothing and the typed text deleted
  // nothing.
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM DICT")).toInt(), 7);
}

TEST_P(DictEditorTest, NothingIsWrittenForAnEmptyTextOrSeveralItemsToChange) {
  open();
  choose("联系人信息", "性别");
  const QStringList before = stored("性别");
  // Empty after trimming, cancelled, closed by its close box.
  Type(QStringLiteral("   "));
  editor->btnInsert->click();
  WhenAsked([](AddDictionaryItemDialog* d) {
    d->edtInput->setText(QStringLiteral("x"));
    d->btnCancel->click();
  });
  editor->btnInsert->click();
  WhenAsked([](AddDictionaryItemDialog* d) {
    d->edtInput->setText(QStringLiteral("x"));
    d->close();
  });
  editor->btnInsert->click();
  EXPECT_EQ(stored("性别"), before);
  EXPECT_EQ(items().size(), 3);

  // Two selected: no dialog, nothing changed.
  select({0, 1});
  bool asked = false;
  // The timer frees itself only after it answers. The QPointer lets the test delete it when no
  // dialog came.
  QPointer<QTimer> watch = WhenAsked([&asked](AddDictionaryItemDialog* d) {
    asked = true;
    d->btnCancel->click();
  });
  editor->btnEdit->click();
  EXPECT_FALSE(asked);
  delete watch.data();
  // Close box on a change: the text it was given is written back unchanged.
  select({1});
  WhenAsked([](AddDictionaryItemDialog* d) {
    d->edtInput->setText(QStringLiteral("x"));
    d->close();
  });
  editor->btnEdit->click();
  EXPECT_EQ(stored("性别"), before);
  EXPECT_EQ(items(), (QStringList{S("男"), S("女"), S("未知")}));
}

TEST_P(DictEditorTest, DeletingRemovesEverySelectedRow) {
  open();
  choose("联系人信息", "性别");
  select({0, 1, 2});
  editor->btnDelete->click();
  EXPECT_TRUE(items().isEmpty());
  EXPECT_TRUE(stored("性别").isEmpty());
  // The other list's two rows stay, so the delete is limited to 性别.
  EXPECT_EQ(stored("等级").size(), 2);
  editor->btnDelete->click();  // nothing selected: nothing happens
  EXPECT_TRUE(boxes.records().isEmpty());
}

TEST_P(DictEditorTest, AFailingWriteIsReported) {
  open();
  choose("联系人信息", "性别");
  // With the table gone, the insert fails after the dialog has taken its text.
  db().execute(QStringLiteral("DROP TABLE DICT"));
  Type(S("新"));
  editor->btnInsert->click();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Critical);
  // The list still shows the three items it had before the failed write.
  EXPECT_EQ(items().size(), 3);
}

}  // namespace

// Instantiates every test above once per database engine.
VM_INSTANTIATE_ENGINE_TEST(DictEditorTest);
