#pragma once
// Copying a grid's selected rows to the clipboard as spreadsheets take
// them: a line per row in the grid's order, the shown columns in their
// shown order separated by tabs, each cell as the grid shows it. A cell
// holding a tab, a line break or a double quote is put in double quotes
// (with its quotes doubled), so it stays one cell.

#include <QString>

class QTableView;

namespace vm {

// The text; *rows gets the number of rows in it.
QString SelectedRowsAsText(const QTableView* grid, int* rows = nullptr);

// Puts that text on the clipboard; returns the number of rows (0: nothing
// was selected, and the clipboard is left as it was).
int CopySelectedRows(const QTableView* grid);

}  // namespace vm
