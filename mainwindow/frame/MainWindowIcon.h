#pragma once
// The program's icon, drawn at run time (window, task bar and tray).

#include <QIcon>

namespace vm {

QIcon MainWindowIcon();

}  // namespace vm
