#include "dialogs/UBelong.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "dialogs/AdminTreeFill.h"
#include "platform/ui/MessageBox.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace vm {

namespace {

// Employees carry a check state; departments none.
bool HasRadio(const QTreeWidgetItem* node) { return node->data(0, Qt::CheckStateRole).isValid(); }

}  // namespace

TFBelong::TFBelong(QWidget* parent) : TFbase(parent) {
  setWindowTitle(QStringLiteral("归属信息"));
  VSTreeQuery = new QTreeWidget(this);
  VSTreeQuery->setHeaderHidden(true);
  btnApply = new QPushButton(QStringLiteral("应用"), this);
  btnClose = new QPushButton(QStringLiteral("关闭"), this);
  connect(btnApply, &QPushButton::clicked, this, &TFBelong::btnApplyClick);
  connect(btnClose, &QPushButton::clicked, this, &TFBelong::btnCloseClick);
  connect(VSTreeQuery, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int column) {
    if (!m_setting && column == 0 && HasRadio(node)) VSTreeQueryChecked(node);
  });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnApply);
  buttons->addWidget(btnClose);
  auto* main = new QVBoxLayout(this);
  main->addWidget(VSTreeQuery, 1);
  main->addLayout(buttons);
  resize(300, 420);
}

void TFBelong::FormShow() {
  TFbase::FormShow();
  if (m_started) return;
  m_started = true;
  AdminTreeFill* fill = AdminTreeFill::Start(VSTreeQuery, DM->ADOCM->settings(), AdminTreeKind::Owners);
  connect(fill, &AdminTreeFill::nodeAdded, this, [this](QTreeWidgetItem* node, const AdminTreeRow& row) {
    m_setting = true;
    if (row.CheckType != AdminCheckType::RadioButton) {
      node->setFlags(node->flags() & ~Qt::ItemIsUserCheckable);  // departments
      m_setting = false;
      return;
    }
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
    const bool owner = !FOwnerID.isEmpty() && row.ID == FOwnerID;
    node->setCheckState(0, owner ? Qt::Checked : Qt::Unchecked);
    m_setting = false;
    if (owner) {
      FChosenID = row.ID;
      FChosenName = row.Caption;
    }
  });
  connect(fill, &AdminTreeFill::filled, this, [this](bool complete, const QString& error) {
    if (!complete) ShowMessageBox(error, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    emit treeFilled();
  });
}

void TFBelong::VSTreeQueryChecked(QTreeWidgetItem* node) {
  if (node->checkState(0) != Qt::Checked) {
    // Unticking the choice leaves nothing chosen.
    if (AdminNodeId(node) == FChosenID) {
      FChosenID.clear();
      FChosenName.clear();
    }
    return;
  }
  m_setting = true;
  for (QTreeWidgetItemIterator it(VSTreeQuery); *it; ++it)
    if (*it != node && HasRadio(*it)) (*it)->setCheckState(0, Qt::Unchecked);
  m_setting = false;
  FChosenID = AdminNodeId(node);
  FChosenName = node->text(0);
}

void TFBelong::btnApplyClick() { accept(); }

void TFBelong::btnCloseClick() { reject(); }

}  // namespace vm
