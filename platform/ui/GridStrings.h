#pragma once
// Chinese texts for the grids, filters, navigators and editors of the main
// program. The English texts are the names the grid code asks for; once
// LocalizeGridStrings has run they come back in Chinese, and the built-in
// edit menu of Qt's line and text editors shows the same words.

#include <QList>
#include <QString>

namespace vm {

enum class GridTextGroup {
  HeaderMenu,      // column header menu and footer summaries
  GridMessage,     // messages and captions of the grid
  FilterOperator,  // operators and values of the filter
  FilterBuilder,   // the filter builder dialog
  EditorMenu,      // context menu of text editors
  Navigator,       // hints of the record navigator
  DateEditor,      // buttons and texts of the date editor
};

struct GridString {
  GridTextGroup group;
  QString english;  // without accelerator marks
  QString chinese;
};

const QList<GridString>& GridStrings();

// The text to show for `english` ('&' marks are ignored): the Chinese text
// after LocalizeGridStrings, else the English one.
QString GridText(GridTextGroup group, const QString& english);

// Switches the texts to Chinese; later calls do nothing.
void LocalizeGridStrings();
bool GridStringsLocalized();

}  // namespace vm
