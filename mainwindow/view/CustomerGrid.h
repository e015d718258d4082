#pragma once
// Pieces of the customer grid: the model that colours each record's text by
// its TextColor and lets rows be dragged onto the group tree, and its row
// colours.

#include "platform/database/DatasetModel.h"

#include <QColor>

#include <functional>
#include <memory>


class QTableView;

namespace vm {

class CustomerGridModel : public DatasetModel {
  Q_OBJECT
 public:
  explicit CustomerGridModel(Dataset* dataset, QObject* parent = nullptr);

  // The ClientID of a loaded row; empty when the row or the field is
  // missing. A row whose key is still being read waits for it
  // (Dataset::waitForRowsBehind).
  QString clientIdAt(int row) const;

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  // The ClientIDs of the rows the indexes touch, one per line.
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
};

// Takes a grid over a large result to its end in one step: Ctrl+End, and
// the scroll bar dragged to its bottom or sent there. Where the dataset can
// (Dataset::showTail) the last rows show at once and the keys of the rows
// between are read behind them while the grid stays in use (Esc stops,
// dropping the tail); otherwise the keys of the rest of the result are read
// at once (Esc stops) instead of a few hundred rows per step. Then the last
// row is current and in view.
class GridEndReader : public QObject {
  Q_OBJECT
 public:
  GridEndReader(QTableView* grid, DatasetModel* model, QObject* parent = nullptr);

  // Reads the rest of the result; false when stopped or failed.
  bool readToEnd();

 signals:
  // Progress of a long reading, and an empty text once it ends.
  void statusChanged(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Brings the last rows in: false when stopped or failed.
  bool reachEnd();
  // After a tail went in (up to a million rows for the view to take in),
  // the move to the end is made again in a later turn of the event loop:
  // the move and the paint of the last rows do not hold the window up in
  // the same turn as the rows' insertion.
  void moveAgainLater(const std::function<void()>& move);
  void goToEnd();
  // Makes `row` current and the only row selected, and shows it.
  void selectRow(int row);
  void behindEnded(bool whole, bool stopped, const QString& error);
  // After the move to the end that showed a tail, the status pane shows the
  // progress of the reading behind it again.
  void showProgressAfterMove();
  // A progress report for the status pane, dropped once `ended` is set.
  std::function<void(int)> progressReport(const std::shared_ptr<bool>& ended, const std::shared_ptr<bool>& shown);

  QTableView* m_grid;
  DatasetModel* m_model;
  bool m_draggedToBottom = false;
  bool m_busy = false;
  bool m_tailShown = false;  // reachEnd() showed a tail: the move is made again later
  // While keys are read behind a shown tail.
  bool m_watchingStopKeys = false;
  std::shared_ptr<bool> m_behindEnded, m_behindShown;
  bool m_progressAfterMove = false;
  QString m_progressText;  // the last progress of the reading behind a tail
};

// Even rows in the light blue of the customer grid, or plain rows.
void ApplyAlternateRows(QTableView* grid, bool on);
inline const QColor kEvenRowColor(239, 247, 252);
inline const QColor kInactiveSelectionColor(255, 155, 55);

}  // namespace vm
