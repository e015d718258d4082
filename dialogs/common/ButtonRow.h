#pragma once
// The dialogs' row of buttons at the right under their content.

#include <initializer_list>

class QHBoxLayout;
class QLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vm {

// The buttons in a row, pushed to its right end by a stretch of `stretch`.
QHBoxLayout* RightButtonRow(std::initializer_list<QPushButton*> buttons, int stretch = 0);

// The window's layout: `content` (taking the height to spare) over the
// buttons' row.
QVBoxLayout* LayOverButtons(QWidget* window, QWidget* content, std::initializer_list<QPushButton*> buttons);
// The same for content in a layout of its own, at its own height.
QVBoxLayout* LayOverButtons(QWidget* window, QLayout* content, std::initializer_list<QPushButton*> buttons);

}  // namespace vm
