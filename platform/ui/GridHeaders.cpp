#include "platform/ui/GridHeaders.h"

#include <QHoverEvent>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionHeader>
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

void CaptionHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
  const QAbstractItemModel* m = model();
  if (!option || !m) return;
  QStyleOptionHeader& opt = *option;
  if (window()->isActiveWindow()) opt.state |= QStyle::State_Active;
  if (sectionsClickable()) {
    if (logicalIndex == m_hover) opt.state |= QStyle::State_MouseOver;
    if (logicalIndex == m_pressed) {
      opt.state |= QStyle::State_Sunken;
    } else if (highlightSections()) {
      if (columnIntersectsSelection(logicalIndex)) opt.state |= QStyle::State_On;
      if (columnSelected(logicalIndex)) opt.state |= QStyle::State_Sunken;
    }
  }
  if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
    opt.sortIndicator =
        sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
  const Qt::Orientation o = orientation();
  const QVariant alignment = m->headerData(logicalIndex, o, Qt::TextAlignmentRole);
  opt.section = logicalIndex;
  opt.textAlignment = alignment.isValid() ? Qt::Alignment(alignment.toInt()) : defaultAlignment();
  opt.iconAlignment = Qt::AlignVCenter;
  opt.text = m->headerData(logicalIndex, o, Qt::DisplayRole).toString();
  const QVariant decoration = m->headerData(logicalIndex, o, Qt::DecorationRole);
  opt.icon = qvariant_cast<QIcon>(decoration);
  if (opt.icon.isNull()) opt.icon = qvariant_cast<QPixmap>(decoration);
  const QVariant foreground = m->headerData(logicalIndex, o, Qt::ForegroundRole);
  if (foreground.canConvert<QBrush>()) opt.palette.setBrush(QPalette::ButtonText, qvariant_cast<QBrush>(foreground));
  const QVariant background = m->headerData(logicalIndex, o, Qt::BackgroundRole);
  if (background.canConvert<QBrush>()) {
    opt.palette.setBrush(QPalette::Button, qvariant_cast<QBrush>(background));
    opt.palette.setBrush(QPalette::Window, qvariant_cast<QBrush>(background));
  }
  const int visual = visualIndex(logicalIndex);
  const bool first = firstVisible(visual);
  const bool last = lastVisible(visual);
  const bool reversed = o == Qt::Horizontal && isRightToLeft();
  if (first && last)
    opt.position = QStyleOptionHeader::OnlyOneSection;
  else if (first)
    opt.position = reversed ? QStyleOptionHeader::End : QStyleOptionHeader::Beginning;
  else if (last)
    opt.position = reversed ? QStyleOptionHeader::Beginning : QStyleOptionHeader::End;
  else
    opt.position = QStyleOptionHeader::Middle;
  opt.orientation = o;
  const bool previous = columnSelected(this->logicalIndex(visual - 1));
  const bool next = columnSelected(this->logicalIndex(visual + 1));
  if (previous && next)
    opt.selectedPosition = QStyleOptionHeader::NextAndPreviousAreSelected;
  else if (previous)
    opt.selectedPosition = QStyleOptionHeader::PreviousIsSelected;
  else if (next)
    opt.selectedPosition = QStyleOptionHeader::NextIsSelected;
  else
    opt.selectedPosition = QStyleOptionHeader::NotAdjacent;
}

bool CaptionHeader::columnIntersectsSelection(int logicalIndex) const {
  const QItemSelectionModel* selection = selectionModel();
  if (!selection || logicalIndex < 0) return false;
  for (const QItemSelectionRange& range : selection->selection())
    if (range.left() <= logicalIndex && logicalIndex <= range.right()) return true;
  return false;
}

bool CaptionHeader::columnSelected(int logicalIndex) const {
  const QItemSelectionModel* selection = selectionModel();
  const int rows = model() ? model()->rowCount(rootIndex()) : 0;
  if (!selection || logicalIndex < 0 || rows == 0) return false;
  // The rows of the ranges over the column, in order: every row is covered
  // when they leave no gap from the first row to the last.
  QList<QPair<int, int>> covered;
  for (const QItemSelectionRange& range : selection->selection())
    if (range.left() <= logicalIndex && logicalIndex <= range.right()) covered << qMakePair(range.top(), range.bottom());
  std::sort(covered.begin(), covered.end());
  int next = 0;
  for (const auto& [top, bottom] : std::as_const(covered)) {
    if (top > next) return false;
    next = std::max(next, bottom + 1);
  }
  return next >= rows;
}

bool CaptionHeader::firstVisible(int visual) const {
  for (int v = 0; v < visual; ++v)
    if (!isSectionHidden(logicalIndex(v))) return false;
  return true;
}

bool CaptionHeader::lastVisible(int visual) const {
  for (int v = visual + 1; v < count(); ++v)
    if (!isSectionHidden(logicalIndex(v))) return false;
  return true;
}

bool CaptionHeader::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
      m_hover = logicalIndexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
      break;
    case QEvent::HoverLeave:
      m_hover = -1;
      break;
    default:
      break;
  }
  return QHeaderView::viewportEvent(event);
}

void CaptionHeader::mousePressEvent(QMouseEvent* event) {
  // A press at a section's edge resizes it rather than pressing it.
  const int x = orientation() == Qt::Horizontal ? event->position().toPoint().x() : event->position().toPoint().y();
  const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
  const int section = logicalIndexAt(x);
  if (sectionsClickable() && event->button() == Qt::LeftButton && logicalIndexAt(x - grip) == section &&
      logicalIndexAt(x + grip) == section)
    m_pressed = section;
  QHeaderView::mousePressEvent(event);
}

void CaptionHeader::mouseReleaseEvent(QMouseEvent* event) {
  m_pressed = -1;
  QHeaderView::mouseReleaseEvent(event);
}

}  // namespace vm
