// The record commands on a database that takes no more writes (a full disk;
// PostgreSQL: a server refusing every write), on every engine, through the
// main window's widgets: each command that fails says so in one "错误" box,
// leaves the database as it was (no half-made record, no number taken), and
// the same command succeeds once writes go through again.
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/groups/GroupTree.h"
#include "core/numbering/CustomerNumberCounter.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/MainWindow.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/Builders.h"
#include "tests/support/FullDisk.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>

#include <functional>

using namespace vm;

namespace {

// Fixture for both tests. It opens a main window over a database holding one customer, then opens
// the all-records node so the view's dataset has rows. It also keeps a hook on message boxes so
// each test can count and inspect them.
class FullDiskTest : public vmtest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    ProgramOptions.PromptSeconds = 0;
    ProgramOptions.IsShowMsgSort = false;  // no question about a record without a group
    DbConnected = true;
    // The counter row must exist before the customer is inserted and the window opens, because
    // stored() reads its LastValue and the add test derives the next number from it.
    EnsureNumberCounter(db());
    existing = vmtest::CustomerBuilder(db()).name(QStringLiteral("张三")).owner(adminId).insert();
    window = std::make_unique<MainWindow>();
    Fmain = window.get();
    editor = window->FEditor;
    CatalogRow all;
    all.IsSystem = 1;
    all.Kind = KindAllRecords;
    all.Caption = QStringLiteral("所有记录");
    // Opening the system node fills QryViewClient. The assertion below stops the test before any
    // locate runs on a closed dataset.
    window->FClientView->OpenNode(all);
    ASSERT_TRUE(q()->isOpen());
  }
  void TearDown() override {
    // Resets the globals the tests set, so the next test starts with no current client and no
    // pending operation.
    CurrentClientID.clear();
    CurrentClientName.clear();
    RecordOpState = 0;
    MainWindowFixture::TearDown();
  }

  Dataset* q() const { return DM->QryViewClient; }
  int count(const QString& sql) { return QueryScalar(db(), sql).toInt(); }
  // What a failed command must leave as it was.
  QStringList stored() {
    QStringList rows;
    // The values land at fixed positions: index 3 is the counter's LastValue, which the add test
    // reads back. The existing customer's name comes last and catches an edit that reached the
    // table.
    for (const char* sql :
         {"SELECT COUNT(*) FROM CLIENTINFO", "SELECT COUNT(*) FROM CLIENTMAIN", "SELECT COUNT(*) FROM CLASSRECORD",
          "SELECT LastValue FROM NUMBERCOUNTER", "SELECT COUNT(*) FROM XLOG"})
      rows << QueryScalar(db(), QString::fromLatin1(sql)).toString();
    rows << QueryScalar(db(), QStringLiteral("SELECT ClientName FROM CLIENTINFO WHERE ClientID = ?"), {existing})
                .toString();
    return rows;
  }
  // Key presses carrying the text, as an input method delivers Chinese.
  void typeName(const QString& text) {
    QLineEdit* e = editor->cxClientName;
    ASSERT_FALSE(e->isReadOnly());
    e->selectAll();
    // With Key_unknown and text, QLineEdit inserts the event's text over the selection made just
    // above, so the name is replaced rather than appended.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QCoreApplication::sendEvent(e, &press);
  }
  QString errorBoxes() const {
    QStringList texts;
    // Each box becomes "title: text". Several boxes are joined with " | " so a failed assertion
    // shows them all.
    for (const MessageBoxRecord& r : boxes.records()) texts << r.title + QStringLiteral(": ") + r.text;
    return texts.join(QStringLiteral(" | "));
  }

  QString existing;
  RecordEditor* editor = nullptr;
  MessageBoxHook boxes;
};

TEST_P(FullDiskTest, AnAddThatCannotWriteSaysSoOnceLeavesNothingAndWorksOnceWritesGoThrough) {
  const struct {
    const char* what;
    std::function<void(RecordEditor*)> add;
  } cases[] = {
      {"a blank record", [](RecordEditor* e) { e->BtnEmptyClick(); }},
      {"a similar record", [](RecordEditor* e) { e->BtnAnalogyClick(); }},
  };
  // Each case runs its add twice: once while writes are refused, then again when they go through.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both the failed add and the retried add start with the existing customer located and set as
    // current.
    ASSERT_TRUE(q()->locate(QStringLiteral("ClientID"), existing));
    CurrentClientID = existing;
    boxes.clear();
    const QStringList before = stored();
    {
      // Writes are refused only while full lives in this block. The retry below runs after it is
      // gone.
      vmtest::FullDisk full(*DM->ADOCM);
      ASSERT_TRUE(full.active());
      c.add(editor);
    }
    // The number counter failed: the record's companions are not tried.
    ASSERT_EQ(boxes.records().size(), 1) << errorBoxes().toStdString();
    EXPECT_EQ(boxes.records()[0].title, QStringLiteral("错误"));
    EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Critical);
    // Browse shows the dataset left Insert instead of holding a half-made row.
    EXPECT_EQ(q()->state(), Dataset::State::Browse);
    EXPECT_EQ(stored(), before);

    // Room again: the same add, then its save.
    boxes.clear();
    ASSERT_TRUE(q()->locate(QStringLiteral("ClientID"), existing));
    CurrentClientID = existing;
    c.add(editor);
    ASSERT_TRUE(boxes.records().isEmpty()) << errorBoxes().toStdString();
    ASSERT_EQ(q()->state(), Dataset::State::Insert);
    const QString id = q()->text(QStringLiteral("ClientID"));
    const QString number = q()->text(QStringLiteral("AutoID"));
    // For example, if LastValue was 7 before, the retried add must get "A0008" (four digits,
    // zero-padded). A number taken by the failed add would give "A0009".
    EXPECT_EQ(number, QStringLiteral("A%1").arg(before[3].toInt() + 1, 4, 10, QLatin1Char('0')))
        << "the failed add took no number";
    typeName(QStringLiteral("新客户"));
    editor->BtnACKClick();
    EXPECT_TRUE(boxes.records().isEmpty()) << errorBoxes().toStdString();
    EXPECT_EQ(q()->state(), Dataset::State::Browse);
    EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT AutoID FROM CLIENTINFO WHERE ClientID = ?"), {id}).toString(),
              number);
    // The save also wrote the CLIENTMAIN row keyed by the same id, not only CLIENTINFO.
    EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT COUNT(*) FROM CLIENTMAIN WHERE CMID = ?"), {id}).toInt(), 1);
  }
}

TEST_P(FullDiskTest, ASaveOrDeleteThatCannotWriteSaysSoOnceKeepsTheRecordAndWorksOnceWritesGoThrough) {
  // Saving an edit.
  ASSERT_TRUE(q()->locate(QStringLiteral("ClientID"), existing));
  CurrentClientID = existing;
  editor->BXItemTEdit->trigger();
  typeName(QStringLiteral("张三丰"));
  QStringList before = stored();
  {
    vmtest::FullDisk full(*DM->ADOCM);
    // The failed save must keep the dataset in Edit with the typed name, so the second BtnACKClick
    // below can save it without retyping.
    editor->BtnACKClick();
  }
  ASSERT_EQ(boxes.records().size(), 1) << errorBoxes().toStdString();
  EXPECT_EQ(boxes.records()[0].title, QStringLiteral("错误"));
  EXPECT_EQ(q()->state(), Dataset::State::Edit);
  EXPECT_EQ(q()->text(QStringLiteral("ClientName")), QStringLiteral("张三丰"));
  EXPECT_EQ(stored(), before);
  boxes.clear();
  editor->BtnACKClick();
  EXPECT_TRUE(boxes.records().isEmpty()) << errorBoxes().toStdString();
  EXPECT_EQ(q()->state(), Dataset::State::Browse);
  EXPECT_EQ(
      QueryScalar(db(), QStringLiteral("SELECT ClientName FROM CLIENTINFO WHERE ClientID = ?"), {existing}).toString(),
      QStringLiteral("张三丰"));

  // Deleting it.
  boxes.clear();
  before = stored();
  {
    vmtest::FullDisk full(*DM->ADOCM);
    // The queued answer confirms the delete question. The refused write then adds the error box,
    // which makes two boxes in all.
    boxes.queueAnswer(QMessageBox::Ok);  // 删除记录吗?
    editor->BtnDelClick();
  }
  ASSERT_EQ(boxes.records().size(), 2) << errorBoxes().toStdString();
  EXPECT_EQ(boxes.records()[1].title, QStringLiteral("错误"));
  EXPECT_EQ(stored(), before);
  // The customer can still be located, so the failed delete did not drop it from the view.
  EXPECT_TRUE(q()->locate(QStringLiteral("ClientID"), existing));
  boxes.clear();
  boxes.queueAnswer(QMessageBox::Ok);
  editor->BtnDelClick();
  // With writes going through, the confirmation question is the only box.
  EXPECT_EQ(boxes.records().size(), 1) << errorBoxes().toStdString();
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO")), 0);
}

// Runs every test in this fixture once per database engine.
VM_INSTANTIATE_ENGINE_TEST(FullDiskTest);

}  // namespace
