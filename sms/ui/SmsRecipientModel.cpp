/*
 * Presents a RecipientList, held by reference, as a flat table for a view: no row has children,
 * and the row count follows the list directly. Callers wrap each list change in beginChange and
 * endChange, which reset the model. setFocusedRow moves the marker icon and repaints only the
 * cells it affects. Each of the three status icons is drawn once, on first use.
 */
#include "sms/ui/SmsRecipientModel.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>

namespace vm {

namespace {

// Paints a transparent 16×16 pixmap with an antialiased pen 2.2 wide: 'v' draws a tick, 'x' a
// cross, and any other character a filled triangle.
QIcon DrawIcon(const QColor& colour, char shape) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour, 2.2));
  switch (shape) {
    case 'v':
      painter.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
      break;
    case 'x':
      painter.drawLine(QPointF(4, 4), QPointF(12, 12));
      painter.drawLine(QPointF(12, 4), QPointF(4, 12));
      break;
    default:
      painter.setBrush(colour);
      painter.drawPolygon(QPolygonF({QPointF(5, 3), QPointF(12, 8), QPointF(5, 13)}));
  }
  return QIcon(pixmap);
}

}  // namespace

SmsRecipientModel::SmsRecipientModel(RecipientList& list, QObject* parent) : QAbstractTableModel(parent), FList(list) {}

int SmsRecipientModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FList.count(); }

int SmsRecipientModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant SmsRecipientModel::data(const QModelIndex& index, int role) const {
  // A row beyond the list's count gives an empty value instead of reading past rows().
  if (!index.isValid() || index.row() >= FList.count()) return {};
  const RecipientRow& row = FList.rows()[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      if (index.column() == NumberColumn) return row.Number;
      if (index.column() == NameColumn) return row.Name;
      return {};
    case Qt::DecorationRole:
      if (index.column() == NumberColumn) return row.Invalid ? InvalidIcon() : ValidIcon();
      // Only the row equal to FFocusedRow shows the focus icon; at -1 no row matches.
      if (index.column() == MarkerColumn && index.row() == FFocusedRow) return FocusIcon();
      return {};
    case Qt::BackgroundRole:
      // Rows 1, 3, 5 and so on get the tint; even rows keep the view's own background.
      if (index.row() % 2 == 1) return QColor(0xEE, 0xEE, 0xFF);
      return {};
    default:
      return {};
  }
}

QVariant SmsRecipientModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == NumberColumn) return QStringLiteral("号码");
  if (section == NameColumn) return QStringLiteral("姓名");
  return QString();
}

void SmsRecipientModel::setFocusedRow(int row) {
  const int old = FFocusedRow;
  FFocusedRow = row;
  // Both rows are bounds-checked, so -1 or a row past a shrunk list emits nothing. Moving from row
  // 2 to row 5 repaints only the marker cells of rows 2 and 5.
  if (old >= 0 && old < rowCount()) emit dataChanged(index(old, MarkerColumn), index(old, MarkerColumn));
  if (row >= 0 && row < rowCount()) emit dataChanged(index(row, MarkerColumn), index(row, MarkerColumn));
}

// Built on the first call and kept; a GUI application must exist by then for the pixmap to be
// drawn.
QIcon SmsRecipientModel::ValidIcon() {
  static const QIcon icon = DrawIcon(QColor(0x1E, 0x90, 0x3C), 'v');
  return icon;
}

QIcon SmsRecipientModel::InvalidIcon() {
  static const QIcon icon = DrawIcon(QColor(0xD0, 0x20, 0x20), 'x');
  return icon;
}

QIcon SmsRecipientModel::FocusIcon() {
  static const QIcon icon = DrawIcon(QColor(0x30, 0x50, 0xC0), '>');
  return icon;
}

}  // namespace vm
