#pragma once
// Placing a drop-down form under the edit box it belongs to.

class QWidget;

namespace vm {

// Moves and sizes `form` as PlaceRectUnderEdit says, on the screen of `edit`.
void PlaceFormUnderEdit(QWidget* form, QWidget* edit);

}  // namespace vm
