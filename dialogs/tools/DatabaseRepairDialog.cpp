/*
 * Hosts the repair run. The constructor stacks three panels: option check boxes, buttons, and a
 * log with a gauge that stays hidden at first. btnStartClick builds RepairSteps on the shared
 * connection with this dialog as its observer and runs it on the spot. RepairSteps then calls back
 * to log lines, drive the gauge and ask stopRequested, which pumps events so Stop and close clicks
 * are handled mid-run. m_running, m_stop and m_closeAfterRun link these paths. A stop or close
 * during a run only sets flags, and btnStartClick acts on them after run returns.
 */
#include "dialogs/tools/DatabaseRepairDialog.h"

#include "platform/ui/MessageBox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vm {

namespace {

// Converts the UTF-8 caption literals.
QString S(const char* text) { return QString::fromUtf8(text); }

QCheckBox* addOption(QVBoxLayout* layout, const char* caption, bool ticked) {
  auto* box = new QCheckBox(S(caption));
  box->setChecked(ticked);
  layout->addWidget(box);
  return box;
}

}  // namespace

DatabaseRepairDialog::DatabaseRepairDialog(Database& conn, QWidget* parent, const QString& programFolder)
    : QDialog(parent), m_conn(conn), m_programFolder(programFolder) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(S("压缩和修复数据库"));

  Panel1 = new QFrame(this);
  auto* options = new QVBoxLayout(Panel1);
  lblOptions = new QLabel(S("压缩和修复选项"));
  QFont underlined = lblOptions->font();
  underlined.setUnderline(true);
  lblOptions->setFont(underlined);
  options->addWidget(lblOptions);
  CBoxCompress = addOption(options, "压缩和修复数据库：自动修复数据库并进行压缩（耗时：中）", false);
  // Unticked and hidden, so options().compact stays false unless code ticks the box.
  CBoxCompress->hide();
  CBoxSortRecord = addOption(options, "检测数据中分组记录的有效性：删除无效的记录链接（耗时：长）", true);
  CBoxContact = addOption(options, "检测联系记录的有效性：删除无效的记录链接（耗时：长）", true);
  CBoxAttach = addOption(options, "检测附件的有效性：删除无效的记录链接（耗时：长）", true);
  CBoxRecordInfo = addOption(options, "检测记录的有效性：删除无效的记录链接（耗时：长）", true);
  CBoxRange = addOption(options, "检测查阅权限是否正常去除空记录（耗时：短）", true);
  CBoxPY = addOption(options, "自动检测记录首字拼音：自动添加首字拼音（耗时：中）", false);
  chkViewAll = addOption(options, "还原默认显示项(权限管理及员工管理处)", false);

  Panel2 = new QFrame(this);
  auto* buttons = new QHBoxLayout(Panel2);
  buttons->addStretch();
  btnStart = new QPushButton(S("开始(&S)"));
  btnClose = new QPushButton(S("关闭(&C)"));
  btnStop = new QPushButton(S("停止(&T)"));
  btnClose->setDefault(true);
  // Stop appears only while a run is going.
  btnStop->hide();
  buttons->addWidget(btnStart);
  buttons->addWidget(btnClose);
  buttons->addWidget(btnStop);
  buttons->addStretch();

  Panel3 = new QFrame(this);
  auto* view = new QVBoxLayout(Panel3);
  GaugeView = new QProgressBar;
  GaugeView->setTextVisible(true);
  GaugeView->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: rgb(166, 202, 240); }"));
  mmoView = new QPlainTextEdit;
  mmoView->setReadOnly(true);
  mmoView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmoView->setMinimumHeight(220);
  view->addWidget(GaugeView);
  view->addWidget(mmoView);
  Panel3->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1);
  layout->addWidget(Panel2);
  // Stretch factor 1 gives any extra height to the log panel.
  layout->addWidget(Panel3, 1);

  connect(btnStart, &QPushButton::clicked, this, &DatabaseRepairDialog::btnStartClick);
  connect(btnStop, &QPushButton::clicked, this, &DatabaseRepairDialog::btnStopClick);
  connect(btnClose, &QPushButton::clicked, this, &DatabaseRepairDialog::btnCloseClick);
}

void DatabaseRepairDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // FormShow runs on the first show only.
  if (!m_shown) {
    m_shown = true;
    FormShow();
  }
}

// Only the options and the buttons: the log shows once a run starts.
void DatabaseRepairDialog::FormShow() {
  if (!m_running) Panel3->hide();
  // Keeps the width and sets the height to fit the options and buttons alone.
  resize(width(), Panel1->sizeHint().height() + Panel2->sizeHint().height());
}

RepairOptions DatabaseRepairDialog::options() const {
  RepairOptions o;
  o.compact = CBoxCompress->isChecked();
  o.groupLinks = CBoxSortRecord->isChecked();
  o.contacts = CBoxContact->isChecked();
  o.attachments = CBoxAttach->isChecked();
  o.recordInfo = CBoxRecordInfo->isChecked();
  o.viewLevels = CBoxRange->isChecked();
  o.pinyinInitials = CBoxPY->isChecked();
  // Each field mirrors one box, the hidden compact box included.
  o.displayDefaults = chkViewAll->isChecked();
  return o;
}

void DatabaseRepairDialog::btnStartClick() {
  // A stop hands the buttons back at once; the run it ended may still be
  // finishing its chunk.
  if (m_running) return;
  // Set before any events are pumped below, so a second Start delivered from the event loop
  // returns at the guard.
  m_running = true;
  if (!Panel3->isVisible()) {
    Panel3->show();
    // The window grows to fit the log only the first time it appears.
    resize(width(), Panel1->sizeHint().height() + Panel2->sizeHint().height() + Panel3->sizeHint().height());
  }
  btnStart->setEnabled(false);
  btnClose->setEnabled(false);
  btnStop->show();
  mmoView->clear();
  GaugeView->setValue(0);
  // Clears a stop left over from the previous run.
  m_stop = false;
  // Lets the log panel and the disabled buttons paint before the run takes the thread.
  QCoreApplication::processEvents();

  // Lives only for this run; the dialog is passed as its RepairObserver.
  RepairSteps steps(m_conn, *this, m_programFolder);
  steps.setChunkRows(m_chunkRows);
  // run returns when the steps finish or see a stop; its outcome is kept for lastOutcome.
  m_lastOutcome = steps.run(options());

  m_running = false;
  setIdle();
  // A close asked for during the run happens here. m_running is now false, so closeEvent accepts
  // it.
  if (m_closeAfterRun) close();
}

void DatabaseRepairDialog::btnStopClick() {
  m_stop = true;
  // The buttons come back at once, but Start still returns early until the stopped run has
  // returned.
  btnStart->setEnabled(true);
  btnClose->setEnabled(true);
}

void DatabaseRepairDialog::btnCloseClick() { close(); }

void DatabaseRepairDialog::setIdle() {
  btnStart->setEnabled(true);
  btnClose->setEnabled(true);
  btnStop->hide();
}

// Closing during a run stops it first; the window closes when the run has
// ended.
void DatabaseRepairDialog::closeEvent(QCloseEvent* event) {
  if (m_running) {
    m_stop = true;
    m_closeAfterRun = true;
    // The window stays open; btnStartClick closes it when the run ends.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void DatabaseRepairDialog::reject() {
  // Esc or another reject during a run is treated like a close: it stops the run and skips
  // QDialog::reject for now.
  if (m_running) {
    m_stop = true;
    m_closeAfterRun = true;
    return;
  }
  QDialog::reject();
}

void DatabaseRepairDialog::log(const QString& line) { mmoView->appendPlainText(line); }

void DatabaseRepairDialog::progressStarted(int maximum) {
  GaugeView->setMaximum(maximum);
  GaugeView->setValue(0);
}

void DatabaseRepairDialog::progressed(int position) { GaugeView->setValue(position); }

bool DatabaseRepairDialog::stopRequested() {
  // Each check pumps pending events, which is where Stop and close clicks reach this dialog during
  // a run.
  QCoreApplication::processEvents();
  return m_stop;
}

void DatabaseRepairDialog::compactionFailed(const QString& error) {
  Q_UNUSED(error);  // already in the log
  // Parented to the dialog, so the message opens over it.
  ShowMessageBox(S("修复错误。"), S("提示"), QMessageBox::Critical, QMessageBox::Ok, this);
}

}  // namespace vm
