// The export wizard driven through its widgets on every engine: the pages
// and their texts, the field list and its storing, the group tree, each
// form's run with a scripted file name (an existing name, a cancel), the
// workbook handed to the desktop, a stop, a failing write and the help.
// With VM_SCREENSHOT_DIR set, each page is saved there as a picture.
#include "controls/CheckTreeView.h"
#include "dialogs/export/ExportWizard.h"
#include "platform/database/Query.h"
#include "platform/files/SpreadsheetReader.h"
#include "platform/system/Shell.h"
#include "platform/text/Gbk.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ProgressBeside.h"
#include "tests/support/Builders.h"
#include "tests/support/FailingWrites.h"
#include "tests/support/FakeMainWindowServices.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/SessionScope.h"
#include "tests/support/TestClock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

using namespace vm;

namespace {

// Fixture run once per database engine through VM_INSTANTIATE_ENGINE_TEST. SetUp seeds two users,
// a group with a subgroup and three customers. The members hook message boxes, shell calls and the
// save dialog, so each run is checked through what they record.
class ExportWizardTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    // A failed or skipped engine setup leaves no database to seed, so SetUp stops before any db()
    // call.
    if (HasFatalFailure() || IsSkipped()) return;
    // Ticked for export (IsExport 0): name and mobile.
    db().execute(QStringLiteral("UPDATE VIEWCFG SET IsExport = 1"));
    // Every field is set to 1 first, so the two named fields become the only ticked ones. This is
    // why the comma-text run writes exactly two columns.
    db().execute(QStringLiteral("UPDATE VIEWCFG SET IsExport = 0 WHERE OldFieldName IN ('ClientName', 'MobileTel')"));
    me = vmtest::UserBuilder(db()).name(QStringLiteral("我")).insert();
    // The second user owns the Hidden record. The session filter below leaves that owner out, so
    // Hidden must never reach an export.
    const QString hidden = vmtest::UserBuilder(db()).name(QStringLiteral("外人")).insert();
    // The user filter keeps only the records of me. The ORDER BY ClientName suffix puts Alice
    // before Bob in every export the tests read back.
    scope = std::make_unique<vmtest::SessionScope>(
        vmtest::ViewerSession(5, QStringLiteral(" (UserID = '%1') ").arg(me), false, QString(), me),
        QStringLiteral(" ORDER BY ClientName"));
    group = vmtest::GroupBuilder(db()).caption(QStringLiteral("客户")).insert();
    // The subgroup under group gives the tree the root, group and subgroup shape checked in the
    // field-page test.
    sub = vmtest::GroupBuilder(db()).caption(QStringLiteral("老客户")).under(group).insert();
    // Alice is the only record with a mobile number, so Bob's mobile cell is written empty in the
    // CSV.
    alice = vmtest::CustomerBuilder(db())
                .name(QStringLiteral("Alice"))
                .owner(me)
                .field(QStringLiteral("Email"), QStringLiteral("a@x.cn"))
                .field(QStringLiteral("MobileTel"), QStringLiteral("013900000001"))
                .inGroup(sub)
                .insert();
    bob = vmtest::CustomerBuilder(db())
              .name(QStringLiteral("Bob"))
              .owner(me)
              .field(QStringLiteral("Email"), QStringLiteral("b@x.cn"))
              .insert();
    // Hidden shares Alice's subgroup, so ticking that subgroup shows the owner filter still
    // applies to group exports.
    vmtest::CustomerBuilder(db())
        .name(QStringLiteral("Hidden"))
        .owner(hidden)
        .field(QStringLiteral("Email"), QStringLiteral("h@x.cn"))
        .inGroup(sub)
        .insert();
  }
  void TearDown() override {
    // The session scope is released before the base teardown, the reverse of SetUp's order.
    scope.reset();
    vmtest::InstalledEngineTest::TearDown();
  }

  // A wizard whose save dialog answers `answer` (relative names in dir).
  std::unique_ptr<ExportWizard> wizard(const QString& answer) {
    auto w = std::make_unique<ExportWizard>(db(), services);
    // The provider records the default name and filter it was given, so tests can check them. An
    // empty answer returns an empty string, which the wizard treats as a cancelled choice.
    // askedFilter stays empty when the dialog is never asked.
    w->setSaveFileNameProvider([this, answer](const QString& defaultName, const QString& filter) {
      askedDefault = defaultName;
      askedFilter = filter;
      return answer.isEmpty() ? QString() : dir.filePath(answer);
    });
    // The wizard is shown so that isVisible is meaningful when a stop closes it.
    w->show();
    return w;
  }
  // From page 0 with form `row` to the field page.
  static void toFields(ExportWizard& w, int row) {
    w.ListBoxFile->setCurrentRow(row);
    w.btnNext->click();
    // An ASSERT in a void helper returns from the helper only, so the calling test carries on
    // after a failure here.
    ASSERT_EQ(w.FPageIndex, 1);
  }
  static void checkOnly(ExportWizard& w, const QStringList& fields) {
    // Row i is matched to FieldNames[i]. The field-page test asserts that the list and the names
    // have the same length.
    for (int i = 0; i < w.CheckLBoxField->count(); ++i)
      w.CheckLBoxField->item(i)->setCheckState(fields.contains(w.FieldNames[i]) ? Qt::Checked : Qt::Unchecked);
  }
  void shot(ExportWizard& w, const QString& name) {
    const QString folder = qEnvironmentVariable("VM_SCREENSHOT_DIR");
    // Without VM_SCREENSHOT_DIR nothing is saved and the test runs unchanged.
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    // Pending paint and layout events run first, so the grab shows the page as it stands.
    QApplication::processEvents();
    w.grab().save(folder + QStringLiteral("/export-") + name + QStringLiteral(".png"));
  }
  QByteArray read(const QString& name) {
    QFile f(dir.filePath(name));
    // A missing file reads as an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // Counts the pieces of file work run beside the wizard, and those off the
  // window's thread; the first waits for a call posted to the window's loop.
  struct FileWorkWatch {
    std::atomic<int> pieces{0}, offWindow{0};
    std::atomic<bool> loopTurned{false};
    FileWorkWatch() {
      // The constructor installs the hook and the destructor clears it, so a watch counts only the
      // work done inside its block.
      SetBesideWorkHookForTests([this] {
        if (QThread::currentThread() != qApp->thread()) ++offWindow;
        // Every piece is counted, but only the first one checks the loop.
        if (++pieces > 1) return;
        auto answered = std::make_shared<QSemaphore>();
        // The queued call runs only if the window's thread turns its event loop. If that thread is
        // blocked on the work, or the work runs on it, tryAcquire times out after 5000 ms and
        // loopTurned stays false.
        QMetaObject::invokeMethod(
            qApp, [answered] { answered->release(); }, Qt::QueuedConnection);
        loopTurned = answered->tryAcquire(1, 5000);
      });
    }
    ~FileWorkWatch() { SetBesideWorkHookForTests({}); }
  };

  // Each test gets its own temporary folder, so names such as out.csv start free apart from files
  // the test makes itself.
  QTemporaryDir dir;
  QString me, alice, bob;
  int group = 0, sub = 0;
  std::unique_ptr<vmtest::SessionScope> scope;
  vmtest::FakeMainWindowServices services;
  // Records every message box and hands out the answers queued with queueAnswer.
  MessageBoxHook boxes;
  ShellHook shell;
  QString askedDefault, askedFilter;
};

TEST_P(ExportWizardTest, PagesFormsAndTheFieldPage) {
  auto w = wizard(QString());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("导出向导"));
  EXPECT_EQ(w->Label1->text(), QStringLiteral("选择导出格式"));
  EXPECT_EQ(w->Label2->text(), QStringLiteral("请选择要导出的文件格式"));
  EXPECT_EQ(w->Label3->text(), QStringLiteral("第1步/共3步"));
  EXPECT_FALSE(w->btnBack->isEnabled());
  // The list has three forms. Rows 0, 1 and 2 map to FExportKind 3, 4 and 7 in the table below.
  ASSERT_EQ(w->ListBoxFile->count(), 3);
  EXPECT_EQ(w->ListBoxFile->item(0)->text(), QStringLiteral("导出至Mircosoft Excel文件"));
  EXPECT_EQ(w->ListBoxFile->item(1)->text(), QStringLiteral("导出至文本文件(以逗号分隔)"));
  EXPECT_EQ(w->ListBoxFile->item(2)->text(), QStringLiteral("导出联系人的邮件地址(用于群发邮件)"));
  struct Form {
    int row;
    int kind;
    const char* text;
  };
  const Form forms[] = {
      {1, 4, "把本通讯录中的记录导出至\n以逗号为分隔符的文本文件中,\n后涰名可以为 .txt 或 .csv 。"},
      {2, 7, "把本通讯录中的联系人的电子邮件地址导出成以\";\"为间隔的Txt文件\n后涰名为 .txt, 此文件可以用记事本打开。"},
      {0, 3, "把本通讯录中的记录导出至\nMricosof Excel 文件格式"},
  };
  // Row 0 is visited last, so each step changes the row and the loop ends on the first form.
  for (const Form& f : forms) {
    w->ListBoxFile->setCurrentRow(f.row);
    EXPECT_EQ(w->FExportKind, f.kind);
    EXPECT_EQ(w->LabelRead->text(), QString::fromUtf8(f.text));
  }
  shot(*w, QStringLiteral("page0"));

  // Row 1, the comma-text form, goes on to the field page.
  toFields(*w, 1);
  EXPECT_EQ(w->Label1->text(), QStringLiteral("选择导出内容"));
  EXPECT_EQ(w->Label2->text(), QStringLiteral("请选择要导出的字段名及要导出的内容(可去掉不必导出的字段):"));
  EXPECT_EQ(w->Label3->text(), QStringLiteral("第2步/共3步"));
  EXPECT_TRUE(w->RBtnAll->isChecked());
  // A fresh field page starts on the all-records scope, 1, with the group tree hidden.
  EXPECT_EQ(w->FScope, 1);
  EXPECT_TRUE(w->CTree->isHidden());
  ASSERT_EQ(w->CheckLBoxField->count(), w->FieldNames.size());
  const int name = static_cast<int>(w->FieldNames.indexOf(QStringLiteral("ClientName")));
  const int qq = static_cast<int>(w->FieldNames.indexOf(QStringLiteral("QQ")));
  // indexOf gives -1 for a missing field, and item(-1) would be null, so both indexes are asserted
  // first.
  ASSERT_GE(name, 0);
  ASSERT_GE(qq, 0);
  EXPECT_EQ(w->CheckLBoxField->item(name)->text(), QStringLiteral("姓名"));
  // The ticks come from IsExport as set in SetUp: ClientName is ticked and QQ is not.
  EXPECT_EQ(w->CheckLBoxField->item(name)->checkState(), Qt::Checked);
  EXPECT_EQ(w->CheckLBoxField->item(qq)->checkState(), Qt::Unchecked);
  w->BtnSelect->click();
  for (int i = 0; i < w->CheckLBoxField->count(); ++i) EXPECT_EQ(w->CheckLBoxField->item(i)->checkState(), Qt::Checked);
  w->BtnUnSelect->click();
  for (int i = 0; i < w->CheckLBoxField->count(); ++i)
    EXPECT_EQ(w->CheckLBoxField->item(i)->checkState(), Qt::Unchecked);

  // Back to page 0 and forward: the stored ticks again.
  w->btnBack->click();
  // After untick-all, going back and forward shows the stored ticks again rather than the unticked
  // ones on screen.
  w->btnNext->click();
  EXPECT_EQ(w->CheckLBoxField->item(name)->checkState(), Qt::Checked);

  // The group tree: shown for its scope, rebuilt at every click.
  w->RBtnTree->click();
  // Scope 4 is the group tree.
  EXPECT_EQ(w->FScope, 4);
  ASSERT_FALSE(w->CTree->isHidden());
  ASSERT_EQ(w->CTree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = w->CTree->topLevelItem(0);
  EXPECT_EQ(root->text(0), QStringLiteral("总目录"));
  EXPECT_EQ(CheckTreeView::StateIndex(root), 0) << "no check box on the root";
  ASSERT_EQ(root->childCount(), 1);
  EXPECT_EQ(root->child(0)->text(0), QStringLiteral("客户"));
  ASSERT_EQ(root->child(0)->childCount(), 1);
  // The subgroup node carries a check-box state, unlike the root.
  EXPECT_EQ(CheckTreeView::StateIndex(root->child(0)->child(0)), 1);
  EXPECT_TRUE(root->child(0)->isExpanded());
  shot(*w, QStringLiteral("page1"));
  // This group is added after the tree was built. The second click must show it beside the first
  // group, giving two children under the root.
  vmtest::GroupBuilder(db()).caption(QStringLiteral("新组")).insert();
  w->RBtnTree->click();
  EXPECT_EQ(w->CTree->topLevelItem(0)->childCount(), 2);
  struct Scope {
    QRadioButton* button;
    int scope;
  };
  // Every other scope hides the tree. The all-records button comes last, restoring scope 1.
  for (const Scope& s : {Scope{w->RBtnSelect, 2}, Scope{w->RBtnView, 3}, Scope{w->RBtnAll, 1}}) {
    s.button->click();
    EXPECT_EQ(w->FScope, s.scope);
    EXPECT_TRUE(w->CTree->isHidden());
  }

  // Earlier boxes are cleared so only the help's box is counted; the test install has no help
  // file.
  boxes.clear();
  w->btnHelp->click();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("帮助文件不存在！"));
}

TEST_P(ExportWizardTest, SavingTheFieldChoiceSaysWhetherItWorked) {
  auto w = wizard(QString());
  toFields(*w, 1);
  const int qq = static_cast<int>(w->FieldNames.indexOf(QStringLiteral("QQ")));
  // Ticks QQ, which SetUp left unticked.
  w->CheckLBoxField->item(qq)->setCheckState(Qt::Checked);
  w->btnSaveList->click();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("保存参数成功"));
  EXPECT_EQ(boxes.records()[0].title, QStringLiteral("提示"));
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Information);
  // The saved tick reads back as IsExport 0, the inverted flag that SetUp relies on.
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT IsExport FROM VIEWCFG WHERE OldFieldName = 'QQ'")).toInt(), 0);

  boxes.clear();
  // With VIEWCFG gone the save fails. The message is a fixed prefix followed by the error, hence
  // startsWith.
  db().execute(QStringLiteral("DROP TABLE VIEWCFG"));
  w->btnSaveList->click();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_TRUE(boxes.records()[0].text.startsWith(QStringLiteral("保存参数错误")))
      << boxes.records()[0].text.toStdString();
}

TEST_P(ExportWizardTest, CommaTextRunWithAnExistingName) {
  // A fixed clock makes the date-based default file name the same on every run.
  vmtest::TestClock clock(QDate(2026, 3, 9));
  // out.csv already exists. The answer "out" has no extension, so the wizard adds .csv, finds the
  // name taken, says so once and writes out(1).csv instead.
  QFile existing(dir.filePath(QStringLiteral("out.csv")));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("old");
  existing.close();
  auto w = wizard(QStringLiteral("out"));
  toFields(*w, 1);
  checkOnly(*w, {QStringLiteral("ClientName"), QStringLiteral("MobileTel")});
  w->btnNext->click();
  EXPECT_EQ(askedDefault, QStringLiteral("蓝栎客户管理_26_0309"));
  EXPECT_TRUE(askedFilter.contains(QStringLiteral("*.csv")));
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("当前文件件已经存在,系统将自动修改文件名。"));
  EXPECT_EQ(boxes.records()[0].title, QString());
  EXPECT_EQ(w->FExportFileName, dir.filePath(QStringLiteral("out(1).csv")));
  // The existing file keeps its contents.
  EXPECT_EQ(read(QStringLiteral("out.csv")), QByteArray("old"));
  // A header of captions comes first, then one line per record. Every cell is quoted, lines end in
  // CRLF and the file is GBK. Bob has no mobile, so his second cell is an empty pair of quotes.
  EXPECT_EQ(read(QStringLiteral("out(1).csv")),
            ToGbk(QStringLiteral("\"姓名\",\"手机\"\r\n\"Alice\",\"013900000001\"\r\n\"Bob\",\"\"\r\n")));
  EXPECT_EQ(w->Label1->text(), QStringLiteral("导出操作"));
  EXPECT_EQ(w->Label3->text(), QStringLiteral("第3步/共3步"));
  EXPECT_EQ(w->LabelFinish->text(),
            QStringLiteral("已经完成数据的导出!\n文件编码：GBK（简体中文 Windows 的默认编码）。"));
  EXPECT_EQ(w->btnExit->text(), QStringLiteral("关闭"));
  // On the finish page only Back is enabled, so another run means going back to the fields.
  EXPECT_TRUE(w->btnBack->isEnabled());
  EXPECT_FALSE(w->btnNext->isEnabled());
  EXPECT_EQ(w->GaugeF->value(), w->GaugeF->maximum());
  ASSERT_FALSE(w->btnViewFolder->isHidden());
  shot(*w, QStringLiteral("page2"));
  w->btnViewFolder->click();
  ASSERT_EQ(shell.calls().size(), 1);
  // Canonical paths compare the folder regardless of symlinks or trailing separators in the
  // temporary path.
  EXPECT_EQ(QDir(shell.calls()[0].target).canonicalPath(), QDir(dir.path()).canonicalPath());

  // Back to the fields and a second run, of the grid's selection.
  w->btnBack->click();
  // The radio is clicked before SelectedIDs is set, so the selection is read when the run starts,
  // not when the scope is chosen.
  w->RBtnSelect->click();
  services.SelectedIDs = {bob};
  boxes.clear();
  w->btnNext->click();
  // The answer is again "out". out.csv and out(1).csv both exist, so the next free name is
  // out(2).csv.
  EXPECT_EQ(w->FExportFileName, dir.filePath(QStringLiteral("out(2).csv")));
  EXPECT_EQ(read(QStringLiteral("out(2).csv")), ToGbk(QStringLiteral("\"姓名\",\"手机\"\r\n\"Bob\",\"\"\r\n")));
}

TEST_P(ExportWizardTest, CancelledFileChoiceWritesNothing) {
  // An empty answer stands for a cancelled save dialog.
  auto w = wizard(QString());
  toFields(*w, 2);
  w->btnNext->click();
  EXPECT_EQ(w->LabelFinish->text(), QStringLiteral("用户没有选择保存文件，当前操作被禁止!"));
  // The cancel is shown on the finish page only, with no box.
  EXPECT_TRUE(boxes.records().isEmpty());
  EXPECT_TRUE(w->btnViewFolder->isHidden());
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(w->btnExit->text(), QStringLiteral("关闭"));
}

TEST_P(ExportWizardTest, EmailListOfCheckedGroupsSaysItsCount) {
  auto w = wizard(QStringLiteral("mail"));
  toFields(*w, 2);
  // Only the subgroup is ticked. Alice and Hidden are in it, and the owner filter drops Hidden,
  // leaving one address.
  w->RBtnTree->click();
  QTreeWidgetItem* subNode = w->CTree->topLevelItem(0)->child(0)->child(0);
  w->CTree->SetChecked(subNode, true);
  w->btnNext->click();
  EXPECT_TRUE(askedFilter.contains(QStringLiteral("*.txt")));
  // "mail" gets .txt added. Each address ends with a semicolon and the line with CRLF.
  EXPECT_EQ(read(QStringLiteral("mail.txt")), QByteArray("a@x.cn;\r\n")) << "the hidden owner's address stays out";
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("成功导出 1 条邮件地址。"));
  EXPECT_EQ(w->LabelFinish->text(),
            QStringLiteral("已经完成数据的导出!\n文件编码：GBK（简体中文 Windows 的默认编码）。"));
}

TEST_P(ExportWizardTest, WorkbookOpensOnTheDesktopOrShowsItsFolder) {
  // With true the desktop opens the workbook. With false it cannot, and the folder button is
  // offered instead.
  for (bool desktopProgram : {true, false}) {
    shell.clear();
    shell.setResult(desktopProgram);
    // "book" gets .xlsx added, while "book2.xlsx" is kept as given.
    auto w = wizard(desktopProgram ? QStringLiteral("book") : QStringLiteral("book2.xlsx"));
    toFields(*w, 0);
    w->RBtnView->click();
    // The view scope reads the global CurrentViewSql when the run starts. This statement picks Bob
    // alone, so the sheet holds the caption row and one record.
    CurrentViewSql = QStringLiteral(
        "select CI.*,Employee.Name,Dept.DeptName from CLIENTINFO AS CI,Employee,Dept where ((CI.UserID = Employee.ID) "
        "and (Employee.DeptID = Dept.DeptID) and (CI.ClientName = 'Bob'))");
    w->btnNext->click();
    const QString path = dir.filePath(desktopProgram ? QStringLiteral("book.xlsx") : QStringLiteral("book2.xlsx"));
    EXPECT_TRUE(askedFilter.contains(QStringLiteral("*.xlsx")));
    ASSERT_EQ(shell.calls().size(), 1);
    // In both cases the shell is asked to open the workbook itself, by its absolute path.
    EXPECT_EQ(shell.calls()[0].target, QFileInfo(path).absoluteFilePath());
    SpreadsheetReader sheet;
    ASSERT_TRUE(sheet.open(path)) << sheet.errorString().toStdString();
    EXPECT_EQ(sheet.rowCount(), 2);
    EXPECT_EQ(sheet.text(0, 0), QStringLiteral("姓名"));
    EXPECT_EQ(sheet.text(0, 1), QStringLiteral("Bob"));
    EXPECT_EQ(w->btnViewFolder->isHidden(), desktopProgram);
    // Unlike the text forms, the workbook's finish text carries no encoding note.
    EXPECT_EQ(w->LabelFinish->text(), QStringLiteral("已经完成数据的导出!"));
  }
}

TEST_P(ExportWizardTest, WorkbookOfAnEmptyTableAsksNothing) {
  // With no records, the workbook run finishes without asking for a file name or calling the
  // shell.
  db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
  auto w = wizard(QStringLiteral("book"));
  toFields(*w, 0);
  w->btnNext->click();
  EXPECT_TRUE(askedFilter.isEmpty()) << "no save dialog";
  EXPECT_TRUE(shell.calls().isEmpty());
  EXPECT_EQ(w->LabelFinish->text(), QStringLiteral("已经完成数据的导出!"));
}

TEST_P(ExportWizardTest, StopAsksAndClosesTheWizardAfterTheRun) {
  // Twenty more records make the run long enough to press stop after the third one.
  for (int i = 0; i < 20; ++i) vmtest::CustomerBuilder(db()).name(QStringLiteral("N%1").arg(i)).owner(me).insert();
  struct Case {
    MsgButton answer;
    bool stopped;
  };
  // No lets the run go on; Yes stops it.
  for (const Case& c : {Case{QMessageBox::No, false}, Case{QMessageBox::Yes, true}}) {
    const QString file = c.stopped ? QStringLiteral("stopped.csv") : QStringLiteral("goes-on.csv");
    auto w = wizard(file);
    toFields(*w, 1);
    boxes.clear();
    boxes.queueAnswer(c.answer);
    int asked = 0;
    // Called after each record. At the third, the exit button reads as a stop button, and clicking
    // it asks the queued question once per case.
    w->setRecordWrittenHook([&](int done) {
      if (done == 3) {
        EXPECT_EQ(w->btnExit->text(), QStringLiteral("中止操作"));
        w->btnExit->click();
        ++asked;
      }
    });
    {
      // The watch covers only the run, so its counts are those of the single piece of file work
      // that follows it.
      FileWorkWatch fileWork;
      w->btnNext->click();
      // The file put in place, or dropped, beside the window.
      EXPECT_EQ(fileWork.pieces.load(), 1);
      EXPECT_EQ(fileWork.offWindow.load(), 1);
      EXPECT_TRUE(fileWork.loopTurned);
    }
    EXPECT_EQ(asked, 1);
    ASSERT_GE(boxes.records().size(), 1);
    EXPECT_TRUE(boxes.records()[0].text.startsWith(QStringLiteral("系统没有完成工作,确定在中断操作吗?")));
    EXPECT_EQ(boxes.records()[0].title, QStringLiteral("系统提示"));
    EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Warning);
    // A stop sets FStopRequested, closes the wizard, leaves no file and marks the run as failed. A
    // refusal leaves all four as in a normal run.
    EXPECT_EQ(w->FStopRequested, c.stopped);
    EXPECT_EQ(w->isVisible(), !c.stopped);
    EXPECT_EQ(QFileInfo::exists(dir.filePath(file)), !c.stopped);
    EXPECT_EQ(w->lastRunWorked(), !c.stopped);
  }
}

// The workbook is written whole at the end of the run, beside the wizard:
// off the window's thread, its loop turning meanwhile. One that cannot be
// written (a full disk) is the run's failure and leaves no file.
TEST_P(ExportWizardTest, TheWorkbookIsWrittenOffTheWindowsThread) {
  for (bool fullDisk : {false, true}) {
    SCOPED_TRACE(fullDisk ? "full disk" : "written");
    // Each case has its own file name, so the full-disk check can filter on "full" alone.
    const QString file = fullDisk ? QStringLiteral("full.xlsx") : QStringLiteral("beside.xlsx");
    shell.clear();
    boxes.clear();
    auto w = wizard(file);
    toFields(*w, 0);
    {
      FileWorkWatch fileWork;
      std::optional<vmtest::FailingWrites> full;
      // Writes fail only while the optional holds a FailingWrites. It is reset right after the
      // click, so the checks below write normally.
      if (fullDisk) full.emplace(2048);
      w->btnNext->click();
      full.reset();
      EXPECT_EQ(fileWork.pieces.load(), 1) << "the workbook's writing";
      EXPECT_EQ(fileWork.offWindow.load(), 1) << "written on the window's thread";
      EXPECT_TRUE(fileWork.loopTurned) << "the window's loop stood still while the workbook was written";
    }
    const QString path = dir.filePath(file);
    if (!fullDisk) {
      EXPECT_TRUE(w->lastRunWorked());
      EXPECT_EQ(w->LabelFinish->text(), QStringLiteral("已经完成数据的导出!"));
      ASSERT_EQ(shell.calls().size(), 1);
      SpreadsheetReader sheet;
      ASSERT_TRUE(sheet.open(path)) << sheet.errorString().toStdString();
      EXPECT_EQ(sheet.rowCount(), 3) << "the captions, Alice and Bob";
      EXPECT_TRUE(boxes.records().isEmpty());
      // The written case ends here; the rest checks the failure.
      continue;
    }
    EXPECT_FALSE(w->lastRunWorked());
    ASSERT_EQ(boxes.records().size(), 1);
    // The failure with the records written before it, as any export's.
    EXPECT_TRUE(boxes.records()[0].text.startsWith(QStringLiteral("已导出 2 条，导出未完成：无法保存工作簿")))
        << boxes.records()[0].text.toStdString();
    // The finish page repeats the box's text after its failure prefix.
    EXPECT_EQ(w->LabelFinish->text(), QStringLiteral("导出失败: ") + boxes.records()[0].text);
    EXPECT_TRUE(shell.calls().isEmpty());
    // Hidden files are listed too, so a temporary file left by the failed write would also be
    // caught.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("full")).isEmpty())
        << "neither the workbook nor its new file";
  }
}

TEST_P(ExportWizardTest, AFailingWriteIsShownAsAFailure) {
  // 300 records, each with a 100-character remark, make the CSV far larger than the write limit
  // below.
  for (int i = 0; i < 300; ++i)
    vmtest::CustomerBuilder(db())
        .name(QStringLiteral("N%1").arg(i))
        .owner(me)
        .field(QStringLiteral("Remark"), QString(100, QLatin1Char('x')))
        .insert();
  auto w = wizard(QStringLiteral("full.csv"));
  toFields(*w, 1);
  // All fields are ticked, so Remark is among the columns written.
  w->BtnSelect->click();
  {
    // Active only inside this block, around the run.
    vmtest::FailingWrites full(2048);
    ASSERT_TRUE(full.active());
    w->btnNext->click();
  }
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Warning);
  EXPECT_NE(w->LabelFinish->text(), QStringLiteral("已经完成数据的导出!"));
  EXPECT_FALSE(w->lastRunWorked());
  // No partial file is left behind.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("full.csv"))));
  EXPECT_TRUE(w->btnViewFolder->isHidden());
  EXPECT_EQ(w->btnExit->text(), QStringLiteral("关闭"));
}

// A name GBK cannot hold is never lost unsaid: the wizard says how many
// cells changed and offers UTF-8, which keeps every character.
TEST_P(ExportWizardTest, CharactersGbkCannotHoldAreCountedOrKeptInUtf8) {
  // The name has two characters outside GBK after an ordinary first one, so exactly one cell is
  // affected.
  vmtest::CustomerBuilder(db()).name(QStringLiteral("张\U00020000\U0001F600")).owner(me).insert();
  struct Case {
    MsgButton answer;
    const char* file;
  } cases[] = {{QMessageBox::No, "gbk.csv"}, {QMessageBox::Yes, "utf8.csv"}};
  // No keeps GBK; Yes switches the file to UTF-8.
  for (const Case& c : cases) {
    boxes.clear();
    boxes.queueAnswer(c.answer);
    auto w = wizard(QString::fromLatin1(c.file));
    toFields(*w, 1);
    checkOnly(*w, {QStringLiteral("ClientName")});
    w->btnNext->click();
    // The same question box comes up in both cases, before the answer decides the encoding.
    ASSERT_EQ(boxes.records().size(), 1) << c.file;
    EXPECT_TRUE(boxes.records()[0].text.startsWith(QStringLiteral("有 1 个单元格中的字符无法以 GBK 编码保存")))
        << boxes.records()[0].text.toStdString();
    EXPECT_TRUE(w->lastRunWorked());
    const QByteArray bytes = read(QString::fromLatin1(c.file));
    if (c.answer == QMessageBox::No) {
      // In GBK each character the encoding cannot hold is written as a question mark, two of them
      // here.
      EXPECT_TRUE(bytes.contains(ToGbk(QStringLiteral("\"张??\""))));
      EXPECT_TRUE(w->LabelFinish->text().contains(QStringLiteral("1 个单元格")))
          << w->LabelFinish->text().toStdString();
      EXPECT_TRUE(w->LabelFinish->text().endsWith(QStringLiteral("文件编码：GBK（简体中文 Windows 的默认编码）。")));
      shot(*w, QStringLiteral("gbk-note"));
    } else {
      // The UTF-8 file starts with a byte order mark.
      EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
      EXPECT_TRUE(bytes.contains(QStringLiteral("\"张\U00020000\U0001F600\"").toUtf8()));
      // The other records are written too, in UTF-8.
      EXPECT_TRUE(bytes.contains("\"Alice\""));
      EXPECT_EQ(w->LabelFinish->text(), QStringLiteral("已经完成数据的导出!\n文件编码：UTF-8。"));
    }
  }
}

// Runs each test above once per installed engine.
VM_INSTANTIATE_ENGINE_TEST(ExportWizardTest);

}  // namespace
