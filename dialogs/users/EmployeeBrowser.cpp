/*
 * Manages departments and employees in one modal window: a department tree on the left and, on the
 * right, a grid of the employees in the focused department. The tree is filled once per window by
 * an AdminTreeFill started in FormShow. Choosing a department node reopens the shared employee
 * dataset with that department's SQL, and the grid takes its columns from Employee's field
 * settings. Each action opens EmployeeDialog, DepartmentDialog or ColumnSettingsDialog modally and
 * deletes it afterwards through a QPointer. Department changes go through the store functions, and
 * the tree node is then changed in place. Every DbError ends in showError. Closing the window
 * cancels any pending edit and closes the dataset.
 */
#include "dialogs/users/EmployeeBrowser.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/fields/ColumnSettings.h"
#include "core/users/EmployeeStore.h"
#include "core/users/LoginStore.h"
#include "core/users/Session.h"
#include "dialogs/common/GridBuilders.h"
#include "dialogs/users/AdminTreeFill.h"
#include "dialogs/users/ColumnSettingsDialog.h"
#include "dialogs/users/DepartmentDialog.h"
#include "dialogs/users/EmployeeDialog.h"
#include "platform/database/DatasetModel.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vm {

namespace {

// A QPointer turns null if the dialog was already destroyed, and deleting a null pointer does
// nothing, so this is harmless in that case.
template <typename Dialog>
void freeDialog(QPointer<Dialog>& d) {
  delete d.data();
}

}  // namespace

// The employee dataset belongs to the data module; this window opens and closes it but does not
// own it.
EmployeeBrowser::EmployeeBrowser(QWidget* parent) : BrowseForm(parent), m_conn(*DM->ADOCM), m_employees(DM->qryEmployee) {
  setWindowTitle(QStringLiteral("用户管理"));

  // Left: the departments.
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  pnl1 = new QLabel(QStringLiteral(" 部门信息"), Panel1);
  pnl1->setObjectName(QStringLiteral("pnl1"));
  pnl1->setAutoFillBackground(true);
  pnl1->setFrameShape(QFrame::StyledPanel);
  actDeptAdd = new QAction(style()->standardIcon(QStyle::SP_FileDialogNewFolder), QStringLiteral("添加"), this);
  actDeptAdd->setObjectName(QStringLiteral("actDeptAdd"));
  actDeptEdt = new QAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("编辑"), this);
  actDeptEdt->setObjectName(QStringLiteral("actDeptEdt"));
  actDeptDel = new QAction(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("删除"), this);
  actDeptDel->setObjectName(QStringLiteral("actDeptDel"));
  bxbarDept = new QToolBar(Panel1);
  bxbarDept->setObjectName(QStringLiteral("bxbarDept"));
  bxbarDept->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bxbarDept->setIconSize(QSize(16, 16));
  bxbarDept->addActions({actDeptAdd, actDeptEdt, actDeptDel});
  VSTree = new QTreeWidget(Panel1);
  VSTree->setObjectName(QStringLiteral("VSTree"));
  VSTree->setHeaderHidden(true);
  VSTree->setSelectionBehavior(QAbstractItemView::SelectRows);
  VSTree->setAllColumnsShowFocus(true);
  VSTree->setContextMenuPolicy(Qt::CustomContextMenu);
  pmTree = new QMenu(VSTree);
  pmTree->setObjectName(QStringLiteral("pmTree"));
  pmTree->addActions({actDeptAdd, actDeptEdt, actDeptDel});
  connect(VSTree, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { pmTree->popup(VSTree->viewport()->mapToGlobal(pos)); });
  auto* leftLayout = new QVBoxLayout(Panel1);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(0);
  leftLayout->addWidget(pnl1);
  leftLayout->addWidget(bxbarDept);
  leftLayout->addWidget(VSTree, 1);

  // The base's panel goes to the right of a splitter.
  auto* splitter = new QSplitter(this);
  splitter->setObjectName(QStringLiteral("Splitter1"));
  // The splitter takes Panel3's place in the base form's layout; Panel3 then moves into the
  // splitter's right side.
  layout()->replaceWidget(Panel3, splitter);
  splitter->addWidget(Panel1);
  splitter->addWidget(Panel3);
  // Gives extra width to the right side (index 1), the employee panel.
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({230, 550});

  // The base's refresh action and search panel are hidden in this window.
  actRefresh->setVisible(false);
  bxToolWinSeach->setVisible(false);
  connect(actInsert, &QAction::triggered, this, &EmployeeBrowser::actInsertExecute);
  connect(actEdit, &QAction::triggered, this, &EmployeeBrowser::actEditExecute);
  connect(actDelete, &QAction::triggered, this, &EmployeeBrowser::actDeleteExecute);
  connect(actSetGrid, &QAction::triggered, this, &EmployeeBrowser::actSetGridExecute);
  connect(actSetSeach, &QAction::triggered, this, &EmployeeBrowser::actSetSeachExecute);
  connect(actExit, &QAction::triggered, this, &QWidget::close);
  connect(actDeptAdd, &QAction::triggered, this, &EmployeeBrowser::actDeptAddExecute);
  connect(actDeptEdt, &QAction::triggered, this, &EmployeeBrowser::actDeptEdtExecute);
  connect(actDeptDel, &QAction::triggered, this, &EmployeeBrowser::actDeptDelExecute);
  // A double-click on a row does the same as the edit action.
  connect(cxGridDB, &QAbstractItemView::doubleClicked, this, &EmployeeBrowser::actEditExecute);
  // Passes only the new current item; the previous item is ignored.
  connect(VSTree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { VSTreeFocusChanged(current); });

  // FormCreate: the grid's columns from the field settings of Employee.
  auto* model = new DatasetModel(m_employees, this);
  model->setHeadersWhileClosed(true);
  // If the columns cannot be built, the error is shown and the model is still installed.
  try {
    BuildGridForTable(m_conn, QStringLiteral("Employee"), cxGridDB, model);
  } catch (const DbError& e) {
    showError(e.message());
  }
  setGridModel(model);
  model->bindSelection(cxGridDB->selectionModel());
  resize(780, 480);
}

EmployeeBrowser::~EmployeeBrowser() {
  // Detaches the model from the grid before the dataset it reads is closed.
  cxGridDB->setModel(nullptr);
  if (m_employees->isOpen()) m_employees->close();
}

void EmployeeBrowser::showError(const QString& message) {
  ShowMessageBox(message, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
}

void EmployeeBrowser::FormShow() {
  BrowseForm::FormShow();
  // FormShow may run on each show; this flag starts the fill only on the first one.
  if (m_filled) return;  // the tree is filled once per window
  m_filled = true;
  // The fill is kept so that treeFill can return it.
  m_fill = AdminTreeFill::Start(VSTree, m_conn.settings(), AdminTreeKind::Departments);
  connect(m_fill, &AdminTreeFill::nodeAdded, this, [this](QTreeWidgetItem* node, const AdminTreeRow& row) {
    // The root node gets the home icon and every other node the folder icon.
    node->setIcon(0, style()->standardIcon(row.Kind == AdminKindRoot ? QStyle::SP_DirHomeIcon : QStyle::SP_DirIcon));
  });
  connect(m_fill, &AdminTreeFill::filled, this, [this](bool complete, const QString& error) {
    // A fill that stops with a message is reported; one that stops without a message stays silent.
    if (!complete && !error.isEmpty()) showError(error);
  });
}

void EmployeeBrowser::FormClose(CloseAction& action) {
  BrowseForm::FormClose(action);
  if (m_employees->isOpen()) {
    // A pending edit is cancelled first, so closing does not post it.
    if (m_employees->state() != Dataset::State::Browse) m_employees->cancel();
    m_employees->close();
  }
}

void EmployeeBrowser::VSTreeFocusChanged(QTreeWidgetItem* node) {
  // Any node that is not a department leaves the grid showing the employees it already had.
  if (AdminNodeKind(node) != AdminKindGroup) return;  // the root changes nothing
  try {
    if (m_employees->isOpen()) m_employees->close();
    m_employees->setSql(EmployeesOfDeptSql(AdminNodeId(node)));
    m_employees->open();
  } catch (const DbError& e) {
    showError(e.message());
  }
}

QTreeWidgetItem* EmployeeBrowser::focusedDept() const {
  QTreeWidgetItem* node = VSTree->currentItem();
  return AdminNodeKind(node) == AdminKindGroup ? node : nullptr;
}

QString EmployeeBrowser::currentEmployeeId() const {
  // Empty when the set is closed or has no current row; every caller treats empty as nothing to
  // do.
  if (!m_employees->isOpen() || m_employees->currentRow() < 0) return {};
  return m_employees->value(QStringLiteral("ID")).toString();
}

bool EmployeeBrowser::refuseSystemUser() {
  // Reads IsSystem from the current row; any nonzero value blocks both editing and deleting.
  if (m_employees->value(QStringLiteral("IsSystem")).toInt() == 0) return false;
  ShowMessageBox(QStringLiteral("系统默认用户不能修改及删除。"), QString(), QMessageBox::Information, QMessageBox::Ok,
                 this);
  return true;
}

void EmployeeBrowser::actInsertExecute() {
  // Held through a QPointer so that freeDialog is harmless even if the dialog is destroyed during
  // exec.
  QPointer<EmployeeDialog> info = new EmployeeDialog(m_conn, m_employees, this);
  info->FMode = 1;
  info->exec();
  freeDialog(info);
}

void EmployeeBrowser::actEditExecute() {
  const QString id = currentEmployeeId();
  if (id.isEmpty() || refuseSystemUser()) return;
  QPointer<EmployeeDialog> info = new EmployeeDialog(m_conn, m_employees, this);
  info->FEmployeeID = id;
  info->FMode = 2;
  info->exec();
  freeDialog(info);
}

// Checks run in order: the employee owns records (refuse), has a login, a refusal from the login
// rules (refuse), then confirmation, then the delete itself.
void EmployeeBrowser::actDeleteExecute() {
  const QString id = currentEmployeeId();
  if (id.isEmpty() || refuseSystemUser()) return;
  try {
    if (EmployeeOwnsRecords(m_conn, id)) {
      ShowMessageBox(QStringLiteral("当前用户名下有记录,请先删除此用户名的记录才能进行删除操作."),
                     QStringLiteral("提示"), QMessageBox::Information, QMessageBox::Ok, this);
      return;
    }
    const bool hasLogin = EmployeeHasLogin(m_conn, id);
    // The login goes with its employee: what core/ would refuse (an
    // administrator's login to a user who is no administrator, the last
    // administrator, a login beyond his rights) is said before asking.
    const QString refusal = hasLogin ? LoginDeleteRefusal(m_conn, id, CurrentUserID) : QString();
    if (!refusal.isEmpty()) {
      ShowMessageBox(refusal, QString(), QMessageBox::Information, QMessageBox::Ok, this);
      return;
    }
    // With a login the question is Yes/No; without one it is Ok/Cancel. Anything but Yes or Ok
    // stops the delete.
    if (hasLogin) {
      if (ShowMessageBox(QStringLiteral("在登陆用户中有此用户名,是否要直接进行删除操作."), QString(),
                         QMessageBox::Information, QMessageBox::Yes | QMessageBox::No, this) != QMessageBox::Yes)
        return;
    } else if (ShowMessageBox(QStringLiteral("真的要执行删除操作吗?此操作不可恢复!"), QStringLiteral("提示"),
                              QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel, this) != QMessageBox::Ok) {
      return;
    }
    QString error;
    // DeleteEmployee works on the current row of the set and reports its refusal through the error
    // text.
    if (!DeleteEmployee(*m_employees, CurrentUserID, &error))
      ShowMessageBox(error, QString(), QMessageBox::Information, QMessageBox::Ok, this);
  } catch (const DbError& e) {
    showError(e.message());
  }
}

void EmployeeBrowser::showColumnSettings(int mode) {
  // Mode and table are set before exec because the dialog's FormShow reads them.
  QPointer<ColumnSettingsDialog> set = new ColumnSettingsDialog(this);
  set->FMode = mode;
  set->FTableName = QStringLiteral("Employee");
  set->exec();
  freeDialog(set);
}

void EmployeeBrowser::actSetGridExecute() { showColumnSettings(ColumnSettingsGrid); }

void EmployeeBrowser::actSetSeachExecute() { showColumnSettings(ColumnSettingsSearch); }

void EmployeeBrowser::actDeptAddExecute() {
  QPointer<DepartmentDialog> dept = new DepartmentDialog(m_conn, this);
  dept->FMode = 1;
  // The department is written only when the dialog was accepted, and with the boxes it still
  // holds.
  if (dept->exec() == QDialog::Accepted) {
    try {
      const QString id = AddDept(m_conn, dept->edtName->text(), dept->edtPhone->text(), dept->edtAddress->text());
      // The node goes under the first top-level item; if the tree has none yet, the row is saved
      // but no node appears.
      if (QTreeWidgetItem* root = VSTree->topLevelItem(0)) {
        auto* node = new QTreeWidgetItem(root);
        SetAdminNodeData(node, id, dept->edtName->text(), 1, AdminKindGroup);
        node->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
      }
    } catch (const DbError& e) {
      showError(e.message());
    }
  }
  freeDialog(dept);
}

void EmployeeBrowser::actDeptEdtExecute() {
  QTreeWidgetItem* node = focusedDept();
  // The department whose text equals SystemDeptName is never edited.
  if (!node || node->text(0) == SystemDeptName()) return;
  try {
    DeptRecord rec;
    // If the record is not found, nothing happens and no message is shown.
    if (!ReadDept(m_conn, AdminNodeId(node), &rec)) return;
    QPointer<DepartmentDialog> dept = new DepartmentDialog(m_conn, this);
    dept->FMode = 2;
    dept->FDeptID = rec.DeptID;
    dept->edtName->setText(rec.DeptName);
    dept->edtPhone->setText(rec.Phone);
    dept->edtAddress->setText(rec.Address);
    // The typed values are copied into rec before freeDialog deletes the boxes they came from.
    const bool ok = dept->exec() == QDialog::Accepted;
    if (ok) {
      rec.DeptName = dept->edtName->text();
      rec.Phone = dept->edtPhone->text();
      rec.Address = dept->edtAddress->text();
    }
    freeDialog(dept);
    if (!ok) return;
    // The database is updated first; if it fails, the node keeps its old name.
    UpdateDept(m_conn, rec);
    node->setText(0, rec.DeptName);
  } catch (const DbError& e) {
    showError(e.message());
  }
}

void EmployeeBrowser::actDeptDelExecute() {
  QTreeWidgetItem* node = focusedDept();
  if (!node) return;
  try {
    // A false result means the department still has employees, and the node stays.
    if (!DeleteDept(m_conn, AdminNodeId(node))) {
      ShowMessageBox(QStringLiteral("此部门下面还有人员，不能进行删除操作。"), QString(), QMessageBox::Information,
                     QMessageBox::Ok, this);
      return;
    }
    // Removes the node from the tree only after the row is gone.
    delete node;
  } catch (const DbError& e) {
    showError(e.message());
  }
}

}  // namespace vm
