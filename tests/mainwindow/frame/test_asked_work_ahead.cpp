// The commands that ask the user before their work runs beside the window
// open the worker's connection while the question is shown: the log-in is
// not part of the command's time. Over every such entry point, on every
// engine: the connection is open before the question is answered; "no"
// leaves none open, and changes nothing; "yes" does the work on it and
// leaves none open either.
#include "core/database/DataModule.h"
#include "dialogs/records/CustomerNumberDialog.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/DataTools.h"
#include "mainwindow/frame/RemindGlyph.h"
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "mainwindow/view/CustomerGrid.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/ConnectionAhead.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "platform/ui/MessageBox.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/Builders.h"
#include "tests/support/StateWaits.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace vm;

namespace {

// More than the grid reads at first.
constexpr int kManyRecords = 400;

class AskedWorkAheadTest : public vmtest::MainWindowFixture {
 protected:
  void TearDown() override {
    delete numbering.data();
    MainWindowFixture::TearDown();
  }
  int count(const QString& sql) { return QueryScalar(db(), sql).toInt(); }
  int customers() { return count(QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO")); }
  int numbered() { return count(QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO WHERE AutoID <> ''")); }
  // `n` records in the grid; the first two numbered, so clearing has work.
  void records(int n) {
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    Transaction tx(db());
    for (int i = 0; i < n; ++i)
      db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,UserID,AutoID,IsPublic,RangeEdit) "
                                  "VALUES(?,?,?,?,1,0)"),
                   {NewGuidText(), QStringLiteral("客户%1").arg(i, 3, 10, QLatin1Char('0')), adminId,
                    i < 2 ? QStringLiteral("N%1").arg(i) : QString()});
    tx.commit();
    Dataset* q = DM->QryViewClient;
    q->close();
    q->setSql(QStringLiteral("SELECT * FROM CLIENTINFO ORDER BY ClientName"));
    q->open();
  }
  void selectTwoRows() {
    QTableView* grid = window->FClientView->cxGDB;
    for (int row : {0, 1})
      grid->selectionModel()->select(grid->model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(window->FClientView->selectedIds().size(), 2);
  }
  // 选择全部 over 所有记录, more records than the grid reads as it shows
  // them: the result is selected as itself.
  void selectWholeResult() {
    GroupNode* root = window->FGroupTree->tree().root();
    for (int i = 0; i < root->childCount(); ++i)
      if (root->child(i)->data.Caption == QStringLiteral("所有记录")) window->FGroupTree->focusNode(root->child(i));
    ASSERT_TRUE(vmtest::WaitForState(
        [this] { return window->RzSP1->text() == QStringLiteral("记录数为: %1").arg(kManyRecords); }));
    QTest::keyClick(window->FClientView->cxGDB, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::processEvents();
    ASSERT_FALSE(window->FClientView->selectedResultSql().isEmpty());
  }
  CustomerNumberDialog& numberingDialog() {
    delete numbering.data();
    numbering = new CustomerNumberDialog(db(), *window, DM->QryViewClient);
    numbering->show();
    return *numbering;
  }
  // Nothing of the window's own opens connections ahead meanwhile: the
  // reminders' timers rest, and what the set-up opened has settled.
  void quietBackground() {
    window->FRemindGlyph->Timer_Remind->stop();
    window->FRemindGlyph->TimerRe->stop();
    ASSERT_TRUE(vmtest::WaitForState([] {
      return ConnectionAhead::workersAlive() <= 1 &&
             ConnectionAhead::workersAlive() == ConnectionAhead::connectionsOpen();
    }));
  }

  MessageBoxHook boxes;
  QPointer<CustomerNumberDialog> numbering;
};

TEST_P(AskedWorkAheadTest, TheWorkersConnectionOpensWhileTheQuestionIsShown) {
  const QString deleteSelected = QStringLiteral("你确信要删除所有选中记录吗？此操作不可恢复!");
  const struct EntryPoint {
    const char* name;
    int records;
    QString question;
    MsgButton go, stay;
    std::function<void()> command;  // selects what it needs, then asks
    std::function<bool()> done;     // after "go"
  } entries[] = {
      {"删除全部记录", 3, QStringLiteral("你真的要删除全部记录吗，此操作不可还原，请先备份数据!"), QMessageBox::Yes,
       QMessageBox::No, [this] { window->FDataTools->NdelAllrecord->trigger(); }, [this] { return customers() == 0; }},
      {"删除记录 of rows selected", 3, deleteSelected, QMessageBox::Ok, QMessageBox::Cancel,
       [this] {
         selectTwoRows();
         window->FEditor->BtnDelClick();
       },
       [this] { return customers() == 1; }},
      {"删除记录 of 选择全部", kManyRecords, deleteSelected, QMessageBox::Ok, QMessageBox::Cancel,
       [this] {
         selectWholeResult();
         window->FEditor->BtnDelClick();
       },
       [this] { return customers() == 0; }},
      {"自动添加编号", 3,
       QStringLiteral(
           "当前操作将对按新规则进行编号，如要重新请去掉只操作未编号记录，\r\n此操作不要恢复。确认要进行操作吗？"),
       QMessageBox::Ok, QMessageBox::Cancel, [this] { QTest::mouseClick(numberingDialog().Button3, Qt::LeftButton); },
       [this] { return numbered() == 3; }},
      {"删除编号", 3, QStringLiteral("删除编号将会删除原有编号，此操作不要恢复。确认要进行删除操作吗？"),
       QMessageBox::Ok, QMessageBox::Cancel, [this] { QTest::mouseClick(numberingDialog().Button2, Qt::LeftButton); },
       [this] { return numbered() == 0; }},
  };
  showWindow();
  quietBackground();
  for (const EntryPoint& e : entries) {
    for (const bool go : {false, true}) {
      SCOPED_TRACE(std::string(e.name) + (go ? ", go" : ", stay"));
      records(e.records);
      const int openBefore = ConnectionAhead::connectionsOpen();
      const int aliveBefore = ConnectionAhead::workersAlive();
      bool asked = false, openWhileAsked = false;
      boxes.clear();
      boxes.onAsked([&](const MessageBoxRecord& box) {
        if (box.text != e.question) return;
        asked = true;
        openWhileAsked = vmtest::WaitForState([&] { return ConnectionAhead::connectionsOpen() > openBefore; });
      });
      boxes.queueAnswer(go ? e.go : e.stay);
      e.command();
      boxes.onAsked({});
      EXPECT_TRUE(asked);
      EXPECT_TRUE(openWhileAsked) << "the worker's connection was not open while the question was shown";
      EXPECT_TRUE(vmtest::WaitForState([&] {
        return ConnectionAhead::connectionsOpen() == openBefore && ConnectionAhead::workersAlive() == aliveBefore;
      })) << "a connection opened for the command was left open";
      if (go) {
        EXPECT_TRUE(e.done());
      } else {
        EXPECT_EQ(customers(), e.records);
        EXPECT_EQ(numbered(), 2);
      }
    }
  }
}

VM_INSTANTIATE_ENGINE_TEST(AskedWorkAheadTest);

}  // namespace
