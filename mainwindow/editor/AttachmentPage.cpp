#include "mainwindow/editor/AttachmentPage.h"

#include "core/app/AppState.h"
#include "core/app/FileHelpers.h"
#include "core/app/TempFiles.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/records/AttachmentFiles.h"
#include "core/records/AttachmentStore.h"
#include "core/records/RecordEditorStore.h"
#include "dialogs/common/DesktopNotice.h"
#include "dialogs/records/AttachmentDialog.h"
#include "dialogs/records/AttachmentWriteBackDialog.h"
#include "mainwindow/editor/RecordPageParts.h"
#include "mainwindow/frame/MainWindow.h"
#include "platform/database/DatasetModel.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/GridStrings.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace vm {

AttachmentPage::AttachmentPage(RecordPageHost host, QWidget* parent, Dataset* query)
    : QWidget(parent), m_host(std::move(host)), m_query(query ? query : DM->qryAttach) {
  setObjectName(QStringLiteral("TabSheetAttachment"));
  auto* layout = MakePageLayout(this);
  bxbarAtt = MakePageToolBar(this, QStringLiteral("bxbarAtt"));
  const auto make = [this](const QString& text, const char* name, void (AttachmentPage::*slot)()) {
    auto* a = bxbarAtt->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  actAttAdd = make(QStringLiteral("添加"), "actAttAdd", &AttachmentPage::actAttAddExecute);
  actAttRemove = make(QStringLiteral("删除"), "actAttRemove", &AttachmentPage::actAttRemoveExecute);
  actAttOpen = make(QStringLiteral("打开"), "actAttOpen", &AttachmentPage::actAttOpenExecute);
  actAttSaveAs = make(QStringLiteral("另存为"), "actAttSaveAs", &AttachmentPage::actAttSaveAsExecute);
  actAttUpdate = make(QStringLiteral("更新到数据库"), "actAttUpdate", &AttachmentPage::actAttUpdateExecute);
  actAttUpdate->setEnabled(false);
  layout->addWidget(bxbarAtt);

  cxGridAttachDB = new QTableView(this);
  cxGridAttachDB->setObjectName(QStringLiteral("cxGridAttachDB"));
  m_model = ShowRowsReadOnly(cxGridAttachDB, m_query,
                             {{QStringLiteral("Title"), QStringLiteral("标题")},
                              {QStringLiteral("Remark"), QStringLiteral("备注")},
                              {QStringLiteral("CreateDate"), QStringLiteral("创建日期")},
                              {QStringLiteral("FileSize"), QStringLiteral("大小")},
                              {QStringLiteral("ExName"), QStringLiteral("类型")}},
                             this);
  cxGridAttachDB->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  connect(cxGridAttachDB, &QTableView::doubleClicked, this, [this] { actAttOpenExecute(); });
  layout->addWidget(cxGridAttachDB);
  enableByRows();
}

AttachmentPage::~AttachmentPage() = default;

Database& AttachmentPage::conn() const { return *DM->ADOCM; }

bool AttachmentPage::hasCurrent() const {
  return m_query->state() == Dataset::State::Browse && m_query->currentRow() >= 0;
}

void AttachmentPage::showError(const QString& message) {
  ShowMessageBox(message, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
}

void AttachmentPage::openList(const QString& clientId) {
  m_query->close();
  m_query->setSql(AttachmentListSql(clientId));
  m_query->open();
}

void AttachmentPage::RefreshAttachmentList(const QString& clientId) {
  if (!m_host.isActive || !m_host.isActive()) return;
  try {
    openList(clientId);
  } catch (const DbError& e) {
    showError(e.message());
  }
  const bool rows = m_query->isOpen() && !m_query->isEmpty();
  if (!rows) {
    for (QAction* a : {actAttRemove, actAttOpen, actAttSaveAs}) a->setEnabled(false);
  } else if (m_host.editMode && m_host.editMode()) {
    for (QAction* a : {actAttAdd, actAttRemove, actAttOpen, actAttSaveAs}) a->setEnabled(true);
  }
}

void AttachmentPage::ReloadAttachments() {
  try {
    openList(CurrentClientID);
  } catch (const DbError& e) {
    showError(e.message());
  }
  enableByRows();
}

void AttachmentPage::enableByRows() {
  const bool rows = m_query->isOpen() && !m_query->isEmpty();
  for (QAction* a : {actAttRemove, actAttOpen, actAttSaveAs}) a->setEnabled(rows);
}

void AttachmentPage::logForCustomer(const QString& prefix) {
  QString name;
  try {
    GetClientName(conn(), CurrentClientID, name);
  } catch (const DbError&) {
    // The log line names nobody; the change itself is done.
  }
  WriteOperationLog(prefix + QLatin1Char('"') + name + QLatin1Char('"'));
}

// ------------------------------------------------------------------ adding

void AttachmentPage::actAttAddExecute() {
  if (!CheckRight(CurrentRightModule, 122, true)) return;
  // Only a customer whose row exists gets files.
  if (!CustomerReadyForAdding(m_host, conn(), this, [this](const QString& message) { showError(message); })) return;
  AddAttachment();
}

bool AttachmentPage::AddAttachment() {
  const QString file = ChooseOpenFileName(this, QStringLiteral("选择一个附加文件"));
  if (file.isEmpty()) return false;
  QPointer<AttachmentDialog> dlg = new AttachmentDialog(nullptr);
  dlg->edtPath->setText(file);
  const bool ok = dlg->exec() == QDialog::Accepted && dlg;
  NewAttachment a;
  if (ok) {
    a.clientId = CurrentClientID;
    a.title = dlg->edtTitle->text();
    a.exName = dlg->edtExName->text();
    a.remark = dlg->mmoRemark->toPlainText();
    a.fileSize = dlg->edtFileSize->text();
  }
  delete dlg.data();
  if (!ok) return false;
  try {
    InsertAttachment(conn(), a, ReadWholeFile(file));
  } catch (const DbError& e) {
    showError(e.message());
    return false;
  } catch (const SystemError& e) {
    showError(e.message());
    return false;
  }
  logForCustomer(QStringLiteral("添加了一条附件,联系人为"));
  ReloadAttachments();
  return true;
}

// ---------------------------------------------------------------- removing

QList<int> AttachmentPage::selectedIds() const {
  QList<int> ids;
  if (!m_query->isOpen()) return ids;
  const int column = m_query->fieldIndex(QStringLiteral("ID"));
  QList<int> rows;
  for (const QModelIndex& index : cxGridAttachDB->selectionModel()->selectedRows()) rows << index.row();
  if (rows.isEmpty() && m_query->currentRow() >= 0) rows << m_query->currentRow();
  std::sort(rows.begin(), rows.end());
  for (int row : rows) ids << m_query->valueAt(row, column).toInt();
  return ids;
}

void AttachmentPage::actAttRemoveExecute() {
  if (!CheckRight(CurrentRightModule, 124, true)) return;
  const QList<int> ids = selectedIds();
  if (ids.isEmpty()) return;
  if (!ConfirmDeleteRows(ids.size(), this)) return;
  int removed = 0;
  try {
    removed = DeleteAttachments(conn(), ids);
  } catch (const DbError& e) {
    showError(e.message());
    return;
  }
  // Files another workstation removed first were not removed by this user.
  if (removed > 0) logForCustomer(QStringLiteral("删除了附件,联系人为"));
  ReloadAttachments();
}

// ------------------------------------------------------- opening and saving

void AttachmentPage::actAttOpenExecute() {
  if (!CheckRight(CurrentRightModule, 121, true)) return;
  if (!hasCurrent()) return;
  QString path;
  int id = 0;
  try {
    id = m_query->value(QStringLiteral("ID")).toInt();
    const QByteArray bytes = ReadAttachmentBytes(conn(), id);
    path = WriteOpenedCopy(m_query->text(QStringLiteral("Title")), m_query->text(QStringLiteral("ExName")), bytes,
                           m_tempFolder.isEmpty() ? TempFolder : m_tempFolder);
  } catch (const DbError& e) {
    showError(e.message());
    return;
  } catch (const SystemError& e) {
    showError(e.message());
    return;
  }
  AttachmentsOpened = true;
  m_opened << OpenedAttachment{path, id};
  if (m_host.openedFiles) *m_host.openedFiles << path;
  actAttUpdate->setEnabled(true);
  if (!ShellOpenFile(path)) showError(QStringLiteral("无法打开文件 %1").arg(path));
}

void AttachmentPage::actAttSaveAsExecute() {
  if (!CheckRight(CurrentRightModule, 121, true)) return;
  if (!hasCurrent()) return;
  const QString exName = m_query->text(QStringLiteral("ExName"));
  const QString proposed = m_query->text(QStringLiteral("Title")) + exName;
  const QString filter = exName.isEmpty() ? QStringLiteral("*.*") : QStringLiteral("*%1;;*.*").arg(exName);
  // The type's extension goes on a name typed without one inside the
  // dialog, before it asks about replacing: the file confirmed is written.
  QString suffix = exName;
  while (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  const QString chosen = ChooseSaveFileName(this, QString(), proposed, filter, SaveDialogOption::ConfirmOverwrite,
                                            SaveTarget::UserDocument, suffix);
  if (chosen.isEmpty()) return;
  try {
    const QByteArray bytes = ReadAttachmentBytes(conn(), m_query->value(QStringLiteral("ID")).toInt());
    WriteWholeFile(chosen, bytes);
  } catch (const DbError& e) {
    showError(e.message());
  } catch (const SystemError& e) {
    showError(e.message());
  }
}

// --------------------------------------------------------------- writing back

void AttachmentPage::forgetOpened(int index, bool removeFile) {
  const QString path = m_opened.at(index).path;
  if (removeFile && QFile::exists(path)) QFile::remove(path);
  m_opened.removeAt(index);
  if (m_host.openedFiles) m_host.openedFiles->removeOne(path);
}

void AttachmentPage::actAttUpdateExecute() {
  if (!AttachmentsOpened) return;
  if (!CheckRight(CurrentRightModule, 124, true)) return;
  QPointer<AttachmentWriteBackDialog> dlg = new AttachmentWriteBackDialog(window());
  for (const OpenedAttachment& o : m_opened) dlg->addItem(QFileInfo(o.path).fileName(), o.id);
  const bool ok = dlg->exec() == QDialog::Accepted && dlg;
  QStringList checked;
  if (ok)
    for (int row : dlg->checkedRows()) checked << dlg->chklst1->item(row)->text();
  delete dlg.data();
  if (!ok) return;
  for (const QString& name : checked) {
    int index = -1;
    for (int i = 0; i < m_opened.size() && index < 0; ++i)
      if (QFileInfo(m_opened[i].path).fileName() == name) index = i;
    if (index < 0) continue;
    const OpenedAttachment o = m_opened[index];
    try {
      const QByteArray bytes = ReadWholeFile(o.path);
      UpdateAttachmentBlob(conn(), o.id, bytes, AttachmentSizeText(bytes.size()));
    } catch (const DbError& e) {
      // What is not yet written back stays opened for another try; the
      // user is told where the changed copy is (its row may be gone).
      showError(e.message() + QStringLiteral("\r\n\r\n修改过的文件仍保存在：") + QDir::toNativeSeparators(o.path));
      RefreshAttachmentList(CurrentClientID);
      return;
    } catch (const SystemError& e) {
      showError(e.message());
      RefreshAttachmentList(CurrentClientID);
      return;
    }
    forgetOpened(index, true);
  }
  for (int i = m_opened.size() - 1; i >= 0; --i) forgetOpened(i, true);
  RefreshAttachmentList(CurrentClientID);
  NoticeSide = 3;
  NoticeSeconds = 2;
  ShowNotice(QStringLiteral(" 操作成功!"), 3);
  actAttUpdate->setEnabled(false);
}

}  // namespace vm
