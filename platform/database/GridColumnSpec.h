#pragma once
// One grid column as the field settings describe it: which field it shows,
// its caption and width, and how it is edited.

#include <QString>

namespace vm {

struct GridColumnSpec {
  QString name;     // "cxGDBClientName", "EmployeeName", "FNDisplayName", …
  QString field;    // the dataset field the column shows
  QString caption;  // header text (shown centred)
  int width = 0;
  bool editable = false;
  bool memo = false;      // edited in a multi-line editor
  bool checkBox = false;  // a 0/1 flag shown and toggled as a check box
  bool hidden = false;
};

}  // namespace vm
