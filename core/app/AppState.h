#pragma once
// Process-wide values: set at data-module creation, start-up and login, read
// everywhere. Touched on the GUI thread only; workers get what they need as
// arguments.

#include "core/users/Session.h"

#include <QString>

namespace vm {

class DataModule;

// The product title: window captions, the single-instance name.
extern const QString ProductTitle;  // "蓝栎客户管理局域网版"

extern QString AppFolder;   // the program folder, ending in '/'
extern QString TempFolder;  // temporary copies of attachments
extern bool DbConnected;
extern QString DbVersion;  // version found in DBVER at start-up, "0" when none

// The logged-in user is CurrentSession, with its aliases CurrentUserID and
// the others (Session.h).

// SQL fragments of the main customer view, handed to the statement builders
// (CustomerQuery.h) as inputs.
extern QString CurrentOrderBy;  // " ORDER BY ..." tail of every customer statement
extern QString CurrentViewSql;  // statement of the focused tree node, unordered

extern int ClientIdColumn;
extern int ClassViewColumn;
extern int TextColorColumn;

extern QString InstallCode;
extern bool MainWindowShown;

extern DataModule* DM;

}  // namespace vm
