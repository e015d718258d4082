/*
 * Lets the batch window pick target groups from the import group list without writing anything.
 * FormShow fills the tree once, gives the root a check box and sets the root and folder icons. On
 * OK the checked groups are collected in tree order into FClassIDs and FClassCaptions for the
 * opener to read. A checked root refuses the whole choice.
 */
#include "dialogs/records/TargetGroupDialog.h"

#include "controls/CheckTreeView.h"
#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/import/ImportGroups.h"
#include "dialogs/common/ButtonRow.h"
#include "dialogs/common/GradientBanner.h"
#include "dialogs/common/GroupCheckTree.h"
#include "platform/ui/MessageBox.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace vm {

namespace {

const QString kRootCaption = QStringLiteral("总目录");

}  // namespace

TargetGroupDialog::TargetGroupDialog(QWidget* parent) : BaseForm(parent) {
  setObjectName(QStringLiteral("FSelectSort"));
  setWindowTitle(QStringLiteral("分组选择窗口"));
  PaintBox = new GradientBanner(QStringLiteral("隶属分组选择"), {QStringLiteral("请为修改的记录选择一个或多个分组名。")},
                                this);
  CheckTree = MakeFreeCheckTree(this);

  btnYes = new QPushButton(QStringLiteral("确认"), this);
  btnYes->setObjectName(QStringLiteral("btnYes"));
  btnYes->setDefault(true);
  btnClose = new QPushButton(QStringLiteral("关闭"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setAutoDefault(false);
  connect(btnYes, &QPushButton::clicked, this, &TargetGroupDialog::BtnYesClick);
  connect(btnClose, &QPushButton::clicked, this, &TargetGroupDialog::BtnCloseClick);

  QHBoxLayout* buttons = RightButtonRow({btnYes, btnClose}, 1);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(12, 10, 12, 10);
  body->addWidget(CheckTree, 1);
  body->addLayout(buttons);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  main->addWidget(PaintBox);
  main->addLayout(body, 1);
  resize(360, 420);
}

void TargetGroupDialog::FormShow() {
  BaseForm::FormShow();
  if (m_filled) return;
  m_filled = true;
  // Results from any earlier run are dropped before the tree is built.
  FClassIDs.clear();
  QList<GroupChoice> groups;
  try {
    // With no data module or connection, the group list stays empty. A read error is shown and
    // also leaves it empty, so the tree holds only the root.
    if (DM && DM->ADOCM) groups = ReadImportGroups(*DM->ADOCM);
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
  }
  FillGroupCheckTree(CheckTree, kRootCaption, groups);
  // Here the root has a check box too: checking it is refused on OK.
  QTreeWidgetItem* root = CheckTree->topLevelItem(0);
  // State index 1 gives the root a check box, so ticking the root must be refused in BtnYesClick.
  CheckTreeView::SetStateIndex(root, 1);
  root->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
  // The iterator starts at the root and walks its whole subtree. Every node other than the root
  // gets the folder icon.
  for (QTreeWidgetItemIterator it(root); *it; ++it)
    if (*it != root) (*it)->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
}

void TargetGroupDialog::BtnYesClick() {
  QTreeWidgetItem* root = CheckTree->topLevelItem(0);
  if (root && CheckTree->GetChecked(root)) {
    ShowMessageBox(QStringLiteral("请不要选择总目录"), ProductTitle, QMessageBox::NoIcon, QMessageBox::Ok, this);
    return;
  }
  FClassIDs.clear();
  QStringList captions;
  // The root is skipped, so only real groups are collected, in tree order. The IDs are read as
  // strings from each node's item data.
  for (QTreeWidgetItemIterator it(CheckTree); *it; ++it) {
    if (*it == root || !CheckTree->GetChecked(*it)) continue;
    FClassIDs << (*it)->data(0, Qt::UserRole).toString();
    captions << (*it)->text(0);
  }
  // For example, checked groups "客户" and "供应商" give "客户/供应商". With none checked, both results are
  // empty and the dialog still accepts.
  FClassCaptions = captions.join(QLatin1Char('/'));
  accept();
}

void TargetGroupDialog::BtnCloseClick() { reject(); }

}  // namespace vm
