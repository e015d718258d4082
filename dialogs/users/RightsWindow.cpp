/*
 * A window with three tabs. The first lists logins from qryRightUser and offers add, edit, delete,
 * password and refresh actions; each opens a dialog or calls into core and rereads the list
 * afterwards. The second and third tabs share one group tree panel, pnlView, which moves to
 * whichever of them is shown; the tree is filled on the first visit after each show. Focusing a
 * group loads its 18 operation-right boxes, whether the current user may edit them, and its
 * members into qryRightQuery. The second tab stores the ticked boxes; the third opens
 * QueryRightsDialog for the group's query rights. Database errors appear as error boxes, refusals
 * from core as information boxes.
 */
#include "dialogs/users/RightsWindow.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/rights/RightsGroups.h"
#include "core/rights/RightsGuard.h"
#include "core/users/LoginAuth.h"
#include "core/users/LoginStore.h"
#include "core/users/Session.h"
#include "dialogs/common/GridBuilders.h"
#include "dialogs/users/AddLoginDialog.h"
#include "dialogs/users/AdminTreeFill.h"
#include "dialogs/users/ChangePasswordDialog.h"
#include "dialogs/users/QueryRightsDialog.h"
#include "dialogs/users/RightsGroupDialog.h"
#include "platform/database/DatasetModel.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ReadFailureBox.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vm {

namespace {

QTableView* MakeGrid(QWidget* parent) {
  auto* grid = new QTableView(parent);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  return grid;
}

QToolBar* MakeToolBar(QWidget* parent) {
  auto* bar = new QToolBar(parent);
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return bar;
}

// Invalid and null values count as false, and so does 0; any other integer counts as true.
bool FlagOf(const QVariant& v) { return v.isValid() && !v.isNull() && v.toInt() != 0; }

}  // namespace

RightsWindow::RightsWindow(QWidget* parent) : BaseForm(parent), m_users(DM->qryRightUser), m_members(DM->qryRightQuery) {
  setWindowTitle(QStringLiteral("权限操作"));
  resize(780, 520);

  pgcmain = new QTabWidget(this);
  cxTabSheet1 = new QWidget;
  cxTabSheet2 = new QWidget;
  cxTabSheet3 = new QWidget;
  pgcmain->addTab(cxTabSheet1, QStringLiteral("操作员管理"));
  pgcmain->addTab(cxTabSheet2, QStringLiteral("操作权限管理"));
  pgcmain->addTab(cxTabSheet3, QStringLiteral("查询权限管理"));
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(4, 4, 4, 4);
  main->addWidget(pgcmain);

  // ---- page 1: logins
  auto* bar1 = MakeToolBar(cxTabSheet1);
  actInsert = bar1->addAction(QStringLiteral("增加"), this, &RightsWindow::actInsertExecute);
  actEdit = bar1->addAction(QStringLiteral("编辑"), this, &RightsWindow::actEditExecute);
  actDelete = bar1->addAction(QStringLiteral("删除"), this, &RightsWindow::actDeleteExecute);
  actRefresh = bar1->addAction(QStringLiteral("刷新"), this, &RightsWindow::actRefreshExecute);
  actModifyPword = bar1->addAction(QStringLiteral("修改密码"), this, &RightsWindow::actModifyPwordExecute);
  actExit = new QAction(QStringLiteral("退出"), this);
  connect(actExit, &QAction::triggered, this, &RightsWindow::actExitExecute);
  bar1->addAction(actExit);
  m_users->setUniqueTable(QStringLiteral("RightUser"), {QStringLiteral("UserID")});
  m_usersModel = new DatasetModel(m_users, this);
  ShowReadFailures(m_users, this);
  m_usersModel->setReadOnly(true);
  cxGridUserDB = MakeGrid(cxTabSheet1);
  cxGridUserDB->setModel(m_usersModel);
  m_usersModel->bindSelection(cxGridUserDB->selectionModel());
  // A double-click on a row acts like "编辑".
  connect(cxGridUserDB, &QTableView::doubleClicked, this, &RightsWindow::actEditExecute);
  auto* l1 = new QVBoxLayout(cxTabSheet1);
  l1->setContentsMargins(0, 0, 0, 0);
  l1->addWidget(bar1);
  l1->addWidget(cxGridUserDB, 1);

  // ---- the group tree panel
  pnlView = new QWidget(cxTabSheet2);
  pnlView->setFixedWidth(220);
  auto* title = new QLabel(QStringLiteral(" 权限组信息"), pnlView);
  title->setStyleSheet(QStringLiteral("background: rgb(200,200,200); padding: 3px;"));
  auto* treeBar = MakeToolBar(pnlView);
  actTreeAdd = treeBar->addAction(QStringLiteral("添加"), this, &RightsWindow::actTreeAddExecute);
  actTreeEdt = treeBar->addAction(QStringLiteral("编辑"), this, &RightsWindow::actTreeEdtExecute);
  actTreeDel = treeBar->addAction(QStringLiteral("删除"), this, &RightsWindow::actTreeDelExecute);
  // This action is shared by the tree's context menu and the third tab's toolbar; actExit is
  // likewise shared by the first and third tabs.
  actTreeRefreshSystem = new QAction(QStringLiteral("更新系统管理部"), this);
  connect(actTreeRefreshSystem, &QAction::triggered, this, &RightsWindow::actTreeRefreshSystemExecute);
  VSTreeView = new QTreeWidget(pnlView);
  VSTreeView->setHeaderHidden(true);
  VSTreeView->setSelectionBehavior(QAbstractItemView::SelectRows);
  VSTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  pmview = new QMenu(this);
  pmview->addAction(actTreeAdd);
  pmview->addAction(actTreeEdt);
  pmview->addAction(actTreeDel);
  pmview->addAction(actTreeRefreshSystem);
  connect(VSTreeView, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { pmview->popup(VSTreeView->viewport()->mapToGlobal(pos)); });
  connect(VSTreeView, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* node) { VSTreeViewFocusChanged(node); });
  auto* lv = new QVBoxLayout(pnlView);
  lv->setContentsMargins(0, 0, 0, 0);
  lv->setSpacing(0);
  lv->addWidget(title);
  lv->addWidget(treeBar);
  lv->addWidget(VSTreeView, 1);

  // ---- page 2: operation rights
  pnl1 = new QWidget(cxTabSheet2);
  auto* boxes1 = new QGridLayout(pnl1);
  pnl2 = new QWidget(pnl1);
  auto* boxes2 = new QGridLayout(pnl2);
  boxes2->setContentsMargins(0, 8, 0, 0);
  // There are 18 boxes in kRightBoxes order. The first 12 go into pnl1 in 4 rows of 3, for example
  // i = 7 at row 2, column 1. The last 6 go into pnl2 in 2 rows of 3, for example i = 14 at row 0,
  // column 2. pnl2 is then placed as row 4 of pnl1.
  for (int i = 0; i < 18; ++i) {
    const RightBox& box = kRightBoxes[i];
    RightBoxes[i] = new QCheckBox(QString::fromUtf8(box.caption), i < 12 ? pnl1 : pnl2);
    RightBoxes[i]->setObjectName(QString::fromLatin1(box.name));
    if (i < 12)
      boxes1->addWidget(RightBoxes[i], i / 3, i % 3);
    else
      boxes2->addWidget(RightBoxes[i], (i - 12) / 3, (i - 12) % 3);
  }
  boxes1->addWidget(pnl2, 4, 0, 1, 3);
  // The stretch on the empty row 5 keeps the boxes at the top of the panel.
  boxes1->setRowStretch(5, 1);
  btnApply = new QPushButton(QStringLiteral("应用"), cxTabSheet2);
  btnunSelectAll = new QPushButton(QStringLiteral("清空"), cxTabSheet2);
  btnSelectAll = new QPushButton(QStringLiteral("全选"), cxTabSheet2);
  // Stays disabled until VSTreeViewFocusChanged finds a group the current user may edit.
  btnApply->setEnabled(false);
  connect(btnApply, &QPushButton::clicked, this, &RightsWindow::btnApplyClick);
  connect(btnunSelectAll, &QPushButton::clicked, this, &RightsWindow::btnunSelectAllClick);
  connect(btnSelectAll, &QPushButton::clicked, this, &RightsWindow::btnSelectAllClick);
  auto* rightButtons = new QHBoxLayout;
  rightButtons->addStretch();
  rightButtons->addWidget(btnApply);
  rightButtons->addWidget(btnunSelectAll);
  rightButtons->addWidget(btnSelectAll);
  auto* rightSide2 = new QVBoxLayout;
  rightSide2->addWidget(pnl1, 1);
  rightSide2->addLayout(rightButtons);
  auto* l2 = new QHBoxLayout(cxTabSheet2);
  l2->setContentsMargins(0, 0, 0, 0);
  l2->addWidget(pnlView);
  l2->addLayout(rightSide2, 1);

  // ---- page 3: query rights
  auto* bar3 = MakeToolBar(cxTabSheet3);
  actViewSet = bar3->addAction(QStringLiteral("编辑查询权限"), this, &RightsWindow::actViewSetExecute);
  actViewSet->setEnabled(false);
  bar3->addAction(actTreeRefreshSystem);
  bar3->addAction(actExit);
  m_membersModel = new DatasetModel(m_members, this);
  ShowReadFailures(m_members, this);
  m_membersModel->setReadOnly(true);
  cxGridViewDB = MakeGrid(cxTabSheet3);
  cxGridViewDB->setModel(m_membersModel);
  auto* rightSide3 = new QVBoxLayout;
  rightSide3->addWidget(bar3);
  rightSide3->addWidget(cxGridViewDB, 1);
  auto* l3 = new QHBoxLayout(cxTabSheet3);
  l3->setContentsMargins(0, 0, 0, 0);
  l3->addLayout(rightSide3, 1);

  connect(pgcmain, &QTabWidget::currentChanged, this, &RightsWindow::pgcmainChange);

  // A failure here is shown, but the window is still usable.
  try {
    BuildGridForTable(conn(), QStringLiteral("RightUser"), cxGridUserDB, m_usersModel);
    BuildGridForTable(conn(), QStringLiteral("RightQuery"), cxGridViewDB, m_membersModel);
  } catch (const DbError& e) {
    showError(e.message());
  }
}

Database& RightsWindow::conn() const { return *DM->ADOCM; }

void RightsWindow::showError(const QString& message) {
  ShowMessageBox(message, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
}

void RightsWindow::showRefusal(const QString& message) {
  ShowMessageBox(message, QString(), QMessageBox::Information, QMessageBox::Ok, this);
}

void RightsWindow::FormShow() {
  BaseForm::FormShow();
  // Resetting both flags makes the next visit to the second or third tab fill the group tree
  // again, and blocks adding groups until that fill ends.
  m_treeStarted = false;
  m_treeFilled = false;
  try {
    // The login list is reread from the start on each show.
    m_users->close();
    m_users->setSql(RightUserListSql());
    m_users->open();
  } catch (const DbError& e) {
    showError(e.message());
  }
  // currentChanged does not fire when the window opens on an unchanged second or third tab, so the
  // panel is placed and the fill started directly here.
  if (pgcmain->currentIndex() != 0) pgcmainChange(pgcmain->currentIndex());
}

void RightsWindow::refreshLogins() {
  try {
    // A dataset left closed, for example by a failed open in FormShow, is opened fresh instead of
    // refreshed.
    if (m_users->isOpen())
      m_users->refresh();
    else {
      m_users->setSql(RightUserListSql());
      m_users->open();
    }
  } catch (const DbError& e) {
    showError(e.message());
  }
}

void RightsWindow::pgcmainChange(int index) {
  // The logins tab has no group panel, so it needs nothing here.
  if (index != 1 && index != 2) return;
  QWidget* page = index == 1 ? cxTabSheet2 : cxTabSheet3;
  // The panel moves only when it sits on the other tab. insertWidget(0) puts it left of the page's
  // content; both page layouts are QHBoxLayouts, which the static_cast relies on.
  if (pnlView->parentWidget() != page) {
    auto* layout = static_cast<QBoxLayout*>(page->layout());
    pnlView->setParent(page);
    layout->insertWidget(0, pnlView);
  }
  pnlView->show();
  if (m_treeStarted) return;
  m_treeStarted = true;
  AdminTreeFill* fill = AdminTreeFill::Start(VSTreeView, conn().settings(), AdminTreeKind::RightGroups);
  connect(fill, &AdminTreeFill::filled, this, [this](bool complete, const QString& error) {
    // Set even when the fill fails, so adding a group only has to wait for the fill to end.
    m_treeFilled = true;
    if (!complete) showError(error);
    emit groupTreeFilled();
  });
}

// ---- logins ------------------------------------------------------------

void RightsWindow::actRefreshExecute() { refreshLogins(); }

void RightsWindow::actInsertExecute() {
  // QPointer becomes null if the dialog is destroyed while exec runs; deleting a null pointer does
  // nothing.
  QPointer<AddLoginDialog> dialog = new AddLoginDialog(this);
  dialog->FMode = 1;
  const int result = dialog->exec();
  delete dialog;
  if (result == QDialog::Accepted) refreshLogins();
}

void RightsWindow::actEditExecute() {
  // Every login action needs an open list with a current row.
  if (!m_users->isOpen() || m_users->currentRow() < 0) return;
  try {
    // A system login is refused before any dialog opens.
    if (FlagOf(m_users->value(QStringLiteral("IsSystem")))) {
      showRefusal(kSystemUserMessage);
      return;
    }
    QPointer<AddLoginDialog> dialog = new AddLoginDialog(this);
    dialog->setEditedLogin(m_users->text(QStringLiteral("UserID")), m_users->text(QStringLiteral("DeptID")),
                           m_users->text(QStringLiteral("ModuleID")), m_users->text(QStringLiteral("DeptName")),
                           m_users->text(QStringLiteral("Name")), m_users->text(QStringLiteral("ModuleName")),
                           FlagOf(m_users->value(QStringLiteral("IsForbid"))),
                           m_users->value(QStringLiteral("RangeRefer")).toInt());
    const int result = dialog->exec();
    delete dialog;
    if (result == QDialog::Accepted) refreshLogins();
  } catch (const DbError& e) {
    showError(e.message());
  }
}

void RightsWindow::actDeleteExecute() {
  if (!m_users->isOpen() || m_users->currentRow() < 0) return;
  try {
    if (FlagOf(m_users->value(QStringLiteral("IsSystem")))) {
      showRefusal(kSystemUserMessage);
      return;
    }
    // When the list holds a single login, that login is never deleted.
    if (m_users->recordCount() == 1) {
      ShowMessageBox(kOnlyLoginMessage, QStringLiteral("提示"), QMessageBox::Warning, QMessageBox::Ok, this);
      return;
    }
    const QString userId = m_users->text(QStringLiteral("UserID"));
    // What core/ would refuse is said before anything is asked: an
    // administrator's login or one beyond a user who is no administrator.
    const QString refusal = LoginDeleteRefusal(conn(), userId, CurrentUserID);
    if (!refusal.isEmpty()) {
      showRefusal(refusal);
      return;
    }
    // A system login gets an extra yes/no question before the usual confirmation.
    if (IsSystemUser(conn(), userId)) {
      if (ShowMessageBox(kDeleteAdminQuestion, QStringLiteral("提示"), QMessageBox::Question,
                         QMessageBox::Yes | QMessageBox::No, this) != QMessageBox::Yes)
        return;
    }
    if (ShowMessageBox(QStringLiteral("真的要执行删除操作吗?此操作不可恢复!"), QStringLiteral("提示"),
                       QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel, this) != QMessageBox::Ok)
      return;
    QString error;
    // The list is reread even after a refusal, so it shows what the database now holds.
    if (!DeleteLogin(conn(), userId, CurrentUserID, &error)) showRefusal(error);
    refreshLogins();
  } catch (const DbError& e) {
    showError(e.message());
  }
}

void RightsWindow::actModifyPwordExecute() {
  if (!m_users->isOpen() || m_users->currentRow() < 0) return;
  try {
    const QString userId = m_users->text(QStringLiteral("UserID"));
    // A current user who is an administrator skips both checks below.
    if (!CurrentUserIsSystem && FlagOf(m_users->value(QStringLiteral("IsSystem")))) {
      showRefusal(kSystemUserMessage);
      return;
    }
    // Nor a login that can do or see more than he can (core/ refuses it too).
    if (!CurrentUserIsSystem &&
        (IsSystemUser(conn(), userId) || !MaySetPassword(conn(), LoadActorRights(conn(), CurrentUserID), userId))) {
      showRefusal(kAdminOnlyMessage);
      return;
    }
    // An administrator is not asked for the old password; anybody else
    // types the login's current one.
    if (!ChangePasswordOf(conn(), userId, !CurrentUserIsSystem, this)) return;
    refreshLogins();
  } catch (const DbError& e) {
    showError(e.message());
  }
}

void RightsWindow::actExitExecute() { close(); }

// ---- rights groups -------------------------------------------------------

QTreeWidgetItem* RightsWindow::focusedGroup() const {
  // Returns the current node only when it is a group and not a top-level node; otherwise it
  // returns null.
  QTreeWidgetItem* node = VSTreeView->currentItem();
  return node && AdminNodeKind(node) == AdminKindGroup && node->parent() ? node : nullptr;
}

void RightsWindow::reopenMembers() {
  try {
    // The members query is rebuilt for FModuleID each time, so the grid always shows the focused
    // group.
    m_members->close();
    m_members->setSql(GroupMembersSql(FModuleID));
    m_members->open();
  } catch (const DbError& e) {
    showError(e.message());
  }
}

void RightsWindow::VSTreeViewFocusChanged(QTreeWidgetItem* node) {
  // Reset first, so a null node, a top-level node or a failed load leaves it false.
  FIsSystemGroup = false;
  if (!node) return;
  // A top-level node disables both buttons but leaves FModuleID, the boxes and the members grid as
  // they were.
  if (!node->parent()) {
    actViewSet->setEnabled(false);
    btnApply->setEnabled(false);
    return;
  }
  FModuleID = AdminNodeId(node);
  // Cleared first, so a failed load shows no rights ticked rather than the previous group's.
  for (QCheckBox* box : RightBoxes) box->setChecked(false);
  // Stays false when a database call fails, which keeps Apply and the query-rights action
  // disabled.
  bool mayEdit = false;
  try {
    const QSet<int> rights = LoadGroupRights(conn(), FModuleID);
    for (int i = 0; i < 18; ++i) RightBoxes[i]->setChecked(rights.contains(kRightBoxes[i].category));
    // Known by its flag, so a group without members keeps its rights too.
    FIsSystemGroup = IsAdministratorGroup(conn(), FModuleID);
    // Shown as core/ enforces it: a user who is not an administrator leaves
    // his own group alone and gives no right he does not hold himself.
    const ActorRights actor = LoadActorRights(conn(), CurrentUserID);
    mayEdit = MayEditGroup(conn(), actor, FModuleID);
    for (int i = 0; i < 18; ++i)
      RightBoxes[i]->setEnabled(mayEdit && (MayGrant(actor, kRightBoxes[i].category) || RightBoxes[i]->isChecked()));
  } catch (const DbError& e) {
    showError(e.message());
  }
  reopenMembers();
  // The tooltip gives the reason the controls cannot change anything, and is cleared when they
  // can.
  const QString why = mayEdit ? QString() : kAdminOnlyMessage;
  for (QWidget* w :
       {static_cast<QWidget*>(btnApply), static_cast<QWidget*>(btnSelectAll), static_cast<QWidget*>(btnunSelectAll)})
    w->setToolTip(why);
  actViewSet->setToolTip(why.isEmpty() ? actViewSet->text() : why);
  // An administrator group never gets Apply or query-rights editing here; only "全选" writes its
  // rights.
  actViewSet->setEnabled(!FIsSystemGroup && mayEdit);
  btnApply->setEnabled(!FIsSystemGroup && mayEdit);
}

void RightsWindow::showApplyFailure(const QString& error) {
  if (error == kAdminOnlyMessage)
    showRefusal(error);
  else
    showError(error);
}

void RightsWindow::btnApplyClick() {
  // Needs a focused non-top-level group that is not an administrator group.
  if (FModuleID.isEmpty() || FIsSystemGroup) return;
  QList<int> categories;
  for (int i = 0; i < 18; ++i)
    if (RightBoxes[i]->isChecked()) categories << kRightBoxes[i].category;
  QString error;
  // Success shows nothing; the boxes already show what was stored.
  if (!ApplyGroupRights(conn(), CurrentUserID, FModuleID, categories, &error)) showApplyFailure(error);
}

void RightsWindow::btnunSelectAllClick() {
  // Disabled boxes keep their state, except in an administrator group, where every box changes.
  for (QCheckBox* box : RightBoxes)
    if (box->isEnabled() || FIsSystemGroup) box->setChecked(false);
}

void RightsWindow::btnSelectAllClick() {
  for (QCheckBox* box : RightBoxes)
    if (box->isEnabled() || FIsSystemGroup) box->setChecked(true);
  // Only an administrator group writes at once; for other groups, "应用" stores the ticks.
  if (!FIsSystemGroup) return;
  // An administrator group can only be given every right.
  QList<int> categories;
  // Every one of the 18 categories is stored, whatever the boxes show.
  for (const RightBox& box : kRightBoxes) categories << box.category;
  QString error;
  if (!ApplyGroupRights(conn(), CurrentUserID, FModuleID, categories, &error)) showApplyFailure(error);
}

void RightsWindow::actTreeAddExecute() {
  // A new group is hung under the first top-level node, so the tree must be filled and have one.
  if (!m_treeFilled || VSTreeView->topLevelItemCount() == 0) return;
  QString newId;
  QPointer<RightsGroupDialog> dialog = new RightsGroupDialog(this);
  // newId is captured by reference and set by CreateRightsGroup when it succeeds; the lambda is
  // used only while exec runs, and newId outlives the dialog.
  dialog->FSave = [this, &newId](const QString& name, const QString& remark, QString* error) {
    return CreateRightsGroup(conn(), name, remark, &newId, error);
  };
  const int result = dialog->exec();
  // The name is read before the dialog is deleted; a dialog destroyed during exec gives an empty
  // name.
  const QString name = dialog ? dialog->edtName->text() : QString();
  delete dialog;
  if (result != QDialog::Accepted || newId.isEmpty()) return;
  auto* node = new QTreeWidgetItem(VSTreeView->topLevelItem(0));
  SetAdminNodeData(node, newId, name, 1, AdminKindGroup);
}

void RightsWindow::actTreeEdtExecute() {
  QTreeWidgetItem* node = focusedGroup();
  // The general manager group is neither edited nor deleted from here.
  if (!node || node->text(0) == kGeneralManagerGroup) return;
  const QString id = AdminNodeId(node);
  try {
    QString name, remark;
    // When ReadRightsGroup returns false, the action ends without a message.
    if (!ReadRightsGroup(conn(), id, &name, &remark)) return;
    QPointer<RightsGroupDialog> dialog = new RightsGroupDialog(this);
    dialog->edtName->setText(name);
    dialog->mmoRemark->setPlainText(remark);
    dialog->FSave = [this, id](const QString& n, const QString& r, QString* error) {
      return UpdateRightsGroup(conn(), CurrentUserID, id, n, r, error);
    };
    const int result = dialog->exec();
    const QString newName = dialog ? dialog->edtName->text() : QString();
    delete dialog;
    // Only the node's text is updated; the tree is not refilled.
    if (result == QDialog::Accepted) node->setText(0, newName);
  } catch (const DbError& e) {
    showError(e.message());
  }
}

void RightsWindow::actTreeDelExecute() {
  QTreeWidgetItem* node = focusedGroup();
  if (!node || node->text(0) == kGeneralManagerGroup) return;
  QString error;
  if (!DeleteRightsGroup(conn(), CurrentUserID, AdminNodeId(node), &error)) {
    showRefusal(error);
    return;
  }
  // Deleting the item removes it from the tree; this happens only after the database delete
  // succeeded.
  delete node;
}

void RightsWindow::actTreeRefreshSystemExecute() {
  QString error;
  // A failure is shown the same way as a failed apply of rights.
  if (!RefreshAdministratorQueryRights(conn(), CurrentUserID, &error)) {
    showApplyFailure(error);
    return;
  }
  // The members grid is reread only when it was open, so that it shows the refreshed rights.
  if (m_members->isOpen()) reopenMembers();
}

void RightsWindow::actViewSetExecute() {
  if (FModuleID.isEmpty() || FIsSystemGroup) return;
  QPointer<QueryRightsDialog> dialog = new QueryRightsDialog(this);
  dialog->FModuleID = FModuleID;
  const int result = dialog->exec();
  delete dialog;
  // The members grid is reread only when the query rights were stored.
  if (result == QDialog::Accepted) reopenMembers();
}

}  // namespace vm
