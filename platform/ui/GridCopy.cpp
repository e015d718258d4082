/*
 * Turns the selected, visible rows of a table view into tab-separated text, one line per row, and
 * puts that text on the clipboard. Each line holds the visible, non-zero-width columns in their
 * shown order, each cell as its delegate displays it, quoted when it holds a tab, line break or
 * quote.
 */
#include "platform/ui/GridCopy.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

namespace vm {

namespace {

QString cellText(const QTableView* grid, const QModelIndex& index) {
  const QVariant value = index.data(Qt::DisplayRole);
  // Text comes from the delegate's displayText when the delegate is a QStyledItemDelegate, so
  // copied values match what the cell shows; otherwise the raw display value is used.
  auto* delegate = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForIndex(index));
  QString text = delegate ? delegate->displayText(value, grid->locale()) : value.toString();
  // Cells holding a separator or a quote are wrapped in quotes with inner quotes doubled: He said
  // "hi" becomes "He said ""hi""".
  if (text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
      text.contains(QLatin1Char('"')))
    text = QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
  return text;
}

}  // namespace

QString SelectedRowsAsText(const QTableView* grid, int* rows) {
  const QItemSelectionModel* selection = grid->selectionModel();
  const QAbstractItemModel* model = grid->model();
  QList<int> rowList;
  if (selection && model) {
    // Rows by ranges: a selection of every row is one range, not a list of
    // every index in it.
    for (const QItemSelectionRange& range : selection->selection())
      for (int r = range.top(); r <= range.bottom(); ++r)
        if (!grid->isRowHidden(r)) rowList << r;
    // Overlapping ranges can list a row twice; sorting and dropping repeats gives each row once,
    // from top to bottom.
    std::sort(rowList.begin(), rowList.end());
    rowList.erase(std::unique(rowList.begin(), rowList.end()), rowList.end());
  }
  QList<int> columns;
  const QHeaderView* header = grid->horizontalHeader();
  if (model)
    for (int visual = 0; visual < header->count(); ++visual) {
      const int logical = header->logicalIndex(visual);
      // Columns follow the header's visual order, leaving out hidden and zero-width ones.
      if (logical >= 0 && !grid->isColumnHidden(logical) && header->sectionSize(logical) > 0) columns << logical;
    }
  QString text;
  for (const int r : std::as_const(rowList)) {
    for (qsizetype c = 0; c < columns.size(); ++c) {
      if (c) text += QLatin1Char('\t');
      text += cellText(grid, model->index(r, columns[c]));
    }
    text += QLatin1Char('\n');
  }
  // The row count is reported even when it is zero.
  if (rows) *rows = static_cast<int>(rowList.size());
  return text;
}

int CopySelectedRows(const QTableView* grid) {
  int rows = 0;
  const QString text = SelectedRowsAsText(grid, &rows);
  // The clipboard is left untouched when nothing is copied.
  if (rows > 0) QApplication::clipboard()->setText(text);
  return rows;
}

}  // namespace vm
