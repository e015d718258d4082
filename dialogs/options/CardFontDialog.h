#pragma once
// The font choice of a card line: the font (name, size, style) and its
// colour in one dialog. Tests answer it through ChooseCardFontHook.

#include <QColor>
#include <QFont>

#include <functional>

class QWidget;

namespace vm {

struct CardFontChoice {
  QFont font;
  QColor color;
};

// Shows the dialog with `choice`; on OK *choice holds the new font and colour.
bool ChooseCardFont(QWidget* parent, CardFontChoice* choice);

// While set, ChooseCardFont calls it instead of showing a dialog.
extern std::function<bool(CardFontChoice*)> ChooseCardFontHook;

}  // namespace vm
