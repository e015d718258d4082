// The numbering dialog on each engine, driven through its widgets with the
// message-box hook answering: the rule and its preview, numbering and
// clearing for each kind of record set, the messages when a set is empty,
// and a run that fails halfway.
#include "controls/CheckTreeView.h"
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "dialogs/records/CustomerNumberDialog.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/Builders.h"
#include "tests/support/FakeMainWindowServices.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/LockWaits.h"
#include "tests/support/SessionScope.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <memory>

using namespace vm;

// gtest finds PrintTo by argument-dependent lookup in QString's namespace (the global one here),
// so failed comparisons print readable quoted text and lists joined by "|".
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}

namespace {

// Exact question shown before numbering; tests compare it with the first box recorded after a
// press.
const QString kAskNumber =
    QStringLiteral("当前操作将对按新规则进行编号，如要重新请去掉只操作未编号记录，\r\n此操作不要恢复。确认要进行操作吗？");
// Exact question shown before clearing.
const QString kAskClear = QStringLiteral("删除编号将会删除原有编号，此操作不要恢复。确认要进行删除操作吗？");

class NumberingDialogTest : public vmtest::InstalledEngineTest {
 protected:
  // Returns at once if the engine's base setup failed or skipped the test. The tests rely on the
  // session level lying between 2 and 7: records of range 2 are cleared, records of ranges 7 and 8
  // and a group of range 9 are left out.
  void SetUp() override {
    InstalledEngineTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    m_session = std::make_unique<vmtest::SessionScope>(vmtest::ViewerSession(5, {}, true));
    m_options = ProgramOptions;
    // With format A%.4d and counter 1000 the next number is the counter plus one with four digits:
    // A1001.
    ProgramOptions.AutoIDFormat = QStringLiteral("A%.4d");
    ProgramOptions.AutoIDCount = 1000;
    // The dataset stands in for the main grid; tests may set its SQL before open() to choose the
    // grid's rows.
    view.setDatabase(&db());
  }
  void TearDown() override {
    // The QPointer is null if the dialog is already gone, so this delete is harmless in that case.
    // The dialog goes before the options and session it read.
    delete dialog.data();
    ProgramOptions = m_options;
    m_session.reset();
    InstalledEngineTest::TearDown();
  }

  // A record entered on 2024-01-<day>, so the default sort (InputDate,
  // ascending) puts them in day order.
  QString customer(const QString& name, int day, const QString& number = {}, QList<int> groups = {}, int range = 0) {
    vmtest::CustomerBuilder b(db());
    b.name(name).range(range).field(QStringLiteral("InputDate"), QDateTime(QDate(2024, 1, day), QTime(9, 0)));
    if (!number.isEmpty()) b.field(QStringLiteral("AutoID"), number);
    for (int g : groups) b.inGroup(g);
    return b.insert();
  }
  // A NULL AutoID becomes an empty QString, which tests compare equal to QString().
  QString number(const QString& id) {
    return QueryScalar(db(), QStringLiteral("SELECT AutoID FROM CLIENTINFO WHERE ClientID = ?"), {id}).toString();
  }
  // Rows whose AutoID is NULL fail the <> comparison, so only real numbers are counted.
  int numbered() {
    return QueryScalar(db(), QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO WHERE AutoID <> ''")).toInt();
  }
  // A fresh dialog reads ProgramOptions when it is built, so tests that change the options reopen
  // it.
  void open() {
    dialog = new CustomerNumberDialog(db(), services, &view);
    dialog->show();
  }
  // Presses a button whose question is answered `answer`; returns the
  // boxes that came after the question.
  QList<MessageBoxRecord> press(QPushButton* button, MsgButton answer = QMessageBox::Ok) {
    boxes.clear();
    boxes.queueAnswer(answer);
    QTest::mouseClick(button, Qt::LeftButton);
    return boxes.records().mid(1);
  }
  void choose(QRadioButton* scope) { QTest::mouseClick(scope, Qt::LeftButton); }
  // Depth-first walk over every node; returns the first whose caption matches, or nullptr.
  QTreeWidgetItem* groupNode(const QString& caption) {
    for (QTreeWidgetItemIterator it(dialog->CTree); *it; ++it)
      if ((*it)->text(0) == caption) return *it;
    return nullptr;
  }
  QStringList treeCaptions() {
    QStringList out;
    for (QTreeWidgetItemIterator it(dialog->CTree); *it; ++it) out << (*it)->text(0);
    return out;
  }

  vmtest::FakeMainWindowServices services;
  Dataset view;
  MessageBoxHook boxes;
  QPointer<CustomerNumberDialog> dialog;

 private:
  std::unique_ptr<vmtest::SessionScope> m_session;
  ProgramOptionsRecord m_options;
};

TEST_P(NumberingDialogTest, NumbersAllRecordsInOrderKeepingOrRenumbering) {
  const struct {
    bool onlyEmpty;
    QStringList numbers;
    QString message;
  } cases[] = {
      {true, {QStringLiteral("A1001"), QStringLiteral("B7"), QStringLiteral("A1003")},
       QStringLiteral("操作已完成。共添加了 2 编号。")},
      {false, {QStringLiteral("A1001"), QStringLiteral("A1002"), QStringLiteral("A1003")},
       QStringLiteral("操作已完成。共添加了 3 编号。")},
  };
  // Worked case, onlyEmpty: the sort by InputDate gives first, second, third. First gets A1001,
  // second keeps B7 but still uses up 1002, and third gets A1003. The message says 2 were added
  // and the counter ends at 1003, as in the renumbering case.
  for (const auto& c : cases) {
    // Each case starts from an empty table and counter 1000, because the previous case left 1003.
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    // Entered out of order: the sort by InputDate decides.
    const QString third = customer(QStringLiteral("丙"), 3);
    const QString first = customer(QStringLiteral("甲"), 1);
    const QString second = customer(QStringLiteral("乙"), 2, QStringLiteral("B7"));
    ProgramOptions.AutoIDCount = 1000;
    open();
    EXPECT_EQ(dialog->ComboBox1->currentText(), QStringLiteral("登记日期")) << "InputDate is the default sort";
    // Only columns of the customer table sort it: not the employee's age,
    // nor the owner's name the grid joins in.
    EXPECT_EQ(dialog->ComboBox1->findText(QStringLiteral("年龄")), -1);
    EXPECT_EQ(dialog->ComboBox1->findText(QStringLiteral("所属员工")), -1);
    EXPECT_FALSE(dialog->ComboBox1->isEditable());
    dialog->chknotnull->setChecked(c.onlyEmpty);
    const QList<MessageBoxRecord> after = press(dialog->Button3);
    // value(0) yields an empty record instead of crashing when no box appeared.
    ASSERT_EQ(boxes.records().value(0).text, kAskNumber);
    EXPECT_EQ(boxes.records()[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].text, c.message);
    EXPECT_EQ(after[0].icon, QMessageBox::Information);
    EXPECT_EQ((QStringList{number(first), number(second), number(third)}), c.numbers);
    EXPECT_EQ(ProgramOptions.AutoIDCount, 1003);
    EXPECT_EQ(dialog->edtIDcount->text(), QStringLiteral("1003"));
    // The progress bar is hidden once the run ends.
    EXPECT_FALSE(dialog->gview->isVisible());
    delete dialog.data();
  }
}

TEST_P(NumberingDialogTest, DescendingSortAndCancelledQuestion) {
  const QString first = customer(QStringLiteral("甲"), 1);
  const QString second = customer(QStringLiteral("乙"), 2);
  open();
  // Index 1 sorts descending, so the record of day 2 gets A1001.
  dialog->ComboBox11->setCurrentIndex(1);
  EXPECT_TRUE(press(dialog->Button3, QMessageBox::Cancel).isEmpty());
  EXPECT_EQ(numbered(), 0) << "Cancel numbers nothing";
  // A cancelled question leaves the counter where it was.
  EXPECT_EQ(ProgramOptions.AutoIDCount, 1000);
  press(dialog->Button3);
  EXPECT_EQ(number(second), QStringLiteral("A1001"));
  EXPECT_EQ(number(first), QStringLiteral("A1002"));
}

TEST_P(NumberingDialogTest, RuleSetsTheOptionsAndPreviewsTheNextFive) {
  customer(QStringLiteral("甲"), 1);
  customer(QStringLiteral("乙"), 2);
  const struct {
    const char* what;
    QString format, count;
    QString preview;  // empty: refused
    QString optionFormat;
    int optionCount;
  } cases[] = {
      {"counter given", QStringLiteral(" A%.4d "), QStringLiteral("1000"),
       QStringLiteral("A1001\nA1002\nA1003\nA1004\nA1005"), QStringLiteral("A%.4d"), 1000},
      {"counter not a number: the record count", QStringLiteral("K-%.3d"), QStringLiteral("十"),
       QStringLiteral("K-003\nK-004\nK-005\nK-006\nK-007"), QStringLiteral("K-%.3d"), 2},
      {"two conversions refused", QStringLiteral("A%d%d"), QStringLiteral("5"), {}, QStringLiteral("A%.4d"), 1000},
      {"a string conversion refused", QStringLiteral("%s"), QStringLiteral("5"), {}, QStringLiteral("A%.4d"), 1000},
  };
  // Each case reopens with the rule reset, because an accepted rule writes both options. The
  // preview lists counter+1 to counter+5. Surrounding spaces in the format are trimmed. A counter
  // that is not a number falls back to the record count: with 2 records the preview starts at
  // K-003. A refused rule shows one box naming the format and changes neither the preview nor the
  // options.
  for (const auto& c : cases) {
    ProgramOptions.AutoIDFormat = QStringLiteral("A%.4d");
    ProgramOptions.AutoIDCount = 1000;
    open();
    EXPECT_EQ(dialog->edtAutoID->text(), QStringLiteral("A%.4d"));
    EXPECT_EQ(dialog->mmoView->toPlainText(), QStringLiteral("A1001\nA1002\nA1003\nA1004\nA1005"));
    dialog->edtAutoID->setText(c.format);
    dialog->edtIDcount->setText(c.count);
    boxes.clear();
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    if (c.preview.isEmpty()) {
      ASSERT_EQ(boxes.records().size(), 1) << c.what;
      EXPECT_TRUE(boxes.records()[0].text.contains(c.format)) << c.what;
      EXPECT_EQ(dialog->mmoView->toPlainText(), QStringLiteral("A1001\nA1002\nA1003\nA1004\nA1005")) << c.what;
    } else {
      EXPECT_TRUE(boxes.records().isEmpty()) << c.what;
      EXPECT_EQ(dialog->mmoView->toPlainText(), c.preview) << c.what;
    }
    EXPECT_EQ(ProgramOptions.AutoIDFormat, c.optionFormat) << c.what;
    EXPECT_EQ(ProgramOptions.AutoIDCount, c.optionCount) << c.what;
    delete dialog.data();
  }
}

// A bad pattern already in the settings is shown as text in the preview. Numbering then fails with
// a Critical box, leaving the record and the counter untouched.
TEST_P(NumberingDialogTest, ABadPatternFromTheSettingsNumbersNothing) {
  const QString id = customer(QStringLiteral("甲"), 1);
  ProgramOptions.AutoIDFormat = QStringLiteral("%s%n");
  open();
  EXPECT_TRUE(dialog->mmoView->toPlainText().contains(QStringLiteral("%s%n")));
  const QList<MessageBoxRecord> after = press(dialog->Button3);
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(after[0].icon, QMessageBox::Critical);
  EXPECT_EQ(number(id), QString());
  EXPECT_EQ(ProgramOptions.AutoIDCount, 1000);
}

// The selection is empty because services.SelectedIDs is not set, and group scope has no box
// checked. Both the number and clear buttons must give the same Question box and leave the
// existing number alone.
TEST_P(NumberingDialogTest, EmptySetsAreRefusedWithTheirMessage) {
  const QString id = customer(QStringLiteral("甲"), 1, QStringLiteral("A0001"));
  open();
  const struct {
    const char* what;
    QRadioButton* scope;
    QString text, title;
  } cases[] = {
      {"nothing selected", dialog->RBtnSelect, QStringLiteral("对不起,您没有选择任何记录。"),
       QStringLiteral("系统提示")},
      {"no group checked", dialog->RBtnTree, QStringLiteral("请至少选择一个分组。"), QStringLiteral("提示")},
  };
  for (const auto& c : cases) {
    choose(c.scope);
    for (QPushButton* button : {dialog->Button3, dialog->Button2}) {
      const QList<MessageBoxRecord> after = press(button);
      ASSERT_EQ(after.size(), 1) << c.what;
      EXPECT_EQ(after[0].text, c.text) << c.what;
      EXPECT_EQ(after[0].title, c.title) << c.what;
      EXPECT_EQ(after[0].icon, QMessageBox::Question) << c.what;
    }
  }
  EXPECT_EQ(number(id), QStringLiteral("A0001"));
  EXPECT_EQ(ProgramOptions.AutoIDCount, 1000);
}

TEST_P(NumberingDialogTest, NumbersTwelveHundredSelectedRecordsOnly) {
  QStringList ids;
  // One transaction keeps 1300 inserts quick; the days repeat 1 to 28.
  db().beginTransaction();
  for (int i = 0; i < 1300; ++i) ids << customer(QStringLiteral("客户%1").arg(i), 1 + i % 28);
  db().commit();
  // ids 50 to 1249 are selected, so ids[49] and ids[1250] are the first unselected records on each
  // side. The counter goes from 1000 to 2200.
  services.SelectedIDs = ids.mid(50, 1200);
  open();
  choose(dialog->RBtnSelect);
  const QList<MessageBoxRecord> after = press(dialog->Button3);
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(after[0].text, QStringLiteral("操作已完成。共添加了 1200 编号。"));
  EXPECT_EQ(numbered(), 1200);
  EXPECT_EQ(number(ids[49]), QString());
  EXPECT_EQ(number(ids[1250]), QString());
  EXPECT_FALSE(number(ids[50]).isEmpty());
  EXPECT_EQ(ProgramOptions.AutoIDCount, 2200);

  // Clearing with the same scope empties every number given, since only the selection was
  // numbered.
  press(dialog->Button2);
  EXPECT_EQ(numbered(), 0);
}

TEST_P(NumberingDialogTest, TheGridsRowsAreNumberedInTheGridsOrder) {
  const QString a = customer(QStringLiteral("甲一"), 1);
  const QString b = customer(QStringLiteral("甲二"), 2);
  const QString other = customer(QStringLiteral("乙"), 3);
  // The grid's own DESC order wins over the dialog's default ascending sort, so b gets A1001 and a
  // gets A1002. The record outside the filter stays empty.
  view.setSql(QStringLiteral("SELECT * FROM CLIENTINFO WHERE ClientName LIKE '甲%' ORDER BY InputDate DESC"));
  open();
  choose(dialog->RBtnView);
  press(dialog->Button3);
  EXPECT_EQ(number(b), QStringLiteral("A1001"));
  EXPECT_EQ(number(a), QStringLiteral("A1002"));
  EXPECT_EQ(number(other), QString());
}

// A record in both checked groups is numbered once, so the counter ends at 1002, not 1003. A
// record above the user's level is skipped even though its group is checked, and a record with no
// group is never reached.
TEST_P(NumberingDialogTest, GroupsNumberEachVisibleRecordOnce) {
  const int shop = vmtest::GroupBuilder(db()).caption(QStringLiteral("门店")).insert();
  const int web = vmtest::GroupBuilder(db()).caption(QStringLiteral("网店")).insert();
  vmtest::GroupBuilder(db()).caption(QStringLiteral("机密")).range(9).insert();
  const QString both = customer(QStringLiteral("两组都在"), 1, {}, {shop, web});
  const QString hidden = customer(QStringLiteral("级别太高"), 2, {}, {shop}, 7);
  const QString onlyWeb = customer(QStringLiteral("网店客户"), 3, {}, {web});
  const QString none = customer(QStringLiteral("无分组"), 4);
  open();
  choose(dialog->RBtnTree);
  EXPECT_EQ(treeCaptions(), (QStringList{QStringLiteral("总目录"), QStringLiteral("门店"), QStringLiteral("网店")}))
      << "a group at or above the user's level is not offered";
  EXPECT_EQ(CheckTreeView::StateIndex(groupNode(QStringLiteral("总目录"))), 0) << "the root has no check box";
  dialog->CTree->SetChecked(groupNode(QStringLiteral("门店")), true);
  dialog->CTree->SetChecked(groupNode(QStringLiteral("网店")), true);
  const QList<MessageBoxRecord> after = press(dialog->Button3);
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(after[0].text, QStringLiteral("操作已完成。共添加了 2 编号。"));
  EXPECT_EQ(number(both), QStringLiteral("A1001"));
  EXPECT_EQ(number(onlyWeb), QStringLiteral("A1002"));
  EXPECT_EQ(number(hidden), QString());
  EXPECT_EQ(number(none), QString());
  EXPECT_EQ(ProgramOptions.AutoIDCount, 1002);
}

// Selection is 乙 and the grid holds 甲 and 丙. All-records scope clears all four, including 丁 at
// range 8. Group scope over the shop group clears only 甲, because 丁 is above the user's level.
TEST_P(NumberingDialogTest, ClearingTakesTheSameRecordsAsNumbering) {
  const int shop = vmtest::GroupBuilder(db()).caption(QStringLiteral("门店")).insert();
  struct Record {
    QString id;
    QString name;
  };
  const struct {
    const char* what;
    int scope;  // 1 all, 2 selected, 3 grid, 4 group
    QStringList cleared;
  } cases[] = {
      {"all records", 1, {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁")}},
      {"selected", 2, {QStringLiteral("乙")}},
      {"the grid's rows", 3, {QStringLiteral("甲"), QStringLiteral("丙")}},
      {"a group, below the user's level", 4, {QStringLiteral("甲")}},
  };
  for (const auto& c : cases) {
    // Membership rows go with the records, so each case starts from the same four numbered
    // records.
    db().execute(QStringLiteral("DELETE FROM CLASSRECORD"));
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    QList<Record> records;
    records.append({customer(QStringLiteral("甲"), 1, QStringLiteral("N1"), {shop}), QStringLiteral("甲")});
    records.append({customer(QStringLiteral("乙"), 2, QStringLiteral("N2")), QStringLiteral("乙")});
    records.append({customer(QStringLiteral("丙"), 3, QStringLiteral("N3"), {}, 2), QStringLiteral("丙")});
    records.append({customer(QStringLiteral("丁"), 4, QStringLiteral("N4"), {shop}, 8), QStringLiteral("丁")});
    services.SelectedIDs = {records[1].id};
    view.setSql(QStringLiteral("SELECT * FROM CLIENTINFO WHERE ClientName IN ('甲','丙')"));
    open();
    QRadioButton* scopes[] = {dialog->RBtnAll, dialog->RBtnSelect, dialog->RBtnView, dialog->RBtnTree};
    choose(scopes[c.scope - 1]);
    if (c.scope == 4) dialog->CTree->SetChecked(groupNode(QStringLiteral("门店")), true);
    EXPECT_TRUE(press(dialog->Button2, QMessageBox::Cancel).isEmpty()) << c.what;
    EXPECT_EQ(numbered(), 4) << c.what << ": Cancel clears nothing";
    const QList<MessageBoxRecord> after = press(dialog->Button2);
    ASSERT_EQ(boxes.records().value(0).text, kAskClear);
    ASSERT_EQ(after.size(), 1) << c.what;
    EXPECT_EQ(after[0].text, QStringLiteral("操作已完成。")) << c.what;
    for (const Record& r : records)
      EXPECT_EQ(number(r.id).isEmpty(), c.cleared.contains(r.name)) << c.what << ": " << r.name.toStdString();
    delete dialog.data();
  }
}

TEST_P(NumberingDialogTest, EscapeStopsClearingAfterTheStepsDone) {
  for (int day = 1; day <= 6; ++day) customer(QStringLiteral("客户%1").arg(day), day, QStringLiteral("N%1").arg(day));
  open();
  // Two rows per step makes three steps for the six records.
  dialog->setBatchRows(2);
  // The first step waits for these locks; Escape comes meanwhile.
  std::unique_ptr<Database> locker = Database::open(db().settings());
  ASSERT_TRUE(locker);
  locker->beginTransaction();
  if (engine() == DbEngine::PostgreSQL) locker->execute(QStringLiteral("LOCK TABLE CLIENTINFO IN EXCLUSIVE MODE"));
  int shownTotal = 0;
  // Polls every 5 ms for the progress bar's maximum while it is visible; it is expected to equal
  // the six records.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (dialog->gview->isVisible()) shownTotal = std::max(shownTotal, dialog->gview->maximum());
  });
  watch.start(5);
  // Escape once the first step waits for the locks; they go right after.
  vmtest::OnLockWait pressEscape(
      db().settings(),
      [&] {
        QTest::keyClick(dialog, Qt::Key_Escape);
        locker->rollback();
      },
      [&] { locker->rollback(); });
  const QList<MessageBoxRecord> after = press(dialog->Button2);
  watch.stop();
  EXPECT_TRUE(pressEscape.acted()) << "the first step never waited for the locks";
  // Numbers still present are subtracted from the six given, which gives how many were cleared.
  const int cleared = 6 - numbered();
  // A server ends the step the stop met, which is undone; SQLite's wait for
  // the write lock is not ended by it: that step runs once the lock goes,
  // and the stop ends the run after it.
  if (engine() == DbEngine::PostgreSQL) {
    EXPECT_EQ(cleared, 0) << "the step the stop met is undone";
  } else {
    EXPECT_LT(cleared, 6);
    EXPECT_EQ(cleared % 2, 0) << "whole steps";
  }
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(after[0].text, QStringLiteral("删除编号已停止。共删除了 %1 编号。").arg(cleared));
  EXPECT_EQ(shownTotal, 6);
  EXPECT_TRUE(dialog->isVisible()) << "Escape stopped the work, not the dialog";
  EXPECT_TRUE(dialog->Button2->isEnabled());
  // A second run clears what the stopped one left and reports completion.
  const QList<MessageBoxRecord> again = press(dialog->Button2);
  ASSERT_EQ(again.size(), 1);
  EXPECT_EQ(again[0].text, QStringLiteral("操作已完成。"));
  EXPECT_EQ(numbered(), 0);
}

// Makes the engine refuse the number `refused` for CLIENTINFO.AutoID.
void RefuseNumber(Database& db, const QString& refused) {
  // Installs a trigger that aborts any UPDATE setting AutoID to the refused value. SQLite raises
  // it inline, while PostgreSQL needs a plpgsql function plus the trigger.
  QSqlQuery q(db.handle());
  QStringList statements;
  if (db.engine() == DbEngine::SQLite) {
    statements << QStringLiteral("CREATE TRIGGER refuse_number BEFORE UPDATE ON CLIENTINFO WHEN NEW.AutoID = '%1' "
                                 "BEGIN SELECT RAISE(ABORT, 'number refused'); END")
                      .arg(refused);
  } else {
    statements << QStringLiteral("CREATE FUNCTION refuse_number() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF "
                                 "NEW.AutoID = '%1' THEN RAISE EXCEPTION 'number refused'; END IF; RETURN NEW; END $$")
                      .arg(refused)
               << QStringLiteral("CREATE TRIGGER refuse_number BEFORE UPDATE ON CLIENTINFO FOR EACH ROW EXECUTE "
                                 "FUNCTION refuse_number()");
  }
  // ASSERT in a helper only returns from it, so the test goes on even if the trigger is missing.
  for (const QString& s : statements) ASSERT_TRUE(q.exec(s)) << q.lastError().text().toStdString();
}

TEST_P(NumberingDialogTest, AFailedRunKeepsWhatWasCommittedAndSaysHowMany) {
  QStringList ids;
  for (int day = 1; day <= 5; ++day) ids << customer(QStringLiteral("客户%1").arg(day), day);
  RefuseNumber(db(), QStringLiteral("A1004"));
  open();
  // Worked case: step one commits A1001 and A1002. Step two gives A1003, then A1004 is refused, so
  // that whole step is undone: ids[2] stays empty and the counter stays at 1002.
  dialog->setBatchRows(2);
  const QList<MessageBoxRecord> after = press(dialog->Button3);
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(after[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(after[0].text.contains(QStringLiteral("number refused"))) << after[0].text.toStdString();
  EXPECT_TRUE(after[0].text.contains(QStringLiteral("共添加了 2 编号"))) << after[0].text.toStdString();
  EXPECT_FALSE(after[0].text.contains(QStringLiteral("操作已完成")));
  EXPECT_EQ((QStringList{number(ids[0]), number(ids[1]), number(ids[2]), number(ids[3]), number(ids[4])}),
            (QStringList{QStringLiteral("A1001"), QStringLiteral("A1002"), {}, {}, {}}));
  EXPECT_EQ(ProgramOptions.AutoIDCount, 1002) << "the counter of the last number kept";
  EXPECT_EQ(dialog->edtIDcount->text(), QStringLiteral("1002"));
  EXPECT_TRUE(dialog->Button3->isEnabled());

  // Run again: the counter goes on from the last number kept, and the kept
  // records still advance it.
  db().execute(QStringLiteral("DROP TRIGGER refuse_number") +
               (engine() == DbEngine::SQLite ? QString() : QStringLiteral(" ON CLIENTINFO")));
  press(dialog->Button3);
  // The rerun starts from 1002, and the kept ids[0] and ids[1] still use up 1003 and 1004. So
  // ids[2] gets A1005, ids[3] A1006 and ids[4] A1007.
  EXPECT_EQ((QStringList{number(ids[0]), number(ids[2]), number(ids[4])}),
            (QStringList{QStringLiteral("A1001"), QStringLiteral("A1005"), QStringLiteral("A1007")}));
}

// Runs every TEST_P above once for each engine.
VM_INSTANTIATE_ENGINE_TEST(NumberingDialogTest);

}  // namespace
