/*
 * Batch changes records. The user picks a scope (all records, the selected rows, the shown view or
 * checked groups) and fills grid values, where an empty value means no change. Field values, group
 * links and the owner are each applied to every record in that scope. Each change follows the same
 * order: the values are checked, TakeScope turns the scope into a BatchMarkRequest, CountScope
 * counts it, the user confirms (which yields the ConnectionAhead the change runs on), and
 * runBeside runs the work beside the GUI with progress and a lock-wait note. m_runStop is set only
 * during such a run, and it makes "取消" stop the run instead of closing the dialog.
 */
#include "dialogs/records/BatchModifyDialog.h"

#include "controls/CheckTreeView.h"
#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/fields/FieldSettings.h"
#include "core/import/ImportGroups.h"
#include "dialogs/common/GradientBanner.h"
#include "dialogs/common/GroupCheckTree.h"
#include "dialogs/common/MainWindowServices.h"
#include "dialogs/records/BatchEditors.h"
#include "dialogs/records/TargetGroupDialog.h"
#include "dialogs/users/OwnerChangeDialog.h"
#include "platform/database/ConnectionAhead.h"
#include "platform/database/Database.h"
#include "platform/database/LockWait.h"
#include "platform/ui/GridDelegates.h"
#include "platform/ui/HelpTopic.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WorkBeside.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <optional>

namespace vm {

namespace {

const QString kHint = QStringLiteral("提示");
const QString kNoRecordQuit = QStringLiteral("当前操作没有选中任何要修改的记录,是否要退出");
const QString kNothingChangedQuit = QStringLiteral("当前操作没有修改任何内容,是否要退出");
const QString kFieldsChanged = QStringLiteral("当前记录内容修改操作成功。");
const QString kGroupsChanged = QStringLiteral("当前隶属分组修改操作成功。");

}  // namespace

BatchModifyDialog::BatchModifyDialog(Database& conn, MainWindowServices& services, QWidget* parent)
    : BaseForm(parent), m_conn(conn), m_services(services) {
  setObjectName(QStringLiteral("Fbatch"));
  setWindowTitle(QStringLiteral("批量修改"));

  PaintBox = new GradientBanner(QStringLiteral("批量修改"),
                                {QStringLiteral("先在左边选择要进行修改的记录，不要修改的字段内容请留空。"),
                                 QStringLiteral("当前操作执行后不能恢复，请谨慎使用！(选择修改的记录为全部记录,无查看权限限制)")},
                                this);
  // The last banner line, the warning, is drawn in red.
  PaintBox->lines().last()->setStyleSheet(QStringLiteral("color: #C00000;"));

  gbScope = new QGroupBox(QStringLiteral(" 选择要修改的记录 "), this);
  RBtnAll = new QRadioButton(QStringLiteral("全部记录"), gbScope);
  RBtnSelect = new QRadioButton(QStringLiteral("当前表格中选中的记录"), gbScope);
  RBtnView = new QRadioButton(QStringLiteral("当前表格中显示的记录"), gbScope);
  RBtnTree = new QRadioButton(QStringLiteral("下面选中的分组记录"), gbScope);
  auto* scopes = new QButtonGroup(this);
  const struct {
    QRadioButton* button;
    const char* name;
    BatchScope tag;
  } radios[] = {{RBtnAll, "RBtnAll", BatchScope::All},
                {RBtnSelect, "RBtnSelect", BatchScope::Selected},
                {RBtnView, "RBtnView", BatchScope::View},
                {RBtnTree, "RBtnTree", BatchScope::Groups}};
  auto* scopeLayout = new QVBoxLayout(gbScope);
  for (const auto& r : radios) {
    r.button->setObjectName(QLatin1String(r.name));
    // The button's id is the BatchScope value cast to int; RBtnAllClick casts it back, so every id
    // must stay a valid BatchScope.
    scopes->addButton(r.button, static_cast<int>(r.tag));
    scopeLayout->addWidget(r.button);
  }
  connect(scopes, &QButtonGroup::idClicked, this, &BatchModifyDialog::RBtnAllClick);
  CTree = new CheckTreeView(this);
  CTree->setObjectName(QStringLiteral("CTree"));
  CTree->setHeaderHidden(true);
  CTree->SetCanDisableNode(false);
  CTree->SetCanSyncNode(false);
  CTree->SetOneCheck(false);
  CTree->SetDisableRootCheck(false);
  CTree->hide();

  // Column 0 holds the caption and column 1 the value; the value items carry FieldIdRole and
  // ColumnRole.
  m_model = new QStandardItemModel(0, 2, this);
  vGridB = new QTableView(this);
  vGridB->setObjectName(QStringLiteral("vGridB"));
  vGridB->setModel(m_model);
  vGridB->horizontalHeader()->hide();
  vGridB->verticalHeader()->hide();
  vGridB->horizontalHeader()->setStretchLastSection(true);
  vGridB->verticalHeader()->setDefaultSectionSize(22);
  vGridB->setSelectionMode(QAbstractItemView::SingleSelection);
  // Any trigger, a single click included, starts editing a value cell; the caption items are made
  // non-editable.
  vGridB->setEditTriggers(QAbstractItemView::AllEditTriggers);
  vGridB->setColumnWidth(0, 110);

  Gauge = new QProgressBar(this);
  Gauge->setObjectName(QStringLiteral("Gauge"));
  Gauge->hide();
  // Stays hidden until runBeside's timer sees a lock wait.
  lblWait = new QLabel(QString::fromUtf8(kWaitingForLocksText), this);
  lblWait->setObjectName(QStringLiteral("lblWait"));
  lblWait->hide();
  btnYes = new QPushButton(QStringLiteral("确认(&A)"), this);
  btnYes->setObjectName(QStringLiteral("btnYes"));
  btnYes->setAutoDefault(false);
  btnClose = new QPushButton(QStringLiteral("取消(&C)"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  // Cancel is the default and the others do not become default, so Enter never confirms a change.
  btnClose->setDefault(true);
  btnHelp = new QPushButton(QStringLiteral("帮助(&H)"), this);
  btnHelp->setObjectName(QStringLiteral("btnHelp"));
  btnHelp->setAutoDefault(false);
  btnUserID = new QPushButton(QStringLiteral("修改所属人员"), this);
  btnUserID->setObjectName(QStringLiteral("btnUserID"));
  btnUserID->setAutoDefault(false);
  connect(btnYes, &QPushButton::clicked, this, &BatchModifyDialog::btnYesClick);
  connect(btnClose, &QPushButton::clicked, this, &BatchModifyDialog::btnCloseClick);
  connect(btnHelp, &QPushButton::clicked, this, &BatchModifyDialog::btnHelpClick);
  connect(btnUserID, &QPushButton::clicked, this, &BatchModifyDialog::btnChangeBelongClick);

  auto* left = new QVBoxLayout;
  left->addWidget(gbScope);
  left->addWidget(CTree, 1);
  left->addStretch(0);
  auto* work = new QHBoxLayout;
  work->addLayout(left, 2);
  work->addWidget(vGridB, 3);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(btnUserID);
  bottom->addWidget(Gauge, 1);
  bottom->addWidget(lblWait);
  bottom->addStretch(0);
  bottom->addWidget(btnYes);
  bottom->addWidget(btnClose);
  bottom->addWidget(btnHelp);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(12, 10, 12, 10);
  body->addLayout(work, 1);
  body->addLayout(bottom);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  main->addWidget(PaintBox);
  main->addLayout(body, 1);
  resize(640, 520);
}

BatchModifyDialog::~BatchModifyDialog() = default;

// The grid is filled only on the first show, so values typed earlier survive a reopening. Each
// show resets the scope to the selected rows, hides the tree and clears the group choice.
void BatchModifyDialog::FormShow() {
  BaseForm::FormShow();
  if (!m_filled) {
    m_filled = true;
    FillEditGrid();
  }
  FScope = BatchScope::Selected;
  RBtnSelect->setChecked(true);
  CTree->hide();
  FChangeGroups = false;
  FClassIDs.clear();
}

// ------------------------------------------------------------------ grid

void BatchModifyDialog::FillEditGrid() {
  // Row delegates are keyed by row number, so the old ones are cleared before the rows go.
  // Otherwise they would attach to new rows at the same numbers. A read error is shown and leaves
  // the grid empty. One date delegate and one memo delegate, owned by the dialog, serve every row
  // of their kind.
  for (int row = 0; row < m_model->rowCount(); ++row) vGridB->setItemDelegateForRow(row, nullptr);
  m_model->removeRows(0, m_model->rowCount());
  FClassViewRow = -1;
  QList<EditableField> fields;
  try {
    fields = ReadEditableFields(m_conn);
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
  }
  auto* dates = new DateTextDelegate(this);
  auto* memos = new MemoColumnDelegate(this);
  for (const EditableField& f : fields) {
    auto* caption = new QStandardItem(f.caption);
    caption->setEditable(false);
    auto* value = new QStandardItem(QString());
    value->setData(f.fieldId, FieldIdRole);
    value->setData(f.column, ColumnRole);
    const int row = m_model->rowCount();
    m_model->appendRow({caption, value});
    // The column's editor kind decides the row's delegate; Text rows keep the view's default
    // editor.
    switch (EditorOfColumn(f.column)) {
      case BatchEditor::Date:
        vGridB->setItemDelegateForRow(row, dates);
        break;
      case BatchEditor::Memo:
        vGridB->setItemDelegateForRow(row, memos);
        break;
      // The group value is not editable and a GroupCell sits over it. FClassViewRow keeps this row
      // for ChooseGroups; if several columns map to Groups, the last one's row is kept.
      case BatchEditor::Groups: {
        value->setEditable(false);
        value->setToolTip(QStringLiteral("请点击右边小按钮进行操作"));
        FClassViewRow = row;
        auto* cell = new GroupCell(vGridB);
        connect(cell->button, &QToolButton::clicked, this, &BatchModifyDialog::ChooseGroups);
        vGridB->setIndexWidget(value->index(), cell);
        break;
      }
      case BatchEditor::Text:
        break;
    }
  }
}

// Matches the column name ignoring case, so "mobile" finds "Mobile". When no row matches, it
// returns an invalid index.
QModelIndex BatchModifyDialog::valueIndex(const QString& column) const {
  for (int row = 0; row < m_model->rowCount(); ++row) {
    const QModelIndex index = m_model->index(row, 1);
    if (index.data(ColumnRole).toString().compare(column, Qt::CaseInsensitive) == 0) return index;
  }
  return {};
}

// Gives one BatchValue per row in grid order, empty texts included; BuildSetClause decides which
// of them become assignments.
QList<BatchValue> BatchModifyDialog::EditValues() const {
  QList<BatchValue> values;
  for (int row = 0; row < m_model->rowCount(); ++row) {
    const QModelIndex index = m_model->index(row, 1);
    values.append({index.data(FieldIdRole).toInt(), index.data(Qt::EditRole).toString()});
  }
  return values;
}

void BatchModifyDialog::ChooseGroups() {
  // The QPointer becomes null if the chooser is destroyed during exec, and the test below then
  // counts that as not accepted.
  QPointer<TargetGroupDialog> chooser = new TargetGroupDialog(nullptr);
  const bool ok = chooser->exec() == QDialog::Accepted && chooser;
  if (ok) {
    // The chosen IDs and captions are copied only on OK. Both the model and the cell are updated:
    // the model feeds EditValues and the cell shows the text.
    FClassIDs = chooser->FClassIDs;
    FClassCaptions = chooser->FClassCaptions;
  }
  delete chooser;
  if (!ok || FClassViewRow < 0) return;
  const QModelIndex index = m_model->index(FClassViewRow, 1);
  m_model->setData(index, FClassCaptions, Qt::EditRole);
  if (auto* cell = qobject_cast<GroupCell*>(vGridB->indexWidget(index))) cell->text->setText(FClassCaptions);
  btnYes->setFocus();
}

// ----------------------------------------------------------------- scope

void BatchModifyDialog::RBtnAllClick(int tag) {
  // The button id is turned back into the scope. The Groups scope refills the tree each time it is
  // picked, so the tree shows the groups as they are now.
  FScope = static_cast<BatchScope>(tag);
  if (FScope == BatchScope::Groups) {
    fillTree();
    CTree->show();
  } else {
    CTree->hide();
  }
}

void BatchModifyDialog::fillTree() {
  QList<GroupChoice> groups;
  try {
    // After a read error the tree is still filled, from an empty list.
    groups = ReadImportGroups(m_conn);
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
  }
  FillGroupCheckTree(CTree, QStringLiteral("总目录"), groups);
  // The root counts too: it stands for group 0.
  CheckTreeView::SetStateIndex(CTree->topLevelItem(0), 1);
}

// The request is written to *out even when CheckScope rejects it. Every rejection shows its reason
// before returning false.
bool BatchModifyDialog::TakeScope(BatchScope scope, BatchMarkRequest* out) {
  BatchMarkRequest request;
  switch (scope) {
    case BatchScope::All:
      request = BatchMarkRequest::all();
      break;
    case BatchScope::Selected:
      // 选择全部: every record of the grid's result, by its statement.
      if (const QString whole = m_services.selectedResultSql(); !whole.isEmpty())
        request = BatchMarkRequest::view(true, whole);
      else
        request = BatchMarkRequest::selected(m_services.selectedIds());
      break;
    case BatchScope::View: {
      // Without a data module, the request is built as not open and with an empty statement.
      Dataset* view = DM ? DM->QryViewClient : nullptr;
      request = BatchMarkRequest::view(view && view->isOpen(), view ? view->sql() : QString());
      break;
    }
    case BatchScope::Groups: {
      QList<int> ids;
      // Collects the IDs of every checked item, the root included.
      for (QTreeWidgetItemIterator it(CTree); *it; ++it)
        if (CTree->GetChecked(*it)) ids << (*it)->data(0, Qt::UserRole).toInt();
      request = BatchMarkRequest::groups(ids);
      break;
    }
  }
  *out = request;
  switch (CheckScope(request)) {
    case MarkOutcome::Marked:
      return true;
    case MarkOutcome::NothingSelected:
      ShowMessageBox(QStringLiteral("对不起,您没有选择任何记录。"), QStringLiteral("系统提示"), QMessageBox::Question,
                     QMessageBox::Ok, this);
      break;
    case MarkOutcome::ViewNotOpen:
      ShowMessageBox(QStringLiteral("当前数据表没有打开。"), kHint, QMessageBox::Information, QMessageBox::Ok, this);
      break;
    case MarkOutcome::NoGroupChecked:
      ShowMessageBox(QStringLiteral("请至少选择一个分组。"), kHint, QMessageBox::Question, QMessageBox::Ok, this);
      break;
  }
  return false;
}

// Counts on a worker connection. It returns -1 when stopped or failed, and shows a message only
// for a failure, so callers just return on -1.
int BatchModifyDialog::CountScope(const BatchMarkRequest& request) {
  int count = 0;
  QString error;
  switch (runBeside([&](Database& worker, const ProgressFn&, const StatementStop* stop) {
    count = vm::CountScope(worker, request);
    // Counting changes nothing: a stop asked for meanwhile is honoured.
    if (stop->requested()) throw DbError(kBatchStoppedMessage, QString());
  }, &error)) {
    case RunEnd::Done:
      return count;
    case RunEnd::Stopped:
      return -1;
    case RunEnd::Failed:
      break;
  }
  ShowMessageBox(error, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
  return -1;
}

BatchModifyDialog::RunEnd BatchModifyDialog::runBeside(const BesideWork& work, QString* error,
                                                       ConnectionAhead* worker) {
  // A range of 0..0 makes the bar a busy indicator until the first progress report sets a real
  // range. qMax(1, total) keeps a total of 0 from turning it busy again: it gives the range 0..1.
  Gauge->setRange(0, 0);
  Gauge->setValue(0);
  Gauge->show();
  StatementStop stop;
  const ProgressFn progress = ProgressOnGui(Gauge, [this](int done, int total) {
    Gauge->setRange(0, qMax(1, total));
    Gauge->setValue(done);
  });
  // Another workstation's row locks hold the run up: said after a second,
  // for as long as it lasts.
  LockWaitProbe locks;
  std::optional<LockWaitWatch> watch;
  // Held in an optional so that it can be reset at a known point, before the label is hidden.
  watch.emplace(m_conn.settings(), locks);
  QTimer waitShown;
  // Polls every 100 ms and shows the label only while the watch reports a wait.
  connect(&waitShown, &QTimer::timeout, this, [&] { lblWait->setVisible(watch->waiting()); });
  waitShown.start(100);
  bool failed = false;
  // While this points at the stop, btnCloseClick requests a stop instead of rejecting; it is
  // cleared once RunBeside returns.
  m_runStop = &stop;
  std::optional<ConnectionAhead> own;
  // The connection comes from the caller, which got it when the user confirmed; without one, the
  // run opens its own, which lives until this function returns.
  if (!worker) worker = &own.emplace(m_conn.settings());
  if (!RunBeside(
          *worker, &m_conn, stop,
          [&](Database& db) {
            try {
              locks.attach(db);
            } catch (const DbError&) {
              // Without its session the wait is not named; the run goes on.
            }
            try {
              work(db, progress, &stop);
            } catch (const DbError& e) {
              failed = true;
              *error = e.message();
            }
            // Runs whether or not the work threw, because that error was caught above.
            locks.detach();
          },
          error, btnClose))
    failed = true;
  m_runStop = nullptr;
  waitShown.stop();
  watch.reset();
  lblWait->hide();
  Gauge->hide();
  // A stop that came after the last step leaves the change made.
  if (!failed) return RunEnd::Done;
  // A failure with a stop requested counts as Stopped; any other failure counts as Failed and
  // carries its message in *error.
  return stop.requested() ? RunEnd::Stopped : RunEnd::Failed;
}

// A stop is reported with the stopped message and a failure with the given code and detail; a
// finished run shows nothing here.
BatchModifyDialog::RunEnd BatchModifyDialog::runChange(const BesideWork& work, int failureCode,
                                                       ConnectionAhead* worker) {
  QString error;
  const RunEnd end = runBeside(work, &error, worker);
  if (end == RunEnd::Stopped) inform(kBatchStoppedMessage);
  if (end == RunEnd::Failed) fail(failureCode, error);
  return end;
}

// --------------------------------------------------------------- changes

bool BatchModifyDialog::askYesNo(const QString& text, const QString& title) {
  // Only the Yes answer counts; No or closing the box gives false.
  return ShowMessageBox(text, title, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, this) ==
         QMessageBox::Yes;
}

std::unique_ptr<ConnectionAhead> BatchModifyDialog::askBeforeChange(const QString& text) {
  // Callers treat a null result as "do not go on" and return.
  return AskBeforeBeside(m_conn.settings(), [&] { return askYesNo(text); });
}

void BatchModifyDialog::inform(const QString& text) {
  ShowMessageBox(text, kHint, QMessageBox::Information, QMessageBox::Ok, this);
}

void BatchModifyDialog::fail(int code, const QString& detail) {
  // The text is the code line, followed by the detail on a second line when there is one.
  QString text = QStringLiteral("当前操作出错。错误代码为 %1。").arg(code);
  if (!detail.isEmpty()) text += QLatin1Char('\n') + detail;
  ShowMessageBox(text, kHint, QMessageBox::Critical, QMessageBox::Ok, this);
}

// The order is: check the values, resolve the scope, count it, ask, apply the fields, then ask
// again and apply the groups.
void BatchModifyDialog::btnYesClick() {
  // The values are checked before any record is marked or changed.
  SetClause clause;
  QString refusal;
  try {
    if (!BuildSetClause(m_conn, EditValues(), &clause, &refusal)) {
      ShowMessageBox(refusal, kHint, QMessageBox::Warning, QMessageBox::Ok, this);
      return;
    }
  } catch (const DbError& e) {
    fail(2560, e.message());
    return;
  }
  // The records are marked and written only after the answer, in the
  // change's one transaction.
  BatchMarkRequest scope;
  if (!TakeScope(FScope, &scope)) {
    if (askYesNo(kNoRecordQuit)) reject();
    return;
  }
  const int count = CountScope(scope);
  // A stop or failure during the count ends here; any message was already shown.
  if (count < 0) return;
  std::unique_ptr<ConnectionAhead> worker =
      askBeforeChange(QStringLiteral("即将修改 %1 条记录，此操作不能恢复，是否要执行？").arg(count));
  if (!worker) return;
  // The groups change only when the clause asks for it and groups were chosen through
  // ChooseGroups.
  FChangeGroups = clause.changeGroups && !FClassIDs.isEmpty();
  if (clause.assignments.isEmpty() && !FChangeGroups) {
    if (askYesNo(kNothingChangedQuit)) reject();
    return;
  }
  if (!clause.assignments.isEmpty()) {
    const RunEnd end = runChange(
        [&](Database& worker, const ProgressFn& progress, const StatementStop* stop) {
          ApplySetClause(worker, scope, clause.assignments, progress, stop, count);
        },
        2560, worker.get());
    // A stopped field change skips the group step; after a failure that has already been reported,
    // the group step is still offered.
    if (end == RunEnd::Stopped) return;
    if (end == RunEnd::Done) {
      m_services.RefreshView();
      inform(kFieldsChanged);
    }
  }
  if (!FChangeGroups) return;
  // A second confirmation with a new connection; assigning it releases the one used for the
  // fields.
  worker = askBeforeChange(QStringLiteral("即将修改 %1 条记录的隶属分组内容，此操作不能恢复，是否要执行？").arg(count));
  if (!worker) return;
  if (RewriteGroupLinks(scope, FClassIDs, count, worker.get())) {
    m_services.RefreshView();
    inform(kGroupsChanged);
    // The dialog closes only after the group links were rewritten.
    reject();
  }
}

bool BatchModifyDialog::RewriteGroupLinks(const BatchMarkRequest& scope, const QStringList& groupIds, int counted,
                                          ConnectionAhead* worker) {
  // A refusal is turned into a DbError, so runBeside treats it as a failure, and runChange shows
  // it with its code and the refusal text.
  return runChange(
             [&](Database& worker, const ProgressFn& progress, const StatementStop* stop) {
               QString refusal;
               if (!vm::RewriteGroupLinks(worker, scope, groupIds, FClassCaptions, &refusal, progress, stop, counted))
                 throw DbError(refusal, QString());
             },
             2561, worker) == RunEnd::Done;
}

// Uses the same scope, count and confirmation steps as btnYesClick. The owner is chosen only after
// the confirmation, and a cancelled choice returns without any change.
void BatchModifyDialog::btnChangeBelongClick() {
  BatchMarkRequest scope;
  if (!TakeScope(FScope, &scope)) {
    if (askYesNo(kNoRecordQuit)) reject();
    return;
  }
  const int count = CountScope(scope);
  if (count < 0) return;
  const std::unique_ptr<ConnectionAhead> worker =
      askBeforeChange(QStringLiteral("即将修改 %1 条记录，此操作不能恢复，是否要执行？").arg(count));
  if (!worker) return;
  // Opened without an owner or a current owner; it only chooses.
  QPointer<OwnerChangeDialog> chooser = new OwnerChangeDialog(m_conn, nullptr);
  const bool accepted = chooser->exec() == QDialog::Accepted && chooser;
  // An OK without an employee changes nothing: an empty owner would hide the
  // records from every view.
  const QString owner = accepted && chooser->employeeChosen() ? chooser->FUserID : QString();
  delete chooser;
  if (owner.isEmpty()) return;
  const RunEnd end = runChange(
      [&](Database& worker, const ProgressFn& progress, const StatementStop* stop) {
        ChangeSelectedOwner(worker, scope, owner, progress, stop, count);
      },
      2555, worker.get());
  if (end == RunEnd::Done) {
    m_services.RefreshView();
    inform(kFieldsChanged);
  }
}

void BatchModifyDialog::btnCloseClick() {
  // While a change runs, "取消" stops it as Escape does.
  if (m_runStop) {
    // Only sets the stop flag; runBeside decides afterwards whether the run ended as stopped.
    m_runStop->request();
    return;
  }
  reject();
}

// Opens the help topic "Batch" with the dialog as parent.
void BatchModifyDialog::btnHelpClick() { ShowHelpTopic(QStringLiteral("Batch"), this); }

}  // namespace vm
