#pragma once
// Grid headers that size themselves without measuring at every reopening of
// their grid: a plain header measures every caption and up to two hundred
// row numbers each time its model is reset.

#include <QHeaderView>

class QTableView;

namespace vm {

// Row numbers, black on a filled cell with a black frame on the left, right
// and bottom. Its width is the one the grid gives it (setFixedWidth, from
// the row count) and every row has the default height: nothing is measured.
class IndicatorHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit IndicatorHeader(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  QSize sectionSizeFromContents(int logicalIndex) const override;
};

// Gives the grid's IndicatorHeader its width and lays the cells out beside
// it at once.
void SetIndicatorHeaderWidth(QTableView* grid, int width);

// The rows an opening of `grid` reads first: the rows it shows and two
// more, and at least 40 (a grid not laid out yet has no height).
int FirstScreenRows(const QTableView* grid);

// Column captions whose height is measured again only when a caption, a
// hidden column, the style or the font changes, not at every reopening of
// the grid (measuring every caption's text was a sixth of an opening).
//
// A caption shows whether its column is selected (and its neighbours are)
// from the selection's ranges. The plain header asks the selection model,
// which asks the model for the flags of every row of the column: with the
// whole of a million-row result selected each paint of the captions made
// twelve million calls.
class CaptionHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit CaptionHeader(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Whether the selection holds a cell of the column, and every row of it.
  bool columnIntersectsSelection(int logicalIndex) const;
  bool columnSelected(int logicalIndex) const;
  // The visible sections' first and last visual index.
  bool firstVisible(int visual) const;
  bool lastVisible(int visual) const;

  mutable QString m_measured;  // the font and captions last measured
  mutable int m_height = 0;
  int m_hover = -1;    // the section under the mouse
  int m_pressed = -1;  // the section pressed
};

}  // namespace vm
