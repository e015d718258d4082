/*
 * Shows one table's column-setting rows in a grid, each with a tick, and writes changes back
 * through the shared dataset. The opener sets FMode and FTableName before showing the window,
 * because FormShow reads both to pick the title, the tick column and the query. "保存" posts a
 * pending tick and closes. "全选" and "清空" update every row of the table on the connection and then
 * reload the set. Each database step runs through guarded, which turns a DbError into a message
 * box.
 */
#include "dialogs/users/ColumnSettingsDialog.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/fields/ColumnSettings.h"
#include "dialogs/common/GridBuilders.h"
#include "platform/database/Dataset.h"
#include "platform/database/DatasetModel.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ReadFailureBox.h"

#include <QAction>
#include <QHeaderView>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace vm {

// Delegates to the main constructor with the data module's connection and QrySet.
ColumnSettingsDialog::ColumnSettingsDialog(QWidget* parent) : ColumnSettingsDialog(*DM->ADOCM, DM->QrySet, parent) {}

ColumnSettingsDialog::ColumnSettingsDialog(Database& conn, Dataset* set, QWidget* parent)
    : BaseForm(parent), m_conn(conn), m_set(set), m_model(new DatasetModel(set, this)) {
  setWindowTitle(QStringLiteral("设置窗口"));
  toolbar = new QToolBar(this);
  toolbar->setObjectName(QStringLiteral("toolbar"));
  toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Builds one toolbar action, names it and connects its trigger to a member handler, so each
  // action takes one line below.
  const auto action = [this](const char* name, const char* caption, void (ColumnSettingsDialog::*handler)()) {
    QAction* a = toolbar->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  actSave = action("actSave", "保存", &ColumnSettingsDialog::actSaveExecute);
  actSelectAll = action("actSelectAll", "全选", &ColumnSettingsDialog::actSelectAllExecute);
  actClearAll = action("actClearAll", "清空", &ColumnSettingsDialog::actClearAllExecute);
  actClose = action("actClose", "退出", &ColumnSettingsDialog::actCloseExecute);

  GridSetDB = new QTableView(this);
  GridSetDB->setObjectName(QStringLiteral("GridSetDB"));
  GridSetDB->verticalHeader()->setVisible(true);
  GridSetDB->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridSetDB->setSelectionMode(QAbstractItemView::SingleSelection);
  GridSetDB->setEditTriggers(QAbstractItemView::NoEditTriggers);  // the check boxes toggle themselves
  GridSetDB->setModel(m_model);
  m_model->bindSelection(GridSetDB->selectionModel());
  ShowReadFailures(m_set, this);
  connect(m_model, &DatasetModel::errorOccurred, this,
          [this](const QString& message) { ShowMessageBox(message, QStringLiteral("错误"), QMessageBox::Critical); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolbar);
  layout->addWidget(GridSetDB, 1);
  resize(300, 420);
}

// Detaches the model first, so the view holds no model while the dialog's child objects are
// deleted.
ColumnSettingsDialog::~ColumnSettingsDialog() { GridSetDB->setModel(nullptr); }

// Only DbError is caught; any other exception passes on to the caller.
bool ColumnSettingsDialog::guarded(const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    return false;
  }
}

void ColumnSettingsDialog::FormShow() {
  BaseForm::FormShow();
  // Every mode other than ColumnSettingsSearch gets the grid title and the "是否隐藏" column.
  const bool search = FMode == ColumnSettingsSearch;
  setWindowTitle(search ? QStringLiteral("查找设置") : QStringLiteral("表格设置"));
  AddSettingColumns(GridSetDB, QStringLiteral("字段名称"),
                    search ? QStringLiteral("是否查找") : QStringLiteral("是否隐藏"), QStringLiteral("DisplayName"),
                    ColumnSettingsFlag(FMode));
  // Sets every column to a width of 100, whatever AddSettingColumns created.
  for (int c = 0; c < m_model->columnCount(); ++c) GridSetDB->horizontalHeader()->resizeSection(c, 100);
  GridSetDB->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  // The set is closed before its SQL is replaced, so it reopens on the current mode and table. On
  // failure the message is shown and the grid stays empty.
  guarded([this] {
    if (m_set->isOpen()) m_set->close();
    m_set->setSql(ColumnSettingsSql(FMode, FTableName));
    m_set->open();
  });
}

void ColumnSettingsDialog::FormClose(CloseAction& action) {
  BaseForm::FormClose(action);
  // A tick that was not saved goes; the rows left earlier are written.
  if (m_set->state() == Dataset::State::Edit || m_set->state() == Dataset::State::Insert) m_set->cancel();
}

void ColumnSettingsDialog::actSaveExecute() {
  // Only an Edit state is posted; in Browse the window simply closes. If the post fails, the
  // window stays open so the tick can be corrected.
  if (m_set->state() == Dataset::State::Edit && !guarded([this] { m_set->post(); })) return;
  close();
}

void ColumnSettingsDialog::setAll(bool value) {
  // The flag is written for every row of FTableName straight on the connection, not through the
  // set. On failure the hint and the reload are both skipped.
  if (!guarded([&] { SetColumnSettingsFlag(m_conn, FMode, FTableName, value); })) return;
  // In grid mode the flag means hidden, so ticking every row would leave no column shown; in
  // search mode, clearing every row would leave nothing to search on.
  if (value && FMode == ColumnSettingsGrid)
    ShowMessageBox(QStringLiteral("请至少保留一项显示内容。不然会没有显示内容!"), QStringLiteral("提示"),
                   QMessageBox::Information, QMessageBox::Ok, this);
  if (!value && FMode == ColumnSettingsSearch)
    ShowMessageBox(QStringLiteral("请至少保留一项显示内容。不然会搜索不到任何内容!"), QStringLiteral("提示"),
                   QMessageBox::Information, QMessageBox::Ok, this);
  // Reloads so the grid shows the table-wide update.
  reopen();
}

void ColumnSettingsDialog::reopen() {
  // If the set was never opened, for example because the open in FormShow failed, there is nothing
  // to reload.
  if (!m_set->isOpen()) return;
  guarded([this] {
    // The table-wide update replaces whatever tick was pending.
    if (m_set->state() != Dataset::State::Browse) m_set->cancel();
    m_set->close();
    m_set->open();
  });
}

void ColumnSettingsDialog::actSelectAllExecute() { setAll(true); }

void ColumnSettingsDialog::actClearAllExecute() { setAll(false); }

void ColumnSettingsDialog::actCloseExecute() { close(); }

}  // namespace vm
