/*
 * Builds the parts the editor's contact and attachment pages share, and the checks they make
 * before adding or deleting rows. The grid helper wraps a query in a read-only model owned by the
 * page, so the model goes when the page goes. The check before an addition first offers the host's
 * save, then reads the global CurrentClientID, so it sees the id that save left behind.
 */
#include "mainwindow/editor/RecordPageParts.h"

#include "core/records/RecordEditorStore.h"
#include "mainwindow/frame/MainWindow.h"
#include "platform/database/Database.h"
#include "platform/database/DatasetModel.h"
#include "platform/ui/GridStrings.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ReadFailureBox.h"

#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace vm {

QVBoxLayout* MakePageLayout(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

QToolBar* MakePageToolBar(QWidget* page, const QString& name) {
  auto* bar = new QToolBar(page);
  bar->setObjectName(name);
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return bar;
}

DatasetModel* ShowRowsReadOnly(QTableView* view, Dataset* query, const QList<QPair<QString, QString>>& columns,
                               QWidget* page) {
  // Parented to the page rather than to the view, so the model lives exactly as long as the page
  // does.
  auto* model = new DatasetModel(query, page);
  QStringList fields;
  // Columns appear in the order of the pairs; each caption is set on its field before the visible
  // list is fixed.
  for (const auto& [field, caption] : columns) {
    fields << field;
    model->setHeaderCaption(field, caption);
  }
  model->setVisibleFields(fields);
  model->setHeadersWhileClosed(true);
  model->setReadOnly(true);
  view->setModel(model);
  // Bound only after setModel, because the view makes a new selection model for each model it is
  // given.
  model->bindSelection(view->selectionModel());
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ShowReadFailures(query, page);
  return model;
}

bool CustomerReadyForAdding(const RecordPageHost& host, Database& conn, QWidget* parent,
                            const std::function<void(const QString&)>& showError) {
  // A host without this callback counts as not inserting, so no question is asked and no save
  // runs.
  const bool saving = host.clientInserting && host.clientInserting();
  if (saving) {
    if (ShowMessageBox(QStringLiteral("当前添加的记录没有保存,是否要保存?"), QStringLiteral("提示"),
                       QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, parent) != QMessageBox::Yes)
      return false;
    if (host.saveClient) host.saveClient();
  }
  // A save that was refused or failed leaves no customer to add to; the
  // save has said why.
  QString name;
  bool exists = false;
  try {
    // An empty id counts as no customer, and the short-circuit keeps GetClientName from running
    // for it.
    exists = !CurrentClientID.isEmpty() && GetClientName(conn, CurrentClientID, name);
  } catch (const DbError& e) {
    showError(e.message());
    return false;
  }
  // The deleted-elsewhere notice needs an id and no save just made; an empty id returns false
  // without any box.
  if (!exists && !saving && !CurrentClientID.isEmpty())
    ShowMessageBox(QStringLiteral("当前客户记录已被其他用户删除，不能添加。"), QStringLiteral("提示"),
                   QMessageBox::Information, QMessageBox::Ok, parent);
  return exists;
}

bool ConfirmDeleteRows(int count, QWidget* parent) {
  // A count of 1 or less picks the single-record text, and 2 or more the plural one, both taken
  // through the grid's text table.
  const QString text = GridText(GridTextGroup::GridMessage, count > 1 ? QStringLiteral("Delete all selected records?")
                                                                      : QStringLiteral("Delete record?"));
  return ShowMessageBox(text, QStringLiteral("确认"), QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel,
                        parent) == QMessageBox::Ok;
}

}  // namespace vm
