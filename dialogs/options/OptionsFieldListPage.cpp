/*
 * Builds the field-list page: it moves fields between an offered list and a chosen list, and
 * reorders a list. showLists picks the columns for an options page, clears both lists and refills
 * them from LoadFieldLists, each item carrying its field id in Qt::UserRole. The move handlers
 * then shuffle those same items and enable the move buttons by the list counts. chosenFieldIds
 * reads the ids back in list order, which is what the dialog and the fast-input button store.
 * While showLists sets the search checkbox, m_filling is raised so filling writes nothing into the
 * main window's settings.
 */
#include "dialogs/options/OptionsFieldListPage.h"

#include "core/fields/FieldChoices.h"
#include "dialogs/common/MainWindowServices.h"
#include "platform/database/Database.h"
#include "platform/database/Transaction.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace vm {

namespace {

const QString kAll = QStringLiteral("可选择项目");
const QString kChosen = QStringLiteral("已选择项目");
// Shown only for page 3, whose chosen fields BBtnFastInputClick stores with kFastInputLimit.
const QString kChosenFastInput = QStringLiteral("已选择项目(有效项为前33项)");

// Rows as tall as a Chinese caption's, also for a Latin-only one ("MSN"),
// whose font alone would give a shorter row.
class CaptionRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Measures the item twice: once as it stands, then as a copy set up from the same index with its
  // text swapped for two Chinese characters. Both are sized by the view's style, or the
  // application style when the option has no widget. The width stays the item's own; the height is
  // the larger of the two.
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

// The field id is kept in Qt::UserRole so chosenFieldIds can read it back however the item has
// been moved; the text is only the display name.
QListWidgetItem* FieldItem(const FieldListItem& field) {
  auto* item = new QListWidgetItem(field.displayName);
  item->setData(Qt::UserRole, field.fieldId);
  return item;
}

void ShowDbError(QWidget* parent, const DbError& e) {
  ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, parent);
}

}  // namespace

// Lays out the two lists with the move and reorder buttons, the search-settings row and the
// fast-input row; showLists decides later which rows show. Double-clicking an item moves it as the
// single-item buttons do.
OptionsFieldListPage::OptionsFieldListPage(Database& conn, MainWindowServices& main, QWidget* parent)
    : QWidget(parent), m_conn(conn), m_main(main) {
  QWidget* page = this;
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

  connect(IncludeBtn, &QToolButton::clicked, this, &OptionsFieldListPage::IncludeBtnClick);
  connect(ExcludeBtn, &QToolButton::clicked, this, &OptionsFieldListPage::ExcludeBtnClick);
  connect(IncAllBtn, &QToolButton::clicked, this, &OptionsFieldListPage::IncAllBtnClick);
  connect(ExAllBtn, &QToolButton::clicked, this, &OptionsFieldListPage::ExcAllBtnClick);
  connect(SrcList, &QListWidget::itemDoubleClicked, this, &OptionsFieldListPage::IncludeBtnClick);
  connect(DstList, &QListWidget::itemDoubleClicked, this, &OptionsFieldListPage::ExcludeBtnClick);
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { MoveListItem(QStringLiteral("Top")); });
  connect(UpBtn, &QToolButton::clicked, this, [this] { MoveListItem(QStringLiteral("Pre")); });
  connect(DownBtn, &QToolButton::clicked, this, [this] { MoveListItem(QStringLiteral("Next")); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { MoveListItem(QStringLiteral("Bott")); });
  // Written to the main window at once, but not while showLists sets the box from
  // m_main.findAtOnce().
  connect(CBoxfind, &QCheckBox::toggled, this, [this](bool on) {
    if (!m_filling) m_main.setFindAtOnce(on);
  });
  connect(BBtnFastInput, &QPushButton::clicked, this, &OptionsFieldListPage::BBtnFastInputClick);
}

bool OptionsFieldListPage::showLists(int page) {
  const FieldListColumns* columns = FieldListColumnsOfPage(page);
  if (!columns) return false;
  // The search-result row shows only on page 2 and the 高级选项 row only on page 3; pages 1 and 5 show
  // just the lists.
  PanelFindView->setVisible(page == 2);
  PnlFastInput->setVisible(page == 3);
  SrcLabel->setText(kAll);
  DstLabel->setText(page == 3 ? kChosenFastInput : kChosen);
  if (page == 2) {
    BoxFindView->setCurrentIndex(m_main.findView());
    // m_filling is raised around setChecked so the toggled handler does not write back the value
    // just read from m_main.
    m_filling = true;
    CBoxfind->setChecked(m_main.findAtOnce());
    m_filling = false;
  }
  // Both lists are cleared first; items are added only after LoadFieldLists returns. If it throws,
  // the error is shown, the lists stay empty and the page still counts as shown (true).
  SrcList->clear();
  DstList->clear();
  try {
    QList<FieldListItem> offered, chosen;
    LoadFieldLists(m_conn, *columns, &offered, &chosen);
    for (const FieldListItem& f : offered) SrcList->addItem(FieldItem(f));
    for (const FieldListItem& f : chosen) DstList->addItem(FieldItem(f));
  } catch (const DbError& e) {
    ShowDbError(window(), e);
  }
  // The buttons follow the counts: with an empty offered list, > and >> are disabled.
  updateMoveButtons();
  return true;
}

void OptionsFieldListPage::updateMoveButtons() {
  IncludeBtn->setEnabled(SrcList->count() > 0);
  IncAllBtn->setEnabled(SrcList->count() > 0);
  ExcludeBtn->setEnabled(DstList->count() > 0);
  ExAllBtn->setEnabled(DstList->count() > 0);
}

// first is the row of the topmost selected item, or -1 when none is selected. The second loop
// walks from the bottom so the rows it has yet to visit stay valid while items are taken out.
void OptionsFieldListPage::moveSelected(QListWidget* from, QListWidget* to) {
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
  // Selects the item now in the first moved item's row, clamped to the last row. Example: five
  // items with rows 3 and 4 selected leave three; first is 3, so row min(3, 2) = 2 is selected.
  // With nothing selected, first is -1 and row 0 is chosen. An emptied list gives -1, and nothing
  // is selected.
  const int index = std::min(std::max(first, 0), from->count() - 1);
  if (index >= 0) {
    from->setCurrentRow(index);
    from->item(index)->setSelected(true);
  }
  updateMoveButtons();
}

// Always takes row 0, so the items land at the end of `to` in their old order, after any items
// already there.
void OptionsFieldListPage::moveAll(QListWidget* from, QListWidget* to) {
  while (from->count() > 0) {
    QListWidgetItem* item = from->takeItem(0);
    item->setSelected(false);
    to->addItem(item);
  }
  from->setCurrentRow(0);
  updateMoveButtons();
}

void OptionsFieldListPage::IncludeBtnClick() { moveSelected(SrcList, DstList); }
void OptionsFieldListPage::ExcludeBtnClick() { moveSelected(DstList, SrcList); }
void OptionsFieldListPage::IncAllBtnClick() { moveAll(SrcList, DstList); }
void OptionsFieldListPage::ExcAllBtnClick() { moveAll(DstList, SrcList); }

// Acts on whichever list has the window's focus, so the same four buttons reorder either the
// offered or the chosen list.
void OptionsFieldListPage::MoveListItem(const QString& direction) {
  // The window's focus: the tree or a button may hold it instead of a list.
  auto* list = qobject_cast<QListWidget*>(window()->focusWidget());
  if (!list) {
    ShowMessageBox(QStringLiteral("请选择列表框"), QStringLiteral("提示"), QMessageBox::NoIcon, QMessageBox::Ok,
                   window());
    return;
  }
  const int count = list->count();
  // Returns on an empty selection before item(0) or item(count - 1) is read, so those rows exist
  // whenever they are read.
  if (list->selectedItems().isEmpty()) return;
  const auto moveItem = [list](int from, int to) {
    if (from == to) return;
    QListWidgetItem* item = list->takeItem(from);
    list->insertItem(to, item);
    item->setSelected(true);
  };
  // Up moves walk from the top and down moves from the bottom, so each selected item goes into a
  // row an earlier one has just left or one holding an unselected item. Pre and Next move each
  // selected item by one row. When a selected item already touches that edge, nothing moves.
  const bool up = direction == QLatin1String("Pre") || direction == QLatin1String("Top");
  if (up) {
    if (list->item(0)->isSelected()) return;  // the block is at the top already
    int d = -1;
    for (int i = 0; i < count; ++i) {
      if (!list->item(i)->isSelected()) continue;
      if (direction == QLatin1String("Pre")) {
        moveItem(i, i - 1);
      } else {
        // Top shifts every selected item up by d, the row of the first selected one, so the gaps
        // between them stay. Example: rows 2 and 4 selected give d = 2; row 2 goes to 0, then row
        // 4 goes to 2.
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
        // Bott shifts by the distance from the last selected row to the end. Example: six items
        // with rows 1 and 3 selected give d = 6 - 1 - 3 = 2; row 3 goes to 5, then row 1 goes to
        // 3.
        if (d < 0) d = count - 1 - i;
        moveItem(i, i + d);
      }
    }
  }
}

QList<int> OptionsFieldListPage::chosenFieldIds() const {
  QList<int> ids;
  for (int i = 0; i < DstList->count(); ++i) ids << DstList->item(i)->data(Qt::UserRole).toInt();
  return ids;
}

// Stores page 3's chosen ids in one transaction, limited by kFastInputLimit, before asking for the
// input widths, so the width grid works on the stored choice. On DbError the commit is skipped,
// the error is shown and no signal is emitted.
void OptionsFieldListPage::BBtnFastInputClick() {
  try {
    Transaction tx(m_conn);
    SaveFieldSelection(m_conn, *FieldListColumnsOfPage(3), chosenFieldIds(), kFastInputLimit);
    tx.commit();
  } catch (const DbError& e) {
    ShowDbError(window(), e);
    return;
  }
  emit fastInputWidthsWanted();  // the current page stays 3
}

}  // namespace vm
