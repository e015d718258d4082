/*
 * Shows the data module's qrylog dataset in a read-only grid of time, user and remark, through a
 * DatasetModel. openLog reopens the dataset on a statement built from the search text and reads
 * one screen of rows before the grid asks for more. The search text is empty on each show and is
 * the edit's text on 查询 or Return. Deleting chosen rows reads their row identities first, deletes
 * by them and refreshes; deleting all closes the dataset first and, once the delete succeeds,
 * disables both delete actions. Column moves and resizes are written back under XLOG through the
 * same connection.
 */
#include "dialogs/tools/OperationLogWindow.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/rights/OperationLog.h"
#include "core/users/Session.h"
#include "core/view/ViewQuery.h"
#include "dialogs/common/GridBuilders.h"
#include "platform/database/DatasetModel.h"
#include "platform/ui/GridHeaders.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ReadFailureBox.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vm {

namespace {
// The number of log rows qrylog holds at once; it works with the unique key set in the constructor
// so that rows outside it can be read again.
constexpr int kLogRowWindow = 2000;
}  // namespace

OperationLogWindow::OperationLogWindow(QWidget* parent) : BaseForm(parent), m_log(DM->qrylog) {
  setWindowTitle(QStringLiteral("日志"));
  resize(720, 480);

  toolbar = new QToolBar(this);
  toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The actions call the members directly; delete and refresh return at once while the log is
  // closed.
  actDelete = toolbar->addAction(QStringLiteral("删除"), this, &OperationLogWindow::actDeleteExecute);
  actDelAll = toolbar->addAction(QStringLiteral("删除全部"), this, &OperationLogWindow::actDelAllExecute);
  actRefresh = toolbar->addAction(QStringLiteral("刷新"), this, &OperationLogWindow::actRefreshExecute);
  toolbar->addSeparator();
  actExit = toolbar->addAction(QStringLiteral("退出"), this, &OperationLogWindow::actExitExecute);

  BtnEdtSeach = new QLineEdit(this);
  QPalette grey = BtnEdtSeach->palette();
  grey.setColor(QPalette::Text, QColor(128, 128, 128));
  BtnEdtSeach->setPalette(grey);
  btnSeach = new QPushButton(QStringLiteral("查询"), this);
  connect(btnSeach, &QPushButton::clicked, this, &OperationLogWindow::btnSeachClick);
  connect(BtnEdtSeach, &QLineEdit::returnPressed, this, &OperationLogWindow::btnSeachClick);

  // A large log is read only as far as it is scrolled: rows are kept by
  // their row identity, read again by it when shown after being dropped.
  m_log->setUniqueTable(QStringLiteral("XLOG"), {kLogRowField});
  m_log->setRowWindow(kLogRowWindow);
  m_model = new DatasetModel(m_log, this);
  ShowReadFailures(m_log, this);
  m_model->setVisibleFields({QStringLiteral("WriteDate"), QStringLiteral("Operator"), QStringLiteral("Remark")});
  m_model->setHeaderCaption(QStringLiteral("WriteDate"), QStringLiteral("时间"));
  m_model->setHeaderCaption(QStringLiteral("Operator"), QStringLiteral("用户"));
  m_model->setHeaderCaption(QStringLiteral("Remark"), QStringLiteral("备注"));
  m_model->setReadOnly(true);
  m_model->setHeadersWhileClosed(true);

  cxGridDB = new QTableView(this);
  cxGridDB->setHorizontalHeader(new CaptionHeader(cxGridDB));
  cxGridDB->setVerticalHeader(new IndicatorHeader(cxGridDB));
  // Rows are six pixels taller than the font: a font 14 pixels high gives 20-pixel rows.
  cxGridDB->verticalHeader()->setDefaultSectionSize(cxGridDB->fontMetrics().height() + 6);
  cxGridDB->setModel(m_model);
  // The row numbers are as wide as the rows read so far need.
  const auto fitNumbers = [this] { SetIndicatorHeaderWidth(cxGridDB, IndicatorWidth(m_model->rowCount())); };
  connect(m_model, &QAbstractItemModel::modelReset, this, fitNumbers);
  connect(m_model, &QAbstractItemModel::rowsInserted, this, fitNumbers);
  fitNumbers();
  cxGridDB->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGridDB->setSelectionMode(QAbstractItemView::ExtendedSelection);
  cxGridDB->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGridDB->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  cxGridDB->horizontalHeader()->setSectionsMovable(true);
  cxGridDB->horizontalHeader()->setStretchLastSection(true);
  cxGridDB->setColumnWidth(0, 140);
  cxGridDB->setColumnWidth(1, 100);
  m_model->bindSelection(cxGridDB->selectionModel());
  // The user's column order and widths are kept for XLOG; this window's
  // columns stay as the form lays them out.
  connect(cxGridDB->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
    // Skipped when the data module or its connection is gone, since conn() dereferences the
    // connection without a check.
    if (DM && DM->ADOCM) SaveColumnOrder(conn(), QStringLiteral("XLOG"), cxGridDB);
  });
  // A drag resizes a column many times: the widths are stored once it rests.
  auto* saveWidths = new QTimer(this);
  saveWidths->setSingleShot(true);
  // Each resize restarts the single-shot timer, so only the last resize within 400 ms leads to a
  // save.
  saveWidths->setInterval(400);
  connect(saveWidths, &QTimer::timeout, this, [this] {
    if (DM && DM->ADOCM) SaveColumnWidths(conn(), QStringLiteral("XLOG"), cxGridDB);
  });
  connect(cxGridDB->horizontalHeader(), &QHeaderView::sectionResized, this, [this, saveWidths] {
    // Resizes while the window is hidden, such as the widths set above during construction, start
    // no save.
    if (isVisible()) saveWidths->start();
  });

  auto* search = new QHBoxLayout;
  search->addWidget(BtnEdtSeach, 1);
  search->addWidget(btnSeach);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->addWidget(toolbar);
  main->addLayout(search);
  main->addWidget(cxGridDB, 1);
}

// Dereferences DM->ADOCM with no check, so every caller needs the data module and its connection
// to exist.
Database& OperationLogWindow::conn() const { return *DM->ADOCM; }

void OperationLogWindow::showError(const QString& message) {
  ShowMessageBox(message, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
}

// FormShow passes an empty text and btnSeachClick the edit's text, so each show drops an earlier
// search.
void OperationLogWindow::openLog(const QString& searchText) {
  try {
    // One screen of rows first; the grid asks for more as it scrolls.
    m_log->setFirstRows(FirstScreenRows(cxGridDB));
    m_log->openSql(OperationLogSql(conn().engine(), searchText));
  } catch (const DbError& e) {
    showError(e.message());
  }
}

void OperationLogWindow::FormShow() {
  BaseForm::FormShow();
  openLog(QString());
}

void OperationLogWindow::btnSeachClick() { openLog(BtnEdtSeach->text()); }

void OperationLogWindow::actRefreshExecute() {
  // A closed log, after 删除全部 or before the first open, is not refreshed.
  if (!m_log->isOpen()) return;
  try {
    m_log->refresh();
  } catch (const DbError& e) {
    showError(e.message());
  }
}

// Collects the selected rows, or the current row when nothing is selected, and asks before
// deleting; Cancel leaves everything as it was.
void OperationLogWindow::actDeleteExecute() {
  if (!m_log->isOpen()) return;
  QList<int> rows;
  for (const QModelIndex& index : cxGridDB->selectionModel()->selectedRows()) rows << index.row();
  if (rows.isEmpty() && m_log->currentRow() >= 0) rows << m_log->currentRow();
  if (rows.isEmpty()) return;
  if (ShowMessageBox(QStringLiteral("确定要删除选中的记录吗？"), QStringLiteral("提示"), QMessageBox::Question,
                     QMessageBox::Ok | QMessageBox::Cancel, this) != QMessageBox::Ok)
    return;
  // Sorted so identities are read in row order: selecting row 7 and then row 2 reads row 2 first,
  // then row 7.
  std::sort(rows.begin(), rows.end());
  QVariantList ids;
  // All identities are read before anything is deleted, so a read failure deletes nothing.
  try {
    const int column = m_log->fieldIndex(kLogRowField);
    for (int row : rows) ids << m_log->valueAt(row, column);
  } catch (const DbError& e) {
    showError(e.message());
    return;
  }
  QString error;
  // Deletes by the kLogRowField values just read; on failure the rows stay listed and no refresh
  // happens.
  if (!DeleteOperationLogRows(conn(), ids, &error)) {
    showError(error);
    return;
  }
  try {
    m_log->refresh();
  } catch (const DbError& e) {
    showError(e.message());
  }
}

// Needs Yes on the warning; No leaves the log open and unchanged.
void OperationLogWindow::actDelAllExecute() {
  if (ShowMessageBox(QStringLiteral("操作记录删除后不可恢复，确信要执行吗？"), QStringLiteral("提示"),
                     QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, this) != QMessageBox::Yes)
    return;
  // The dataset is closed before the delete and stays closed whether or not the delete succeeds.
  m_log->close();
  QString error;
  if (!DeleteAllOperationLog(conn(), CurrentUserName, &error)) {
    showError(error);
    return;
  }
  // Only after success are both delete actions disabled; refresh stays enabled but returns at once
  // on the closed log.
  actDelete->setEnabled(false);
  actDelAll->setEnabled(false);
}

void OperationLogWindow::actExitExecute() { close(); }

}  // namespace vm
