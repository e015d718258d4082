#include "platform/ui/GridHeaders.h"

#include <QPainter>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace vm {

IndicatorHeader::IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
  setSectionsClickable(true);
  setHighlightSections(true);
  setSectionResizeMode(QHeaderView::Fixed);
  QFont f = font();
  f.setPointSizeF(std::max(6.0, f.pointSizeF() - 1.5));
  setFont(f);
}

QSize IndicatorHeader::sizeHint() const { return {minimumWidth(), defaultSectionSize()}; }

QSize IndicatorHeader::sectionSizeFromContents(int) const { return {minimumWidth(), defaultSectionSize()}; }

void IndicatorHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (!rect.isValid()) return;
  painter->save();
  painter->fillRect(rect, palette().button());
  painter->setPen(Qt::black);
  painter->drawLine(rect.topLeft(), rect.bottomLeft());
  painter->drawLine(rect.topRight(), rect.bottomRight());
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  painter->setBrush(Qt::NoBrush);
  painter->drawText(rect.adjusted(3, 2, -3, -2), Qt::AlignCenter, QString::number(logicalIndex + 1));
  painter->restore();
}

void SetIndicatorHeaderWidth(QTableView* grid, int width) {
  QHeaderView* header = grid->verticalHeader();
  if (header->width() == width && header->minimumWidth() == width) return;
  header->setFixedWidth(width);
  // The cells move over only when the view lays out its headers again; a
  // width set after the rows would otherwise leave the wider header painted
  // over the first column.
  QMetaObject::invokeMethod(grid, "updateGeometries");
}

int FirstScreenRows(const QTableView* grid) {
  constexpr int kAtLeast = 40;
  const int rowHeight = std::max(1, grid->verticalHeader()->defaultSectionSize());
  return std::max(kAtLeast, grid->viewport()->height() / rowHeight + 2);
}

CaptionHeader::CaptionHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  // As the table's own header is.
  setSectionsClickable(true);
  setHighlightSections(true);
}

QSize CaptionHeader::sizeHint() const {
  QString key = style()->name() + font().key();
  if (QAbstractItemModel* m = model())
    for (int i = 0, n = count(); i < n; ++i)
      key += QChar(0x1f) + m->headerData(i, Qt::Horizontal).toString() + QChar(isSectionHidden(i) ? u'-' : u'+');
  if (key != m_measured) {
    m_measured = key;
    m_height = QHeaderView::sizeHint().height();
  }
  return {length(), m_height};
}

}  // namespace vm
