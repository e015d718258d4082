#pragma once
// The filter builder of the browser grids: one condition (a column contains
// a text) that hides the other rows of the grid, and is cleared again.
// Browser grids hold small tables, so every row is read before filtering.

#include <QDialog>

class QComboBox;
class QLineEdit;
class QTableView;

namespace vm {

// Shows rows whose text in `column` contains `text` (case-insensitive) and
// hides the others; an empty text shows every row. Returns the rows shown.
int ApplyGridRowFilter(QTableView* view, int column, const QString& text);

class GridRowFilterDialog : public QDialog {
  Q_OBJECT
 public:
  explicit GridRowFilterDialog(QTableView* view, QWidget* parent = nullptr);

  QComboBox* cboxColumn = nullptr;
  QLineEdit* edtText = nullptr;

  // The condition as chosen, applied to the grid.
  void apply();

 private:
  QTableView* m_view;
};

}  // namespace vm
