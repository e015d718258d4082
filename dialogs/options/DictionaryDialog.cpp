/*
 * Builds the dictionary editor: a tree of groups and their lists on the left, and the chosen
 * list's items with add, change and delete buttons on the right. FillTree reads the groups through
 * LoadDictTree each time the form shows. Choosing a child node stores its caption, field and group
 * in FChosen, and loadItems then reads that list's rows, each list entry keeping its row ID in
 * Qt::UserRole for later writes. Every database call goes through guarded, which turns a DbError
 * into an error box and a false result, so a handler stops before it touches the list.
 */
#include "dialogs/options/DictionaryDialog.h"

#include "dialogs/common/PaintGradient.h"
#include "dialogs/options/AddDictionaryItemDialog.h"
#include "platform/database/Database.h"
#include "platform/ui/MessageBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vm {

namespace {

constexpr int kListRole = Qt::UserRole;  // a list node carries its field and group
// Only child (list) nodes get these roles; group nodes carry neither, and tvDictChange tells them
// apart by their lack of a parent, not by the roles.
constexpr int kGroupRole = Qt::UserRole + 1;

// Repaints its whole rectangle with PaintGradient on every paint event, using the style and the
// two colours fixed at construction; it serves as both the header panel and the banner behind
// lblName.
class Gradient : public QWidget {
 public:
  Gradient(int style, TColor from, TColor to, QWidget* parent)
      : QWidget(parent), m_style(style), m_from(from), m_to(to) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    PaintGradient(p, m_style, m_from, m_to, rect());
  }

 private:
  int m_style;
  TColor m_from, m_to;
};

}  // namespace

DictionaryDialog::DictionaryDialog(Database& conn, QWidget* parent) : BaseForm(parent), m_conn(conn) {
  setObjectName(QStringLiteral("FDict"));
  setWindowTitle(QStringLiteral("数据字典"));

  pnlHeader = new Gradient(1, 0xFFFFFF, 0xDCCDC7, this);
  pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
  Label1 = new QLabel(QStringLiteral("基本数据配置窗口"), pnlHeader);
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  Label2 = new QLabel(QStringLiteral("左边为分类选择,右边为具体项目数据,可以进行增加,删除,编辑等操作"), pnlHeader);
  auto* header = new QVBoxLayout(pnlHeader);
  header->addWidget(Label1);
  header->addWidget(Label2);

  pnlLeft = new QWidget(this);
  pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
  tvDict = new QTreeWidget(pnlLeft);
  tvDict->setObjectName(QStringLiteral("tvDict"));
  tvDict->setHeaderHidden(true);
  tvDict->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* left = new QVBoxLayout(pnlLeft);
  left->setContentsMargins(0, 0, 0, 0);
  left->addWidget(tvDict);
  // currentItemChanged also passes the previous item, which the lambda drops; the new item can be
  // null, and tvDictChange returns early for that.
  connect(tvDict, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) { tvDictChange(node); });

  auto* right = new QWidget(this);
  PaintBox = new Gradient(0, 0x74321A, 0xF0F0F0, right);
  PaintBox->setObjectName(QStringLiteral("PaintBox"));
  PaintBox->setFixedHeight(24);
  lblName = new QLabel(PaintBox);
  lblName->setObjectName(QStringLiteral("lblName"));
  // White text on a transparent background, so the gradient painted by PaintBox shows behind the
  // caption.
  lblName->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  auto* banner = new QHBoxLayout(PaintBox);
  banner->setContentsMargins(6, 0, 6, 0);
  banner->addWidget(lblName);
  ListBox = new QListWidget(right);
  ListBox->setObjectName(QStringLiteral("ListBox"));
  // Extended selection lets delete remove several items in one call, while edit acts only when
  // exactly one item is selected.
  ListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);

  pnlbutton = new QWidget(right);
  pnlbutton->setObjectName(QStringLiteral("pnlbutton"));
  const auto button = [this](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), pnlbutton);
    b->setObjectName(QString::fromLatin1(name));
    return b;
  };
  btnInsert = button("btnInsert", "增加");
  btnEdit = button("btnEdit", "修改");
  btnDelete = button("btnDelete", "删除");
  btnClose = button("btnClose", "关闭");
  auto* buttons = new QHBoxLayout(pnlbutton);
  buttons->setContentsMargins(0, 0, 0, 0);
  for (QPushButton* b : {btnInsert, btnEdit, btnDelete, btnClose}) buttons->addWidget(b);
  // The stretch after the four buttons keeps them packed on the left when the panel widens.
  buttons->addStretch(1);
  connect(btnInsert, &QPushButton::clicked, this, &DictionaryDialog::btnInsertClick);
  connect(btnEdit, &QPushButton::clicked, this, &DictionaryDialog::btnEditClick);
  connect(btnDelete, &QPushButton::clicked, this, &DictionaryDialog::btnDeleteClick);
  connect(btnClose, &QPushButton::clicked, this, [this] { close(); });

  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(PaintBox);
  rightLayout->addWidget(ListBox, 1);
  rightLayout->addWidget(pnlbutton);

  auto* splitter = new QSplitter(this);
  splitter->setObjectName(QStringLiteral("Splitter1"));
  splitter->addWidget(pnlLeft);
  splitter->addWidget(right);
  // Extra width from resizing goes to the item side; the tree keeps its 180 starting width until
  // the user drags the splitter.
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({180, 400});

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pnlHeader);
  layout->addWidget(splitter, 1);
  resize(600, 420);
}

// Turns the dialog into a plain child of host, so it draws inside the host instead of as its own
// window. Reparenting hides a widget, which is why OptionsDictionaryPage calls show after this.
void DictionaryDialog::embedIn(QWidget* host) {
  setWindowFlags(Qt::Widget);
  setParent(host);
  pnlHeader->hide();
  btnClose->hide();
  pnlLeft->setMinimumWidth(150);
  // The splitter is not kept as a member, so it is found by its object name; if it is not found,
  // the starting sizes are left as they are.
  if (auto* splitter = findChild<QSplitter*>(QStringLiteral("Splitter1"))) splitter->setSizes({150, 400});
  if (pnlbutton->layout()) pnlbutton->layout()->setContentsMargins(10, 0, 0, 0);
  // The dialog is placed in host only when host already has a layout; OptionsDictionaryPage gives
  // pnlDict a zero-margin one for this.
  if (host->layout()) host->layout()->addWidget(this);
}

void DictionaryDialog::FormShow() {
  BaseForm::FormShow();
  // The tree is re-read on every show, so group and list captions changed elsewhere appear without
  // reopening.
  FillTree();
}

// Only DbError is caught; any other exception leaves the handler that called this.
bool DictionaryDialog::guarded(const std::function<void()>& write) {
  try {
    write();
    return true;
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    return false;
  }
}

void DictionaryDialog::FillTree() {
  QList<DictGroup> groups;
  // On a read error the old tree stays, and FChosen and the item list are left as they were.
  if (!guarded([&] { groups = LoadDictTree(m_conn); })) return;
  {
    // Blocking signals keeps clear and refill from firing tvDictChange for removed or new nodes;
    // that is why FChosen, the list and the label are reset by hand afterwards.
    const QSignalBlocker block(tvDict);
    tvDict->clear();
    for (const DictGroup& g : groups) {
      auto* top = new QTreeWidgetItem(tvDict, {g.name});
      for (const DictList& l : g.lists) {
        auto* child = new QTreeWidgetItem(top, {l.caption});
        child->setData(0, kListRole, l.field);
        child->setData(0, kGroupRole, l.group);
      }
    }
    tvDict->expandAll();
  }
  FChosen = {};
  ListBox->clear();
  lblName->clear();
}

void DictionaryDialog::tvDictChange(QTreeWidgetItem* node) {
  if (!node) return;
  lblName->setText(node->text(0));
  // A group node shows its name in the banner but chooses no list: FChosen gets an empty caption,
  // which loadItems and the insert and edit handlers treat as nothing chosen.
  if (!node->parent()) {
    FChosen = {};
    ListBox->clear();
    return;
  }
  // The order is caption, field, group, matching DictList; loadItems then reads rows by group and
  // caption.
  FChosen = {node->text(0), node->data(0, kListRole).toString(), node->data(0, kGroupRole).toString()};
  loadItems();
}

bool DictionaryDialog::loadItems() {
  // The list is emptied before reading, so after a read error it stays empty instead of showing
  // the previous list's items.
  ListBox->clear();
  if (FChosen.caption.isEmpty()) return true;
  QList<DictItem> items;
  if (!guarded([&] { items = LoadDictItems(m_conn, FChosen.group, FChosen.caption); })) return false;
  for (const DictItem& i : items) {
    auto* item = new QListWidgetItem(i.content, ListBox);
    // The row ID travels with each entry; edit and delete read it back to address the DICT row.
    item->setData(Qt::UserRole, i.id);
  }
  return true;
}

void DictionaryDialog::btnInsertClick() {
  // An empty answer, from cancelling or from typing nothing, ends the handler, as does having no
  // list chosen.
  const QString text = AskDictItem(QString(), this);
  if (text.isEmpty() || FChosen.caption.isEmpty()) return;
  int id = 0;
  // The last argument is one past the current count, for example 4 when the list shows 3 items.
  if (!guarded([&] { id = InsertDictItem(m_conn, FChosen, text, ListBox->count() + 1); })) return;
  // Reloaded, so the new item carries its ID and can be changed at once.
  if (!loadItems()) return;
  // The reloaded row whose ID equals the returned id becomes current. If no row matches, nothing
  // is selected.
  for (int i = 0; i < ListBox->count(); ++i) {
    if (ListBox->item(i)->data(Qt::UserRole).toInt() == id) ListBox->setCurrentRow(i);
  }
}

void DictionaryDialog::btnEditClick() {
  const QList<QListWidgetItem*> selected = ListBox->selectedItems();
  if (selected.size() != 1) return;
  QListWidgetItem* item = selected.first();
  const QString text = AskDictItem(item->text(), this);
  if (text.isEmpty() || FChosen.caption.isEmpty()) return;
  // The database is written before the entry's text changes, so a failed update leaves the old
  // text on screen.
  if (!guarded([&] { UpdateDictItem(m_conn, item->data(Qt::UserRole).toInt(), text); })) return;
  item->setText(text);
}

void DictionaryDialog::btnDeleteClick() {
  QList<int> rows;
  // Rows are gathered bottom to top so that removing one row does not shift the rows still to be
  // removed. For example, with rows 1 and 3 selected, rows becomes {3, 1}, and taking row 3 first
  // leaves row 1 where it was.
  for (int i = ListBox->count() - 1; i >= 0; --i) {
    if (ListBox->item(i)->isSelected()) rows << i;
  }
  if (rows.isEmpty()) return;
  QList<int> ids;
  for (int row : rows) ids << ListBox->item(row)->data(Qt::UserRole).toInt();
  if (!guarded([&] { DeleteDictItems(m_conn, ids); })) return;
  // Entries leave the list only after DeleteDictItems succeeds; takeItem hands the item back, and
  // delete frees it.
  for (int row : rows) delete ListBox->takeItem(row);
}

}  // namespace vm
