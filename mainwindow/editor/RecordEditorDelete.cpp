// Deleting the selected customer records with everything attached to them.
// Every delete path (menus, tool bar, the grid's Delete key) comes here.
#include "mainwindow/editor/RecordEditor.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/records/CustomerRecords.h"
#include "core/records/RecordEditorStore.h"
#include "mainwindow/editor/RecordEditorHost.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/ConnectionAhead.h"
#include "platform/ui/GridStrings.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WorkBeside.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTableView>

namespace vm {

namespace {

bool confirmDelete(bool several, QWidget* parent) {
  const QString text = GridText(GridTextGroup::GridMessage, several ? QStringLiteral("Delete all selected records?")
                                                                    : QStringLiteral("Delete record?"));
  return ShowMessageBox(text, QStringLiteral("确认"), QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel,
                        parent) == QMessageBox::Ok;
}

}  // namespace

void RecordEditor::BtnDelClick() {
  if (!CheckRight(CurrentRightModule, 104, true)) return;
  struct Reset {
    bool& busy;
    ~Reset() {
      busy = false;
      RecordOpState = OpNone;
    }
  } reset{FBusy};
  RecordOpState = OpDelete;
  FBusy = true;
  Dataset* q = query();
  if (!q->isOpen()) return;
  const QStringList ids = view()->selectedIds();
  m_host->markedIds() = ids;
  // 选择全部: the records of the grid's result, whatever was read of it.
  const QString resultSql = view()->selectedResultSql();
  if (ids.isEmpty() && resultSql.isEmpty()) return;

  if (!resultSql.isEmpty()) {
    const auto worker = AskBeforeBeside(conn().settings(), [this] { return confirmDelete(true, m_window); });
    if (!worker) {
      setStatus(QStringLiteral(" 删除操作被取消!"));
      return;
    }
    if (editing()) CancelClientEdit();
    const int count = view()->selectedCount();
    view()->ClearSelection();
    DeleteSelectedClientData(*worker, {}, resultSql, count);
  } else if (ids.size() == 1) {
    const QString id = ids.front();
    if (id != CurrentClientID) return;
    // The name for the log is read while the row is still there.
    QString name;
    try {
      GetClientName(conn(), id, name);
    } catch (const DbError&) {
    }
    if (!confirmDelete(false, m_window)) {
      setStatus(QStringLiteral(" 删除操作被取消!"));
      return;
    }
    try {
      if (editing()) CancelClientEdit();
      if (q->state() == Dataset::State::Browse && q->currentRow() >= 0 && q->text(QStringLiteral("ClientID")) == id)
        q->deleteRecord();
      DeleteClientRecords(conn(), id);
    } catch (const DbError& e) {
      setStatus(QStringLiteral(" 删除记录失败: ") + e.message());
      ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, m_window);
      return;
    }
    WriteOperationLog(BuildLogRemark(OpDelete, id, name));
    m_host->markedIds().clear();
    view()->RecountAfterChange();
    m_host->RecountNodeCaptions();
    setStatus(QStringLiteral(" 操作成功! 成功删除了记录。"));
  } else {
    const auto worker = AskBeforeBeside(conn().settings(), [this] { return confirmDelete(true, m_window); });
    if (!worker) {
      setStatus(QStringLiteral(" 删除操作被取消!"));
      return;
    }
    if (editing()) CancelClientEdit();
    // Cleared first: the grid's own word on the selection would cover the result.
    view()->cxGDB->clearSelection();
    DeleteSelectedClientData(*worker, ids);
  }

  bool any = true;
  try {
    any = AnyClientRecord(conn());
  } catch (const DbError&) {
  }
  if (!any && BXItemTEdit->isChecked()) {
    BXItemTEdit->setChecked(false);
    BXItemRecordEdit->setChecked(false);
    SetEditorsReadOnly(true);
    SetEditorFrameStyle(3);
  }
}

void RecordEditor::DeleteSelectedClientData(ConnectionAhead& worker, const QStringList& ids, const QString& resultSql,
                                            int count) {
  setStatus(QStringLiteral(" 正在删除记录相关的内容,请稍候......"));
  QProgressBar* bar = m_host->statusProgress();
  bar->setMaximum(qMax(1, resultSql.isEmpty() ? static_cast<int>(ids.size()) : count));
  bar->setValue(0);
  bar->setTextVisible(true);
  bar->setVisible(true);
  // The deletes run beside the window's loop on a connection of their own;
  // Escape or Ctrl+T stops them, and then nothing is deleted.
  StatementStop stop;
  DeleteOutcome out;
  const auto progress = ProgressOnGui(bar, [bar](int done, int total) {
    if (total > 0 && bar->maximum() != total) bar->setMaximum(total);
    bar->setValue(done);
  });
  QString openError;
  if (!RunBeside(
          worker, &conn(), stop,
          [&](Database& db) {
            out = resultSql.isEmpty() ? DeleteClientRecordsBatch(db, ids, progress, &stop)
                                      : DeleteClientRecordsOfResult(db, resultSql, progress, &stop, 0, count);
          },
          &openError))
    out.error = openError;
  bar->setTextVisible(false);
  bar->setValue(0);
  bar->setVisible(false);
  m_host->markedIds().clear();
  // The log says how many records are gone, also after a failure.
  if (out.deleted > 0) WriteOperationLog(MultiDeleteRemark(out.deleted));
  try {
    // Read again beside the window's loop: a result the delete emptied is
    // known empty only once the engine has walked its whole order (seconds
    // at a million customers).
    const BesideOpenings beside;
    query()->refresh();
  } catch (const DbError&) {
  }
  view()->RecountAfterChange();
  m_host->RecountNodeCaptions();
  if (out.ok()) {
    setStatus(QStringLiteral(" 操作成功! 成功删除了 %1 条记录。").arg(out.deleted));
    return;
  }
  if (out.stopped) {
    setStatus(QStringLiteral(" 删除操作被取消!"));
    return;
  }
  setStatus(QStringLiteral(" 删除失败! 已删除了 %1 条记录。").arg(out.deleted));
  ShowMessageBox(out.error, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, m_window);
}

}  // namespace vm
