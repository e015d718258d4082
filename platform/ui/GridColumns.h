#pragma once
// Lays grid columns (captions, widths, order, editors, hidden states) onto a
// QTableView over a DatasetModel and keeps them across reopening.

#include "platform/database/GridColumnSpec.h"

#include <QList>

class QTableView;

namespace vm {

class DatasetModel;

// Makes the model show exactly these columns, in this order, with their
// captions, widths, editors and hidden states, and sets it on the view. The
// layout is kept across reopening the dataset: widths and order the user
// changes last until the columns are built again.
void ApplyGridColumns(QTableView* view, DatasetModel* model, const QList<GridColumnSpec>& columns);
// The view's columns in their shown order, with their current widths
// (a hidden column keeps the width it was given). Empty for a view that
// ApplyGridColumns did not set up.
QList<GridColumnSpec> GridColumnsInViewOrder(const QTableView* view);

}  // namespace vm
