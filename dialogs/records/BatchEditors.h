#pragma once
// Cell editors of the batch window's field grid: dates typed or picked as
// yyyy-mm-dd (an untouched cell stays empty, so the field is not changed),
// and the group cell, whose text only its button changes.

#include <QStyledItemDelegate>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace vm {

// Values are texts: "yyyy-mm-dd", or empty for no change.
class DateTextDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The date an editor shows as blank.
  static QDate blankDate();
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// A read-only text with a small button at its right.
class GroupCell : public QWidget {
  Q_OBJECT
 public:
  explicit GroupCell(QWidget* parent = nullptr);
  QLineEdit* text;
  QToolButton* button;
};

}  // namespace vm
