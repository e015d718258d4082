/*
 * Shows the full group tree with check boxes and ticks the groups the record FClientID already
 * belongs to. FormShow builds the tree once from the groups visible to the session, then ticks the
 * stored links. On "确认" the ticked groups are collected in tree order: their IDs become the
 * record's links through SetRecordClasses, and their captions go into the client query's
 * ClassView.
 */
#include "dialogs/records/RecordGroupsDialog.h"

#include "controls/CheckTreeView.h"
#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/groups/RecordClassChoice.h"
#include "core/import/ImportGroups.h"
#include "dialogs/common/ButtonRow.h"
#include "dialogs/common/GradientBanner.h"
#include "dialogs/common/GroupCheckTree.h"
#include "platform/database/Database.h"
#include "platform/database/Dataset.h"
#include "platform/ui/MessageBox.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace vm {

namespace {

const QString kRootCaption = QStringLiteral("总目录");

// The group ID is stored as item data in column 0. A node whose data is not a number gives 0.
int nodeId(const QTreeWidgetItem* node) { return node->data(0, Qt::UserRole).toInt(); }

}  // namespace

RecordGroupsDialog::RecordGroupsDialog(QWidget* parent) : BaseForm(parent) {
  setObjectName(QStringLiteral("FSelectClass"));
  setWindowTitle(QStringLiteral("分组选择窗口"));
  resize(330, 420);

  PaintBox = new GradientBanner(QStringLiteral("隶属分组选择"),
                                {QStringLiteral("请在原有的分组中选择一个或多个分组名。")}, this);
  Label1 = PaintBox->title();
  Label2 = PaintBox->lines().front();
  auto* Bevel1 = new QFrame(this);
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);

  CheckTree = MakeFreeCheckTree(this);

  BtnYes = new QPushButton(QStringLiteral("确认"), this);
  BtnYes->setObjectName(QStringLiteral("BtnYes"));
  BtnYes->setDefault(true);
  BtnClose = new QPushButton(QStringLiteral("取消"), this);
  BtnClose->setObjectName(QStringLiteral("BtnClose"));
  QHBoxLayout* buttons = RightButtonRow({BtnYes, BtnClose}, 1);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(10, 4, 10, 8);
  body->addWidget(CheckTree, 1);
  body->addLayout(buttons);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  main->addWidget(PaintBox);
  main->addWidget(Bevel1);
  main->addLayout(body, 1);

  connect(BtnYes, &QPushButton::clicked, this, &RecordGroupsDialog::BtnYesClick);
  connect(BtnClose, &QPushButton::clicked, this, &RecordGroupsDialog::BtnCloseClick);
}

void RecordGroupsDialog::SetViewOnly(bool viewOnly) { BtnYes->setVisible(!viewOnly); }

void RecordGroupsDialog::FormShow() {
  BaseForm::FormShow();
  // The tree is filled and ticked only on the first show, so showing again keeps the user's ticks.
  if (m_filled) return;
  m_filled = true;
  try {
    FillTree(kRootCaption);
    CheckRecordGroups(FClientID);
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
  }
}

void RecordGroupsDialog::FillTree(const QString& rootCaption) {
  FillGroupCheckTree(CheckTree, rootCaption, ReadVisibleGroups(*DM->ADOCM, CurrentSession));
}

QTreeWidgetItem* RecordGroupsDialog::nodeOfGroup(int id) const {
  for (QTreeWidgetItemIterator it(CheckTree); *it; ++it)
    if (CheckTreeView::StateIndex(*it) >= 1 && nodeId(*it) == id) return *it;
  return nullptr;
}

void RecordGroupsDialog::CheckRecordGroups(const QString& clientId) {
  // A linked group that has no node in the tree (for example, one not visible to the session) is
  // passed over and stays unticked.
  for (int id : RecordClassIDs(*DM->ADOCM, clientId))
    if (QTreeWidgetItem* node = nodeOfGroup(id)) CheckTree->SetChecked(node, true);
}

void RecordGroupsDialog::BtnYesClick() {
  QList<int> ids;
  QStringList captions;
  for (QTreeWidgetItemIterator it(CheckTree); *it; ++it) {
    if (!CheckTree->GetChecked(*it)) continue;
    // The root is recognised by its caption. Ticking it cancels the whole confirmation before
    // anything is written.
    if ((*it)->text(0) == kRootCaption) {
      ShowMessageBox(QStringLiteral("请不要选择总目录"), QString(), QMessageBox::NoIcon, QMessageBox::Ok, this);
      return;
    }
    ids << nodeId(*it);
    captions << (*it)->text(0);
  }
  Dataset* q = DM->QryViewClient;
  // The links change at once, like a save of an existing record.
  const bool inserting = q && q->state() == Dataset::State::Insert;
  if (!inserting && !CheckRight(CurrentRightModule, 103, true)) return;
  QString error;
  if (!SetRecordClasses(*DM->ADOCM, CurrentSession, FClientID, ids, &error)) {
    ShowMessageBox(error, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    return;
  }
  // The query is changed only when it is open on a row and has a ClassView field. A browsed row is
  // put into edit first so setValue is allowed. A row already in edit or insert just gets the new
  // value. With groups "A" and "B" ticked the value is "A/B", and with none ticked it is an empty
  // string.
  if (q && q->isOpen() && q->currentRow() >= 0 && q->hasField(QStringLiteral("ClassView"))) {
    if (q->state() == Dataset::State::Browse) q->edit();
    q->setValue(QStringLiteral("ClassView"), captions.join(QLatin1Char('/')));
  }
  accept();
}

void RecordGroupsDialog::BtnCloseClick() { reject(); }

}  // namespace vm
