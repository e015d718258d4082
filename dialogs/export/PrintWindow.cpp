/*
 * Builds the print dialog and turns the user's choices into the print query's statement, then
 * shows the report preview or opens the designer. The constructor lays out the scope radio
 * buttons, the hidden group tree, four sort-key rows and the template box. On the first show,
 * FormShow sets the scope from the session, lists the templates and fills the sort fields.
 * PrintStatement picks a statement by FScope and, for most scopes, appends BuildOrderBy.
 * BBtnReviewClick reads the rows and lays out the pages beside the window before the preview is
 * shown through ShowModal. The query in m_in.qryPrint is shared with BBtnDesignClick, which opens
 * it with whatever statement it already holds. Each action catches DbError and shows the message
 * itself.
 */
#include "dialogs/export/PrintWindow.h"

#include "controls/CheckTreeView.h"
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/export/PrintBinding.h"
#include "dialogs/common/PaintGradient.h"
#include "dialogs/common/PromptTimeout.h"
#include "platform/database/Database.h"
#include "platform/database/Dataset.h"
#include "platform/report/ReportFiles.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportTemplateFormat.h"
#include "platform/system/Clock.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ProgressBeside.h"
#include "platform/ui/report/ReportDesigner.h"
#include "platform/ui/report/ReportPreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vm {

// The default shows each dialog modally with exec(); both the preview and the designer go through
// this function object, so replacing it changes how both appear.
std::function<void(QDialog*)> PrintWindow::ShowModal = [](QDialog* dialog) { dialog->exec(); };
// Empty by default; the constructor reads it only once, to enable 打印设置, and the click handler
// checks it again before calling it.
std::function<void(QWidget*)> PrintWindow::OpenOptionsDialog;

namespace {
const QString kSystemTitle = QStringLiteral("系统提示");
constexpr TColor kGradientTo = 14470599;
}  // namespace

// Each of DM and DM->QryViewClient is checked, so with no data module db and qryPrint stay null
// and gridSql stays empty. The report folder is AppFolder plus "report/", which gives it the
// trailing '/' that templatePath relies on when it appends the file name.
PrintDialogInputs PrintInputsFromProgram(const QStringList& selectedIds, const QString& selectedResultSql) {
  PrintDialogInputs in;
  in.db = DM ? DM->ADOCM.get() : nullptr;
  in.session = CurrentSession;
  in.qryPrint = DM ? DM->QryPrint : nullptr;
  in.gridSql = DM && DM->QryViewClient ? DM->QryViewClient->sql() : QString();
  in.selectedIds = selectedIds;
  in.selectedResultSql = selectedResultSql;
  in.reportFolder = AppFolder + QStringLiteral("report/");
  return in;
}

PrintWindow::PrintWindow(PrintDialogInputs inputs, QWidget* parent) : QDialog(parent), m_in(std::move(inputs)) {
  setWindowTitle(QStringLiteral("打印"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setMinimumSize(280, 320);
  // Closing does not delete the dialog, so whoever created it decides its lifetime and can still
  // read its state after exec returns.
  setAttribute(Qt::WA_DeleteOnClose, false);

  PaintBox = new QWidget(this);
  PaintBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The header's gradient is painted in eventFilter rather than in a subclass, so PaintBox stays a
  // plain QWidget.
  PaintBox->installEventFilter(this);
  Label1 = new QLabel(QStringLiteral("打印及打印设计"), PaintBox);
  QFont big = Label1->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.2);
  Label1->setFont(big);
  Label2 = new QLabel(QStringLiteral("先在左边选择要进行打印的内容，再选择要打印的格式及次序，\r\n点击打印预览即可。"
                                     "注：自行设计的打印格式请保存在report文件夹下。"),
                      PaintBox);
  auto* header = new QVBoxLayout(PaintBox);
  header->setContentsMargins(12, 6, 12, 6);
  header->setSpacing(2);
  header->addWidget(Label1);
  header->addWidget(Label2);
  auto* Bevel1 = new QFrame(this);
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);

  // Left: which records.
  PnlSelect = new QWidget(this);
  auto* scopeBox = new QGroupBox(QStringLiteral(" 选择要打印的记录 "), PnlSelect);
  RBtnAll = new QRadioButton(QStringLiteral("全部记录"), scopeBox);
  RBtnTree = new QRadioButton(QStringLiteral("下面选中的分组记录"), scopeBox);
  RBtnView = new QRadioButton(QStringLiteral("当前表格中显示的记录"), scopeBox);
  RBtnSelect = new QRadioButton(QStringLiteral("当前表格中选中的记录"), scopeBox);
  RBtnAll->setChecked(true);
  auto* scopeLayout = new QVBoxLayout(scopeBox);
  for (QRadioButton* b : {RBtnAll, RBtnTree, RBtnView, RBtnSelect}) scopeLayout->addWidget(b);
  CTree = new CheckTreeView(PnlSelect);
  CTree->setHeaderHidden(true);
  // Hidden until scope 4 (checked groups) is chosen; setScope shows or hides it.
  CTree->setVisible(false);
  CTree->setMinimumHeight(160);
  auto* left = new QVBoxLayout(PnlSelect);
  left->setContentsMargins(0, 0, 0, 0);
  left->addWidget(scopeBox);
  left->addWidget(CTree, 1);
  left->addStretch(0);

  // Right: order and template.
  auto* orderBox = new QGroupBox(QStringLiteral(" 打印次序 "), this);
  auto* orderGrid = new QGridLayout(orderBox);
  const char* captions[] = {"第一次序", "第二次序", "第三次序", "第四次序"};
  for (int k = 0; k < 4; ++k) {
    m_checks[k] = new QCheckBox(QString::fromUtf8(captions[k]), orderBox);
    m_fields[k] = new QComboBox(orderBox);
    m_fields[k]->setMinimumWidth(120);
    m_directions[k] = new QComboBox(orderBox);
    m_directions[k]->addItems({QStringLiteral("升序"), QStringLiteral("降序")});
    m_directions[k]->setCurrentIndex(0);
    orderGrid->addWidget(m_checks[k], k, 0);
    orderGrid->addWidget(m_fields[k], k, 1);
    orderGrid->addWidget(m_directions[k], k, 2);
    // Only the first key starts checked and enabled; each check box's toggle then enables or
    // disables just its own field and direction boxes, which the lambda finds through the captured
    // k.
    const bool on = k == 0;
    m_checks[k]->setChecked(on);
    m_fields[k]->setEnabled(on);
    m_directions[k]->setEnabled(on);
    connect(m_checks[k], &QCheckBox::toggled, this, [this, k](bool checked) {
      m_fields[k]->setEnabled(checked);
      m_directions[k]->setEnabled(checked);
    });
  }
  // The numbered public members point to the same widgets as the arrays; BuildOrderBy and
  // FillSortFields work only through the arrays.
  CheckBox1 = m_checks[0];
  CheckBox2 = m_checks[1];
  CheckBox3 = m_checks[2];
  CheckBox4 = m_checks[3];
  ComboBox1 = m_fields[0];
  ComboBox2 = m_fields[1];
  ComboBox3 = m_fields[2];
  ComboBox4 = m_fields[3];
  ComboBox11 = m_directions[0];
  ComboBox21 = m_directions[1];
  ComboBox31 = m_directions[2];
  ComboBox41 = m_directions[3];
  auto* formatBox = new QGroupBox(QStringLiteral(" 打印格式选择 "), this);
  CBoxReport = new QComboBox(formatBox);
  auto* formatLayout = new QVBoxLayout(formatBox);
  formatLayout->addWidget(CBoxReport);
  auto* right = new QVBoxLayout;
  right->addWidget(orderBox);
  right->addWidget(formatBox);
  right->addStretch(1);

  BBtnReview = new QPushButton(QStringLiteral("打印预览"), this);
  BBtnReview->setDefault(true);
  BBtnDesign = new QPushButton(QStringLiteral("设计打印内容"), this);
  BBtnSet = new QPushButton(QStringLiteral("打印设置"), this);
  // Enabled only if OpenOptionsDialog is already set when the dialog is built; setting it later
  // leaves the button disabled.
  BBtnSet->setEnabled(static_cast<bool>(OpenOptionsDialog));
  BBtnExit = new QPushButton(QStringLiteral("关闭(&C)"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* b : {BBtnReview, BBtnDesign, BBtnSet, BBtnExit}) buttons->addWidget(b);

  auto* body = new QHBoxLayout;
  body->addWidget(PnlSelect, 1);
  body->addLayout(right, 1);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 8);
  main->addWidget(PaintBox);
  main->addWidget(Bevel1);
  auto* inner = new QVBoxLayout;
  inner->setContentsMargins(10, 4, 10, 0);
  inner->addLayout(body, 1);
  inner->addLayout(buttons);
  main->addLayout(inner, 1);

  connect(RBtnAll, &QRadioButton::clicked, this, [this] { setScope(1); });
  connect(RBtnSelect, &QRadioButton::clicked, this, [this] { setScope(2); });
  connect(RBtnView, &QRadioButton::clicked, this, [this] { setScope(3); });
  // Each click on the group choice rebuilds the tree from the database, so checks made before are
  // not kept.
  connect(RBtnTree, &QRadioButton::clicked, this, [this] {
    setScope(4);
    FillGroupTree();
  });
  // After every state change the root is put back to state 0, so it keeps no check box however the
  // tree carries the children's states upward.
  connect(CTree, &CheckTreeView::OnStateChange, this, [this] {
    if (CTree->topLevelItemCount() > 0) CheckTreeView::SetStateIndex(CTree->topLevelItem(0), 0);
  });
  connect(BBtnReview, &QPushButton::clicked, this, &PrintWindow::BBtnReviewClick);
  connect(BBtnDesign, &QPushButton::clicked, this, &PrintWindow::BBtnDesignClick);
  connect(BBtnSet, &QPushButton::clicked, this, [this] {
    if (OpenOptionsDialog) OpenOptionsDialog(this);
  });
  connect(BBtnExit, &QPushButton::clicked, this, &QDialog::reject);
}

PrintWindow::~PrintWindow() = default;

// Returns false after painting, so PaintBox still receives the paint event; because a plain
// QWidget draws nothing of its own, the gradient stays visible under the labels.
bool PrintWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PaintBox && event->type() == QEvent::Paint) {
    QPainter painter(PaintBox);
    PaintGradient(painter, 1, 0xFFFFFF, kGradientTo, PaintBox->rect());
    return false;
  }
  return QDialog::eventFilter(watched, event);
}

// FormShow runs only on the first show; m_shown keeps a hide and show from resetting the scope and
// reloading the templates and sort fields.
void PrintWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_shown) return;
  m_shown = true;
  FormShow();
}

// Scope codes: 1 all, 2 the grid's selection, 3 the grid's rows, 4 checked groups. Only 4 shows
// the tree.
void PrintWindow::setScope(int scope) {
  FScope = scope;
  CTree->setVisible(scope == 4);
}

// A non-system user cannot print all records: 全部记录 is hidden and disabled, and the grid's rows
// (scope 3) become the default. Templates are listed before the sort fields, so the template
// warning still appears if reading the fields then throws.
void PrintWindow::FormShow() {
  if (!m_in.session.IsSystem) {
    RBtnAll->setVisible(false);
    RBtnAll->setEnabled(false);
    RBtnView->setChecked(true);
    setScope(3);
  } else {
    setScope(1);
  }
  ListTemplates(m_in.reportFolder, CBoxReport);
  try {
    FillSortFields();
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), kSystemTitle, QMessageBox::Critical, QMessageBox::Ok, this);
  }
}

// Fills the box with the folder's template file names and chooses the first one. An empty folder
// leaves the box empty and shows a message; after that LoadChosenTemplate refuses, and
// BBtnDesignClick starts from a new template.
void PrintWindow::ListTemplates(const QString& folder, QComboBox* box) {
  box->clear();
  box->addItems(report::ListTemplateFiles(folder));
  if (box->count() > 0) {
    box->setCurrentIndex(0);
    return;
  }
  ShowMessageBox(QStringLiteral("对不起,您的目录下没有打印模板。\r\n\r\n请检查程序目录下的 \\report\\ "
                                "文件夹内是否有打印模板文件。"),
                 kSystemTitle, QMessageBox::Question, QMessageBox::Ok, this);
}

// m_sortFieldNames and every key box hold parallel lists, so entry i of a box is field i. Each key
// box preselects its field by exact, case-insensitive name, searching from the end. When the name
// is absent, lastIndexOf gives -1, the box has no current entry, and BuildOrderBy skips that key.
void PrintWindow::FillSortFields() {
  const QList<PrintSortField> fields = ReadPrintSortFields(*m_in.db);
  m_sortFieldNames.clear();
  QStringList displays;
  for (const PrintSortField& f : fields) {
    m_sortFieldNames << f.field;
    displays << f.display;
  }
  const char* preselect[] = {"ClientSName", "ClientSex", "COName", "ClassView"};
  for (int k = 0; k < 4; ++k) {
    m_fields[k]->clear();
    m_fields[k]->addItems(displays);
    m_fields[k]->setCurrentIndex(int(m_sortFieldNames.lastIndexOf(QRegularExpression(
        QStringLiteral("^%1$").arg(QString::fromLatin1(preselect[k])), QRegularExpression::CaseInsensitiveOption))));
  }
}

// Recurses depth first. Each group's id goes into UserRole and each node gets state 1, a check
// box; checkedGroups reads the ids back in the same order.
void PrintWindow::addGroups(QTreeWidgetItem* parent, const QList<PrintGroup>& groups) {
  for (const PrintGroup& g : groups) {
    auto* node = new QTreeWidgetItem(parent, QStringList{g.caption});
    node->setData(0, Qt::UserRole, g.id);
    CheckTreeView::SetStateIndex(node, 1);
    addGroups(node, g.children);
  }
}

// The root's id 0 marks it for checkedGroups to skip. On a database error EndUpdate is still
// called before the message, so the tree is not left in update mode, and only the root remains.
void PrintWindow::FillGroupTree() {
  CTree->BeginUpdate();
  CTree->clear();
  auto* root = new QTreeWidgetItem(CTree, QStringList{QStringLiteral("总目录")});
  root->setData(0, Qt::UserRole, 0);
  CheckTreeView::SetStateIndex(root, 0);
  try {
    addGroups(root, ReadPrintGroups(*m_in.db, m_in.session.Range));
  } catch (const DbError& e) {
    CTree->EndUpdate();
    ShowMessageBox(e.message(), kSystemTitle, QMessageBox::Critical, QMessageBox::Ok, this);
    return;
  }
  CTree->EndUpdate();
  // The root carries no check box, whatever the tree's syncing makes of it.
  CheckTreeView::SetStateIndex(root, 0);
  CTree->expandAll();
}

// Visits every node depth first. Nodes with id 0, the root, are never returned, but their children
// are still visited.
QList<int> PrintWindow::checkedGroups() const {
  QList<int> out;
  std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* node) {
    const int id = node->data(0, Qt::UserRole).toInt();
    if (id != 0 && CTree->GetChecked(node)) out << id;
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
  };
  for (int i = 0; i < CTree->topLevelItemCount(); ++i) walk(CTree->topLevelItem(i));
  return out;
}

// Keys are taken in box order. A key is skipped when it is unchecked or its box has no valid
// entry. Direction index 1 (降序) means descending. Example: keys 1 and 3 checked, key 3 on 降序,
// gives PrintOrderBy two keys, the second of them descending.
QString PrintWindow::BuildOrderBy() const {
  QList<PrintSortKey> keys;
  for (int k = 0; k < 4; ++k) {
    if (!m_checks[k]->isChecked()) continue;
    const int entry = m_fields[k]->currentIndex();
    if (entry < 0 || entry >= m_sortFieldNames.size()) continue;
    keys.append({m_sortFieldNames[entry], m_directions[k]->currentIndex() == 1});
  }
  return PrintOrderBy(keys);
}

// An empty result means a message has already been shown and the caller stops. Scope 3 returns the
// grid's statement unchanged, with no ORDER BY appended. Every other scope appends BuildOrderBy.
// In scope 2 the whole-result statement takes precedence over the selected IDs.
QString PrintWindow::PrintStatement() {
  switch (FScope) {
    case 2:
      // 选择全部: every record of the grid's result, in the order chosen here.
      if (!m_in.selectedResultSql.isEmpty()) return PrintWholeResultStatement(m_in.selectedResultSql) + BuildOrderBy();
      if (m_in.selectedIds.isEmpty()) {
        // The next message box gets the program's prompt timeout.
        SetPromptTimeout(ProgramOptions.PromptSeconds, false);
        ShowMessageBox(QStringLiteral("对不起,您没有选择任何记录。"), kSystemTitle, QMessageBox::Question,
                       QMessageBox::Ok, this);
        return {};
      }
      return PrintSelectedStatement(m_in.selectedIds, m_in.session) + BuildOrderBy();
    case 3:
      return m_in.gridSql;
    case 4: {
      const QList<int> groups = checkedGroups();
      if (groups.isEmpty()) {
        ShowMessageBox(QStringLiteral("请至少选择一个分组。"), QStringLiteral("提示"), QMessageBox::Question,
                       QMessageBox::Ok, this);
        return {};
      }
      // Counting first turns empty groups into a message instead of an empty preview. A DbError
      // from the count propagates to the caller's catch.
      if (CountPrintGroupRecords(*m_in.db, groups, m_in.session) == 0) {
        SetPromptTimeout(ProgramOptions.PromptSeconds, false);
        ShowMessageBox(QStringLiteral("对不起,选中的分组下没有任何记录。"), kSystemTitle, QMessageBox::Question,
                       QMessageBox::Ok, this);
        return {};
      }
      return PrintGroupsStatement(groups, m_in.session) + BuildOrderBy();
    }
    default:
      return PrintAllStatement(m_in.session) + BuildOrderBy();
  }
}

// PrintStatement runs inside the try, so errors from the group count are caught here too. The
// query is closed before its statement changes; if open throws, the query stays closed with the
// new statement set.
bool PrintWindow::OpenPrintQuery() {
  try {
    const QString sql = PrintStatement();
    if (sql.isEmpty()) return false;
    m_in.qryPrint->close();
    m_in.qryPrint->setSql(sql);
    m_in.qryPrint->open();
    return true;
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), kSystemTitle, QMessageBox::Critical, QMessageBox::Ok, this);
    return false;
  }
}

// Relies on reportFolder ending in '/'.
QString PrintWindow::templatePath() const { return m_in.reportFolder + CBoxReport->currentText(); }

// An empty box gives a warning without reading any file. On a failed read, the message shows the
// file name and format.errorString().
bool PrintWindow::LoadChosenTemplate(report::ReportTemplate* out) {
  report::ReportTemplateFormat format(PrintCatalog());
  if (CBoxReport->currentText().isEmpty()) {
    ShowMessageBox(QStringLiteral("没有选择打印模板。"), kSystemTitle, QMessageBox::Warning, QMessageBox::Ok, this);
    return false;
  }
  if (format.read(templatePath(), out)) return true;
  ShowMessageBox(QStringLiteral("打印模板 %1 不能使用:\r\n%2").arg(CBoxReport->currentText(), format.errorString()),
                 kSystemTitle, QMessageBox::Warning, QMessageBox::Ok, this);
  return false;
}

// Steps run in order: statement, template, rows. Each failed step shows its own message, or none
// for an empty statement, and returns before the preview.
void PrintWindow::BBtnReviewClick() {
  QString sql;
  try {
    sql = PrintStatement();
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), kSystemTitle, QMessageBox::Critical, QMessageBox::Ok, this);
    return;
  }
  if (sql.isEmpty()) return;
  report::ReportTemplate chosen;
  if (!LoadChosenTemplate(&chosen)) return;
  // The print query keeps the statement for the designer; the rows are
  // read, and the pages laid out, beside the window with progress and a
  // stop, on the window's connection (whose session the statement may
  // name).
  m_in.qryPrint->close();
  m_in.qryPrint->setSql(sql);
  // Today's date is read once, before the work beside the window, and passed to LayoutReport.
  const QDate today = Clock::currentDate();
  report::ReportPages pages;
  QString error;
  bool read = false;
  // RunWithProgress returns true when the user stopped the run. The lambda catches DbError itself
  // and stores the message, which is shown after the run ends.
  const bool stopped =
      RunWithProgress({this, QStringLiteral("打印预览"), QStringLiteral("正在准备打印预览 ..."), m_in.db},
                      [&](const BesideProgress& progress) {
                        try {
                          // ReadPrintRows sets cut when the progress callback asks to stop during
                          // reading; layout is then skipped and read stays false. Reading reports
                          // the row count against a total of 0, and layout reports pages done
                          // against the number of rows.
                          bool cut = false;
                          const report::ReportData data = ReadPrintRows(
                              *m_in.db, sql, [&](int rows) { return progress(rows, 0); }, &cut);
                          if (cut) return;
                          pages = report::LayoutReport(chosen, data, today,
                                                       [&](int done) { return progress(done, int(data.rows.size())); });
                          read = true;
                        } catch (const DbError& e) {
                          error = e.message();
                        }
                      });
  if (!error.isEmpty()) {
    ShowMessageBox(error, kSystemTitle, QMessageBox::Critical, QMessageBox::Ok, this);
    return;
  }
  // A stop or a cut read shows nothing. The preview opens only when both reading and layout
  // finished, titled with the template's file name without its extension.
  if (stopped || !read) return;
  report::ReportPreview preview(chosen, std::move(pages), QFileInfo(CBoxReport->currentText()).completeBaseName(),
                                 this);
  ShowModal(&preview);
}

// With no template in the box, the designer starts from a new template with an empty name. A
// chosen template that fails to load stops here. A closed query is opened with its current
// statement, which is the last preview's if there was one; with no statement it is opened with
// PrintDesignSql.
void PrintWindow::BBtnDesignClick() {
  report::ReportTemplate chosen = report::NewReportTemplate(PrintDatasetName);
  QString name;
  if (!CBoxReport->currentText().isEmpty()) {
    if (!LoadChosenTemplate(&chosen)) return;
    name = CBoxReport->currentText();
  }
  try {
    // The designer works on the print query as it stands.
    if (!m_in.qryPrint->isOpen()) {
      if (m_in.qryPrint->sql().isEmpty()) m_in.qryPrint->setSql(PrintDesignSql);
      m_in.qryPrint->open();
    }
    Dataset* query = m_in.qryPrint;
    report::ReportDesigner designer(chosen, m_in.reportFolder, name, PrintCatalog(), this);
    designer.setFieldNames(PrintFieldNames(*query));
    // The designer reads preview data from the same query each time it asks. The query pointer is
    // captured by value, and the designer is destroyed before this method returns.
    designer.setPreviewData([query] { return ReadPrintData(*query); });
    ShowModal(&designer);
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), kSystemTitle, QMessageBox::Critical, QMessageBox::Ok, this);
  }
}

}  // namespace vm
