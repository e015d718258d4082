#include "dialogs/common/ButtonRow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vm {

QHBoxLayout* RightButtonRow(std::initializer_list<QPushButton*> buttons, int stretch) {
  auto* row = new QHBoxLayout;
  row->addStretch(stretch);
  for (QPushButton* b : buttons) row->addWidget(b);
  return row;
}

QVBoxLayout* LayOverButtons(QWidget* window, QWidget* content, std::initializer_list<QPushButton*> buttons) {
  auto* main = new QVBoxLayout(window);
  main->addWidget(content, 1);
  main->addLayout(RightButtonRow(buttons));
  return main;
}

QVBoxLayout* LayOverButtons(QWidget* window, QLayout* content, std::initializer_list<QPushButton*> buttons) {
  auto* main = new QVBoxLayout(window);
  main->addLayout(content);
  main->addLayout(RightButtonRow(buttons));
  return main;
}

}  // namespace vm
