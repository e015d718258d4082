/*
 * Runs the main window's data tools: it makes their commands, places them on the Tools and Edit
 * menus and the grid's pop-up, and handles each one. Every handler takes the shared connection
 * from DM and returns at once while m_running shows another tool at work; progress goes to RzPS
 * and results to RzSP2. The duplicate finder runs on the window's thread and pumps events between
 * steps, so the stop command and Escape can set FStopRequested. The lunar fill and both deletions
 * run through RunBeside on a connection of their own, with a StatementStop and their progress
 * passed through ProgressOnGui. After a deletion the grid, tree and editor are brought in line
 * with the emptied tables.
 */
#include "mainwindow/frame/DataTools.h"

#include "controls/calendar/ChineseCalendarDate.h"
#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/records/AreaConversion.h"
#include "core/records/CustomerRecords.h"
#include "core/records/DataCleanup.h"
#include "core/records/RecordEditorStore.h"
#include "core/reminders/LunarFill.h"
#include "core/users/Session.h"
#include "core/view/DuplicateCheck.h"
#include "core/view/ViewQuery.h"
#include "dialogs/common/CommandChecks.h"
#include "dialogs/common/DesktopNotice.h"
#include "dialogs/records/ViewLevelDialog.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/MainWindow.h"
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/ConnectionAhead.h"
#include "platform/database/Database.h"
#include "platform/database/Dataset.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WorkBeside.h"
#include "querytool/areacode/AddressLookup.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

#include <optional>

namespace vm {

namespace {

const QString kChecking = QStringLiteral("系统正在检查中,请稍候...(按 Ctrl+T 键可以中止操作)");
const QString kListing = QStringLiteral("添加所有记录到临时数组中,请稍候...(按 Ctrl+T 键可以中止操作)");
const QString kStopped = QStringLiteral("当前操作已经被中止.");
const QString kAreaQuestion =
    QStringLiteral("V48版本把国家字段，改为区域字段。只对内容为“中国”的进行修正。是否要执行清理及自动按城市添加区域？");

// Null when the data module or its connection is missing; each handler then returns early without
// a message.
Database* connection() { return DM && DM->ADOCM ? &*DM->ADOCM : nullptr; }

}  // namespace

QString LunarBirthdayText(ChineseCalendarDate& cal, const QDate& birthday) {
  // SetDate fails for dates outside its table, and the text is then empty rather than partial.
  if (!SetDate(cal, birthday)) return {};
  return cal.GanZhiYear + birthday.toString(QStringLiteral("(yyyy)")) + cal.CnMonth + cal.CnDay;
}

DataTools::DataTools(MainWindow& main) : QObject(&main), m_main(main) {}

void DataTools::buildCommands() {
  MainWindow& w = m_main;
  // Each check command keeps its field as a Latin-1 literal and turns it into a QString only when
  // the command runs.
  const auto check = [this](const char* field) {
    return [this, field] { CheckDuplicates(QString::fromLatin1(field)); };
  };
  // The duplicate finder and the view level refuse without the self-closing
  // time-out, so they check inside.
  const CommandGate anyone = CommandGate::none();
  NCheckName = w.addCommand("NCheckName", QStringLiteral("姓名相同"), {}, anyone, check("ClientName"));
  NCheckMob = w.addCommand("NCheckMob", QStringLiteral("手机号码相同"), {}, anyone, check("MobileTel"));
  NCheckTel = w.addCommand("NCheckTel", QStringLiteral("办公电话相同"), {}, anyone, check("COTel"));
  NCheckEmail = w.addCommand("NCheckEmail", QStringLiteral("邮箱地址相同"), {}, anyone, check("Email"));
  BXItemCheckCOName = w.addCommand("BXItemCheckCOName", QStringLiteral("单位名称相同"), {}, anyone, check("COName"));
  BXItemCheckHomeAddress =
      w.addCommand("BXItemCheckHomeAddress", QStringLiteral("家庭地址相同"), {}, anyone, check("HomeAddress"));
  BXItemCheckCOAddress =
      w.addCommand("BXItemCheckCOAddress", QStringLiteral("单位地址相同"), {}, anyone, check("COAddress"));
  bxtmStop = w.addCommand("bxtmStop", QStringLiteral("停止检查"), QKeySequence(Qt::CTRL | Qt::Key_T), anyone,
                          [this] { bxtmStopClick(); });
  bxtmCheckCnday =
      w.addCommand("bxtmCheckCnday", QStringLiteral("检查农历生日"), {}, anyone, [this] { bxtmCheckCndayClick(); });
  bxtmCheckArea =
      w.addCommand("bxtmCheckArea", QStringLiteral("检查区域信息"), {}, anyone, [this] { bxtmCheckAreaClick(); });
  // Deleting all records is the one command here that the window itself gates to an administrator.
  NdelAllrecord = w.addCommand("NdelAllrecord", QStringLiteral("删除全部记录"), {}, CommandGate::administrator(),
                               [this] { NdelAllrecordClick(); });
  actGChangePub =
      w.addCommand("actGChangePub", QStringLiteral("修改为公共信息"), {}, anyone, [this] { actGChangePubExecute(1); });
  actGChangeNoPub = w.addCommand("actGChangeNoPub", QStringLiteral("修改为非公共信息"), {}, anyone,
                                 [this] { actGChangePubExecute(0); });
  actRange = w.addCommand("actRange", QStringLiteral("修改查看权限"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R),
                          anyone, [this] { actRangeExecute(); });
  // These two actions belong to the window rather than to addCommand, so they get their names here
  // and check the administrator gate by hand on each trigger.
  w.actGDeleteNullRecord->setObjectName(QStringLiteral("actGDeleteNullRecord"));
  w.actGClearTextColor->setObjectName(QStringLiteral("actGClearTextColor"));
  connect(w.actGDeleteNullRecord, &QAction::triggered, this, [this] {
    if (PassesGate(CommandGate::administrator(), &m_main)) actGDeleteNullRecordExecute();
  });
  connect(w.actGClearTextColor, &QAction::triggered, this, [this] {
    if (PassesGate(CommandGate::administrator(), &m_main)) actGClearTextColorExecute();
  });
  // Escape in the grid reaches the same flag as the stop command.
  connect(w.FClientView, &CustomerView::stopRequested, this, [this] { FStopRequested = true; });

  // Tools: "检查数据" with its seven checks and the stop, then the fills.
  QMenu* checks = new QMenu(QStringLiteral("检查数据"), &w);
  checks->setObjectName(QStringLiteral("mnuCheckData"));
  checks->addActions(
      {NCheckName, NCheckMob, NCheckTel, NCheckEmail, BXItemCheckCOName, BXItemCheckHomeAddress, BXItemCheckCOAddress});
  checks->addSeparator();
  checks->addAction(bxtmStop);
  // The check menu and a separator go in before NCheckPY; the two fills then go before whatever
  // action follows NCheckPY.
  QAction* before = w.NCheckPY;
  w.mnuTool->insertMenu(before, checks);
  w.mnuTool->insertSeparator(before);
  const QList<QAction*> toolItems = w.mnuTool->actions();
  const int at = static_cast<int>(toolItems.indexOf(w.NCheckPY));
  // value() gives null past the end, and inserting before null appends, so the fills go last when
  // NCheckPY is the menu's last action.
  QAction* afterPinyin = toolItems.value(at + 1);
  w.mnuTool->insertActions(afterPinyin, {bxtmCheckCnday, bxtmCheckArea});
  // The stop key works wherever the focus is.
  w.addAction(bxtmStop);

  // Edit menu and the grid's pop-up.
  w.mnuEdit->addSeparator();
  w.mnuEdit->addAction(NdelAllrecord);
  w.mnuEdit->addAction(actRange);
  QTableView* grid = w.FClientView->cxGDB;
  // The separator comes first so these entries sit apart from what the grid already carries.
  auto* separator = new QAction(&w);
  separator->setSeparator(true);
  grid->addActions({separator, actGChangePub, actGChangeNoPub, actRange, w.actGDeleteNullRecord, w.actGClearTextColor});
}

void DataTools::setStatus(const QString& text) { m_main.RzSP2->setText(text); }

void DataTools::showProgress(int done, int total) {
  QProgressBar* bar = m_main.RzPS;
  // A total of zero or less becomes 1, so the bar always has a range; done is capped, e.g. done 7
  // of total 5 shows 5 of 5.
  bar->setMaximum(qMax(total, 1));
  bar->setValue(qMin(done, bar->maximum()));
  bar->setVisible(true);
}

void DataTools::resetProgress() {
  m_main.RzPS->setVisible(false);
  m_main.RzPS->setValue(0);
}

void DataTools::showError(const QString& message) {
  ShowMessageBox(message, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, &m_main);
}

// ----------------------------------------------------------- duplicates

void DataTools::CheckDuplicates(const QString& fieldName) {
  if (!RequireAdministrator(&m_main, false)) return;
  Database* conn = connection();
  // m_running stops a second tool from starting while this one pumps events.
  if (!conn || m_running) return;
  m_running = true;
  // Cleared here so a stop left over from an earlier run does not end this one at once.
  FStopRequested = false;
  setStatus(kChecking);
  // Holds the last stage shown, so the status text changes only when the stage does, not on every
  // step.
  std::optional<DuplicateStage> shown;
  DuplicateCheckResult result;
  QString error;
  {
    // The guard hides the bar and clears m_running when the block ends, whether the check
    // returned, stopped or threw.
    const auto done = qScopeGuard([this] {
      resetProgress();
      m_running = false;
    });
    try {
      // The qualified name calls the free function, not this member; the callback returns false to
      // stop the check.
      result = vm::CheckDuplicates(*conn, fieldName, CurrentViewSql, [&](DuplicateStage stage, int step, int total) {
        if (shown != stage) {
          shown = stage;
          setStatus(stage == DuplicateStage::Reading ? kListing : kChecking);
        }
        showProgress(step, total);
        // The stop keys and the stop command arrive here.
        QApplication::processEvents();
        return !FStopRequested;
      });
    } catch (const DbError& e) {
      error = e.message();
    }
  }
  // The status is cleared before the box, so no "checking" text stays behind after a failure.
  if (!error.isEmpty()) {
    setStatus(QString());
    showError(error);
    return;
  }
  if (result.stopped) {
    setStatus(kStopped);
    return;
  }
  // The window opens a view of the duplicates built from the field and the view statement the
  // check ran on.
  m_main.OpenViewSql(DuplicateRecordsSql(fieldName, CurrentViewSql));
  setStatus(QStringLiteral(" 系统共找到有 %1 条记录。").arg(result.count));
}

// ---------------------------------------------------------------- fills

void DataTools::bxtmCheckCndayClick() {
  Database* conn = connection();
  if (!conn || m_running) return;
  m_running = true;
  setStatus(QStringLiteral("系统正在检查中,请稍候..."));
  // Shows the bar at zero before the worker's first report arrives.
  showProgress(0, 1);
  // Beside the window's loop on a connection of its own, a step of records
  // at a time; Escape or Ctrl+T stops it after the steps done, which the
  // count then says.
  StatementStop stop;
  // Written by the worker lambda and read after RunBeside returns; it keeps its initial state if
  // the worker never ran.
  StepsOutcome out;
  const auto progress = ProgressOnGui(this, [this](int done, int total) { showProgress(done, total); });
  QString openError;
  // When RunBeside fails, its message goes into out.error, so the same error path below reports
  // it.
  if (!RunBeside(
          conn->settings(), conn, stop,
          [&](Database& worker) {
            ChineseCalendarDate cal;  // one for the whole run
            out = FillLunarBirthdays(
                worker, [&cal](const QDate& birthday) { return LunarBirthdayText(cal, birthday); }, progress, &stop,
                rowsPerStep(kLunarRowsPerStep));
          },
          &openError))
    out.error = openError;
  resetProgress();
  m_running = false;
  // The count shows even after an error or a stop, so it tells how many were written before it
  // ended.
  setStatus(QStringLiteral(" 系统共添加了 %1 条记录。").arg(out.written));
  if (!out.ok()) showError(out.error);
}

void DataTools::bxtmCheckAreaClick() {
  Database* conn = connection();
  if (!conn || m_running) return;
  // The question comes before the file check, so answering No touches nothing.
  if (ShowMessageBox(kAreaQuestion, QStringLiteral("提示"), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                     &m_main) != QMessageBox::Yes)
    return;
  // Without the file nothing could be put in place of "中国": change nothing.
  if (!SideFileExists(SideFileKind::City)) {
    ShowMessageBox(QStringLiteral("数据库文件没找到！"), QStringLiteral("提示"), QMessageBox::Warning, QMessageBox::Ok,
                   &m_main);
    return;
  }
  // Opening may throw; the error is shown and m_running is never set.
  std::unique_ptr<SideFile> city;
  try {
    city = OpenSideFile(SideFileKind::City);
  } catch (const DbError& e) {
    showError(e.message());
    return;
  }
  // Set only after the file has opened, so every earlier return leaves it clear.
  m_running = true;
  const AreaOutcome out = ConvertCountryToArea(*conn, *city, [this](int done, int total) {
    showProgress(done, total);
    // User input is held back while events are pumped, so no key or click can start another tool;
    // this callback has no way to stop.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  resetProgress();
  m_running = false;
  setStatus(
      QStringLiteral(" 成功添加了 %1 条记录的区域信息,清空 %2 条原名中国的信息。").arg(out.filled).arg(out.cleared));
  if (!out.ok()) showError(out.error);
}

// -------------------------------------------------------------- deletes

void DataTools::NdelAllrecordClick() {
  Database* conn = connection();
  if (!conn || m_running) return;
  const std::unique_ptr<ConnectionAhead> worker = AskBeforeBeside(conn->settings(), [this] {
    return ShowMessageBox(QStringLiteral("你真的要删除全部记录吗，此操作不可还原，请先备份数据!"),
                          QStringLiteral("系统提示"), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                          &m_main) == QMessageBox::Yes;
  });
  // A null worker means nothing is to be done, and nothing has changed yet.
  if (!worker) return;
  if (DM->QryViewClient && DM->QryViewClient->isOpen()) DM->QryViewClient->close();
  // Beside the window's loop on a connection of its own, one table a step;
  // Escape or Ctrl+T stops it, and then nothing is deleted.
  m_running = true;
  StatementStop stop;
  bool done = false;
  QString error;
  const auto progress = ProgressOnGui(this, [this](int step, int total) { showProgress(step, total); });
  // The total is the number of tables, one step each.
  showProgress(0, AllRecordTables().size());
  // Three messages can land in error: the worker's DbError, RunBeside's own message, and the
  // generic "not connected" text when RunBeside fails without giving one.
  if (!RunBeside(*worker, conn, stop,
                 [&](Database& db) {
                   try {
                     done = DeleteAllRecords(db, progress, &stop);
                   } catch (const DbError& e) {
                     error = e.message();
                   }
                 },
                 &error) &&
      error.isEmpty())
    error = QStringLiteral("数据库没有连接");
  resetProgress();
  m_running = false;
  if (!error.isEmpty()) {
    showError(error);
    return;
  }
  // A false result without an error means the stop was used.
  if (!done) {
    setStatus(QStringLiteral(" 删除操作被取消!"));
    return;
  }
  // After success the editor leaves edit mode and goes read-only, the tree's counts are cleared
  // and the record count shows 0.
  RecordEditor* editor = m_main.FEditor;
  editor->BXItemTEdit->setChecked(false);
  editor->BXItemRecordEdit->setChecked(false);
  editor->SetEditorsReadOnly(true);
  editor->SetEditorFrameStyleSoon(3);
  m_main.FGroupTree->ClearNodeCounts();
  m_main.RzSP1->setText(RecordCountText(0));
  setStatus(QStringLiteral("已经删除全部记录!"));
  WriteOperationLog(QStringLiteral("删除全部记录"));
}

void DataTools::actGDeleteNullRecordExecute() {
  Database* conn = connection();
  if (!conn || m_running) return;
  QString caption = QStringLiteral("姓名");
  // When reading the name field's caption fails, the default caption stays.
  try {
    caption = NameFieldCaption(*conn);
  } catch (const DbError&) {
    // The default caption serves the status text.
  }
  setStatus(QStringLiteral("正在删除") + caption + QStringLiteral("为为空的记录,请稍候......"));
  // Finding the records scans every customer, and deleting them takes each
  // table: both beside the window's loop on a connection of their own.
  // Escape or Ctrl+T stops them, and then nothing is deleted.
  m_running = true;
  StatementStop stop;
  int found = 0;
  DeleteOutcome out;
  const auto progress = ProgressOnGui(this, [this](int done, int total) { showProgress(done, total); });
  QString openError;
  if (!RunBeside(conn->settings(), conn, stop,
                 [&](Database& worker) {
                   QStringList ids;
                   try {
                     ids = NamelessClientIds(worker);
                   } catch (const DbError& e) {
                     // A DbError after a stop request counts as a stop, not as a failure.
                     out.stopped = stop.requested();
                     if (!out.stopped) out.error = e.message();
                     return;
                   }
                   // With no ids the batch delete is skipped and out keeps its initial state.
                   found = static_cast<int>(ids.size());
                   if (found > 0) out = DeleteClientRecordsBatch(worker, ids, progress, &stop);
                 },
                 &openError))
    out.error = openError;
  // Only when something was found: the selection is cleared first, since the selected rows may be
  // gone.
  if (found > 0) {
    m_main.FClientView->cxGDB->clearSelection();
    try {
      // The view is read again beside the loop and returns to the record it was on.
      const BesideOpenings beside;
      if (DM->QryViewClient && DM->QryViewClient->isOpen()) m_main.FClientView->Refresh();
    } catch (const DbError&) {
    }
  }
  m_running = false;
  resetProgress();
  if (out.ok()) {
    setStatus(QStringLiteral("操作成功!"));
    return;
  }
  if (out.stopped) {
    setStatus(QStringLiteral(" 删除操作被取消!"));
    return;
  }
  // On failure the status says how many records were deleted before the error.
  setStatus(QStringLiteral("删除失败,只删除了 %1 条记录。").arg(out.deleted));
  showError(out.error);
}

// ------------------------------------------------------- record values

void DataTools::actGClearTextColorExecute() {
  Database* conn = connection();
  if (!conn || m_running) return;
  try {
    ClearTextColors(*conn);
  } catch (const DbError& e) {
    showError(e.message());
    return;
  }
  // The log entry and the refresh follow only a successful clear.
  WriteOperationLog(QStringLiteral("还原所有文字颜色"));
  if (DM->QryViewClient && DM->QryViewClient->isOpen()) m_main.FClientView->Refresh();
}

void DataTools::actGChangePubExecute(int tag) {
  Database* conn = connection();
  if (!conn || m_running) return;
  // The record details dialog asks the same right for the same flag.
  if (!CheckRight(CurrentRightModule, 103, true)) return;
  const QStringList ids = m_main.FSelectedIDs;
  // 选择全部: every record of the grid's result, by its statement.
  const QString whole = m_main.selectedResultSql();
  // With neither selected ids nor a select-all statement there is nothing to change.
  if (ids.isEmpty() && whole.isEmpty()) {
    ShowMessageBox(QStringLiteral("对不起,您没有选择任何记录。"), QStringLiteral("系统提示"), QMessageBox::Question,
                   QMessageBox::Ok, &m_main);
    return;
  }
  try {
    // The select-all statement wins over the id list when both are present.
    if (!whole.isEmpty())
      SetPublicFlagOfResult(*conn, whole, tag != 0);
    else
      SetPublicFlag(*conn, ids, tag != 0);
  } catch (const DbError& e) {
    showError(e.message());
    return;
  }
  NoticeSide = 3;
  NoticeSeconds = 2;
  ShowNotice(QStringLiteral(" 操作成功!"), 3);
}

void DataTools::actRangeExecute() {
  if (!RequireAdministrator(&m_main, false)) return;
  Dataset* q = DM ? DM->QryViewClient : nullptr;
  if (!q || !q->isOpen() || m_running) return;
  // Acts only while PageControlM is enabled and BXItemTEdit is checked; otherwise it returns
  // without a word.
  if (!m_main.PageControlM->isEnabled() || !m_main.FEditor->BXItemTEdit->isChecked()) return;
  if (q->currentRow() < 0) return;
  // A QPointer, because exec runs a nested loop in which the dialog could be deleted; the level is
  // then read only if it still exists, else 0.
  QPointer<ViewLevelDialog> dialog = new ViewLevelDialog(nullptr);
  // The dialog opens on the record's current RangeEdit.
  dialog->FCurrentLevel = q->value(QStringLiteral("RangeEdit")).toInt();
  const bool accepted = dialog->exec() == QDialog::Accepted;
  const int level = dialog ? dialog->seRange->value() : 0;
  delete dialog;
  if (!accepted) return;
  // An edited or new record keeps the level until it is saved with it.
  if (q->state() == Dataset::State::Edit || q->state() == Dataset::State::Insert) {
    q->setValue(QStringLiteral("RangeEdit"), level);
    return;
  }
  // A browsing record is posted at once; a failed edit or post is cancelled, so the record does
  // not stay in edit state.
  try {
    q->edit();
    q->setValue(QStringLiteral("RangeEdit"), level);
    q->post();
  } catch (const DbError& e) {
    q->cancel();
    showError(e.message());
  }
}

}  // namespace vm
