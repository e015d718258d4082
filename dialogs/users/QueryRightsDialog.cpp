/*
 * Fills a check tree of departments and employees for the rights group FModuleID on the first
 * show, ticking each employee whose row has Member equal to 1. "应用" stays disabled until the fill
 * reports that it completed; it then collects the IDs of the ticked employees and passes them,
 * with the current user, to ApplyQueryRights. Success accepts the dialog; a failure is shown and
 * the dialog stays open. Names are coloured green for departments, red for ticked employees and
 * black for the rest, and are repainted on every change of state.
 */
#include "dialogs/users/QueryRightsDialog.h"

#include "controls/CheckTreeView.h"
#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/rights/RightsGroups.h"
#include "core/users/LoginStore.h"
#include "dialogs/common/ButtonRow.h"
#include "dialogs/users/AdminTreeFill.h"
#include "platform/ui/MessageBox.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace vm {

QueryRightsDialog::QueryRightsDialog(QWidget* parent) : BaseForm(parent) {
  setWindowTitle(QStringLiteral("查看权限信息"));
  VSTreeQuery = new CheckTreeView(this);
  VSTreeQuery->setHeaderHidden(true);
  VSTreeQuery->SetCanSyncNode(true);
  btnApply = new QPushButton(QStringLiteral("应用"), this);
  btnClose = new QPushButton(QStringLiteral("关闭"), this);
  // Enabled only by the fill's end, and only when the fill completed.
  btnApply->setEnabled(false);
  connect(btnApply, &QPushButton::clicked, this, &QueryRightsDialog::btnApplyClick);
  connect(btnClose, &QPushButton::clicked, this, &QueryRightsDialog::btnCloseClick);
  connect(VSTreeQuery, &CheckTreeView::OnStateChange, this, &QueryRightsDialog::paintTexts);

  LayOverButtons(this, VSTreeQuery, {btnApply, btnClose});
  resize(320, 440);
}

void QueryRightsDialog::FormShow() {
  BaseForm::FormShow();
  if (m_started) return;
  m_started = true;
  AdminTreeFill* fill = AdminTreeFill::Start(VSTreeQuery, DM->ADOCM->settings(), AdminTreeKind::QueryRights, FModuleID);
  connect(fill, &AdminTreeFill::nodeAdded, this, [this](QTreeWidgetItem* node, const AdminTreeRow& row) {
    // Only nodes that have a parent are employees; top-level nodes are departments and get no tick
    // set here.
    if (row.Kind == AdminKindEmployee && node->parent()) VSTreeQuery->SetChecked(node, row.Member == 1);
  });
  connect(fill, &AdminTreeFill::filled, this, [this](bool complete, const QString& error) {
    // Colours every node once all the ticks from the fill are in place.
    paintTexts();
    m_filled = complete;
    btnApply->setEnabled(complete);
    if (!complete) ShowMessageBox(error, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    emit treeFilled();
  });
}

void QueryRightsDialog::paintTexts() {
  for (QTreeWidgetItemIterator it(VSTreeQuery); *it; ++it) {
    QTreeWidgetItem* node = *it;
    if (!node->parent())
      node->setForeground(0, QColor(0, 128, 0));  // departments
    else
      node->setForeground(0, VSTreeQuery->GetChecked(node) ? QColor(Qt::red) : QColor(Qt::black));
  }
}

void QueryRightsDialog::btnApplyClick() {
  // A tree that is not completely filled never reaches ApplyQueryRights, even when this method is
  // called directly.
  if (!m_filled) return;
  QStringList employees;
  for (QTreeWidgetItemIterator it(VSTreeQuery); *it; ++it)
    if ((*it)->parent() && VSTreeQuery->GetChecked(*it)) employees << AdminNodeId(*it);
  QString error;
  if (!ApplyQueryRights(*DM->ADOCM, CurrentUserID, FModuleID, employees, &error)) {
    // The admin-only refusal is shown as information; every other failure is shown as an error.
    if (error == kAdminOnlyMessage)
      ShowMessageBox(error, QString(), QMessageBox::Information, QMessageBox::Ok, this);
    else
      ShowMessageBox(error, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    return;
  }
  accept();
}

void QueryRightsDialog::btnCloseClick() { reject(); }

}  // namespace vm
