#include "dialogs/common/BrowseForm.h"

#include "platform/database/DatasetModel.h"
#include "platform/system/Clock.h"
#include "platform/ui/FilterBuilderDialog.h"
#include "platform/ui/ReadFailureBox.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vm {

namespace {

QAction* makeAction(QObject* owner, const char* name, const char* caption, QStyle::StandardPixmap icon) {
  auto* a = new QAction(QString::fromUtf8(caption), owner);
  a->setObjectName(QString::fromLatin1(name));
  if (icon != QStyle::SP_CustomBase) a->setIcon(qobject_cast<QWidget*>(owner)->style()->standardIcon(icon));
  return a;
}

}  // namespace

QColor BrowseForm::HintColor() { return QColor(0xA0, 0xA0, 0xA4); }

BrowseForm::BrowseForm(QWidget* parent) : BaseForm(parent) {
  actSelect = makeAction(this, "actSelect", "选择", QStyle::SP_DialogApplyButton);
  actInsert = makeAction(this, "actInsert", "增加", QStyle::SP_FileIcon);
  actEdit = makeAction(this, "actEdit", "编辑", QStyle::SP_FileDialogDetailedView);
  actDelete = makeAction(this, "actDelete", "删除", QStyle::SP_TrashIcon);
  actPrint = makeAction(this, "actPrint", "打印", QStyle::SP_CustomBase);
  actRefresh = makeAction(this, "actRefresh", "刷新", QStyle::SP_BrowserReload);
  actSet = makeAction(this, "actSet", "设置", QStyle::SP_CustomBase);
  actSetGrid = makeAction(this, "actSetGrid", "设置表格", QStyle::SP_CustomBase);
  actSetSeach = makeAction(this, "actSetSeach", "设置查询", QStyle::SP_CustomBase);
  actExit = makeAction(this, "actExit", "退出", QStyle::SP_DialogCloseButton);
  actSelect->setVisible(false);
  actPrint->setVisible(false);

  Panel3 = new QWidget(this);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  BXDockBrowse = new QWidget(Panel3);
  BXDockBrowse->setObjectName(QStringLiteral("BXDockBrowse"));

  bxbarAction = new QToolBar(BXDockBrowse);
  bxbarAction->setObjectName(QStringLiteral("bxbarAction"));
  bxbarAction->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bxbarAction->addAction(actSelect);
  bxbarAction->addSeparator();
  bxbarAction->addAction(actInsert);
  bxbarAction->addAction(actEdit);
  bxbarAction->addAction(actDelete);
  bxbarAction->addAction(actRefresh);
  bxbarAction->addSeparator();
  bxbarAction->addAction(actPrint);
  BXSItemSet = new QToolButton(bxbarAction);
  BXSItemSet->setObjectName(QStringLiteral("BXSItemSet"));
  BXSItemSet->setText(QStringLiteral("设置"));
  BXSItemSet->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
  BXSItemSet->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  BXSItemSet->setPopupMode(QToolButton::InstantPopup);
  auto* setMenu = new QMenu(BXSItemSet);
  setMenu->addAction(actSetSeach);
  setMenu->addAction(actSetGrid);
  BXSItemSet->setMenu(setMenu);
  bxbarAction->addWidget(BXSItemSet);
  bxbarAction->addSeparator();
  bxbarAction->addAction(actExit);

  bxToolWinSeach = new QWidget(BXDockBrowse);
  bxToolWinSeach->setObjectName(QStringLiteral("bxToolWinSeach"));
  BtnEdtSeach = new QLineEdit(bxToolWinSeach);
  BtnEdtSeach->setObjectName(QStringLiteral("BtnEdtSeach"));
  QFont searchFont(QStringLiteral("Tahoma"));
  searchFont.setPointSize(8);  // height -13 at 120 pixels per inch
  BtnEdtSeach->setFont(searchFont);
  BtnEdtSeach->setText(QStringLiteral("请输入查询关键字"));
  QPalette pal = BtnEdtSeach->palette();
  pal.setColor(QPalette::Text, HintColor());
  BtnEdtSeach->setPalette(pal);
  BtnEdtSeachButton =
      BtnEdtSeach->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
  BtnEdtSeachButton->setObjectName(QStringLiteral("BtnEdtSeachButton"));
  BtnEdtSeach->installEventFilter(this);
  connect(BtnEdtSeachButton, &QAction::triggered, this, [this] { BtnEdtSeachPropertiesButtonClick(); });
  btnSeach = new QPushButton(QStringLiteral("查询"), bxToolWinSeach);
  btnSeach->setObjectName(QStringLiteral("btnSeach"));
  auto* searchLayout = new QHBoxLayout(bxToolWinSeach);
  searchLayout->setContentsMargins(4, 0, 4, 0);
  searchLayout->addWidget(BtnEdtSeach);
  searchLayout->addWidget(btnSeach);

  auto* dockLayout = new QHBoxLayout(BXDockBrowse);
  dockLayout->setContentsMargins(0, 0, 0, 0);
  dockLayout->addWidget(bxbarAction, 1);
  dockLayout->addWidget(bxToolWinSeach);

  cxGridDB = new QTableView(Panel3);
  cxGridDB->setObjectName(QStringLiteral("cxGridDB"));
  cxGridDB->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGridDB->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGridDB->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGridDB->verticalHeader()->setVisible(true);  // the row indicator
  cxGridDB->verticalHeader()->setDefaultSectionSize(cxGridDB->fontMetrics().height() + 8);
  cxGridDB->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  cxGridFooter = new QLabel(Panel3);
  cxGridFooter->setObjectName(QStringLiteral("cxGridFooter"));

  auto* panelLayout = new QVBoxLayout(Panel3);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->setSpacing(0);
  panelLayout->addWidget(BXDockBrowse);
  panelLayout->addWidget(cxGridDB, 1);
  panelLayout->addWidget(cxGridFooter);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Panel3);
}

void BrowseForm::setGridModel(DatasetModel* model) {
  model->setReadOnly(true);
  if (cxGridDB->model() != model) cxGridDB->setModel(model);
  ShowReadFailures(model->dataset(), this);
  connect(model, &QAbstractItemModel::modelReset, this, &BrowseForm::updateFooter, Qt::UniqueConnection);
  connect(model, &QAbstractItemModel::rowsInserted, this, &BrowseForm::updateFooter, Qt::UniqueConnection);
  connect(model, &QAbstractItemModel::rowsRemoved, this, &BrowseForm::updateFooter, Qt::UniqueConnection);
  updateFooter();
}

void BrowseForm::updateFooter() {
  auto* model = qobject_cast<DatasetModel*>(cxGridDB->model());
  const int rows = model && model->dataset() && model->dataset()->isOpen() ? model->dataset()->recordCount() : 0;
  cxGridFooter->setText(QStringLiteral(" 记录数：%1").arg(rows));
}

void BrowseForm::clearSearchHint() {
  if (!m_hintShown) return;
  m_hintShown = false;
  BtnEdtSeach->clear();
  QPalette pal = BtnEdtSeach->palette();
  pal.setColor(QPalette::Text, Qt::black);
  BtnEdtSeach->setPalette(pal);
}

void BrowseForm::BtnEdtSeachClick() { clearSearchHint(); }

void BrowseForm::BtnEdtSeachEditing() { clearSearchHint(); }

void BrowseForm::BtnEdtSeachPropertiesButtonClick() {
  OpenFilterBuilder(FilterColumnsOf(cxGridDB), m_gridFilter, this, [this](const FilterNode& filter) {
    m_gridFilter = filter;
    ApplyFilterToView(cxGridDB, filter, Clock::currentDate());
  });
}

bool BrowseForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == BtnEdtSeach) {
    if (event->type() == QEvent::MouseButtonPress) {
      BtnEdtSeachClick();
    } else if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (!key->text().isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)
        BtnEdtSeachEditing();
    }
  }
  return BaseForm::eventFilter(watched, event);
}

}  // namespace vm
