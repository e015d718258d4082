#pragma once
// Pieces of the customer grid: the model that colours each record's text by
// its TextColor and lets rows be dragged onto the group tree, and the row
// header that draws the row numbers.

#include "platform/DatasetModel.h"

#include <QHeaderView>

class QTableView;

namespace vm {

class ClientGridModel : public DatasetModel {
  Q_OBJECT
 public:
  explicit ClientGridModel(Dataset* dataset, QObject* parent = nullptr);

  // The ClientID of a loaded row; empty when the row or the field is missing.
  QString clientIdAt(int row) const;

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  // The ClientIDs of the rows the indexes touch, one per line.
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
};

// Row numbers, black on a filled cell with a black frame on the left, right
// and bottom; its width is set from the row count (SetIndicatorWidth).
class IndicatorHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit IndicatorHeader(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  QSize sectionSizeFromContents(int logicalIndex) const override;
};

// The customer grid's column captions. Their height is measured again only
// when a caption or the font changes, not at every reopening of the grid
// (measuring every caption's text was a sixth of an opening).
class CaptionHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit CaptionHeader(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 private:
  mutable QString m_measured;  // the font and captions last measured
  mutable int m_height = 0;
};

// Even rows in the light blue of the customer grid, or plain rows.
void ApplyAlternateRows(QTableView* grid, bool on);
inline const QColor kEvenRowColor(239, 247, 252);
inline const QColor kInactiveSelectionColor(255, 155, 55);

}  // namespace vm
