/*
 * A widget holding a fixed 9 by 7 grid whose cells have per-column widths and per-row heights, so
 * every cell position is found by summing sizes through CellRect. Painting, hit testing and moves
 * all go through CellRect. The owner paints each cell through the DrawCell callback and can refuse
 * a target cell through CanSelect. Mouse presses and arrow keys both go through TrySelect, which
 * checks bounds and CanSelect before it moves m_col/m_row and emits CellSelected. SetCurrent moves
 * the current cell silently.
 */
#include "controls/calendar/LunarMonthGrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vm {

LunarMonthGrid::LunarMonthGrid(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void LunarMonthGrid::SetColWidth(int column, int width) {
  // Negative sizes become 0; a zero-sized cell has an empty rect, which painting skips and hit
  // testing never matches.
  m_colWidths[column] = std::max(0, width);
  update();
}

void LunarMonthGrid::SetRowHeight(int row, int height) {
  m_rowHeights[row] = std::max(0, height);
  update();
}

QRect LunarMonthGrid::CellRect(int column, int row) const {
  int x = 0, y = 0;
  // The origin is the sum of the sizes before it; with the default widths, column 2 starts at x =
  // 6 + 32 = 38.
  for (int c = 0; c < column; ++c) x += m_colWidths[c];
  for (int r = 0; r < row; ++r) y += m_rowHeights[r];
  return QRect(x, y, m_colWidths[column], m_rowHeights[row]);
}

bool LunarMonthGrid::CellAt(const QPoint& pos, int* column, int* row) const {
  // Sizes vary, so the cell is found by testing every rect rather than by dividing.
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      if (CellRect(c, r).contains(pos)) {
        *column = c;
        *row = r;
        return true;
      }
  return false;
}

void LunarMonthGrid::SetCurrent(int column, int row) {
  if (column == m_col && row == m_row) return;
  m_col = column;
  m_row = row;
  update();
}

bool LunarMonthGrid::TrySelect(int column, int row) {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return false;
  // With no CanSelect set, every in-range cell is accepted.
  if (CanSelect && !CanSelect(column, row)) return false;
  m_col = column;
  m_row = row;
  update();
  emit CellSelected(column, row);
  return true;
}

void LunarMonthGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // WA_OpaquePaintEvent requires the whole area to be painted; this also covers any space right of
  // or below the cells.
  painter.fillRect(rect(), Qt::white);
  if (!DrawCell) return;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const QRect cell = CellRect(c, r);
      if (cell.isEmpty()) continue;
      painter.save();
      // The clip keeps DrawCell inside its cell; save/restore undoes the clip and any pen or font
      // the callback sets.
      painter.setClipRect(cell);
      DrawCell(painter, c, r, cell, c == m_col && r == m_row);
      painter.restore();
    }
}

void LunarMonthGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  emit Pressed();
  int column, row;
  if (CellAt(event->position().toPoint(), &column, &row)) TrySelect(column, row);
}

void LunarMonthGrid::mouseReleaseEvent(QMouseEvent* event) {
  int column, row;
  // Fires for any left release over a cell, even if the press started elsewhere or TrySelect
  // refused the cell.
  if (event->button() == Qt::LeftButton && CellAt(event->position().toPoint(), &column, &row))
    emit CellClicked(column, row);
  QWidget::mouseReleaseEvent(event);
}

void LunarMonthGrid::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      // At an edge TrySelect rejects the out-of-range target, so the current cell stays put.
      TrySelect(m_col - 1, m_row);
      break;
    case Qt::Key_Right:
      TrySelect(m_col + 1, m_row);
      break;
    case Qt::Key_Up:
      TrySelect(m_col, m_row - 1);
      break;
    case Qt::Key_Down:
      TrySelect(m_col, m_row + 1);
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  // Arrow keys are consumed even when the move was refused.
  event->accept();
}

void LunarMonthGrid::focusInEvent(QFocusEvent* event) {
  // Repaints so DrawCell can show the current cell differently with and without focus.
  update();
  QWidget::focusInEvent(event);
}

void LunarMonthGrid::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

}  // namespace vm
