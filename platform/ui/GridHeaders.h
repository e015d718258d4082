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
class CaptionHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit CaptionHeader(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 private:
  mutable QString m_measured;  // the font and captions last measured
  mutable int m_height = 0;
};

}  // namespace vm
