#include "platform/ui/GridDelegates.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>

#include <utility>

namespace vm {

void TextCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  const QWidget* widget = item.widget;
  const QStyle* style = widget ? widget->style() : QApplication::style();
  if (!CellTextPainter::covers(item)) {
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    return;
  }
  // Background and selection as the style draws them; without a text it
  // lays none out.
  QString text = std::exchange(item.text, QString());
  style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
  item.text = std::move(text);
  m_text.drawText(painter, item, style);
}

QWidget* ReadOnlyColumnDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const {
  return nullptr;
}

QString MemoColumnDelegate::displayText(const QVariant& value, const QLocale& locale) const {
  if (value.typeId() != QMetaType::QString) return QStyledItemDelegate::displayText(value, locale);
  QString text = value.toString();
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return text;
}

QWidget* MemoColumnDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  if (m_readOnly) return nullptr;
  auto* editor = new QPlainTextEdit(parent);
  editor->setTabChangesFocus(true);
  return editor;
}

void MemoColumnDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  static_cast<QPlainTextEdit*>(editor)->setPlainText(index.data(Qt::EditRole).toString());
}

void MemoColumnDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  model->setData(index, static_cast<QPlainTextEdit*>(editor)->toPlainText(), Qt::EditRole);
}

void MemoColumnDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const {
  // A cell is one line high: let the editor drop below it.
  QRect r = option.rect;
  r.setHeight(std::max(r.height() * 4, 80));
  editor->setGeometry(r);
}

bool CheckBoxColumnDelegate::isTicked(const QModelIndex& index) {
  const QVariant v = index.data(Qt::EditRole);
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  return v.toString().trimmed().toLongLong() != 0 ||
         v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

void CheckBoxColumnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  background.text.clear();
  QStyle* style = option.widget ? option.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

  QStyleOptionButton box;
  box.state = (option.state & QStyle::State_Enabled) | (isTicked(index) ? QStyle::State_On : QStyle::State_Off);
  const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, option.widget);
  box.rect = QStyle::alignedRect(option.direction, Qt::AlignCenter, indicator.size(), option.rect);
  style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
}

QWidget* CheckBoxColumnDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const {
  return nullptr;  // toggled in place
}

bool CheckBoxColumnDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) {
  if (!(index.flags() & Qt::ItemIsEditable)) return false;
  bool toggle = false;
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    toggle = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
  } else if (event->type() == QEvent::KeyPress) {
    toggle = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
  } else if (event->type() == QEvent::MouseButtonDblClick) {
    return true;  // no editor to open
  }
  if (!toggle) return false;
  return model->setData(index, isTicked(index) ? 0 : 1, Qt::EditRole);
}

}  // namespace vm
