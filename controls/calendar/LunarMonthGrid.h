#pragma once
// The day grid inside the lunar month view: 9 columns x 7 rows of cells of
// settable sizes, drawn by the owner, with a current cell that moves by
// mouse and arrow keys when the owner allows the target cell.

#include <QWidget>

#include <functional>

namespace vm {

class LunarMonthGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kColumns = 9;
  static constexpr int kRows = 7;

  explicit LunarMonthGrid(QWidget* parent = nullptr);

  int ColWidth(int column) const { return m_colWidths[column]; }
  int RowHeight(int row) const { return m_rowHeights[row]; }
  void SetColWidth(int column, int width);
  void SetRowHeight(int row, int height);
  QRect CellRect(int column, int row) const;
  // The cell under a point; false outside every cell.
  bool CellAt(const QPoint& pos, int* column, int* row) const;

  int Col() const { return m_col; }
  int Row() const { return m_row; }
  // Moves the current cell without asking the owner and without signals.
  void SetCurrent(int column, int row);

  std::function<bool(int column, int row)> CanSelect;
  std::function<void(QPainter& painter, int column, int row, const QRect& rect, bool current)> DrawCell;

 signals:
  void CellSelected(int column, int row);  // the user moved the current cell
  void Pressed();                          // a mouse press on the grid
  void CellClicked(int column, int row);   // a click released over a cell

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool TrySelect(int column, int row);

  int m_colWidths[kColumns] = {6, 32, 32, 32, 32, 32, 32, 32, 32};
  int m_rowHeights[kRows] = {18, 24, 24, 24, 24, 24, 24};
  int m_col = 1;
  int m_row = 1;
};

}  // namespace vm
