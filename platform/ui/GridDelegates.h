#pragma once
// Cell editors of the grids built from the field settings: read-only cells,
// multi-line text (Remark, CORemark) and 0/1 flags shown as check boxes; the
// text cells among them painted from kept layouts.

#include "platform/ui/CellTextPainter.h"

#include <QStyledItemDelegate>

namespace vm {

// Cells shown as one line of text, painted as the standard delegate paints
// them but with their text laid out once and kept (CellTextPainter); any
// other cell (check box, icon, several lines, an open editor) is painted
// by the standard delegate.
class TextCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  CellTextPainter m_text;
};

// Cells of this column are never edited, whatever the model allows.
class ReadOnlyColumnDelegate : public TextCellDelegate {
 public:
  using TextCellDelegate::TextCellDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Memo fields: shown on one line (line breaks as blanks), edited in a
// multi-line editor unless read-only.
class MemoColumnDelegate : public TextCellDelegate {
 public:
  using TextCellDelegate::TextCellDelegate;
  void setReadOnly(bool on) { m_readOnly = on; }
  bool isReadOnly() const { return m_readOnly; }
  QString displayText(const QVariant& value, const QLocale& locale) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

 private:
  bool m_readOnly = false;
};

// A flag column: a check box ticked for any non-zero value; a click or the
// space key writes 1 or 0 through the model.
class CheckBoxColumnDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static bool isTicked(const QModelIndex& index);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

}  // namespace vm
