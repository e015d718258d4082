#include "dialogs/URightQuery.h"

#include "controls/mbCheckTreeView.h"
#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/LoginStore.h"
#include "core/RightsGroups.h"
#include "dialogs/AdminTreeFill.h"
#include "dialogs/ButtonRow.h"
#include "platform/ui/MessageBox.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace vm {

TFRightQuery::TFRightQuery(QWidget* parent) : TFbase(parent) {
  setWindowTitle(QStringLiteral("查看权限信息"));
  VSTreeQuery = new TmbCheckTreeView(this);
  VSTreeQuery->setHeaderHidden(true);
  VSTreeQuery->SetCanSyncNode(true);
  btnApply = new QPushButton(QStringLiteral("应用"), this);
  btnClose = new QPushButton(QStringLiteral("关闭"), this);
  btnApply->setEnabled(false);
  connect(btnApply, &QPushButton::clicked, this, &TFRightQuery::btnApplyClick);
  connect(btnClose, &QPushButton::clicked, this, &TFRightQuery::btnCloseClick);
  connect(VSTreeQuery, &TmbCheckTreeView::OnStateChange, this, &TFRightQuery::paintTexts);

  LayOverButtons(this, VSTreeQuery, {btnApply, btnClose});
  resize(320, 440);
}

void TFRightQuery::FormShow() {
  TFbase::FormShow();
  if (m_started) return;
  m_started = true;
  AdminTreeFill* fill = AdminTreeFill::Start(VSTreeQuery, DM->ADOCM->settings(), AdminTreeKind::QueryRights, FModuleID);
  connect(fill, &AdminTreeFill::nodeAdded, this, [this](QTreeWidgetItem* node, const AdminTreeRow& row) {
    if (row.Kind == AdminKindEmployee && node->parent()) VSTreeQuery->SetChecked(node, row.Member == 1);
  });
  connect(fill, &AdminTreeFill::filled, this, [this](bool complete, const QString& error) {
    paintTexts();
    m_filled = complete;
    btnApply->setEnabled(complete);
    if (!complete) ShowMessageBox(error, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    emit treeFilled();
  });
}

void TFRightQuery::paintTexts() {
  for (QTreeWidgetItemIterator it(VSTreeQuery); *it; ++it) {
    QTreeWidgetItem* node = *it;
    if (!node->parent())
      node->setForeground(0, QColor(0, 128, 0));  // departments
    else
      node->setForeground(0, VSTreeQuery->GetChecked(node) ? QColor(Qt::red) : QColor(Qt::black));
  }
}

void TFRightQuery::btnApplyClick() {
  if (!m_filled) return;
  QStringList employees;
  for (QTreeWidgetItemIterator it(VSTreeQuery); *it; ++it)
    if ((*it)->parent() && VSTreeQuery->GetChecked(*it)) employees << AdminNodeId(*it);
  QString error;
  if (!ApplyQueryRights(*DM->ADOCM, CurrentUserID, FModuleID, employees, &error)) {
    if (error == kAdminOnlyMessage)
      ShowMessageBox(error, QString(), QMessageBox::Information, QMessageBox::Ok, this);
    else
      ShowMessageBox(error, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    return;
  }
  accept();
}

void TFRightQuery::btnCloseClick() { reject(); }

}  // namespace vm
