// The options dialog's field pages: the four field lists (grid, search, fast
// input, similar record) with their move buttons, the grid of display names
// and fast-input widths, and the embedded dictionary editor.
#include "core/fields/FieldChoices.h"
#include "dialogs/options/DictionaryDialog.h"
#include "dialogs/options/OptionsDialog.h"
#include "platform/database/Database.h"
#include "platform/database/Dataset.h"
#include "platform/database/DatasetModel.h"
#include "platform/database/Transaction.h"
#include "platform/ui/GridDelegates.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ReadFailureBox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vm {

namespace {

const QString kAll = QStringLiteral("可选择项目");
const QString kChosen = QStringLiteral("已选择项目");
const QString kChosenFastInput = QStringLiteral("已选择项目(有效项为前33项)");

// Rows as tall as a Chinese caption's, also for a Latin-only one ("MSN"),
// whose font alone would give a shorter row.
class CaptionRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize own = QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem chinese(option);
    initStyleOption(&chinese, index);
    chinese.text = QStringLiteral("汉字");
    const QWidget* widget = chinese.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QSize tall = style->sizeFromContents(QStyle::CT_ItemViewItem, &chinese, QSize(), widget);
    return {own.width(), qMax(own.height(), tall.height())};
  }
};

QListWidgetItem* FieldItem(const FieldListItem& field) {
  auto* item = new QListWidgetItem(field.displayName);
  item->setData(Qt::UserRole, field.fieldId);
  return item;
}

void ShowDbError(QWidget* parent, const DbError& e) {
  ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, parent);
}

}  // namespace

QWidget* OptionsDialog::buildFieldListPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tsView"));
  Pfind = new QWidget(page);
  Pfind->setObjectName(QStringLiteral("Pfind"));
  const auto list = [this](QListWidget*& w, const char* name) {
    w = new QListWidget(Pfind);
    w->setObjectName(QString::fromLatin1(name));
    w->setSelectionMode(QAbstractItemView::ExtendedSelection);
    w->setItemDelegate(new CaptionRowDelegate(w));
    return w;
  };
  const auto button = [this](QToolButton*& b, const char* name, const char* text, const char* hint) {
    b = new QToolButton(Pfind);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(hint));
    b->setFocusPolicy(Qt::NoFocus);  // the reorder buttons act on the list that has the focus
    b->setFixedWidth(36);
    return b;
  };
  SrcLabel = new QLabel(kAll, Pfind);
  SrcLabel->setObjectName(QStringLiteral("SrcLabel"));
  DstLabel = new QLabel(kChosen, Pfind);
  DstLabel->setObjectName(QStringLiteral("DstLabel"));
  list(SrcList, "SrcList");
  list(DstList, "DstList");
  auto* moves = new QVBoxLayout;
  moves->addStretch(1);
  moves->addWidget(button(IncludeBtn, "IncludeBtn", ">", "移入右边"));
  moves->addWidget(button(IncAllBtn, "IncAllBtn", ">>", "全部移入右边"));
  moves->addWidget(button(ExcludeBtn, "ExcludeBtn", "<", "移入左面"));
  moves->addWidget(button(ExAllBtn, "ExAllBtn", "<<", "全部移入左面"));
  moves->addStretch(1);
  auto* order = new QVBoxLayout;
  order->addStretch(1);
  order->addWidget(button(SpeedButton1, "SpeedButton1", "⤒", "移至最上面"));
  order->addWidget(button(UpBtn, "UpBtn", "↑", "向上移"));
  order->addWidget(button(DownBtn, "DownBtn", "↓", "向下移"));
  order->addWidget(button(SpeedButton2, "SpeedButton2", "⤓", "移至最下面"));
  order->addStretch(1);
  auto* lists = new QGridLayout(Pfind);
  lists->setContentsMargins(0, 0, 0, 0);
  lists->addWidget(SrcLabel, 0, 0);
  lists->addWidget(DstLabel, 0, 2);
  lists->addWidget(SrcList, 1, 0);
  lists->addLayout(moves, 1, 1);
  lists->addWidget(DstList, 1, 2);
  lists->addLayout(order, 1, 3);

  PanelFindView = new QWidget(page);
  PanelFindView->setObjectName(QStringLiteral("PanelFindView"));
  BoxFindView = new QComboBox(PanelFindView);
  BoxFindView->setObjectName(QStringLiteral("BoxFindView"));
  BoxFindView->addItems({QStringLiteral("常用信息"), QStringLiteral("个人信息"), QStringLiteral("单位信息"),
                         QStringLiteral("快速输入"), QStringLiteral("名片模式"), QStringLiteral("细节显示")});
  CBoxfind = new QCheckBox(QStringLiteral("即时显示"), PanelFindView);
  CBoxfind->setObjectName(QStringLiteral("CBoxfind"));
  chkSortSeach = new QCheckBox(QStringLiteral("查找时按分组查询"), PanelFindView);
  chkSortSeach->setObjectName(QStringLiteral("chkSortSeach"));
  chkSortSeach->setToolTip(QStringLiteral("先选中分组，再查询即可对选中的分组内记录进行查询。"));
  auto* findRow = new QHBoxLayout(PanelFindView);
  findRow->setContentsMargins(0, 0, 0, 0);
  findRow->addWidget(new QLabel(QStringLiteral("查找结果页面设置"), PanelFindView));
  findRow->addWidget(BoxFindView);
  findRow->addWidget(CBoxfind);
  findRow->addWidget(chkSortSeach);
  findRow->addStretch(1);

  PnlFastInput = new QWidget(page);
  PnlFastInput->setObjectName(QStringLiteral("PnlFastInput"));
  BBtnFastInput = new QPushButton(QStringLiteral("高级选项"), PnlFastInput);
  BBtnFastInput->setObjectName(QStringLiteral("BBtnFastInput"));
  auto* fastRow = new QHBoxLayout(PnlFastInput);
  fastRow->setContentsMargins(0, 0, 0, 0);
  fastRow->addWidget(BBtnFastInput);
  fastRow->addStretch(1);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Pfind, 1);
  layout->addWidget(PanelFindView);
  layout->addWidget(PnlFastInput);

  connect(IncludeBtn, &QToolButton::clicked, this, &OptionsDialog::IncludeBtnClick);
  connect(ExcludeBtn, &QToolButton::clicked, this, &OptionsDialog::ExcludeBtnClick);
  connect(IncAllBtn, &QToolButton::clicked, this, &OptionsDialog::IncAllBtnClick);
  connect(ExAllBtn, &QToolButton::clicked, this, &OptionsDialog::ExcAllBtnClick);
  connect(SrcList, &QListWidget::itemDoubleClicked, this, &OptionsDialog::IncludeBtnClick);
  connect(DstList, &QListWidget::itemDoubleClicked, this, &OptionsDialog::ExcludeBtnClick);
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { MoveListItem(QStringLiteral("Top")); });
  connect(UpBtn, &QToolButton::clicked, this, [this] { MoveListItem(QStringLiteral("Pre")); });
  connect(DownBtn, &QToolButton::clicked, this, [this] { MoveListItem(QStringLiteral("Next")); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { MoveListItem(QStringLiteral("Bott")); });
  connect(CBoxfind, &QCheckBox::toggled, this, [this](bool on) { guardedWrite([&] { m_main.setFindAtOnce(on); }); });
  connect(BBtnFastInput, &QPushButton::clicked, this, &OptionsDialog::BBtnFastInputClick);
  return page;
}

void OptionsDialog::showFieldListPage(int page) {
  const FieldListColumns* columns = FieldListColumnsOfPage(page);
  if (!columns) return;
  pgc_set->setCurrentWidget(tsView);
  PanelFindView->setVisible(page == 2);
  PnlFastInput->setVisible(page == 3);
  SrcLabel->setText(kAll);
  DstLabel->setText(page == 3 ? kChosenFastInput : kChosen);
  if (page == 2) {
    BoxFindView->setCurrentIndex(m_main.findView());
    const bool loaded = FLoaded;
    FLoaded = false;
    CBoxfind->setChecked(m_main.findAtOnce());
    FLoaded = loaded;
  }
  SrcList->clear();
  DstList->clear();
  try {
    QList<FieldListItem> offered, chosen;
    LoadFieldLists(m_conn, *columns, &offered, &chosen);
    for (const FieldListItem& f : offered) SrcList->addItem(FieldItem(f));
    for (const FieldListItem& f : chosen) DstList->addItem(FieldItem(f));
  } catch (const DbError& e) {
    ShowDbError(this, e);
  }
  updateMoveButtons();
}

void OptionsDialog::updateMoveButtons() {
  IncludeBtn->setEnabled(SrcList->count() > 0);
  IncAllBtn->setEnabled(SrcList->count() > 0);
  ExcludeBtn->setEnabled(DstList->count() > 0);
  ExAllBtn->setEnabled(DstList->count() > 0);
}

void OptionsDialog::moveSelected(QListWidget* from, QListWidget* to) {
  int first = -1;
  for (int i = 0; i < from->count(); ++i) {
    if (from->item(i)->isSelected()) {
      first = i;
      break;
    }
  }
  for (int i = from->count() - 1; i >= 0; --i) {
    if (!from->item(i)->isSelected()) continue;
    QListWidgetItem* item = from->takeItem(i);
    item->setSelected(false);
    to->addItem(item);
  }
  from->setFocus();
  from->clearSelection();
  const int index = std::min(std::max(first, 0), from->count() - 1);
  if (index >= 0) {
    from->setCurrentRow(index);
    from->item(index)->setSelected(true);
  }
  updateMoveButtons();
}

void OptionsDialog::moveAll(QListWidget* from, QListWidget* to) {
  while (from->count() > 0) {
    QListWidgetItem* item = from->takeItem(0);
    item->setSelected(false);
    to->addItem(item);
  }
  from->setCurrentRow(0);
  updateMoveButtons();
}

void OptionsDialog::IncludeBtnClick() { moveSelected(SrcList, DstList); }
void OptionsDialog::ExcludeBtnClick() { moveSelected(DstList, SrcList); }
void OptionsDialog::IncAllBtnClick() { moveAll(SrcList, DstList); }
void OptionsDialog::ExcAllBtnClick() { moveAll(DstList, SrcList); }

void OptionsDialog::MoveListItem(const QString& direction) {
  auto* list = qobject_cast<QListWidget*>(focusWidget());
  if (!list) {
    ShowMessageBox(QStringLiteral("请选择列表框"), QStringLiteral("提示"), QMessageBox::NoIcon, QMessageBox::Ok, this);
    return;
  }
  const int count = list->count();
  if (list->selectedItems().isEmpty()) return;
  const auto moveItem = [list](int from, int to) {
    if (from == to) return;
    QListWidgetItem* item = list->takeItem(from);
    list->insertItem(to, item);
    item->setSelected(true);
  };
  const bool up = direction == QLatin1String("Pre") || direction == QLatin1String("Top");
  if (up) {
    if (list->item(0)->isSelected()) return;  // the block is at the top already
    int d = -1;
    for (int i = 0; i < count; ++i) {
      if (!list->item(i)->isSelected()) continue;
      if (direction == QLatin1String("Pre")) {
        moveItem(i, i - 1);
      } else {
        if (d < 0) d = i;
        moveItem(i, i - d);
      }
    }
  } else {
    if (list->item(count - 1)->isSelected()) return;
    int d = -1;
    for (int i = count - 1; i >= 0; --i) {
      if (!list->item(i)->isSelected()) continue;
      if (direction == QLatin1String("Next")) {
        moveItem(i, i + 1);
      } else {
        if (d < 0) d = count - 1 - i;
        moveItem(i, i + d);
      }
    }
  }
}

QList<int> OptionsDialog::chosenFieldIds() const {
  QList<int> ids;
  for (int i = 0; i < DstList->count(); ++i) ids << DstList->item(i)->data(Qt::UserRole).toInt();
  return ids;
}

QWidget* OptionsDialog::buildFieldGridPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tsCfield"));
  m_gridModel = new DatasetModel(m_set, this);
  ShowReadFailures(m_set, this);
  cxGridSet = new QTableView(page);
  cxGridSet->setObjectName(QStringLiteral("cxGridSet"));
  cxGridSet->verticalHeader()->setVisible(true);  // the row indicator
  cxGridSet->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGridSet->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGridSet->setModel(m_gridModel);
  m_gridModel->bindSelection(cxGridSet->selectionModel());
  connect(m_gridModel, &DatasetModel::errorOccurred, this, [this](const QString& message) {
    ShowMessageBox(message, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
  });

  auto* bottom = new QWidget(page);
  bottom->setObjectName(QStringLiteral("Panel2"));
  cxDBNav = new QToolBar(bottom);
  cxDBNav->setObjectName(QStringLiteral("cxDBNav"));
  const auto nav = [this](const char* name, const char* text, std::function<void()> step) {
    QAction* a = cxDBNav->addAction(QString::fromUtf8(text));
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [this, step = std::move(step)] {
      if (!m_set->isOpen()) return;
      try {
        step();
      } catch (const DbError& e) {
        ShowDbError(this, e);
      }
    });
  };
  constexpr int kPageRows = 10;
  nav("navFirst", "|◀", [this] { m_set->first(); });
  nav("navPriorPage", "◀◀", [this] { m_set->moveTo(std::max(0, m_set->currentRow() - kPageRows)); });
  nav("navPrior", "◀", [this] { m_set->prior(); });
  nav("navNext", "▶", [this] { m_set->next(); });
  nav("navNextPage", "▶▶", [this] {
    m_set->moveTo(std::min(m_set->recordCount() - 1, m_set->currentRow() + kPageRows));
  });
  nav("navLast", "▶|", [this] { m_set->last(); });
  nav("navPost", "✔", [this] { m_set->post(); });
  cxDBNav->setMinimumWidth(cxDBNav->sizeHint().width());  // every button stays in sight
  const auto button = [bottom](QPushButton*& b, const char* name, const char* caption) {
    b = new QPushButton(QString::fromUtf8(caption), bottom);
    b->setObjectName(QString::fromLatin1(name));
    return b;
  };
  auto* row = new QHBoxLayout(bottom);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(cxDBNav);
  row->addStretch(1);
  row->addWidget(button(BBtnRstore, "BBtnRstore", "恢复默认值"));
  row->addWidget(button(BBtnCClose, "BBtnCClose", "关闭"));
  row->addWidget(button(btnListBox, "btnListBox", "更新可选项"));
  connect(BBtnRstore, &QPushButton::clicked, this, &OptionsDialog::BBtnRstoreClick);
  connect(BBtnCClose, &QPushButton::clicked, this, &OptionsDialog::BBtnCCloseClick);
  connect(btnListBox, &QPushButton::clicked, this, &OptionsDialog::btnListBoxClick);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(cxGridSet, 1);
  layout->addWidget(bottom);
  return page;
}

void OptionsDialog::showFieldGrid(bool inputWidths) {
  pgc_set->setCurrentWidget(tsCfield);
  BBtnCClose->setVisible(inputWidths);
  closeQrySet();
  QStringList fields;
  QString editable;
  if (inputWidths) {
    fields = {QStringLiteral("FieldID"), QStringLiteral("DisplayName"), QStringLiteral("DefaultInputWidth"),
              QStringLiteral("InputWidth")};
    m_gridModel->setHeaderCaption(QStringLiteral("DisplayName"), QStringLiteral("字段名"));
    m_gridModel->setHeaderCaption(QStringLiteral("DefaultInputWidth"), QStringLiteral("默认显示宽度"));
    m_gridModel->setHeaderCaption(QStringLiteral("InputWidth"), QStringLiteral("显示宽度"));
    editable = QStringLiteral("InputWidth");
    m_set->setSql(FastInputWidthsSql());
  } else {
    fields = {QStringLiteral("FieldID"), QStringLiteral("DefaultDisplayName"), QStringLiteral("DisplayName")};
    m_gridModel->setHeaderCaption(QStringLiteral("DefaultDisplayName"), QStringLiteral("默认显示名"));
    m_gridModel->setHeaderCaption(QStringLiteral("DisplayName"), QStringLiteral("显示名"));
    editable = QStringLiteral("DisplayName");
    m_set->setSql(FieldCaptionsSql());
  }
  m_gridModel->setHeaderCaption(QStringLiteral("FieldID"), QStringLiteral("序号"));
  m_gridModel->setVisibleFields(fields);
  try {
    m_set->open();
  } catch (const DbError& e) {
    ShowDbError(this, e);
  }
  for (int c = 0; c < fields.size(); ++c) {
    QAbstractItemDelegate* old = cxGridSet->itemDelegateForColumn(c);
    cxGridSet->setItemDelegateForColumn(c, fields[c] == editable ? nullptr : new ReadOnlyColumnDelegate(cxGridSet));
    delete old;
  }
}

void OptionsDialog::closeQrySet() {
  if (!m_set || !m_set->isOpen()) return;
  if (m_set->state() != Dataset::State::Browse) m_set->cancel();
  m_set->close();
}

void OptionsDialog::postQrySet() {
  if (m_set && m_set->isOpen() && m_set->state() == Dataset::State::Edit) m_set->post();
}

void OptionsDialog::BBtnFastInputClick() {
  try {
    Transaction tx(m_conn);
    SaveFieldSelection(m_conn, *FieldListColumnsOfPage(3), chosenFieldIds(), kFastInputLimit);
    tx.commit();
  } catch (const DbError& e) {
    ShowDbError(this, e);
    return;
  }
  showFieldGrid(true);  // the current page stays 3
}

void OptionsDialog::BBtnCCloseClick() {
  closeQrySet();
  pgc_set->setCurrentWidget(tsView);
}

void OptionsDialog::BBtnRstoreClick() {
  if (ShowMessageBox(QStringLiteral("当前操作将恢复到默认值，原有设置将被覆盖。是否确认？"), QStringLiteral("提示"),
                     QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel, this) != QMessageBox::Ok)
    return;
  if (!m_set->isOpen() || (FPage != 3 && FPage != 4)) return;
  const QString from = FPage == 3 ? QStringLiteral("DefaultInputWidth") : QStringLiteral("DefaultDisplayName");
  const QString to = FPage == 3 ? QStringLiteral("InputWidth") : QStringLiteral("DisplayName");
  try {
    Transaction tx(m_conn);
    postQrySet();
    m_set->first();
    while (!m_set->eof()) {
      m_set->edit();
      m_set->setValue(to, m_set->value(from));
      m_set->post();
      m_set->next();
    }
    tx.commit();
  } catch (const DbError& e) {
    ShowDbError(this, e);
    m_set->refresh();  // the rows as stored
  }
  m_set->first();
}

void OptionsDialog::btnListBoxClick() {
  try {
    postQrySet();  // a name just typed counts
    RenameDictCategories(m_conn);
  } catch (const DbError& e) {
    ShowDbError(this, e);
    return;
  }
  ShowMessageBox(QStringLiteral("操作完成"), QString(), QMessageBox::Information, QMessageBox::Ok, this);
}

QWidget* OptionsDialog::buildDictPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tsBoxList"));
  pnlDict = new QWidget(page);
  pnlDict->setObjectName(QStringLiteral("pnlDict"));
  auto* host = new QVBoxLayout(pnlDict);
  host->setContentsMargins(0, 0, 0, 0);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pnlDict);
  return page;
}

void OptionsDialog::showDictPage() {
  pgc_set->setCurrentWidget(tsBoxList);
  if (FDictEditor) {
    FDictEditor->FillTree();  // captions may have been renamed meanwhile
    return;
  }
  FDictEditor = new DictionaryDialog(m_conn, this);
  FDictEditor->embedIn(pnlDict);
  FDictEditor->show();
}

}  // namespace vm
