#include "mainwindow/editor/ContactPage.h"

#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/app/TempFiles.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/records/AttachmentFiles.h"
#include "core/records/ContactStore.h"
#include "core/records/RecordEditorStore.h"
#include "dialogs/common/PromptTimeout.h"
#include "dialogs/records/ContactDialog.h"
#include "mainwindow/editor/RecordPageParts.h"
#include "mainwindow/frame/MainWindow.h"
#include "platform/database/DatasetModel.h"
#include "platform/system/Clock.h"
#include "platform/system/Shell.h"
#include "platform/ui/FilterBuilderDialog.h"
#include "platform/ui/GridStrings.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ProgressBeside.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryFile>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vm {

namespace {

struct Column {
  const char* caption;
  const char* field;
};
const Column kColumns[] = {
    {"联系人", "XClientName"},           {"登记日期", "InputDate"},   {"联系日期", "ContactBeginTime"},
    {"联系性质", "ContactType"},         {"联系方式", "ContactMode"}, {"联系地点", "ContactAddress"},
    {"联系内容", "ContactContent"},      {"备注", "Remark"},          {"联系进程", "ContactCourse"},
    {"下次联系日期", "NextContactDate"},
};

}  // namespace

ContactPage::ContactPage(RecordPageHost host, QWidget* parent, Dataset* query)
    : QWidget(parent), m_host(std::move(host)), m_query(query ? query : DM->QryContact) {
  setObjectName(QStringLiteral("TabSheetContact"));
  auto* layout = MakePageLayout(this);

  bxbarAction = MakePageToolBar(this, QStringLiteral("bxbarAction"));
  const auto make = [this](const QString& text, const char* name, void (ContactPage::*slot)()) {
    auto* a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  actConInsert = make(QStringLiteral("增加"), "actConInsert", &ContactPage::actConInsertExecute);
  actConEdit = make(QStringLiteral("编辑"), "actConEdit", &ContactPage::actConEditExecute);
  actConDelete = make(QStringLiteral("删除"), "actConDelete", &ContactPage::actConDeleteExecute);
  actConRefresh = make(QStringLiteral("刷新"), "actConRefresh", &ContactPage::actConRefreshExecute);
  actConViewAll = make(QStringLiteral("显示全部"), "actConViewAll", &ContactPage::actConViewAllExecute);
  actConAdvSeach = make(QStringLiteral("高级查询"), "actConAdvSeach", &ContactPage::actConAdvSeachExecute);
  actConExportView = make(QStringLiteral("输出当前联系人的联系记录->Excel"), "actConExportView",
                          &ContactPage::actConExportViewExecute);
  actConExportSelect = make(QStringLiteral("输出选中联系人的联系记录->Excel"), "actConExportSelect",
                            &ContactPage::actConExportSelectExecute);
  actConExportAll =
      make(QStringLiteral("输出全部联系记录到->Excel"), "actConExportAll", &ContactPage::actConExportAllExecute);
  BXSItemConExport = new QMenu(QStringLiteral("导出"), this);
  BXSItemConExport->setObjectName(QStringLiteral("BXSItemConExport"));
  BXSItemConExport->addActions({actConExportView, actConExportSelect, actConExportAll});
  bxbarAction->addActions({actConInsert, actConEdit, actConDelete, actConRefresh});
  bxbarAction->addSeparator();
  bxbarAction->addAction(actConAdvSeach);
  bxbarAction->addAction(actConViewAll);
  QAction* exportItem = BXSItemConExport->menuAction();
  bxbarAction->addAction(exportItem);
  if (auto* b = qobject_cast<QToolButton*>(bxbarAction->widgetForAction(exportItem)))
    b->setPopupMode(QToolButton::InstantPopup);
  layout->addWidget(bxbarAction);

  // The key-word search.
  auto* search = new QWidget(this);
  search->setObjectName(QStringLiteral("bxToolWinSeach"));
  auto* row = new QHBoxLayout(search);
  row->setContentsMargins(4, 2, 4, 2);
  row->addWidget(new QLabel(QStringLiteral("关键字"), search));
  BtnEdtCon = new QLineEdit(search);
  BtnEdtCon->setObjectName(QStringLiteral("BtnEdtCon"));
  BtnEdtCon->installEventFilter(this);
  QAction* enter = BtnEdtCon->addAction(style()->standardIcon(QStyle::SP_ArrowRight), QLineEdit::TrailingPosition);
  connect(enter, &QAction::triggered, this, &ContactPage::btnSeachClick);
  connect(BtnEdtCon, &QLineEdit::returnPressed, this, &ContactPage::btnSeachClick);
  row->addWidget(BtnEdtCon, 1);
  btnSeach = new QPushButton(QStringLiteral("查询"), search);
  btnSeach->setObjectName(QStringLiteral("btnSeach"));
  connect(btnSeach, &QPushButton::clicked, this, &ContactPage::btnSeachClick);
  row->addWidget(btnSeach);
  layout->addWidget(search);

  cxGridContactDB = new QTableView(this);
  cxGridContactDB->setObjectName(QStringLiteral("cxGridContactDB"));
  QList<QPair<QString, QString>> columns;
  for (const Column& c : kColumns) columns.append({QString::fromLatin1(c.field), QString::fromUtf8(c.caption)});
  m_model = ShowRowsReadOnly(cxGridContactDB, m_query, columns, this);
  cxGridContactDB->setWordWrap(false);
  cxGridContactDB->verticalHeader()->setDefaultSectionSize(cxGridContactDB->fontMetrics().height() + 8);
  for (int c = 0; c < m_model->columnCount(); ++c) {
    const QString field = m_model->fieldNameOfColumn(c);
    const bool date = field.endsWith(QLatin1String("Date")) || field.endsWith(QLatin1String("Time"));
    cxGridContactDB->setColumnWidth(c, date ? 140 : field == QLatin1String("ContactContent") ? 200 : 90);
  }
  connect(cxGridContactDB, &QTableView::doubleClicked, this, [this] { actConEditExecute(); });
  // A new list shows all its rows.
  connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_builtFilter = FilterNode{}; });
  layout->addWidget(cxGridContactDB, 1);
  setCommandsEnabled(false);
}

ContactPage::~ContactPage() = default;

Database& ContactPage::conn() const { return *DM->ADOCM; }

void ContactPage::showError(const QString& message) {
  ShowMessageBox(message, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
}

bool ContactPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == BtnEdtCon && event->type() == QEvent::MouseButtonDblClick) BtnEdtConDblClick();
  return QWidget::eventFilter(watched, event);
}

void ContactPage::setCommandsEnabled(bool on) {
  actConEdit->setEnabled(on);
  actConDelete->setEnabled(on);
  BXSItemConExport->menuAction()->setEnabled(on);
}

void ContactPage::enableCommands(bool always) {
  const bool rows = m_query->isOpen() && !m_query->isEmpty();
  if (!rows)
    setCommandsEnabled(false);
  else if (always || (m_host.editMode && m_host.editMode()))
    setCommandsEnabled(true);
}

void ContactPage::openSql(const QString& sql) {
  m_query->close();
  m_query->setSql(sql);
  m_query->open();
}

// ------------------------------------------------------------------ lists

void ContactPage::RefreshContactList() {
  if (!m_host.isActive || !m_host.isActive()) return;
  m_query->close();
  FContactSql = ContactListSql(CurrentClientID);
  try {
    openSql(FContactSql);
  } catch (const DbError& e) {
    showError(e.message());
  }
  enableCommands(false);
}

void ContactPage::actConViewAllExecute() {
  m_query->close();
  FContactSql = ContactAllSql(CurrentSession);
  try {
    openSql(FContactSql);
  } catch (const DbError&) {
    // The list stays closed; showing all is a convenience.
  }
  enableCommands(true);
}

void ContactPage::actConRefreshExecute() {
  if (m_query->sql().isEmpty()) return;
  try {
    openSql(m_query->sql());
  } catch (const DbError& e) {
    showError(e.message());
  }
  enableCommands(false);
}

void ContactPage::btnSeachClick() {
  m_query->close();
  if (FContactSql.isEmpty()) return;
  try {
    openSql(ContactSearchSql(FContactSql, BtnEdtCon->text()));
  } catch (const DbError& e) {
    showError(e.message());
  }
}

void ContactPage::BtnEdtConDblClick() { BtnEdtCon->clear(); }

// ----------------------------------------------------------- advanced search

void ContactPage::SetBuiltFilter(const FilterNode& filter) {
  m_builtFilter = filter;
  ApplyFilterToView(cxGridContactDB, m_builtFilter, Clock::currentDate());
}

void ContactPage::actConAdvSeachExecute() {
  OpenFilterBuilder(FilterColumnsOf(cxGridContactDB), m_builtFilter, window(),
                    [this](const FilterNode& filter) { SetBuiltFilter(filter); });
}

// ------------------------------------------------------ adding and editing

void ContactPage::runContactDialog(int mode) {
  QPointer<ContactDialog> dlg = new ContactDialog(Fmain ? static_cast<QWidget*>(Fmain) : window(), m_query);
  dlg->FMode = mode;
  if (mode == 1) {
    dlg->FClientName = m_host.clientName ? m_host.clientName() : QString();
    dlg->FClientID = CurrentClientID;
  }
  dlg->exec();
  delete dlg.data();
}

void ContactPage::actConInsertExecute() {
  if (!CheckRight(CurrentRightModule, 112, true)) return;
  const QString idText = m_host.clientIdText ? m_host.clientIdText() : CurrentClientID;
  if (idText.isEmpty()) {
    ShowMessageBox(QStringLiteral("当前记录没有编号，不能添加联系记录"), QString(), QMessageBox::NoIcon,
                   QMessageBox::Ok, this);
    return;
  }
  // Contacts belong to a saved customer.
  if (!CustomerReadyForAdding(m_host, conn(), this, [this](const QString& message) { showError(message); })) return;
  runContactDialog(1);
  if (m_host.editMode && m_host.editMode()) setCommandsEnabled(true);
}

void ContactPage::actConEditExecute() {
  if (!CheckRight(CurrentRightModule, 113, true)) return;
  if (!m_query->isOpen() || m_query->isEmpty() || m_query->currentRow() < 0) {
    setCommandsEnabled(false);
    return;
  }
  runContactDialog(2);
}

// ---------------------------------------------------------------- deleting

void ContactPage::actConDeleteExecute() {
  if (!CheckRight(CurrentRightModule, 114, true)) return;
  if (!m_query->isOpen() || m_query->currentRow() < 0) return;
  QList<int> rows;
  for (const QModelIndex& index : cxGridContactDB->selectionModel()->selectedRows()) rows << index.row();
  if (rows.isEmpty()) rows << m_query->currentRow();
  std::sort(rows.begin(), rows.end());
  const int key = m_query->fieldIndex(QStringLiteral("ContactID"));
  QStringList ids;
  for (int row : rows) ids << m_query->valueAt(row, key).toString();
  if (!ConfirmDeleteRows(ids.size(), this)) return;
  QStringList names;
  try {
    names = DeleteContacts(conn(), ids);
  } catch (const DbError& e) {
    showError(e.message());
    return;
  }
  for (const QString& name : names)
    WriteOperationLog(QStringLiteral("删除了联系记录,联系人为\"") + name + QLatin1Char('"'));
  try {
    openSql(m_query->sql());
  } catch (const DbError& e) {
    showError(e.message());
  }
  enableCommands(false);
}

// --------------------------------------------------------------- exporting

void ContactPage::noRecordsBox(const QString& text) {
  SetPromptTimeout(ProgramOptions.PromptSeconds, false);
  ShowMessageBox(text, QStringLiteral("系统提示"), QMessageBox::Question, QMessageBox::Ok, this);
}

void ContactPage::actConExportViewExecute() {
  if (!CheckRight(CurrentRightModule, 11, true)) return;
  if (!m_query->isOpen() || m_query->isEmpty()) {
    noRecordsBox(QStringLiteral("当前没有联系记录可以输出"));
    return;
  }
  ExportContacts(conn(), 1);
}

void ContactPage::actConExportSelectExecute() {
  if (!CheckRight(CurrentRightModule, 11, true)) return;
  if (!m_host.selectedIds || m_host.selectedIds().isEmpty()) {
    noRecordsBox(QStringLiteral("当前没有联系人记录被选中!"));
    return;
  }
  ExportContacts(conn(), 2);
}

void ContactPage::actConExportAllExecute() {
  if (!CheckRight(CurrentRightModule, 11, true)) return;
  ExportContacts(conn(), 3);
}

void ContactPage::ExportContacts(Database& db, int mode) {
  const QStringList selected = m_host.selectedIds ? m_host.selectedIds() : QStringList();
  const QString sql = ContactExportSql(static_cast<ContactExportMode>(mode), CurrentClientID, selected, CurrentSession);
  QString path;
  try {
    const QString folder = PrivateAttachmentFolder(m_tempFolder.isEmpty() ? TempFolder : m_tempFolder);
    QTemporaryFile file(folder + QStringLiteral("contacts_XXXXXX.xlsx"));
    file.setAutoRemove(false);
    if (!file.open()) throw SystemError(file.errorString());
    path = file.fileName();
  } catch (const SystemError& e) {
    showError(e.message());
    return;
  }
  // Read and written beside the window with progress and a stop, on the
  // window's connection.
  ContactExportOutcome out;
  RunWithProgress({this, QStringLiteral("导出联系记录"), QStringLiteral("正在导出联系记录 ..."), &db},
                  [&](const BesideProgress& progress) {
                    out = ExportContactRecords(db, sql, path, [&](int rows) { return progress(rows, 0); });
                  });
  if (!out.ok() || out.rows == 0) QFile::remove(path);
  if (out.stopped) return;
  if (!out.ok()) {
    showError(out.error);
    return;
  }
  if (out.rows == 0) {
    noRecordsBox(QStringLiteral("当前没有联系记录可以输出"));
    return;
  }
  if (!ShellOpen(path))
    ShowMessageBox(QStringLiteral("你的电脑没有安装excel程序，无法完成此功能!"), QString(), QMessageBox::NoIcon,
                   QMessageBox::Ok, this);
}

}  // namespace vm
