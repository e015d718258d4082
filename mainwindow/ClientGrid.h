#pragma once
// Pieces of the customer grid: the model that colours each record's text by
// its TextColor and lets rows be dragged onto the group tree, and its row
// colours.

#include "platform/DatasetModel.h"

#include <QColor>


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

// Even rows in the light blue of the customer grid, or plain rows.
void ApplyAlternateRows(QTableView* grid, bool on);
inline const QColor kEvenRowColor(239, 247, 252);
inline const QColor kInactiveSelectionColor(255, 155, 55);

}  // namespace vm
