/*
 * Gives customer records numbers built from a pattern and a counter, or clears those numbers. The
 * rule edits show ProgramOptions' AutoIDFormat and AutoIDCount; "应用规则" checks them, writes them
 * back and refreshes a five-number sample. The radio buttons set m_scope, and buildTarget turns
 * that scope, the sort choice and the group tree's checks into a NumberingTarget. The add and
 * delete buttons first ask for confirmation through AskBeforeBeside, then build the target, lock
 * the controls with setRunning and run the work on a worker beside the event loop, feeding
 * progress into gview and lblview.
 */
#include "dialogs/records/CustomerNumberDialog.h"

#include "controls/CheckTreeView.h"
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DatabaseHelpers.h"
#include "core/numbering/CustomerNumber.h"
#include "dialogs/common/GroupCheckTree.h"
#include "dialogs/common/MainWindowServices.h"
#include "platform/database/ConnectionAhead.h"
#include "platform/database/Database.h"
#include "platform/database/Dataset.h"
#include "platform/database/StatementStop.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WorkBeside.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace vm {

namespace {

const QString kNoneSelected = QStringLiteral("对不起,您没有选择任何记录。");
const QString kNoGroupChecked = QStringLiteral("请至少选择一个分组。");

}  // namespace

CustomerNumberDialog::CustomerNumberDialog(Database& conn, MainWindowServices& main, Dataset* viewQuery, QWidget* parent)
    : BaseForm(parent), m_conn(conn), m_main(main), m_viewQuery(viewQuery) {
  setObjectName(QStringLiteral("fAddID"));
  setWindowTitle(QStringLiteral("添加编号"));

  auto* rule = new QGroupBox(QStringLiteral(" 自动编号规则 "), this);
  edtAutoID = new QLineEdit(rule);
  edtIDcount = new QLineEdit(rule);
  edtAutoID->setMinimumWidth(110);
  edtIDcount->setMinimumWidth(110);
  btnFormatHelp = new QToolButton(rule);
  btnFormatHelp->setText(QStringLiteral("?"));
  btnFormatHelp->setToolTip(QStringLiteral("编号使用说明"));
  btnCountHelp = new QToolButton(rule);
  btnCountHelp->setText(QStringLiteral("?"));
  btnCountHelp->setToolTip(QStringLiteral("记数使用说明"));
  Button1 = new QPushButton(QStringLiteral("应用规则"), rule);
  auto* ruleLayout = new QGridLayout(rule);
  ruleLayout->addWidget(new QLabel(QStringLiteral("显示格式"), rule), 0, 0);
  ruleLayout->addWidget(edtAutoID, 0, 1);
  ruleLayout->addWidget(btnFormatHelp, 0, 2);
  ruleLayout->addWidget(new QLabel(QStringLiteral("记数值在此基础累加"), rule), 1, 0);
  ruleLayout->addWidget(edtIDcount, 1, 1);
  ruleLayout->addWidget(btnCountHelp, 1, 2);
  ruleLayout->addWidget(Button1, 2, 1, 1, 2, Qt::AlignRight);

  auto* sample = new QGroupBox(QStringLiteral(" 编号示例 "), this);
  mmoView = new QPlainTextEdit(sample);
  mmoView->setReadOnly(true);
  (new QVBoxLayout(sample))->addWidget(mmoView);

  auto* scopeBox = new QGroupBox(QStringLiteral(" 选择要操作的记录 "), this);
  RBtnAll = new QRadioButton(QStringLiteral("全部记录"), scopeBox);
  RBtnTree = new QRadioButton(QStringLiteral("下面选中的分组记录"), scopeBox);
  RBtnView = new QRadioButton(QStringLiteral("当前表格中显示的记录"), scopeBox);
  RBtnSelect = new QRadioButton(QStringLiteral("当前表格中选中的记录"), scopeBox);
  RBtnAll->setChecked(true);
  CTree = new CheckTreeView(scopeBox);
  CTree->setObjectName(QStringLiteral("CTree"));
  CTree->SetCanSyncNode(false);
  CTree->SetOneCheck(false);
  CTree->setHeaderHidden(true);
  CTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* scopeLayout = new QGridLayout(scopeBox);
  scopeLayout->addWidget(RBtnAll, 0, 0);
  scopeLayout->addWidget(RBtnSelect, 0, 1);
  scopeLayout->addWidget(RBtnView, 1, 0);
  scopeLayout->addWidget(RBtnTree, 1, 1);
  scopeLayout->addWidget(CTree, 2, 0, 1, 2);

  auto* sortBox = new QGroupBox(QStringLiteral(" 排序方式 "), this);
  ComboBox1 = new QComboBox(sortBox);  // not editable: only fields of the list
  ComboBox11 = new QComboBox(sortBox);
  ComboBox11->addItems({QStringLiteral("升序"), QStringLiteral("降序")});
  ComboBox11->setCurrentIndex(0);
  auto* sortLayout = new QHBoxLayout(sortBox);
  sortLayout->addWidget(new QLabel(QStringLiteral("以下面字段进行排序"), sortBox));
  sortLayout->addWidget(ComboBox1, 1);
  sortLayout->addWidget(ComboBox11);

  chknotnull = new QCheckBox(QStringLiteral("只操作未编号的记录"), this);
  chknotnull->setChecked(true);
  Button3 = new QPushButton(QStringLiteral("添加编号"), this);
  Button2 = new QPushButton(QStringLiteral("删除编号"), this);
  Button4 = new QPushButton(QStringLiteral("退出"), this);
  for (QPushButton* b : {Button1, Button2, Button3, Button4}) b->setAutoDefault(false);

  // The progress bar stays hidden until setRunning shows it for a run.
  gview = new QProgressBar(this);
  gview->setOrientation(Qt::Vertical);
  gview->setTextVisible(false);
  gview->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: teal; }"));
  gview->hide();
  lblview = new QLabel(this);

  auto* left = new QVBoxLayout;
  left->addWidget(rule);
  left->addWidget(sample, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(scopeBox, 1);
  right->addWidget(sortBox);
  right->addWidget(chknotnull);
  auto* progress = new QVBoxLayout;
  progress->addWidget(lblview);
  progress->addWidget(gview, 1);
  auto* top = new QHBoxLayout;
  top->addLayout(left, 1);
  top->addLayout(right, 1);
  top->addLayout(progress);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button3);
  buttons->addWidget(Button2);
  buttons->addWidget(Button4);
  auto* whole = new QVBoxLayout(this);
  whole->addLayout(top, 1);
  whole->addLayout(buttons);
  resize(560, 420);

  connect(Button1, &QPushButton::clicked, this, &CustomerNumberDialog::Button1Click);
  connect(Button3, &QPushButton::clicked, this, &CustomerNumberDialog::Button3Click);
  connect(Button2, &QPushButton::clicked, this, &CustomerNumberDialog::Button2Click);
  // This closes through FormCloseQuery. The button is disabled while a run is under way.
  connect(Button4, &QPushButton::clicked, this, [this] { close(); });
  // Each radio click only records its scope, except the tree button, which also reloads the group
  // tree on every click.
  connect(RBtnAll, &QRadioButton::clicked, this, [this] { m_scope = NumberingScope::All; });
  connect(RBtnSelect, &QRadioButton::clicked, this, [this] { m_scope = NumberingScope::Selected; });
  connect(RBtnView, &QRadioButton::clicked, this, [this] { m_scope = NumberingScope::View; });
  connect(RBtnTree, &QRadioButton::clicked, this, &CustomerNumberDialog::RBtnTreeClick);
}

void CustomerNumberDialog::FormShow() {
  BaseForm::FormShow();
  // Setup runs only on the first show, so the rule edits and sort choices survive the dialog being
  // shown again.
  if (m_started) return;
  m_started = true;
  // This matches RBtnAll, which the constructor checks.
  m_scope = NumberingScope::All;
  try {
    for (const SortFieldChoice& f : ReadNumberingSortFields(m_conn)) {
      ComboBox1->addItem(f.caption);
      // m_sortFields stays parallel to ComboBox1's entries, and buildTarget relies on that.
      m_sortFields << f.field;
    }
  } catch (const DbError& e) {
    showError(e.message());
  }
  const int inputDate = static_cast<int>(m_sortFields.lastIndexOf(QStringLiteral("InputDate")));
  // InputDate is preselected when the list has it. Otherwise the first entry is chosen, or no
  // entry at all (-1) when the read failed and the list is empty.
  ComboBox1->setCurrentIndex(inputDate >= 0 ? inputDate : (m_sortFields.isEmpty() ? -1 : 0));
  edtAutoID->setText(ProgramOptions.AutoIDFormat);
  edtIDcount->setText(QString::number(ProgramOptions.AutoIDCount));
  ShowPreview(mmoView, ProgramOptions.AutoIDFormat, ProgramOptions.AutoIDCount);
}

bool CustomerNumberDialog::FormCloseQuery() {
  // Returning false keeps the window open. The numbering run reads m_stop and ends after its
  // current step.
  if (m_running) {
    // Esc or the close box while numbering stops it after the step under way.
    m_stop = true;
    return false;
  }
  return BaseForm::FormCloseQuery();
}

void CustomerNumberDialog::showError(const QString& message) {
  ShowMessageBox(message, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
}

// The sample shows the numbers for counter+1 through counter+5. With counter 100 it shows the
// numbers for 101 to 105. If any of the five fails, the whole sample is replaced by the pattern's
// refusal text.
void CustomerNumberDialog::ShowPreview(QPlainTextEdit* memo, const QString& format, qint64 counter) {
  memo->clear();
  QStringList lines;
  for (int i = 1; i <= 5; ++i) {
    QString why;
    const std::optional<QString> number = FormatAutoID(format, counter + i, &why);
    if (!number) {
      memo->setPlainText(InvalidAutoIDFormatText(format));
      return;
    }
    lines << *number;
  }
  memo->setPlainText(lines.join(QLatin1Char('\n')));
}

void CustomerNumberDialog::Button1Click() {
  const QString format = edtAutoID->text().trimmed();
  if (!IsValidAutoIDFormat(format)) {
    ShowMessageBox(InvalidAutoIDFormatText(format), QStringLiteral("提示"), QMessageBox::Warning, QMessageBox::Ok,
                   this);
    edtAutoID->setFocus();
    return;
  }
  bool isNumber = false;
  // An entry that is not a number, including an empty one, makes the counter the CLIENTINFO row
  // count. With 250 rows it becomes 250, and the sample then starts at 251.
  int counter = edtIDcount->text().trimmed().toInt(&isNumber);
  if (!isNumber) {
    try {
      counter = CountRows(m_conn, QStringLiteral("CLIENTINFO"));
    } catch (const DbError& e) {
      showError(e.message());
      return;
    }
  }
  // The rule is changed at once in ProgramOptions, before any numbering runs, and buttons 3 and 2
  // use it from there.
  ProgramOptions.AutoIDFormat = format;
  ProgramOptions.AutoIDCount = counter;
  edtIDcount->setText(QString::number(counter));
  ShowPreview(mmoView, format, counter);
}

void CustomerNumberDialog::RBtnTreeClick() {
  m_scope = NumberingScope::Groups;
  LoadGroupTree(QStringLiteral("总目录"));
}

void CustomerNumberDialog::LoadGroupTree(const QString& rootCaption) {
  QList<GroupChoice> groups;
  try {
    groups = ReadGroupsBelowRange(m_conn, CurrentRange);
  } catch (const DbError& e) {
    // The tree is cleared on failure, so no checks from an earlier load can reach buildTarget.
    CTree->clear();
    showError(e.message());
    return;
  }
  // Filled outside an update bracket: its closing sync would give the root
  // a check box.
  FillGroupCheckTree(CTree, rootCaption, groups);
}

bool CustomerNumberDialog::buildTarget(NumberingTarget* target) {
  target->scope = m_scope;
  target->userRange = CurrentRange;
  const int sort = ComboBox1->currentIndex();
  // The sort field is empty when ComboBox1 has no valid entry selected.
  target->sortField = sort >= 0 && sort < m_sortFields.size() ? m_sortFields[sort] : QString();
  target->descending = ComboBox11->currentIndex() == 1;
  switch (m_scope) {
    case NumberingScope::All:
      return true;
    case NumberingScope::Selected:
      // 选择全部: every record of the grid's result, by its statement, in
      // the order chosen here.
      target->resultSql = m_main.selectedResultSql();
      // When the main window offers the statement of the grid's result, the selected ids are not
      // read at all.
      if (!target->resultSql.isEmpty()) return true;
      target->selectedIds = m_main.selectedIds();
      if (target->selectedIds.isEmpty()) {
        ShowMessageBox(kNoneSelected, QStringLiteral("系统提示"), QMessageBox::Question, QMessageBox::Ok, this);
        return false;
      }
      return true;
    case NumberingScope::View:
      // A missing grid query is treated the same as an empty statement.
      target->viewSql = m_viewQuery ? m_viewQuery->sql() : QString();
      if (target->viewSql.trimmed().isEmpty()) {
        ShowMessageBox(kNoneSelected, QStringLiteral("系统提示"), QMessageBox::Question, QMessageBox::Ok, this);
        return false;
      }
      return true;
    case NumberingScope::Groups:
      for (QTreeWidgetItemIterator it(CTree); *it; ++it) {
        // Items whose UserRole data is 0 are skipped, including items whose data does not convert
        // to an int. Only checked items with a nonzero id are collected.
        const int id = (*it)->data(0, Qt::UserRole).toInt();
        if (id != 0 && CTree->GetChecked(*it)) target->groupIds << id;
      }
      if (target->groupIds.isEmpty()) {
        ShowMessageBox(kNoGroupChecked, QStringLiteral("提示"), QMessageBox::Question, QMessageBox::Ok, this);
        return false;
      }
      return true;
  }
  // This is reached only for a scope value that no case names.
  return false;
}

// Button4 is disabled as well, so during a run only Esc or the close box (FormCloseQuery) can ask
// it to stop. m_running is what FormCloseQuery reads.
void CustomerNumberDialog::setRunning(bool on) {
  m_running = on;
  for (QWidget* w : std::initializer_list<QWidget*>{Button1, Button2, Button3, Button4, RBtnAll, RBtnTree, RBtnView,
                                                    RBtnSelect, CTree, chknotnull})
    w->setEnabled(!on);
  gview->setVisible(on);
}

void CustomerNumberDialog::Button3Click() {
  const auto worker = AskBeforeBeside(m_conn.settings(), [this] {
    return ShowMessageBox(QStringLiteral("当前操作将对按新规则进行编号，如要重新请去掉只操作未编号记录，\r\n此操作不要恢复。"
                                         "确认要进行操作吗？"),
                          QString(), QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel,
                          this) == QMessageBox::Ok;
  });
  // An empty worker ends the click before any target is built. buildTarget has already told the
  // user when it returns false.
  if (!worker) return;
  NumberingTarget target;
  if (!buildTarget(&target)) return;

  setRunning(true);
  // A 0..0 range makes the bar a busy indicator until the first progress report sets a real range.
  gview->setRange(0, 0);
  gview->setValue(0);
  // Beside the event loop: the window keeps painting its progress however
  // many records there are.
  m_stop = false;
  const NumberingOutcome out = NumberTargetBeside(
      *worker, target, ProgramOptions.AutoIDFormat, ProgramOptions.AutoIDCount, chknotnull->isChecked(),
      [this](int visited, int total, const QString& number) {
        gview->setRange(0, total);
        gview->setValue(visited);
        lblview->setText(number);
      },
      m_batchRows, &m_stop);
  // The counter reported by the run is stored back and shown even when the run failed or was
  // stopped.
  ProgramOptions.AutoIDCount = static_cast<int>(out.counter);
  edtIDcount->setText(QString::number(ProgramOptions.AutoIDCount));
  setRunning(false);
  // A failure is reported ahead of a stop, and both messages give the count of numbers already
  // added.
  if (!out.ok()) {
    showError(QStringLiteral("编号未能完成：%1\r\n共添加了 %2 编号。").arg(out.error).arg(out.given));
    return;
  }
  if (out.stopped) {
    ShowMessageBox(QStringLiteral("编号已停止。共添加了 %1 编号。").arg(out.given), QString(), QMessageBox::Information,
                   QMessageBox::Ok, this);
    return;
  }
  ShowMessageBox(QStringLiteral("操作已完成。共添加了 %1 编号。").arg(out.given), QString(),
                 QMessageBox::Information, QMessageBox::Ok, this);
}

void CustomerNumberDialog::Button2Click() {
  const auto worker = AskBeforeBeside(m_conn.settings(), [this] {
    return ShowMessageBox(QStringLiteral("删除编号将会删除原有编号，此操作不要恢复。确认要进行删除操作吗？"), QString(),
                          QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel, this) == QMessageBox::Ok;
  });
  if (!worker) return;
  NumberingTarget target;
  if (!buildTarget(&target)) return;
  setRunning(true);
  gview->setRange(0, 0);
  gview->setValue(0);
  // Beside the event loop on a connection of its own, a step of records at
  // a time; Escape or Ctrl+T stops it, and the steps done stay cleared.
  StatementStop stop;
  StepsOutcome out;
  const auto progress = ProgressOnGui(gview, [this](int done, int total) {
    // qMax keeps the range from being 0..0, which would turn the bar back into a busy indicator. A
    // total of 0 gives the range 0..1.
    gview->setRange(0, qMax(total, 1));
    gview->setValue(done);
  });
  QString openError;
  // If RunBeside returns false, its open error becomes the outcome's error and is shown below.
  if (!RunBeside(
          *worker, &m_conn, stop, [&](Database& db) { out = ClearNumbers(db, target, progress, &stop, m_batchRows); },
          &openError))
    out.error = openError;
  setRunning(false);
  if (!out.ok()) {
    showError(out.error);
    return;
  }
  if (out.stopped) {
    ShowMessageBox(QStringLiteral("删除编号已停止。共删除了 %1 编号。").arg(out.written), QString(),
                   QMessageBox::Information, QMessageBox::Ok, this);
    return;
  }
  // A completed clear reports no count; only a stopped one tells how many were cleared.
  ShowMessageBox(QStringLiteral("操作已完成。"), QString(), QMessageBox::Information, QMessageBox::Ok, this);
}

}  // namespace vm
