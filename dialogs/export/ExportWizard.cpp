/*
 * Runs the three-page export wizard: page 0 picks a format, page 1 the records and checked fields,
 * and entering page 2 runs the export synchronously inside ChangePage. RunExport brackets one
 * Export call with setRunning. Export picks the file, builds an ExportPlan from the pages'
 * controls and hands it to runToEnd, which steps the ExportRun while pumping events so the gauge
 * moves and the stop button still works. A stop is only the FStopRequested flag: btnExitClick sets
 * it, the loop reads it between steps, and RunExport closes the wizard afterwards if it was set.
 */
#include "dialogs/export/ExportWizard.h"

#include "controls/CheckTreeView.h"
#include "core/app/AppState.h"
#include "core/app/FileHelpers.h"
#include "core/export/ExportFields.h"
#include "core/import/ImportGroups.h"
#include "dialogs/common/GroupCheckTree.h"
#include "dialogs/common/MainWindowServices.h"
#include "platform/database/Database.h"
#include "platform/database/WaitBeside.h"
#include "platform/system/Clock.h"
#include "platform/system/Shell.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/HelpTopic.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ProgressBeside.h"
#include "platform/ui/WorkBeside.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace vm {

namespace {

const QString kStopQuestion =
    QStringLiteral("系统没有完成工作,确定在中断操作吗?\r\n\r\n注意:如果是导入现在中断则不能加入到选中的分组中!");
const QString kFinished = QStringLiteral("已经完成数据的导出!");
const QString kNoFileChosen = QStringLiteral("用户没有选择保存文件，当前操作被禁止!");
const QString kFileExists = QStringLiteral("当前文件件已经存在,系统将自动修改文件名。");

void CheckAll(QListWidget* list, bool on) {
  // Sets every item's check state; the 全部选择 and 全部取消 buttons on the field list use it.
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Restores the cursor however the run ends.
class WaitCursor {
 public:
  // Each object pushes one override cursor and its destructor pops it, so every early return in
  // runToEnd restores the cursor.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// While it lives, the run's file work (the workbook written whole at its
// end, a file put in place or dropped: ExportRun.h) runs on a worker
// thread while the wizard's loop paints, input held back as in any wait
// beside the window. It cannot be stopped once begun: Esc is taken and
// does nothing.
class FileWorkBeside {
 public:
  FileWorkBeside()
      : m_previous(SetBesideRunner([](const std::function<void()>& work, const std::function<void()>& interrupt) {
          HeldRun run;
          run.body = [&work] {
            CallBesideWorkHook();
            work();
          };
          run.onStop = interrupt;
          return !RunHeld(run);
        })) {}
  // Puts back whatever runner was in place before, so later waits behave as they did.
  ~FileWorkBeside() { SetBesideRunner(std::move(m_previous)); }
  FileWorkBeside(const FileWorkBeside&) = delete;
  FileWorkBeside& operator=(const FileWorkBeside&) = delete;

 private:
  BesideRunner m_previous;
};

}  // namespace

ExportWizard::ExportWizard(Database& conn, MainWindowServices& services, QWidget* parent)
    : WizardFrame(parent), m_conn(conn), m_services(services) {
  setObjectName(QStringLiteral("Fxoutput"));
  setWindowTitle(QStringLiteral("导出向导"));
  // The pages exist from here on, but none is shown until the first showEvent calls startWizard.
  buildPages();
  resize(600, 480);
}

void ExportWizard::buildPages() {
  // Page 0: the form.
  const WizardKindPage p0 = addKindPage(QStringLiteral("选择导出格式"), QStringLiteral("请选择要导出的文件格式"),
                                        [this] { ListBoxFileClick(); });
  ListBoxFile = p0.list;
  LabelRead = p0.note;

  // Page 1: records and fields.
  auto* p1 = new QWidget;
  auto* scopeBox = new QGroupBox(QStringLiteral(" 选择要导出的记录 "), p1);
  RBtnAll = new QRadioButton(QStringLiteral("全部记录"), scopeBox);
  RBtnAll->setObjectName(QStringLiteral("RBtnAll"));
  RBtnAll->setChecked(true);
  RBtnSelect = new QRadioButton(QStringLiteral("当前表格中选中的记录"), scopeBox);
  RBtnSelect->setObjectName(QStringLiteral("RBtnSelect"));
  RBtnTree = new QRadioButton(QStringLiteral("下面选中的分组记录"), scopeBox);
  RBtnTree->setObjectName(QStringLiteral("RBtnTree"));
  RBtnView = new QRadioButton(QStringLiteral("当前表格中的记录"), scopeBox);
  RBtnView->setObjectName(QStringLiteral("RBtnView"));
  CTree = new CheckTreeView(scopeBox);
  CTree->setObjectName(QStringLiteral("CTree"));
  CTree->SetOneCheck(false);
  CTree->setHeaderHidden(true);
  CTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  CTree->hide();
  auto* ls = new QVBoxLayout(scopeBox);
  for (QRadioButton* b : {RBtnAll, RBtnSelect, RBtnTree, RBtnView}) ls->addWidget(b);
  ls->addWidget(CTree, 1);
  ls->addStretch();
  connect(RBtnAll, &QRadioButton::clicked, this, [this] { setScope(1); });
  connect(RBtnSelect, &QRadioButton::clicked, this, [this] { setScope(2); });
  connect(RBtnView, &QRadioButton::clicked, this, [this] { setScope(3); });
  connect(RBtnTree, &QRadioButton::clicked, this, [this] {
    setScope(4);
    CTree->show();
    FillGroupTree(CTree, QStringLiteral("总目录"));
  });

  auto* fieldBox = new QGroupBox(QStringLiteral(" 字段名 "), p1);
  CheckLBoxField = new QListWidget(fieldBox);
  CheckLBoxField->setObjectName(QStringLiteral("CheckLBoxField"));
  BtnSelect = new QPushButton(QStringLiteral("全部选择"), fieldBox);
  BtnSelect->setObjectName(QStringLiteral("BtnSelect"));
  BtnUnSelect = new QPushButton(QStringLiteral("全部取消"), fieldBox);
  BtnUnSelect->setObjectName(QStringLiteral("BtnUnSelect"));
  btnSaveList = new QPushButton(QStringLiteral("保存"), fieldBox);
  btnSaveList->setObjectName(QStringLiteral("btnSaveList"));
  auto* fieldButtons = new QHBoxLayout;
  fieldButtons->addWidget(BtnSelect);
  fieldButtons->addWidget(BtnUnSelect);
  fieldButtons->addWidget(btnSaveList);
  auto* lf = new QVBoxLayout(fieldBox);
  lf->addWidget(CheckLBoxField, 1);
  lf->addLayout(fieldButtons);
  connect(BtnSelect, &QPushButton::clicked, this, [this] { CheckAll(CheckLBoxField, true); });
  connect(BtnUnSelect, &QPushButton::clicked, this, [this] { CheckAll(CheckLBoxField, false); });
  connect(btnSaveList, &QPushButton::clicked, this, [this] { btnSaveListClick(); });
  auto* l1 = new QHBoxLayout(p1);
  l1->addWidget(scopeBox, 1);
  l1->addWidget(fieldBox, 1);
  addPage(p1, QStringLiteral("选择导出内容"),
          QStringLiteral("请选择要导出的字段名及要导出的内容(可去掉不必导出的字段):"));

  // Page 2: the run.
  const WizardRunPage p2 = MakeWizardRunPage(QStringLiteral("打开导出文件目录"), QStringLiteral("btnViewFolder"));
  LabelFinish = p2.finish;
  GaugeF = p2.gauge;
  btnViewFolder = p2.button;
  connect(btnViewFolder, &QPushButton::clicked, this, [this] { btnViewFolderClick(); });
  addPage(p2.page, QStringLiteral("导出操作"), QStringLiteral("请等待操作完成"));
}

void ExportWizard::showEvent(QShowEvent* event) {
  WizardFrame::showEvent(event);
  // m_started keeps a later show, after a hide for example, from restarting the wizard and
  // refilling the format list.
  if (m_started) return;
  m_started = true;
  // Scope 1 is the one RBtnAll stands for, and RBtnAll is checked by default.
  FScope = 1;
  startWizard();
}

// ---- pages ----------------------------------------------------------------

void ExportWizard::ChangePage(int FromPage, int ToPage) {
  if (FromPage == 0 && ToPage == 0) {
    ListBoxFile->clear();
    ListBoxFile->addItems({QStringLiteral("导出至Mircosoft Excel文件"), QStringLiteral("导出至文本文件(以逗号分隔)"),
                           QStringLiteral("导出联系人的邮件地址(用于群发邮件)")});
    // The kind starts as the default case of ListBoxFileClick; the call below sets it again from
    // row 0.
    FExportKind = 3;
    ListBoxFile->setCurrentRow(0);
    // Calling it directly does not depend on the row-change signal having fired. Running it twice
    // is harmless, since it only sets the note, the kind and Next.
    ListBoxFileClick();
  } else if (FromPage == 0 && ToPage == 1) {
    FillFieldList();
  } else if (FromPage == 1 && ToPage == 2) {
    // RunExport blocks here until the run ends; ShowPage's UpdateButtons runs only after it
    // returns.
    RunExport();
  }
}

void ExportWizard::ListBoxFileClick() {
  // Rows 1 and 2 pick their own kinds; any other row, including -1 for no selection, falls to the
  // default kind 3.
  switch (ListBoxFile->currentRow()) {
    case 1:
      LabelRead->setText(WizardLines(
          QStringLiteral("把本通讯录中的记录导出至\r以逗号为分隔符的文本文件中,\r后涰名可以为 .txt 或 .csv 。")));
      FExportKind = 4;
      break;
    case 2:
      LabelRead->setText(
          WizardLines(QStringLiteral("把本通讯录中的联系人的电子邮件地址导出成以\";\"为间隔的Txt文件\r\n后涰名为 .txt, "
                                     "此文件可以用记事本打开。")));
      FExportKind = 7;
      break;
    default:
      LabelRead->setText(WizardLines(QStringLiteral("把本通讯录中的记录导出至\rMricosof Excel 文件格式")));
      FExportKind = 3;
      break;
  }
  btnNext->setEnabled(true);
}

void ExportWizard::FillFieldList() {
  CheckLBoxField->clear();
  FieldNames.clear();
  QList<ExportField> fields;
  // When LoadExportFields throws, the error is shown and fields stays empty, leaving the list
  // empty.
  try {
    fields = LoadExportFields(m_conn);
  } catch (const DbError& e) {
    showFailure(e.message());
  }
  for (const ExportField& f : fields) {
    auto* item = new QListWidgetItem(f.caption, CheckLBoxField);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(f.checked ? Qt::Checked : Qt::Unchecked);
    // FieldNames runs parallel to the rows: row i shows the caption, and FieldNames[i] holds the
    // field name it stands for.
    FieldNames << f.fieldName;
  }
}

void ExportWizard::setScope(int scope) {
  FScope = scope;
  // Only scope 4 keeps the tree; RBtnTree's handler shows and fills it after setting the scope.
  if (scope != 4) CTree->hide();
}

void ExportWizard::FillGroupTree(CheckTreeView* tree, const QString& rootCaption) {
  // Errors while reading the group tree go to the warning box instead of stopping the page.
  ReadGroupCheckTree(m_conn, CurrentSession, tree, rootCaption,
                     [this](const QString& message) { showFailure(message); });
}

void ExportWizard::btnSaveListClick() {
  QList<ExportField> fields;
  for (int i = 0; i < CheckLBoxField->count(); ++i)
    fields.append(
        {CheckLBoxField->item(i)->text(), FieldNames.value(i), CheckLBoxField->item(i)->checkState() == Qt::Checked});
  QString error;
  // Success and failure both use the Information icon; on failure the error text is added on its
  // own line.
  if (SaveExportChoice(m_conn, fields, &error)) {
    ShowMessageBox(QStringLiteral("保存参数成功"), QStringLiteral("提示"), QMessageBox::Information, QMessageBox::Ok,
                   this);
  } else {
    ShowMessageBox(QStringLiteral("保存参数错误") + QStringLiteral("\n") + error, QStringLiteral("提示"),
                   QMessageBox::Information, QMessageBox::Ok, this);
  }
}

// ---- the run --------------------------------------------------------------

QString ExportWizard::DefaultFileName() {
  // The suffix is an underscore, the two-digit year, another underscore, then the two-digit month
  // and day.
  return QStringLiteral("蓝栎客户管理") + Clock::currentDate().toString(QStringLiteral("_yy_MMdd"));
}

ExportSelection ExportWizard::selection() const {
  ExportSelection s;
  // FScope is cast straight to ExportScope, so the radio buttons' numbers 1 to 4 must match that
  // enum's values.
  s.scope = static_cast<ExportScope>(FScope);
  s.session = CurrentSession;
  s.viewSql = CurrentViewSql;
  s.orderBy = CurrentOrderBy;
  if (FScope == 2) s.selectedIds = m_services.selectedIds();
  // 选择全部: every record of the grid's result, by its statement.
  if (const QString whole = m_services.selectedResultSql(); FScope == 2 && !whole.isEmpty()) {
    s.scope = ExportScope::View;
    s.viewSql = whole;
  }
  if (FScope == 4) {
    for (QTreeWidgetItemIterator it(CTree); *it; ++it) {
      // Items whose UserRole data is 0, or is not a number, are skipped, as are unchecked items.
      const int id = (*it)->data(0, Qt::UserRole).toInt();
      if (id != 0 && CTree->GetChecked(*it)) s.groupIds << id;
    }
  }
  return s;
}

QString ExportWizard::askFileName(const QString& filter, const QString& extension) {
  // The m_saveFileName hook, when set, replaces the dialog; either way the caller passes the dated
  // default name and the filter.
  QString path = m_saveFileName ? m_saveFileName(DefaultFileName(), filter)
                                : ChooseSaveFileName(this, QString(), DefaultFileName(), filter,
                                                     SaveDialogOption::DontConfirmOverwrite);
  if (path.isEmpty()) return {};
  // Only a name without a suffix gets the default extension, so a .txt name chosen under the CSV
  // filter keeps .txt.
  if (QFileInfo(path).suffix().isEmpty()) path += extension;
  if (QFileInfo::exists(path)) {
    // The user is told first; the path then changes without a further question.
    ShowMessageBox(kFileExists, QString(), QMessageBox::Information, QMessageBox::Ok, this);
    path = MakeUniqueFileName(path);
  }
  return path;
}

void ExportWizard::RunExport() {
  LabelFinish->setText(WizardLines(QStringLiteral("导出数据需要花几分钟时间\r请耐心等待!")));
  GaugeF->setValue(0);
  setRunning(true, QStringLiteral("中止操作"));
  btnViewFolder->hide();
  // Lets the new label, the zeroed gauge and the stop button paint before the export blocks the
  // loop.
  QCoreApplication::processEvents();

  m_finishNote.clear();
  m_lastRunWorked = Export(static_cast<ExportKind>(FExportKind));

  setRunning(false, QStringLiteral("关闭"));
  // On success, Export's note (encoding, replaced cells) takes the place of the plain finished
  // text. On failure, Export has already written its own text.
  if (m_lastRunWorked) LabelFinish->setText(m_finishNote.isEmpty() ? kFinished : m_finishNote);
  // A stop asked during the run closes the wizard once the buttons are back in their idle state.
  if (FStopRequested) done(QDialog::Rejected);
}

// Writes one export; true when its file was written. A cancelled file
// choice or a failure leaves its own text on the page.
bool ExportWizard::Export(ExportKind kind) {
  QString filter;
  QString extension;
  switch (kind) {
    case ExportKind::Workbook:
      // Without any record there is no workbook to show.
      try {
        // Returns true, so the page shows the finished text even though no file is chosen or
        // written.
        if (ClientTableEmpty(m_conn)) return true;
      } catch (const DbError& e) {
        LabelFinish->setText(e.message());
        showFailure(e.message());
        return false;
      }
      filter = QStringLiteral("Excel File(.xlsx) (*.xlsx)");
      extension = QStringLiteral(".xlsx");
      break;
    case ExportKind::CommaText:
      filter = QStringLiteral("CSV File(.csv) (*.csv);;Text File(.Txt) (*.txt)");
      extension = QStringLiteral(".csv");
      break;
    case ExportKind::EmailList:
      filter = QStringLiteral("Text File(.txt) (*.txt)");
      extension = QStringLiteral(".txt");
      break;
  }
  const QString path = askFileName(filter, extension);
  if (path.isEmpty()) {
    LabelFinish->setText(kNoFileChosen);
    return false;
  }
  // Text exports store the path now; the workbook's path is stored only after it has been written.
  if (kind != ExportKind::Workbook) FExportFileName = path;

  ExportPlan plan;
  plan.kind = kind;
  plan.selection = selection();
  plan.path = path;
  // The mail-address export takes no field list; the others carry only the checked rows, each with
  // its field name.
  if (kind != ExportKind::EmailList)
    for (int i = 0; i < CheckLBoxField->count(); ++i)
      if (CheckLBoxField->item(i)->checkState() == Qt::Checked)
        plan.fields.append({CheckLBoxField->item(i)->text(), FieldNames.value(i), true});

  auto run = std::make_unique<ExportRun>(m_conn, plan);
  bool ok = runToEnd(*run);
  // Replaced GBK characters are reported only for a completed run that was not stopped.
  if (ok && !FStopRequested && run->changedCells() > 0) {
    // GBK could not hold every character: the user hears how many cells
    // changed and may write the file again in UTF-8, which keeps them all.
    const int changed = run->changedCells();
    const QString question = QStringLiteral(
                                 "有 %1 个单元格中的字符无法以 GBK 编码保存,在文件中已变为“?”。\n\n"
                                 "是否改用 UTF-8 编码重新导出,保留全部字符?")
                                 .arg(changed);
    // Only the comma-text export is offered a rewrite. For the other kinds, or after No, the count
    // goes into the finish note.
    if (kind == ExportKind::CommaText && ShowMessageBox(question, QStringLiteral("系统提示"), QMessageBox::Question,
                                                        QMessageBox::Yes | QMessageBox::No, this) == QMessageBox::Yes) {
      plan.utf8 = true;
      // A fresh ExportRun with utf8 set writes the same plan to the same path, and ok now reflects
      // only this second run.
      run = std::make_unique<ExportRun>(m_conn, plan);
      ok = runToEnd(*run);
    } else {
      m_finishNote =
          QStringLiteral("已经完成数据的导出,但有 %1 个单元格中的字符无法以 GBK 编码保存,已变为“?”。").arg(changed);
    }
  }
  if (!ok) {
    LabelFinish->setText(QStringLiteral("导出失败: ") + run->failureText());
    showFailure(run->failureText());
    return false;
  }
  GaugeF->setValue(GaugeF->maximum());
  // A text file says which encoding it was written in: a program that
  // guesses otherwise shows it garbled.
  if (kind != ExportKind::Workbook)
    m_finishNote = (m_finishNote.isEmpty() ? kFinished : m_finishNote) + QLatin1Char('\n') +
                   (plan.utf8 ? QStringLiteral("文件编码：UTF-8。")
                              : QStringLiteral("文件编码：GBK（简体中文 Windows 的默认编码）。"));

  switch (kind) {
    case ExportKind::Workbook:
      // The desktop's spreadsheet program shows the workbook; without one
      // the file stays and its folder can be opened.
      FExportFileName = path;
      if (!ShellOpen(path)) btnViewFolder->show();
      break;
    case ExportKind::CommaText:
      if (!FStopRequested) btnViewFolder->show();
      break;
    case ExportKind::EmailList:
      if (FStopRequested) break;
      btnViewFolder->show();
      // An empty mail-address export shows no count box.
      if (run->written() > 0)
        ShowMessageBox(QStringLiteral("成功导出 %1 条邮件地址。").arg(run->written()), QString(),
                       QMessageBox::Information, QMessageBox::Ok, this);
      break;
  }
  // A stop turns an otherwise good run into false, so RunExport leaves the finish text unchanged.
  return !FStopRequested;
}

// Runs an export to its end, or to a stop; true when its file was written.
bool ExportWizard::runToEnd(ExportRun& run) {
  WaitCursor wait;
  const FileWorkBeside fileWork;
  // A run that cannot start fails before the gauge is touched, and the guards still restore the
  // cursor and the runner.
  if (!run.start()) return false;
  GaugeF->setValue(0);
  // The floor of 1 keeps a run whose total is 0 from giving the bar the 0..0 range, which Qt shows
  // as busy.
  GaugeF->setMaximum(std::max(1, run.total()));
  // The flag is read before each step, so a stop set while events are pumped ends the loop at the
  // next check.
  while (!FStopRequested && run.step()) {
    GaugeF->setValue(run.done());
    if (m_recordWritten) m_recordWritten(run.done());
    // Pumping events here is what lets the stop button and Escape reach btnExitClick in the middle
    // of a run.
    QCoreApplication::processEvents();
  }
  // After a stop, stop() decides the result instead of finish(); a failed run returns false
  // without calling either.
  return !run.failed() && (FStopRequested ? run.stop() : run.finish());
}

void ExportWizard::btnViewFolderClick() {
  // There is nothing to open until an export has stored its path.
  if (FExportFileName.isEmpty()) return;
  const QString folder = QFileInfo(FExportFileName).absolutePath();
  if (QFileInfo(folder).isDir()) ShellOpen(folder);
}

// ---- closing and help -----------------------------------------------------

void ExportWizard::btnExitClick() {
  // Tag 1 comes from setRunning(true): the button is acting as the stop button.
  if (btnExit->property("tag").toInt() == 1) {
    if (ShowMessageBox(kStopQuestion, QStringLiteral("系统提示"), QMessageBox::Warning,
                       QMessageBox::Yes | QMessageBox::No, this) != QMessageBox::Yes)
      return;
    // The run ends after the current record and then closes the wizard.
    FStopRequested = true;
    return;
  }
  done(QDialog::Rejected);
}

void ExportWizard::closeEvent(QCloseEvent* event) {
  // While a run goes on, closing is refused. The first attempt asks the stop question, and later
  // attempts do nothing once a stop is pending.
  if (running()) {
    event->ignore();
    if (!FStopRequested) btnExitClick();
    return;
  }
  WizardFrame::closeEvent(event);
}

void ExportWizard::btnHelpClick() { ShowHelpTopic(QStringLiteral("Input"), this); }

}  // namespace vm
