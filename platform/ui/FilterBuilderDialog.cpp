/*
 * Edits a FilterNode as a tree of rows. A group row holds a join combo box, and a condition row
 * holds combo boxes for the column and the operator plus two line editors for values, all as cell
 * widgets. The constructor builds the tree from the current filter, and read walks it back into a
 * FilterNode. Apply emits applied and leaves the dialog open; OK emits it and then closes. The
 * free functions list a table view's column captions and hide the view's rows that fail a filter.
 */
#include "platform/ui/FilterBuilderDialog.h"

#include "platform/ui/GridStrings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vm {

namespace {

// Tree columns. A group row uses kWhat for its join box and kOperator for a caption.
enum Column { kWhat, kOperator, kValue, kValue2 };
// Marks group rows in column kWhat; read and targetGroup branch on this flag.
constexpr int kIsGroupRole = Qt::UserRole + 1;

QString builderText(const char* english) {
  return GridText(GridTextGroup::FilterBuilder, QString::fromLatin1(english));
}

// Null when the cell has no widget or its widget is of another type.
template <class W>
W* cellWidget(const QTreeWidget* tree, QTreeWidgetItem* row, int column) {
  return qobject_cast<W*>(tree->itemWidget(row, column));
}

}  // namespace

FilterBuilderDialog::FilterBuilderDialog(QStringList columns, const FilterNode& current, QWidget* parent)
    : QDialog(parent), m_columns(std::move(columns)) {
  setWindowTitle(builderText("Filter builder"));
  resize(720, 380);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(builderText("Show rows where:"), this));
  tree = new QTreeWidget(this);
  tree->setObjectName(QStringLiteral("tree"));
  tree->setColumnCount(4);
  tree->setHeaderHidden(true);
  // Each cell holds a box; the columns are as wide as their boxes need.
  tree->header()->setStretchLastSection(true);
  // Box columns are as wide as a sample text plus a 40-pixel margin. The first column adds three
  // indentation steps so the boxes in nested groups still fit.
  const int box = fontMetrics().horizontalAdvance(QStringLiteral("大于等于大于等于")) + 40;
  tree->setColumnWidth(kWhat, box + tree->indentation() * 3);
  tree->setColumnWidth(kOperator, box);
  tree->setColumnWidth(kValue, box);
  layout->addWidget(tree, 1);

  auto* rowButtons = new QHBoxLayout;
  btnAddCondition = new QPushButton(builderText("Add Condition"), this);
  btnAddGroup = new QPushButton(builderText("Add Group"), this);
  btnRemoveRow = new QPushButton(builderText("Remove Row"), this);
  btnClearAll = new QPushButton(builderText("Clear All"), this);
  for (QPushButton* b : {btnAddCondition, btnAddGroup, btnRemoveRow, btnClearAll}) rowButtons->addWidget(b);
  rowButtons->addStretch(1);
  layout->addLayout(rowButtons);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnApply = new QPushButton(builderText("Apply"), this);
  btnOK = new QPushButton(builderText("OK"), this);
  btnCancel = new QPushButton(builderText("Cancel"), this);
  btnOK->setDefault(true);
  for (QPushButton* b : {btnApply, btnOK, btnCancel}) buttons->addWidget(b);
  layout->addLayout(buttons);

  connect(btnAddCondition, &QPushButton::clicked, this, &FilterBuilderDialog::addCondition);
  connect(btnAddGroup, &QPushButton::clicked, this, &FilterBuilderDialog::addGroup);
  connect(btnRemoveRow, &QPushButton::clicked, this, &FilterBuilderDialog::removeRow);
  connect(btnClearAll, &QPushButton::clicked, this, &FilterBuilderDialog::clearAll);
  connect(btnApply, &QPushButton::clicked, this, [this] { emit applied(filter()); });
  connect(btnOK, &QPushButton::clicked, this, [this] {
    emit applied(filter());
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // The root is always a group; a single condition as the current filter is put under an And root.
  m_root = makeGroup(nullptr, current.isGroup ? current.join : FilterJoin::And);
  if (current.isGroup)
    load(m_root, current);
  else
    makeCondition(m_root, current);
  tree->expandAll();
}

QTreeWidgetItem* FilterBuilderDialog::makeGroup(QTreeWidgetItem* parent, FilterJoin join) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  item->setData(kWhat, kIsGroupRole, true);
  auto* joins = new QComboBox(tree);
  for (FilterJoin j : {FilterJoin::And, FilterJoin::Or, FilterJoin::NotAnd, FilterJoin::NotOr})
    joins->addItem(FilterJoinText(j), static_cast<int>(j));
  joins->setCurrentIndex(static_cast<int>(join));
  tree->setItemWidget(item, kWhat, joins);
  item->setText(kOperator, builderText("applies to the following conditions"));
  item->setExpanded(true);
  return item;
}

// Captions that are empty (hidden columns) are left out, and each item keeps its original column
// index as data, so indices still match the model. A column of -1 means the first listed column.
QTreeWidgetItem* FilterBuilderDialog::makeCondition(QTreeWidgetItem* parent, const FilterNode& node) {
  auto* item = new QTreeWidgetItem(parent);
  item->setData(kWhat, kIsGroupRole, false);
  auto* columns = new QComboBox(tree);
  for (int c = 0; c < m_columns.size(); ++c)
    if (!m_columns[c].isEmpty()) columns->addItem(m_columns[c], c);
  auto* ops = new QComboBox(tree);
  for (FilterOperator op : FilterOperators()) ops->addItem(FilterOperatorText(op), static_cast<int>(op));
  auto* value = new QLineEdit(tree);
  auto* value2 = new QLineEdit(tree);
  tree->setItemWidget(item, kWhat, columns);
  tree->setItemWidget(item, kOperator, ops);
  tree->setItemWidget(item, kValue, value);
  tree->setItemWidget(item, kValue2, value2);
  // Each operator change enables just the value boxes that operator uses.
  connect(ops, &QComboBox::currentIndexChanged, this, [this, item] { updateValueBoxes(item); });
  // Called after the cell widgets are in place, because setCondition finds them by cell.
  setCondition(item, node.column >= 0 ? node.column : columns->itemData(0).toInt(), node.op, node.value, node.value2);
  parent->setExpanded(true);
  return item;
}

// Recursive; children keep their order, and nested groups are built before their contents.
void FilterBuilderDialog::load(QTreeWidgetItem* group, const FilterNode& node) {
  for (const FilterNode& child : node.children) {
    if (child.isGroup)
      load(makeGroup(group, child.join), child);
    else
      makeCondition(group, child);
  }
}

void FilterBuilderDialog::setCondition(QTreeWidgetItem* row, int column, FilterOperator op, const QString& value,
                                       const QString& value2) {
  auto* columns = cellWidget<QComboBox>(tree, row, kWhat);
  auto* ops = cellWidget<QComboBox>(tree, row, kOperator);
  if (!columns || !ops) return;
  // A column or operator not in the box (findData gives -1) falls back to the first item.
  columns->setCurrentIndex(std::max(0, columns->findData(column)));
  ops->setCurrentIndex(std::max(0, ops->findData(static_cast<int>(op))));
  cellWidget<QLineEdit>(tree, row, kValue)->setText(value);
  cellWidget<QLineEdit>(tree, row, kValue2)->setText(value2);
  updateValueBoxes(row);
}

void FilterBuilderDialog::setJoin(QTreeWidgetItem* group, FilterJoin join) {
  if (auto* joins = cellWidget<QComboBox>(tree, group, kWhat)) joins->setCurrentIndex(static_cast<int>(join));
}

void FilterBuilderDialog::updateValueBoxes(QTreeWidgetItem* row) {
  auto* ops = cellWidget<QComboBox>(tree, row, kOperator);
  if (!ops) return;
  const int values = FilterOperatorValueCount(static_cast<FilterOperator>(ops->currentData().toInt()));
  // The view shows its cell widgets itself, so unused boxes are disabled
  // rather than hidden.
  cellWidget<QLineEdit>(tree, row, kValue)->setEnabled(values >= 1);
  cellWidget<QLineEdit>(tree, row, kValue2)->setEnabled(values >= 2);
}

// New rows go into the current group, into the parent group of the current condition, or into the
// root when nothing is current.
QTreeWidgetItem* FilterBuilderDialog::targetGroup() const {
  QTreeWidgetItem* item = tree->currentItem();
  if (!item) return m_root;
  return item->data(kWhat, kIsGroupRole).toBool() ? item : item->parent();
}

QTreeWidgetItem* FilterBuilderDialog::addCondition() {
  // A new condition uses the first listed column and Equal.
  QTreeWidgetItem* row = makeCondition(targetGroup(), FilterNode::condition(-1, FilterOperator::Equal));
  tree->setCurrentItem(row);
  return row;
}

QTreeWidgetItem* FilterBuilderDialog::addGroup() {
  QTreeWidgetItem* group = makeGroup(targetGroup(), FilterJoin::And);
  tree->setCurrentItem(group);
  return group;
}

void FilterBuilderDialog::removeRow() {
  QTreeWidgetItem* item = tree->currentItem();
  // The root cannot be removed; deleting any other item takes its child rows with it.
  if (!item || item == m_root) return;
  delete item;
}

void FilterBuilderDialog::clearAll() {
  while (m_root->childCount() > 0) delete m_root->takeChild(0);
}

FilterNode FilterBuilderDialog::read(QTreeWidgetItem* item) const {
  if (item->data(kWhat, kIsGroupRole).toBool()) {
    auto* joins = cellWidget<QComboBox>(tree, item, kWhat);
    FilterNode group = FilterNode::group(static_cast<FilterJoin>(joins->currentData().toInt()));
    for (int i = 0; i < item->childCount(); ++i) group.children.append(read(item->child(i)));
    return group;
  }
  return FilterNode::condition(
      cellWidget<QComboBox>(tree, item, kWhat)->currentData().toInt(),
      static_cast<FilterOperator>(cellWidget<QComboBox>(tree, item, kOperator)->currentData().toInt()),
      cellWidget<QLineEdit>(tree, item, kValue)->text(), cellWidget<QLineEdit>(tree, item, kValue2)->text());
}

FilterNode FilterBuilderDialog::filter() const { return read(m_root); }

// A replaceable way to run the dialog; by default it runs modally with exec.
std::function<void(FilterBuilderDialog*)> FilterBuilderDialog::Show = [](FilterBuilderDialog* d) { d->exec(); };

void OpenFilterBuilder(const QStringList& columns, const FilterNode& current, QWidget* parent,
                       const std::function<void(const FilterNode&)>& apply) {
  // QPointer makes the final delete do nothing if the dialog is already gone when Show returns.
  // The dialog is the context of the apply connection, so the connection ends with it.
  QPointer<FilterBuilderDialog> builder = new FilterBuilderDialog(columns, current, parent);
  QObject::connect(builder, &FilterBuilderDialog::applied, builder, apply);
  FilterBuilderDialog::Show(builder);
  delete builder.data();
}

// One entry per model column, empty for hidden ones, so a caption's index is its model column.
QStringList FilterColumnsOf(const QTableView* view) {
  QStringList captions;
  const QAbstractItemModel* model = view->model();
  if (!model) return captions;
  for (int c = 0; c < model->columnCount(); ++c)
    captions << (view->isColumnHidden(c) ? QString() : model->headerData(c, Qt::Horizontal).toString());
  return captions;
}

int ApplyFilterToView(QTableView* view, const FilterNode& filter, const QDate& today) {
  QAbstractItemModel* model = view->model();
  if (!model) return 0;
  while (model->canFetchMore({})) model->fetchMore({});
  int shown = 0;
  for (int row = 0; row < model->rowCount(); ++row) {
    // The cell text FilterMatches sees is the display data of each column in the row.
    const bool match = FilterMatches(
        filter, [model, row](int column) { return model->index(row, column).data().toString(); }, today);
    view->setRowHidden(row, !match);
    shown += match ? 1 : 0;
  }
  return shown;
}

}  // namespace vm
