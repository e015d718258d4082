/*
 * Runs a seven-page import wizard on top of WizardFrame's page machinery. CanLeavePage can veto a
 * move, and ChangePage does each step's work as the next page opens. Reading the file on the 1→2
 * move fills m_table and m_mapping. Drags between the two ImportFieldLists then edit the mapping.
 * The 3→4 move runs the duplicate check into m_checked, which the records page shows through two
 * ImportRecordModels. The 5→6 move builds an ImportPlan from all of this and steps an ImportRun.
 * Long work runs beside the window's loop with a progress display and a stop, and large data no
 * longer needed is handed to a worker thread to be freed.
 */
#include "dialogs/import/ImportWizard.h"

#include "controls/CheckTreeView.h"
#include "core/app/ConfigFile.h"
#include "core/import/ImportGroups.h"
#include "core/import/ImportRun.h"
#include "dialogs/common/GroupCheckTree.h"
#include "dialogs/import/ImportRecordList.h"
#include "platform/database/Database.h"
#include "platform/database/StatementStop.h"
#include "platform/files/AppPaths.h"
#include "platform/files/SaveFile.h"
#include "platform/system/Shell.h"
#include "platform/system/WorkerThreads.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/HelpTopic.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ProgressBeside.h"
#include "platform/ui/WorkBeside.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDrag>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QMovie>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>
#include <tuple>
#include <utility>

namespace vm {

namespace {

// Shown by askStop before a running import is stopped or the wizard is closed mid-run; only a Yes
// answer sets FStopRequested.
const QString kStopQuestion =
    QStringLiteral("系统没有完成工作,确定在中断操作吗?\r\n\r\n注意:如果是导入现在中断则不能加入到选中的分组中!");
// Result text used only when a run finished and refused no rows.
const QString kFinished = QStringLiteral("已经完成数据的导入!");

// The rows of a large file and the lists made of them take a while to
// free (some 90 ms at 100,000 rows): let go on one of the program's
// threads, not the window's.
std::function<void()>& LetGoHook() {
  // One hook for the whole program, set by SetLetGoHookForTests. Each LetGoBeside copies it at the
  // moment of its call, so a later change does not reach work already queued.
  static std::function<void()> hook;
  return hook;
}

template <typename... Held>
void LetGoBeside(Held&&... held) {
  // decay_t makes the tuple hold values rather than references to the caller's objects. After this
  // function returns, the lambda below owns the only shared_ptr to the tuple.
  auto bag = std::make_shared<std::tuple<std::decay_t<Held>...>>(std::forward<Held>(held)...);
  // The hook is captured by value here, so clearing it afterwards cannot affect this task.
  WorkerThreads().start([bag = std::move(bag), hook = LetGoHook()]() mutable {
    if (hook) hook();
    // The held rows are destroyed here on the worker, after the hook has run, so a test hook sees
    // the moment just before the free.
    bag.reset();
  });
}

}  // namespace

// ---- field lists ----------------------------------------------------------

const QString ImportFieldList::kMimeType = QStringLiteral("application/x-vomarkcrm-import-field");

// Qt never moves items between these lists. dropEvent turns every drop into IgnoreAction, but
// drags and drops must still be enabled so that dragEnter, dragMove and drop reach this class.
ImportFieldList::ImportFieldList(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  setDropIndicatorShown(false);
  header()->setSectionsMovable(false);
}

// Remembers which top-level item a left press hit (-1 for empty space), because a later drop asks
// the source list for this index. The base handler still runs so that selection and drag start
// keep working.
void ImportFieldList::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    m_pressed = item ? indexOfTopLevelItem(item) : -1;
  }
  QTreeWidget::mousePressEvent(event);
}

// The drag carries the list's objectName, not its items. The receiving list finds the source by
// that name and reads its pressedIndex, so the two lists need distinct, non-empty object names.
QMimeData* ImportFieldList::mimeData(const QList<QTreeWidgetItem*>&) const {
  auto* data = new QMimeData;
  data->setData(kMimeType, objectName().toUtf8());
  return data;
}

void ImportFieldList::dragEnterEvent(QDragEnterEvent* event) {
  // Drags in any other format are not accepted, so they never reach dropEvent.
  if (event->mimeData()->hasFormat(kMimeType)) event->acceptProposedAction();
}

void ImportFieldList::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasFormat(kMimeType)) event->acceptProposedAction();
}

void ImportFieldList::dropEvent(QDropEvent* event) {
  // Only a drop from the other list counts; the lists change through the
  // wizard, never by Qt moving items.
  const QString origin = QString::fromUtf8(event->mimeData()->data(kMimeType));
  // IgnoreAction keeps the default MoveAction from removing anything from the source list.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  // A drop back onto the list it came from does nothing.
  if (origin.isEmpty() || origin == objectName()) return;
  // The source is found by name anywhere in the window, and the first match is used.
  auto* source = parentWidget() ? parentWidget()->window()->findChild<ImportFieldList*>(origin) : nullptr;
  if (!source || source == this) return;
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  // Dropping item 2 of ListViewOld onto item 5 of ListViewNew emits (ListViewOld, 2, 5) from
  // ListViewNew. Dropping on blank space gives a target of -1.
  emit fieldDropped(source, source->pressedIndex(), target ? indexOfTopLevelItem(target) : -1);
}

// ---- wizard ---------------------------------------------------------------

ImportWizard::ImportWizard(Database& conn, const Session& session, QWidget* parent)
    : WizardFrame(parent), m_conn(conn), m_session(session) {
  setObjectName(QStringLiteral("Fxinput"));
  setWindowTitle(QStringLiteral("导入向导"));
  buildPages();
  resize(620, 500);
}

// Replaces the shared hook; it affects only LetGoBeside calls made after this.
void ImportWizard::SetLetGoHookForTests(std::function<void()> hook) { LetGoHook() = std::move(hook); }

// The file's table, the last duplicate result, both record lists and the refusals are moved out
// and freed on a worker. This relies on the two models created in buildPages being alive here.
ImportWizard::~ImportWizard() {
  LetGoBeside(std::exchange(m_table, ImportTable()), std::exchange(m_checked, DuplicateResult()),
              m_newRecords->takeRecords(), m_reportRecords->takeRecords(), std::exchange(m_refusals, {}));
}

// Pages are added in order 0 to 6. That order gives the numbers CanLeavePage and ChangePage test,
// so reordering the pages changes which work runs on which move.
void ImportWizard::buildPages() {
  // Page 0: kind of file.
  const WizardKindPage p0 =
      addKindPage(QStringLiteral("选择格式"), QStringLiteral("请选择要导入的文件格式"), [this] { ListBoxFileClick(); });
  ListBoxFile = p0.list;
  LabelRead = p0.note;

  // Page 1: the file.
  auto* p1 = new QWidget;
  BtnBrowse = new QPushButton(QStringLiteral("浏览(&R)..."), p1);
  BtnBrowse->setObjectName(QStringLiteral("BtnBrowse"));
  EditFileName = new QLineEdit(p1);
  EditFileName->setObjectName(QStringLiteral("EditFileName"));
  // The name can only come from the Browse button; CanLeavePage refuses page 2 while it is empty.
  EditFileName->setReadOnly(true);
  EditFileName->setEnabled(false);
  Label8 = new QLabel(p1);
  Label8->setObjectName(QStringLiteral("Label8"));
  auto* row1 = new QHBoxLayout;
  row1->addWidget(EditFileName, 1);
  row1->addWidget(BtnBrowse);
  auto* l1 = new QVBoxLayout(p1);
  l1->addLayout(row1);
  l1->addWidget(WizardNoteBox(Label8, p1), 1);
  connect(BtnBrowse, &QPushButton::clicked, this, [this] { BtnBrowseClick(); });
  addPage(p1, QStringLiteral("选择文件"), QStringLiteral("请点击浏览选择要导入的文件"));

  // Page 2: mapping.
  auto* p2 = new QWidget;
  ListViewOld = new ImportFieldList(p2);
  ListViewOld->setObjectName(QStringLiteral("ListViewOld"));
  ListViewOld->setHeaderLabels({QStringLiteral("字段名"), QStringLiteral("索引号")});
  ListViewNew = new ImportFieldList(p2);
  ListViewNew->setObjectName(QStringLiteral("ListViewNew"));
  ListViewNew->setHeaderLabels({QStringLiteral("本地字段名"), QStringLiteral("映射字段名")});
  auto* oldBox = new QGroupBox(QStringLiteral(" 外部文件字段名:"), p2);
  (new QVBoxLayout(oldBox))->addWidget(ListViewOld);
  auto* newBox = new QGroupBox(QStringLiteral(" 映射字段名:"), p2);
  (new QVBoxLayout(newBox))->addWidget(ListViewNew);
  BtnAutoMap = new QPushButton(QStringLiteral("自动映射"), p2);
  BtnAutoMap->setObjectName(QStringLiteral("BtnAutoMap"));
  BtnClearMap = new QPushButton(QStringLiteral("取消映射"), p2);
  BtnClearMap->setObjectName(QStringLiteral("BtnClearMap"));
  btnViewDemo = new QPushButton(QStringLiteral("查看演示"), p2);
  btnViewDemo->setObjectName(QStringLiteral("btnViewDemo"));
  auto* lists = new QHBoxLayout;
  lists->addWidget(oldBox, 2);
  lists->addWidget(newBox, 3);
  auto* row2 = new QHBoxLayout;
  row2->addStretch();
  row2->addWidget(BtnAutoMap);
  row2->addWidget(BtnClearMap);
  row2->addWidget(btnViewDemo);
  auto* l2 = new QVBoxLayout(p2);
  l2->addLayout(lists, 1);
  l2->addLayout(row2);
  connect(BtnAutoMap, &QPushButton::clicked, this, [this] { BtnAutoMapClick(); });
  connect(BtnClearMap, &QPushButton::clicked, this, [this] { BtnClearMapClick(); });
  connect(btnViewDemo, &QPushButton::clicked, this, [this] { btnViewDemoClick(); });
  // A drop on the local list counts only when it comes from the external list. It maps external
  // field sourceIndex onto local field target, which may be -1.
  connect(ListViewNew, &ImportFieldList::fieldDropped, this,
          [this](ImportFieldList* source, int sourceIndex, int target) {
            if (source == ListViewOld) ListViewNewDragDrop(sourceIndex, target);
          });
  // A drop from the local list onto the external list unmaps local field sourceIndex; where it
  // lands is ignored.
  connect(ListViewOld, &ImportFieldList::fieldDropped, this, [this](ImportFieldList* source, int sourceIndex, int) {
    if (source == ListViewNew) ListViewOldDragDrop(sourceIndex);
  });
  addPage(p2, QStringLiteral("映射字段"),
          QStringLiteral("请使用鼠标左键选中左边列表中的字段名拖拉至右边相对应的字段名下。"));

  // Page 3: duplicate rules.
  auto* p3 = new QWidget;
  auto* rules = new QGroupBox(QStringLiteral("请选择规则"), p3);
  auto* grid = new QGridLayout(rules);
  // The names follow the rule indexes, so this table must keep RuleCount entries in the enum's
  // order.
  static const char* const ruleNames[RuleCount] = {"CBoxNameCheck",  "CBoxTelCheck",    "CBoxMobCheck",
                                                   "CBoxEmailCheck", "CBoxCoNameCheck", "CBoxCoAddrCheck"};
  for (int r = 0; r < RuleCount; ++r) {
    CBoxRule[r] = new QCheckBox(rules);
    CBoxRule[r]->setObjectName(QLatin1String(ruleNames[r]));
    // Only the name rule starts checked.
    CBoxRule[r]->setChecked(r == RuleName);
    // Two boxes per row: rule r goes to row r/2, column r%2, so rule 5 lands at row 2, column 1.
    // Row 3 is left for the box below, which spans both columns.
    grid->addWidget(CBoxRule[r], r / 2, r % 2);
  }
  CBoxIsCheck = new QCheckBox(QStringLiteral("不检测并导入全部记录"), rules);
  CBoxIsCheck->setObjectName(QStringLiteral("CBoxIsCheck"));
  grid->addWidget(CBoxIsCheck, 3, 0, 1, 2);
  // Ticking "import all without checking" only disables the rule boxes. Their checks remain and
  // are still read into the rules, together with checkNone.
  connect(CBoxIsCheck, &QCheckBox::clicked, this, [this] {
    for (QCheckBox* b : CBoxRule) b->setEnabled(!CBoxIsCheck->isChecked());
  });
  Label4 = new QLabel(
      WizardLines(QStringLiteral(
          "如选择姓名，则导入的记录将跟原来中记录的姓名比较。\r如果有相同，则为重复的记录。重复的记录只能更新。")),
      p3);
  Label4->setObjectName(QStringLiteral("Label4"));
  auto* l3 = new QVBoxLayout(p3);
  l3->addWidget(rules);
  l3->addWidget(WizardNoteBox(Label4, p3), 1);
  addPage(p3, QStringLiteral("检查重复"),
          QStringLiteral("请选择是否要进行检查重复操作，如检查可按字段名来检查（可多选）"));

  // Page 4: records.
  auto* p4 = new QWidget;
  // Builds one record box: a group box holding a list view over its own ImportRecordModel
  // (parented to the view) plus clear-all and check-all buttons. It returns the widgets through
  // the pointer arguments.
  auto recordBox = [p4](QGroupBox** box, QListView** list, ImportRecordModel** model, QPushButton** none,
                        QPushButton** all, const char* listName, const char* noneName, const char* allName) {
    *box = new QGroupBox(p4);
    *list = new QListView(*box);
    *model = new ImportRecordModel(*list);
    (*list)->setModel(*model);
    (*list)->setObjectName(QLatin1String(listName));
    // One line each: the view need not measure every one of many rows.
    (*list)->setUniformItemSizes(true);
    *none = new QPushButton(QStringLiteral("全部取消"), *box);
    (*none)->setObjectName(QLatin1String(noneName));
    *all = new QPushButton(QStringLiteral("全部选择"), *box);
    (*all)->setObjectName(QLatin1String(allName));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(*none);
    buttons->addWidget(*all);
    auto* l = new QVBoxLayout(*box);
    l->addWidget(*list, 1);
    l->addLayout(buttons);
  };
  // In each pair, the "AS" button clears every check and the "AU" button checks every row, as the
  // connections below show.
  recordBox(&GroupBoxNew, &CListBoxNewRecord, &m_newRecords, &BtnNewAS, &BtnNewAU, "CListBoxNewRecord", "BtnNewAS",
            "BtnNewAU");
  recordBox(&GroupBoxReport, &CListBoxReportRecord, &m_reportRecords, &BtnReportAS, &BtnReportAU,
            "CListBoxReportRecord", "BtnReportAS", "BtnReportAU");
  GroupBoxNew->setObjectName(QStringLiteral("GroupBoxNew"));
  GroupBoxReport->setObjectName(QStringLiteral("GroupBoxReport"));
  connect(BtnNewAU, &QPushButton::clicked, this, [this] { m_newRecords->setAllChecked(true); });
  connect(BtnNewAS, &QPushButton::clicked, this, [this] { m_newRecords->setAllChecked(false); });
  connect(BtnReportAU, &QPushButton::clicked, this, [this] { m_reportRecords->setAllChecked(true); });
  connect(BtnReportAS, &QPushButton::clicked, this, [this] { m_reportRecords->setAllChecked(false); });
  auto* modeBox = new QGroupBox(QStringLiteral(" 重复记录操作方式 "), p4);
  RadioButton1 = new QRadioButton(QStringLiteral("更新成导入内容"), modeBox);
  RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
  RadioButton1->setChecked(true);
  RadioButton2 = new QRadioButton(QStringLiteral("追加到原记录中"), modeBox);
  RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
  auto* modes = new QVBoxLayout(modeBox);
  modes->addWidget(RadioButton1);
  modes->addWidget(RadioButton2);
  auto* note4 = new QGroupBox(QStringLiteral(" 说明 "), p4);
  auto* label5 =
      new QLabel(WizardLines(QStringLiteral("原有记录为 A,B \r\n(0571,6666)\r\n导入记录为 A,C\r\n(0571,8888)")), note4);
  label5->setObjectName(QStringLiteral("Label5"));
  auto* label6 = new QLabel(QStringLiteral("更新后"), note4);
  label6->setObjectName(QStringLiteral("Label6"));
  lblReplaceRead = new QLabel(WizardLines(QStringLiteral("A,C\r\n(0571,8888)")), note4);
  lblReplaceRead->setObjectName(QStringLiteral("lblReplaceRead"));
  auto* label7 = new QLabel(QStringLiteral("注:以小写逗号为分隔符"), note4);
  label7->setObjectName(QStringLiteral("Label7"));
  auto* notes = new QVBoxLayout(note4);
  for (QLabel* l : {label5, label6, lblReplaceRead, label7}) notes->addWidget(l);
  notes->addStretch();
  connect(RadioButton1, &QRadioButton::clicked, this, [this] {
    // FDuplicateMode follows the radio buttons; RunImport turns 2 into Append and any other value
    // into Update. The label shows the effect on the worked example A,B versus A,C.
    FDuplicateMode = 1;
    lblReplaceRead->setText(WizardLines(QStringLiteral("A,C\r\n(0571,8888)")));
  });
  connect(RadioButton2, &QRadioButton::clicked, this, [this] {
    FDuplicateMode = 2;
    lblReplaceRead->setText(WizardLines(QStringLiteral("A,B,C\r\n(0571,6666,8888)")));
  });
  auto* side = new QVBoxLayout;
  side->addWidget(modeBox);
  side->addWidget(note4, 1);
  auto* l4 = new QHBoxLayout(p4);
  l4->addWidget(GroupBoxNew, 3);
  l4->addWidget(GroupBoxReport, 3);
  l4->addLayout(side, 2);
  addPage(p4, QStringLiteral("选择导入或者更新"),
          QStringLiteral("请选择对应要导入的记录名，打勾为导入。重复信息可按规格更新或追加"));

  // Page 5: target group.
  auto* p5 = new QWidget;
  auto* groupBox = new QGroupBox(QStringLiteral(" 选择导入记录所在分组 "), p5);
  rbSortAuto = new QRadioButton(QStringLiteral("按导入文件分组名自动添加"), groupBox);
  rbSortAuto->setObjectName(QStringLiteral("rbSortAuto"));
  rbSortAuto->setChecked(true);
  rbSortCostom = new QRadioButton(QStringLiteral("全部记录导入到指定分组下"), groupBox);
  rbSortCostom->setObjectName(QStringLiteral("rbSortCostom"));
  CheckTVSort = new CheckTreeView(groupBox);
  CheckTVSort->setObjectName(QStringLiteral("CheckTVSort"));
  CheckTVSort->SetOneCheck(true);
  // Nodes are checked one by one; the root keeps no check box.
  CheckTVSort->SetCanSyncNode(false);
  // With one check allowed, the root is set back to state 0 after every change, so it never shows
  // as checked.
  connect(CheckTVSort, &CheckTreeView::OnStateChange, this, [this] {
    // One check clears the others, the root's box included: it has none.
    if (QTreeWidgetItem* root = CheckTVSort->topLevelItem(0)) CheckTreeView::SetStateIndex(root, 0);
  });
  CheckTVSort->setHeaderHidden(true);
  CheckTVSort->setEditTriggers(QAbstractItemView::NoEditTriggers);
  CheckTVSort->hide();
  auto* l5g = new QVBoxLayout(groupBox);
  l5g->addWidget(rbSortAuto);
  l5g->addWidget(rbSortCostom);
  l5g->addWidget(CheckTVSort, 1);
  auto* l5 = new QVBoxLayout(p5);
  l5->addWidget(groupBox, 1);
  connect(rbSortAuto, &QRadioButton::clicked, this, [this] {
    FGroupMode = 1;
    CheckTVSort->hide();
  });
  connect(rbSortCostom, &QRadioButton::clicked, this, [this] {
    CheckTVSort->show();
    FGroupMode = 2;
    // The group tree is read from the database only the first time a custom group is chosen. Later
    // choices keep that tree and its checks.
    if (CheckTVSort->topLevelItemCount() == 0) FillGroupTree(CheckTVSort, QStringLiteral("总目录"));
  });
  addPage(p5, QStringLiteral("选择分组名称"),
          QStringLiteral("请选择是要进行自动分组或者指定某一分组。自动分组需要原文件有分组名"));

  // Page 6: the run.
  const WizardRunPage p6 = MakeWizardRunPage(QStringLiteral("自动添加姓名首字拼音"), QStringLiteral("btnCheckPY"));
  LabelFinish = p6.finish;
  GaugeF = p6.gauge;
  btnCheckPY = p6.button;
  connect(btnCheckPY, &QPushButton::clicked, this, [this] {
    // The handler is optional; the button is also shown after a run only when one is set.
    if (m_initials) m_initials();
  });
  lstRefused = new QListWidget(p6.page);
  lstRefused->setObjectName(QStringLiteral("lstRefused"));
  lstRefused->hide();
  btnSaveRefused = new QPushButton(QStringLiteral("保存列表(&S)..."), p6.page);
  btnSaveRefused->setObjectName(QStringLiteral("btnSaveRefused"));
  btnSaveRefused->hide();
  if (auto* l6 = qobject_cast<QVBoxLayout*>(p6.page->layout())) {
    // The refusal list and its save button go just before the last item of the run page's layout.
    l6->insertWidget(l6->count() - 1, lstRefused, 3);
    l6->insertWidget(l6->count() - 1, btnSaveRefused, 0, Qt::AlignLeft);
  }
  connect(btnSaveRefused, &QPushButton::clicked, this, [this] { SaveRefusals(); });
  addPage(p6.page, QStringLiteral("导入操作"), QStringLiteral("请等待操作完成，如发生异常不能正确导入请检查文件格式"));
}

void ImportWizard::showEvent(QShowEvent* event) {
  WizardFrame::showEvent(event);
  // showEvent runs on every show; the database reads and startWizard happen only on the first one.
  if (m_started) return;
  m_started = true;
  InitRuleCaptions();
  FDuplicateMode = 1;
  FGroupMode = 1;
  try {
    // If the rights cannot be read, the failure is shown and the wizard goes on without permission
    // to update duplicates.
    m_mayUpdate = MayUpdateRecords(m_conn, m_session);
  } catch (const DbError& e) {
    m_mayUpdate = false;
    showFailure(e.message());
  }
  startWizard();
}

void ImportWizard::InitRuleCaptions() {
  QStringList captions;
  try {
    captions = RuleCaptions(m_conn);
  } catch (const DbError& e) {
    showFailure(e.message());
  }
  // value(r) gives a default QString past the end, so a failed read or a short list leaves boxes
  // without captions rather than failing.
  for (int r = 0; r < RuleCount; ++r) CBoxRule[r]->setText(captions.value(r));
}

// ---- pages ----------------------------------------------------------------

bool ImportWizard::CanLeavePage(int FromPage, int ToPage) {
  // The file page cannot be left forward without a chosen file.
  if (FromPage == 1 && ToPage == 2 && EditFileName->text().isEmpty()) {
    ShowMessageBox(QStringLiteral("请点击浏览按钮，选择文件！"), QString(), QMessageBox::Information, QMessageBox::Ok,
                   this);
    return false;
  }
  // The duplicate check runs here, before the page changes. A false return (the user stopped it)
  // keeps the wizard on page 3.
  if (FromPage == 3 && ToPage == 4) return CheckDuplicatesBeside();
  return true;
}

void ImportWizard::ChangePage(int FromPage, int ToPage) {
  // The (0, 0) move fills the kind list and selects the spreadsheet kind.
  if (FromPage == 0 && ToPage == 0) {
    ListBoxFile->clear();
    ListBoxFile->addItems({QStringLiteral("导入Mircosoft Excel文件"), QStringLiteral("导入文本文件(以逗号分隔)")});
    FFileKind = 1;
    ListBoxFile->setCurrentRow(0);
    ListBoxFileClick();
  } else if (FromPage == 0 && ToPage == 1) {
    Label8->setText(WizardLines(QStringLiteral(
        "注意:请把您要导入的文件格式设置好。\r\n\r\n\r\n1、Excel文件第一行为字段名(内容不要留空及两字间有空格)\r\n2、"
        "请把单元格格式全部设置为文本\r\n3、删除不要导入的列 \r\n4、单元格不要有格式(如合并单元格)\r\n5、"
        "当前只支持2003及以下版本的Excel文件\r\n6、如格式不明，可先导出一个文件来参考或查看帮助说明")));
  } else if (FromPage == 1 && ToPage == 2) {
    ReadFile();
  } else if (FromPage == 3 && ToPage == 4) {
    // This only shows what CheckDuplicatesBeside already left in m_checked, m_checkedNamed and
    // m_checkError.
    CheckDuplicatesStep();
  } else if (FromPage == 5 && ToPage == 6) {
    // m_imported is cleared only by ReadFile. Going back to page 5 and forward again therefore
    // shows the earlier result instead of importing twice.
    if (m_imported) {
      // A finished run is not repeated: its result stays on the page.
      LabelFinish->setText(m_resultText);
      btnNext->setEnabled(false);
      return;
    }
    RunImport();
  }
}

void ImportWizard::ListBoxFileClick() {
  // Row 1 is comma-separated text; any other row, including no selection (-1), means a
  // spreadsheet.
  if (ListBoxFile->currentRow() == 1) {
    LabelRead->setText(
        WizardLines(QStringLiteral("此格式为 Mircosoft 通讯录,OutLook 中\r常用的格式\r文件名后涰为 .csv ,或者 .txt")));
    FFileKind = 2;
  } else {
    LabelRead->setText(WizardLines(
        QStringLiteral(" Mircosoft Excel File "
                       "文件中导入\r数据到通讯录中,以下是对Excel文件的要求:\r文件中的第一行必须为 字段名\rExcel文件为"
                       "Office2003,XP,97格式,如果是Office2007\r请另存为office2003格式")));
    FFileKind = 1;
  }
}

void ImportWizard::BtnBrowseClick() {
  const QString filter = FFileKind == 1 ? QStringLiteral("Microsoft Office Excel (*.xls *.xlsx)")
                                        : QStringLiteral("Microsoft Exchange(*.csv);;文本文件(以逗号分隔) (*.txt)");
  const QString name = ChooseOpenFileName(this, QString(), filter);
  // A cancelled dialog keeps the previous name.
  if (!name.isEmpty()) EditFileName->setText(name);
}

void ImportWizard::ReadFile() {
  // Every pass from page 1 reads the file again; earlier mappings are lost
  // and a new import may run.
  m_imported = false;
  m_resultText.clear();
  ShowRefusals({});
  QString error;
  const ImportFileKind kind = FFileKind == 2 ? ImportFileKind::CommaText : ImportFileKind::Spreadsheet;
  // The file is read beside the window's loop: a large one shows how far
  // the read is after half a second and stops on 中止操作 or Esc (the rows
  // then stay out). The rows of an earlier read are let go there too.
  ProgressRun reading;
  reading.parent = this;
  reading.title = QStringLiteral("读取文件");
  reading.label = QStringLiteral("正在读取文件 %1 ...").arg(QFileInfo(EditFileName->text()).fileName());
  const QString path = EditFileName->text();
  // m_table is emptied before the read, so it stays empty if the read fails or is stopped. The
  // earlier table is cleared inside the body, which moves its freeing off the window's thread.
  ImportTable earlier = std::exchange(m_table, ImportTable());
  ImportTable table;
  bool read = false;
  const bool stopped = RunWithProgress(reading, [&](const BesideProgress& progress) {
    earlier = ImportTable();
    // Each percent is reported as (percent, 100), and the callback's result is passed back to
    // ReadImportFile.
    read = ReadImportFile(path, kind, &table, &error, [&progress](int percent) { return progress(percent, 100); });
  });
  // A stopped read shows nothing; a failed one shows its error. In both cases the mapping below is
  // rebuilt from the empty table.
  if (read && !stopped) {
    m_table = std::move(table);
  } else if (!stopped) {
    showFailure(error);
  }
  QList<LocalField> local;
  try {
    local = LoadImportFields(m_conn);
  } catch (const DbError& e) {
    showFailure(e.message());
  }
  // Each read starts from the automatic mapping of the new headers against the local fields, so
  // any earlier hand mapping is lost.
  m_mapping.reset(HeaderFields(m_table), local);
  m_mapping.autoMap();
  FillLists();
  // Said before anything is imported: these rows will not be.
  if (const QString undecodable = UndecodableCellsMessage(m_table); !undecodable.isEmpty())
    ShowMessageBox(undecodable, QStringLiteral("提示"), QMessageBox::Warning, QMessageBox::Ok, this);
}

// Item indexes equal positions in m_mapping's external() and local() lists, which is what map and
// unmap expect from drops. Updates are off while both lists are rebuilt.
void ImportWizard::FillLists() {
  ListViewOld->setUpdatesEnabled(false);
  ListViewNew->setUpdatesEnabled(false);
  ListViewOld->clear();
  for (const ExternalField& f : m_mapping.external())
    ListViewOld->addTopLevelItem(new QTreeWidgetItem({f.caption, QString::number(f.column)}));
  ListViewNew->clear();
  for (const LocalField& f : m_mapping.local()) {
    auto* item = new QTreeWidgetItem({f.displayName, f.mappedCaption});
    item->setData(0, Qt::UserRole, f.oldFieldName);
    // Column 1 keeps the mapped column number as text, or an empty string when the field is
    // unmapped.
    item->setData(1, Qt::UserRole, f.mapped() ? QString::number(f.mappedColumn) : QString());
    ListViewNew->addTopLevelItem(item);
  }
  ListViewOld->setUpdatesEnabled(true);
  ListViewNew->setUpdatesEnabled(true);
}

void ImportWizard::BtnAutoMapClick() {
  m_mapping.autoMap();
  FillLists();
}

void ImportWizard::BtnClearMapClick() {
  m_mapping.clear();
  FillLists();
}

void ImportWizard::ListViewNewDragDrop(int oldIndex, int localIndex) {
  // Next is enabled on any drop; the lists are rebuilt only when the mapping actually changed.
  btnNext->setEnabled(true);
  if (m_mapping.map(oldIndex, localIndex)) FillLists();
}

void ImportWizard::ListViewOldDragDrop(int localIndex) {
  btnNext->setEnabled(true);
  if (m_mapping.unmap(localIndex)) FillLists();
}

void ImportWizard::btnViewDemoClick() {
  const QString gif = JoinPath(ProgramFolder(), QStringLiteral("dat/fieldMap.gif"));
  // Without the demo animation in the program folder, the help page is opened instead: either the
  // web page or, when IsPlaceholderAddress accepts its address, the local help topic.
  if (!QFileInfo(gif).isFile()) {
    const QString page = MakerWebSite + QStringLiteral("help/fieldmap.html");
    if (IsPlaceholderAddress(page)) {
      ShowHelpTopic(QStringLiteral("fieldmap"), this);
    } else {
      ShellOpen(page);
    }
    return;
  }
  // A modal dialog that plays the animation; the dialog and the movie live on the stack until exec
  // returns.
  QDialog demo(this);
  demo.setWindowTitle(windowTitle());
  demo.setFixedSize(436, 340);
  QPalette pal = demo.palette();
  pal.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
  demo.setPalette(pal);
  auto* picture = new QLabel(&demo);
  picture->setFrameShape(QFrame::Panel);
  picture->setFrameShadow(QFrame::Sunken);
  picture->setGeometry(0, 0, 436, 340);
  picture->setAlignment(Qt::AlignCenter);
  QMovie movie(gif);
  picture->setMovie(&movie);
  movie.start();
  auto* close = new QPushButton(QStringLiteral("关闭"), &demo);
  close->resize(btnViewDemo->size());
  // The close button sits 20 px from the bottom-right corner; an 80×24 button lands at (336, 296).
  close->move(436 - 20 - close->width(), 340 - 20 - close->height());
  connect(close, &QPushButton::clicked, &demo, &QDialog::reject);
  demo.exec();
}

bool ImportWizard::CheckDuplicatesBeside() {
  // The previous result is freed on a worker first, so a stopped or failed check leaves nothing
  // stale behind.
  LetGoBeside(std::exchange(m_checked, DuplicateResult()));
  m_checkedNamed = false;
  m_checkError.clear();
  DuplicateRules rules;
  rules.checkNone = CBoxIsCheck->isChecked();
  for (int r = 0; r < RuleCount; ++r) rules.on[r] = CBoxRule[r]->isChecked();
  // Reading every stored customer the user sees takes a while at a large
  // database: it runs on a connection of its own, shows how far it is after
  // half a second and stops on 中止操作 or Escape, leaving this page as it was.
  QProgressDialog progress(QStringLiteral("正在检查重复的记录 ..."), QString(), 0, 0, this);
  auto* stopButton = new QPushButton(QStringLiteral("中止操作"), &progress);
  progress.setCancelButton(stopButton);
  progress.setWindowTitle(QStringLiteral("检查重复"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(500);
  // Auto close and reset are off, so reaching the maximum does not hide the dialog; it is closed
  // below.
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setValue(0);
  StatementStop stop;
  const QMetaObject::Connection onStop =
      connect(&progress, &QProgressDialog::canceled, this, [this, &stop] { stop.request(&m_conn); });
  const auto report = ProgressOnGui(&progress, [&progress](int done, int total) {
    progress.setMaximum(std::max(0, total));
    progress.setValue(done);
  });
  QString error;
  bool failed = false;
  // RunBeside gives the body a worker Database built from m_conn's settings. A false return counts
  // as a failure, with its message in error.
  if (!RunBeside(
          m_conn.settings(), &m_conn, stop,
          [&](Database& worker) {
            try {
              // The result says whether a name was mapped; false brings up the notice on the
              // records page.
              m_checkedNamed = CheckDuplicates(worker, m_session, m_table, m_mapping, rules, &m_checked, report, &stop);
            } catch (const DbError& e) {
              failed = true;
              error = e.message();
            }
          },
          &error, stopButton))
    failed = true;
  // Closing the progress says "canceled" too: not a stop.
  disconnect(onStop);
  const bool stopped = stop.requested();
  progress.close();
  // A stop drops any partial result and returns false, so the page does not change.
  if (stopped) {
    LetGoBeside(std::exchange(m_checked, DuplicateResult()));
    return false;
  }
  // A failure still lets the page change. m_checkedNamed is set so the name notice is skipped, and
  // CheckDuplicatesStep shows the error instead of lists.
  if (failed) {
    LetGoBeside(std::exchange(m_checked, DuplicateResult()));
    m_checkedNamed = true;
    m_checkError = error;
  }
  return true;
}

void ImportWizard::CheckDuplicatesStep() {
  // Both lists are emptied first and their rows freed on a worker, so after an error they stay
  // empty.
  LetGoBeside(m_newRecords->takeRecords(), m_reportRecords->takeRecords());
  if (!m_checkError.isEmpty()) {
    showFailure(m_checkError);
    return;
  }
  const DuplicateResult& result = m_checked;
  const bool named = m_checkedNamed;
  if (!named) {
    ShowMessageBox(kNameNotMappedMessage, QStringLiteral("系统提示"), QMessageBox::Question, QMessageBox::Ok, this);
  }
  m_newRecords->setRecords(result.newRecords, true, true);
  // Without the right to change records the duplicates can only be seen.
  m_reportRecords->setRecords(result.duplicates, m_mayUpdate, false);
  BtnReportAU->setEnabled(m_mayUpdate);
  BtnReportAS->setEnabled(m_mayUpdate);
  // Titles carry the row counts, for example "重复的记录 (12)" for twelve duplicates.
  GroupBoxReport->setTitle(QStringLiteral("重复的记录 (%1)").arg(m_reportRecords->rowCount()));
  GroupBoxNew->setTitle(QStringLiteral("无重复的记录 (%1)").arg(m_newRecords->rowCount()));
}

void ImportWizard::FillGroupTree(CheckTreeView* tree, const QString& rootCaption) {
  ReadGroupCheckTree(m_conn, m_session, tree, rootCaption, [this](const QString& message) { showFailure(message); });
}

// ---- the run --------------------------------------------------------------

void ImportWizard::RunImport() {
  LabelFinish->setText(WizardLines(QStringLiteral("导入数据需要花几分钟时间\r请耐心等待!")));
  GaugeF->setValue(0);
  setRunning(true, QStringLiteral("中止操作(&T)"));
  btnCheckPY->hide();

  ImportPlan plan;
  plan.table = m_table;
  plan.mapping = m_mapping;
  // Only checked new records go into the plan, as their file rows; checked duplicates go in as
  // whole records.
  for (const ImportRecord& record : m_newRecords->checkedRecords()) plan.newRows << record.row;
  plan.duplicates = m_reportRecords->checkedRecords();
  // Rows the check set aside because they have no name go along with the plan.
  plan.unnamedRows = m_checked.unnamed;
  plan.rules.checkNone = CBoxIsCheck->isChecked();
  for (int r = 0; r < RuleCount; ++r) plan.rules.on[r] = CBoxRule[r]->isChecked();
  plan.mode = FDuplicateMode == 2 ? DuplicateMode::Append : DuplicateMode::Update;
  plan.mayUpdate = m_mayUpdate;
  // The new records join their group in the transactions that add them.
  const bool groupRefused = FGroupMode == 1 && !m_session.IsSystem;
  plan.group = FGroupMode == 1 ? (groupRefused ? ImportGroupTarget::none() : ImportGroupTarget::automatic())
                               : ImportGroupTarget::group(CheckedGroupId());

  ImportRun run(m_conn, m_session, std::move(plan));
  // A maximum of at least 1 keeps a run with no steps from showing a busy 0..0 bar.
  GaugeF->setMaximum(std::max(1, run.total()));
  // The steps run beside the window on its connection (the run's marks
  // belong to its session), which the window leaves alone meanwhile. The
  // wizard takes its input as usual: 中止操作 (or Esc) asks first, and a
  // stop takes effect between two steps.
  {
    const auto progress = ProgressOnGui(GaugeF, [this](int done, int) { GaugeF->setValue(done); });
    // The connection is lent only for this block; it ends before the run's results are read below.
    const Database::Lent lent(m_conn);
    HeldRun steps;
    steps.body = [&] {
      // FStopRequested is tested before each step and is set by btnExitClick only after a Yes, so
      // a stop never cuts a step in half.
      while (!FStopRequested) {
        const bool more = run.step();
        CallBesideWorkHook();
        // Progress is reported only while more steps remain; the final value is set after the
        // block.
        if (!more) break;
        progress(run.done(), run.total());
      }
    };
    steps.onStop = [this] {
      // The stop is posted to the event loop rather than called here. btnExitClick then asks the
      // question before anything stops.
      QMetaObject::invokeMethod(
          this, [this] { btnExitClick(); }, Qt::QueuedConnection);
    };
    // Input is not held, so the stop button and Esc still work during the run.
    steps.holdInput = false;
    RunHeld(steps);
  }
  GaugeF->setValue(run.done());
  // Set even for a stopped or failed run, since records may have been written.
  m_imported = true;

  setRunning(false, QStringLiteral("关闭(&C)"));
  btnCheckPY->setVisible(static_cast<bool>(m_initials));
  // Refusals are shown whatever the outcome, and the finished-case text below reads m_refusals as
  // set here.
  ShowRefusals(run.refusals());
  // There are three outcomes: failed, stopped (not finished), and finished.
  if (run.failed()) {
    m_resultText = QStringLiteral("导入因错误中止，%1\n%2").arg(run.summary(), run.errorString());
    LabelFinish->setText(m_resultText);
    showFailure(m_resultText);
  } else if (!run.finished()) {
    m_resultText = QStringLiteral("导入已中止，%1").arg(run.summary());
    LabelFinish->setText(m_resultText);
    ShowMessageBox(m_resultText, QStringLiteral("系统提示"), QMessageBox::Information, QMessageBox::Ok, this);
  } else {
    m_resultText = m_refusals.isEmpty()
                       ? kFinished
                       : QStringLiteral("已经完成数据的导入，但有 %1 行不能照原样保存，没有导入（见下表）。\n%2")
                             .arg(m_refusals.size())
                             .arg(run.summary());
    LabelFinish->setText(m_resultText);
    // Filing by group text is for administrators: the records stay as
    // imported, with their group text.
    if (groupRefused)
      ShowMessageBox(QStringLiteral("只有管理员可以进行此操作。"), QString(), QMessageBox::Information, QMessageBox::Ok,
                     this);
  }
}

// An empty list hides both widgets; ReadFile calls this with {} to clear the previous run's list.
void ImportWizard::ShowRefusals(const QList<ImportRefusal>& refusals) {
  m_refusals = refusals;
  lstRefused->clear();
  for (const ImportRefusal& r : refusals) lstRefused->addItem(RefusalLine(r));
  lstRefused->setVisible(!refusals.isEmpty());
  btnSaveRefused->setVisible(!refusals.isEmpty());
}

void ImportWizard::SaveRefusals() {
  const QString path = ChooseSaveFileName(this, QStringLiteral("保存没有导入的行"), QStringLiteral("没有导入的行.csv"),
                                          QStringLiteral("逗号分隔文件 (*.csv)"));
  if (path.isEmpty()) return;
  QString why;
  // On failure, why holds the reason, and it is shown with the message.
  if (!SaveWholeFile(path, RefusalsFileBytes(m_refusals), &why))
    showFailure(QStringLiteral("不能写入文件 %1").arg(why));
}

// Items are visited depth-first from the root; with one check allowed, the first hit is the only
// one.
int ImportWizard::CheckedGroupId() const {
  // The first checked group in tree order; none checked: group 0.
  for (QTreeWidgetItemIterator it(CheckTVSort); *it; ++it)
    if (CheckTVSort->GetChecked(*it)) return (*it)->data(0, Qt::UserRole).toInt();
  return 0;
}

// ---- closing and help -----------------------------------------------------

bool ImportWizard::askStop() {
  // Only Yes counts; closing the box counts as No.
  return ShowMessageBox(kStopQuestion, QStringLiteral("系统提示"), QMessageBox::Warning,
                        QMessageBox::Yes | QMessageBox::No, this) == QMessageBox::Yes;
}

void ImportWizard::btnExitClick() {
  // When btnExit's "tag" property is 1, the wizard must be stopped with confirmation first. A No
  // keeps it open.
  if (btnExit->property("tag").toInt() == 1) {
    if (!askStop()) return;
    FStopRequested = true;
  }
  done(QDialog::Rejected);
}

void ImportWizard::closeEvent(QCloseEvent* event) {
  // Closing during a run goes through btnExitClick's question. Ignoring the event keeps the wizard
  // open if the user answers No.
  if (running() && !FStopRequested) {
    event->ignore();
    btnExitClick();
    return;
  }
  WizardFrame::closeEvent(event);
}

void ImportWizard::btnHelpClick() { ShowHelpTopic(QStringLiteral("Input"), this); }

}  // namespace vm
