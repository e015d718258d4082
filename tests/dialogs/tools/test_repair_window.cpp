// The repair window driven through its widgets on each engine: the options
// as shown, the height rule, the idle and running states, a run with its
// log, a stop and a close in the middle of a run, nothing ticked, an error
// half-way and the box of a failed compaction.
#include "dialogs/tools/DatabaseRepairDialog.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/QtPrinters.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace vm;

namespace {

// Converts a UTF-8 literal to a QString, so the Chinese captions and log lines below can be
// compared with widget text.
QString S(const char* text) { return QString::fromUtf8(text); }

// Grabs go to VM_GRAB_DIR when it is set, so a person can look at them.
void saveGrab(QWidget* w, const char* name) {
  const QString dir = qEnvironmentVariable("VM_GRAB_DIR");
  // The file is named after `name` with ".png" added; when the variable is unset or empty, nothing
  // is grabbed at all.
  if (!dir.isEmpty()) w->grab().save(QDir(dir).filePath(QString::fromUtf8(name) + QStringLiteral(".png")));
}

// Delivers every pending DeferredDelete event now, so a window that scheduled its own deletion is
// freed before the QPointer checks that follow.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Runs once per engine. SetUp seeds data that gives the checks work: five group links of which two
// point at missing clients and two repeat A's link, and one contact whose client is missing.
class RepairWindowTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    InstalledEngineTest::SetUp();
    // When the base setup failed or skipped, no window is built; TearDown then deletes a null
    // pointer, which does nothing.
    if (HasFatalFailure() || IsSkipped()) return;
    exec(QStringLiteral(
        "INSERT INTO CLIENTINFO(ClientID, ClientName, ClientSName, RangeEdit) VALUES('A', 'a', 'A', 0)"));
    exec(QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort, RangeRefer) VALUES(1, 0, 'g', 1, 0)"));
    // 5 links: three for 'A' and two orphans. The log's "共有 5 条记录." comes from this count, and a
    // full run leaves 5 - 2 - 2 = 1 row.
    for (const char* cid : {"A", "gone", "A", "A", "gone2"})
      exec(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(1, ?)"), {QString::fromLatin1(cid)});
    // 'gone' has no CLIENTINFO row, so a full run deletes this contact, while a run stopped or
    // closed before the contact step leaves it in place.
    exec(QStringLiteral("INSERT INTO CONTACT(ContactID, ClientID) VALUES('k', 'gone')"));
    exec(QStringLiteral("INSERT INTO CLIENTMAIN(CMID) VALUES('A')"));
    // The folder path, with its trailing slash, is where the compaction test places dat/vodata.dat
    // for the window to find.
    window = new DatabaseRepairDialog(db(), nullptr, folder.path() + u'/');
    // Every test in this fixture runs with one row per chunk; the stop and close tests expect the
    // first step to end with nothing deleted.
    window->setChunkRows(1);
  }
  void TearDown() override {
    // data() is null once the window has freed itself, as in the close tests, so this delete never
    // runs twice on the same window.
    delete window.data();
    InstalledEngineTest::TearDown();
  }
  void exec(const QString& sql, const QVariantList& params = {}) { db().execute(sql, params); }
  // The first column of the first row, as an int; used to count rows before and after a run.
  int count(const QString& sql) { return QueryScalar(db(), sql).toInt(); }
  // Blank lines are dropped, and an empty log gives an empty list.
  QStringList logLines() const { return window->mmoView->toPlainText().split(u'\n', Qt::SkipEmptyParts); }

  // The state every run must end in, whether it finished, was stopped or failed.
  void expectIdle() {
    EXPECT_TRUE(window->btnStart->isEnabled());
    EXPECT_TRUE(window->btnClose->isEnabled());
    EXPECT_TRUE(window->btnStop->isHidden());
    EXPECT_FALSE(window->isRunning());
  }

  // Runs `action` once, the moment the log first shows `line`.
  void onLogLine(const QString& line, std::function<void()> action) {
    // The flag is shared by every copy of the lambda, so `action` runs once even though
    // textChanged fires again for each later line.
    auto fired = std::make_shared<bool>(false);
    // `window` is the context object, so the connection ends when the window is freed.
    QObject::connect(window->mmoView, &QPlainTextEdit::textChanged, window, [this, line, action, fired] {
      if (!*fired && window->mmoView->toPlainText().contains(line)) {
        *fired = true;
        // The click on Start returns only after the run has ended, since the tests check the idle
        // state right after it; so the action runs while the run is still in progress.
        action();
      }
    });
  }

  QTemporaryDir folder;
  QPointer<DatabaseRepairDialog> window;
  // Message boxes are recorded here rather than shown, and the tests read them back through
  // records().
  MessageBoxHook boxes;
};

TEST_P(RepairWindowTest, OpensWithTheOptionsAndButtonsOnly) {
  window->show();
  EXPECT_EQ(window->windowTitle(), S("压缩和修复数据库"));
  EXPECT_EQ(window->lblOptions->text(), S("压缩和修复选项"));
  EXPECT_TRUE(window->lblOptions->font().underline());
  struct Option {
    QCheckBox* box;
    const char* caption;
    bool ticked;
  };
  const Option options[] = {
      {window->CBoxCompress, "压缩和修复数据库：自动修复数据库并进行压缩（耗时：中）", false},
      {window->CBoxSortRecord, "检测数据中分组记录的有效性：删除无效的记录链接（耗时：长）", true},
      {window->CBoxContact, "检测联系记录的有效性：删除无效的记录链接（耗时：长）", true},
      {window->CBoxAttach, "检测附件的有效性：删除无效的记录链接（耗时：长）", true},
      {window->CBoxRecordInfo, "检测记录的有效性：删除无效的记录链接（耗时：长）", true},
      {window->CBoxRange, "检测查阅权限是否正常去除空记录（耗时：短）", true},
      {window->CBoxPY, "自动检测记录首字拼音：自动添加首字拼音（耗时：中）", false},
      {window->chkViewAll, "还原默认显示项(权限管理及员工管理处)", false},
  };
  // Starts below any real y, so the first visible box always passes.
  int lastY = -1;
  for (const Option& o : options) {
    SCOPED_TRACE(o.caption);
    EXPECT_EQ(o.box->text(), S(o.caption));
    EXPECT_EQ(o.box->isChecked(), o.ticked);
    // The compaction box is hidden, so its position is not part of the order.
    if (o.box == window->CBoxCompress) continue;
    EXPECT_GT(o.box->y(), lastY);  // in the order they run
    lastY = o.box->y();
  }
  EXPECT_TRUE(window->CBoxCompress->isHidden());
  EXPECT_EQ(window->btnStart->text(), S("开始(&S)"));
  EXPECT_EQ(window->btnClose->text(), S("关闭(&C)"));
  EXPECT_EQ(window->btnStop->text(), S("停止(&T)"));
  // Enter closes the window rather than starting a run.
  EXPECT_TRUE(window->btnClose->isDefault());
  expectIdle();
  EXPECT_TRUE(window->Panel3->isHidden());
  // Only the options and the buttons take space while idle: the height is at most the two panels
  // plus 2 pixels.
  EXPECT_LE(window->height(), window->Panel1->height() + window->Panel2->height() + 2);
}

TEST_P(RepairWindowTest, ARunShowsTheLogAndEndsIdle) {
  window->show();
  // Taken before the run, to show that the log panel makes the window taller.
  const int closedHeight = window->height();
  bool runningSeen = false;
  // "共有" appears once a step has counted its rows, which is in the middle of the run.
  onLogLine(S("共有"), [&] {
    runningSeen = window->btnStop->isVisible() && !window->btnStart->isEnabled() && !window->btnClose->isEnabled();
  });
  QTest::mouseClick(window->btnStart, Qt::LeftButton);
  EXPECT_TRUE(runningSeen);
  expectIdle();
  EXPECT_TRUE(window->Panel3->isVisible());
  EXPECT_GT(window->height(), closedHeight);
  EXPECT_EQ(window->lastOutcome(), RepairSteps::Outcome::Finished);
  const QStringList lines = logLines();
  EXPECT_EQ(lines.first(), RepairSeparator());
  EXPECT_TRUE(lines.contains(S("共删除 4 条记录")));  // two orphans and two duplicates of A's link
  EXPECT_EQ(lines.last(), S("已经完成有效性检测."));
  // The gauge reaches its maximum at the end of a finished run.
  EXPECT_EQ(window->GaugeView->value(), window->GaugeView->maximum());
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASSRECORD")), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CONTACT")), 0);
  EXPECT_TRUE(boxes.records().isEmpty());
  saveGrab(window, "repair-after-run");

  // A second run clears the log and finds nothing more.
  QTest::mouseClick(window->btnStart, Qt::LeftButton);
  // Exactly four such lines, each of them zero, so nothing from the first run's log is left.
  EXPECT_EQ(logLines().filter(S("共删除")),
            QStringList({S("共删除 0 条记录"), S("共删除 0 条记录"), S("共删除 0 条记录"), S("共删除 0 条记录")}));
}

// "停止(&T)" hands the buttons back at once; the step writes its closing lines
// and no later step runs.
TEST_P(RepairWindowTest, StopEndsTheCurrentStepCleanly) {
  window->show();
  bool idleAtOnce = false;
  // Fires when the first step has counted its five links; the stop click is nested inside the
  // running step.
  onLogLine(S("共有 5 条记录."), [&] {
    QTest::mouseClick(window->btnStop, Qt::LeftButton);
    // Read before the callback returns, so while the step is still unwinding.
    idleAtOnce = window->btnStart->isEnabled() && window->btnClose->isEnabled();
  });
  QTest::mouseClick(window->btnStart, Qt::LeftButton);
  EXPECT_TRUE(idleAtOnce);
  expectIdle();
  EXPECT_EQ(window->lastOutcome(), RepairSteps::Outcome::Stopped);
  // No line follows the first step's closing lines: neither the later steps nor the final
  // completion line appear, and the step deleted nothing.
  EXPECT_EQ(logLines(), QStringList({RepairSeparator(), S("正在检测数据中分组记录的有效性..."), S("共有 5 条记录."),
                                     S("共删除 0 条记录"), S("已经完成分组记录的有效性检测.")}));
  // The contact step never ran, so its orphan is still there.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CONTACT")), 1);
}

TEST_P(RepairWindowTest, ClosingDuringARunStopsItFirst) {
  window->show();
  bool stillOpen = false;
  onLogLine(S("共有 5 条记录."), [&] {
    // Asked while the run is in progress: the window first stays visible.
    window->close();
    stillOpen = window->isVisible();
  });
  QTest::mouseClick(window->btnStart, Qt::LeftButton);
  EXPECT_TRUE(stillOpen);
  // The window is freed through a deferred delete once the run has ended, so the events must be
  // flushed before the QPointer reads null.
  flushDeletes();
  EXPECT_TRUE(window.isNull());  // closed and freed once the run ended
  // Closing ended the run before the contact step.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CONTACT")), 1);
}

TEST_P(RepairWindowTest, CloseFreesTheIdleWindow) {
  window->show();
  // Closing an idle window frees it through the same deferred delete.
  QTest::mouseClick(window->btnClose, Qt::LeftButton);
  flushDeletes();
  EXPECT_TRUE(window.isNull());
}

TEST_P(RepairWindowTest, NothingTickedOnlyClearsAndShowsTheLog) {
  window->show();
  // Placed in the log to show that a run clears it even when no step runs.
  window->mmoView->setPlainText(QStringLiteral("old"));
  // The five checks that are ticked by default; the others already start unticked.
  for (QCheckBox* box :
       {window->CBoxSortRecord, window->CBoxContact, window->CBoxAttach, window->CBoxRecordInfo, window->CBoxRange})
    box->setChecked(false);
  QTest::mouseClick(window->btnStart, Qt::LeftButton);
  EXPECT_TRUE(window->Panel3->isVisible());
  EXPECT_TRUE(window->mmoView->toPlainText().isEmpty());
  expectIdle();
  // All five links are still there, so no step ran.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASSRECORD")), 5);
}

TEST_P(RepairWindowTest, ADatabaseErrorEndsTheRunWithTheButtonsIdle) {
  // With the table gone, the contact step's query fails in the middle of the run.
  exec(QStringLiteral("DROP TABLE CONTACT"));
  window->show();
  QTest::mouseClick(window->btnStart, Qt::LeftButton);
  expectIdle();
  EXPECT_EQ(window->lastOutcome(), RepairSteps::Outcome::Failed);
  const QStringList lines = logLines();
  // The engine's message follows the step's opening line; nothing after it.
  const qsizetype opening = lines.indexOf(S("正在检测联系记录的有效性..."));
  // indexOf gives -1 when the line is missing, so this guards the index arithmetic below.
  ASSERT_GE(opening, 0);
  EXPECT_GT(lines.size(), opening + 1);
  EXPECT_FALSE(lines.contains(S("已经完成联系记录的有效性检测.")));
  EXPECT_FALSE(lines.contains(S("正在检测附件记录的有效性...")));
  // 1 row left, so the group step ran in full before the failure.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASSRECORD")), 1);  // the step before it did its work
}

// The hidden option, ticked: a data file that is no database fails the
// compaction, which the window shows in a box; the checks still run.
TEST_P(RepairWindowTest, AFailedCompactionShowsItsBox) {
  QDir(folder.path()).mkpath(QStringLiteral("dat"));
  QFile file(folder.path() + QStringLiteral("/dat/vodata.dat"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // 4096 bytes of 'x', which is not a database file, so the compaction fails.
  file.write(QByteArray(4096, 'x'));
  file.close();
  window->show();
  // The hidden option is ticked through code, and four checks are unticked; CBoxRange stays
  // ticked, so at least one check still runs after the compaction.
  window->CBoxCompress->setChecked(true);
  window->CBoxSortRecord->setChecked(false);
  window->CBoxContact->setChecked(false);
  window->CBoxAttach->setChecked(false);
  window->CBoxRecordInfo->setChecked(false);
  QTest::mouseClick(window->btnStart, Qt::LeftButton);
  // Exactly one box, so the failure is reported once.
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, S("修复错误。"));
  EXPECT_EQ(boxes.records()[0].title, S("提示"));
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Critical);
  const QStringList lines = logLines();
  ASSERT_GE(lines.size(), 3);
  // The compaction's lines come first, before any separator, and the box's text is also written to
  // the log.
  EXPECT_EQ(lines.mid(0, 2), QStringList({S("正在压缩数据库..."), S("修复错误。")}));
  EXPECT_EQ(lines.last(), S("已经完成有效性检测."));
}

// Instantiates every test above once per engine.
VM_INSTANTIATE_ENGINE_TEST(RepairWindowTest);

}  // namespace
