#pragma once
// "过滤器创建器": the grid's filter builder. The root group and its
// sub-groups join their conditions by AND, OR, NOT AND or NOT OR; each
// condition names a column, an operator and its values. "运用" applies the
// filter and keeps the window open; "确定" applies it and closes.

#include "platform/ui/FilterCondition.h"

#include <QDialog>

#include <functional>

class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace vm {

class FilterBuilderDialog : public QDialog {
  Q_OBJECT
 public:
  // `columns` are the captions of the grid's columns by column number
  // (hidden columns left empty, so they are not offered).
  FilterBuilderDialog(QStringList columns, const FilterNode& current, QWidget* parent = nullptr);

  FilterNode filter() const;

  // How a builder opened by OpenFilterBuilder is shown: exec() unless a
  // test replaces it.
  static std::function<void(FilterBuilderDialog*)> Show;

  // Rows of the tree: groups and conditions, the root first.
  QTreeWidget* tree;
  QPushButton* btnAddCondition;
  QPushButton* btnAddGroup;
  QPushButton* btnRemoveRow;
  QPushButton* btnClearAll;
  QPushButton* btnApply;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  // Adds to the group of the current row (the root when none).
  QTreeWidgetItem* addCondition();
  QTreeWidgetItem* addGroup();
  void removeRow();
  void clearAll();
  // Sets a condition row's parts, as the user would pick them.
  void setCondition(QTreeWidgetItem* row, int column, FilterOperator op, const QString& value,
                    const QString& value2 = QString());
  void setJoin(QTreeWidgetItem* group, FilterJoin join);

 signals:
  void applied(const vm::FilterNode& filter);

 private:
  QTreeWidgetItem* makeGroup(QTreeWidgetItem* parent, FilterJoin join);
  QTreeWidgetItem* makeCondition(QTreeWidgetItem* parent, const FilterNode& node);
  void load(QTreeWidgetItem* group, const FilterNode& node);
  FilterNode read(QTreeWidgetItem* item) const;
  QTreeWidgetItem* targetGroup() const;
  void updateValueBoxes(QTreeWidgetItem* row);

  QStringList m_columns;
  QTreeWidgetItem* m_root = nullptr;
};

// Opens the builder over `parent` on `current` for the columns `columns`;
// `apply` receives every filter the user applies ("运用", "确定").
void OpenFilterBuilder(const QStringList& columns, const FilterNode& current, QWidget* parent,
                       const std::function<void(const FilterNode&)>& apply);

// The captions of a grid's columns for the builder, hidden columns empty.
QStringList FilterColumnsOf(const QTableView* view);
// Hides the rows of a grid whose shown texts fail `filter` (every row is
// read first) and shows the others; returns the rows shown.
int ApplyFilterToView(QTableView* view, const FilterNode& filter, const QDate& today);

}  // namespace vm
