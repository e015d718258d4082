#pragma once
// Process-wide values: set at data-module creation, start-up and login, read
// everywhere. Touched on the GUI thread only; workers get what they need as
// arguments.

#include <QString>

namespace vm {

class Database;
class TDM;

// The product title: window captions, the single-instance name.
extern const QString ProductTitle;  // "蓝栎客户管理局域网版"

extern QString AppFolder;   // the program folder, ending in '/'
extern QString TempFolder;  // temporary copies of attachments
extern bool DbConnected;
extern QString DbVersion;   // version found in DBVER at start-up, "0" when none

extern QString CurrentUserID;
extern QString CurrentUserName;
extern QString CurrentRightModule;
extern int CurrentRange;
extern bool CurrentUserIsSystem;
extern QString CurrentUserFilter;
extern QString CurrentOrderBy;
extern QString CurrentViewSql;

extern int ClientIdColumn;
extern int ClassViewColumn;
extern int TextColorColumn;

extern QString InstallCode;
extern bool MainWindowShown;

extern TDM* DM;

// The visibility filter of a user: an OR-list of owner conditions on
// FieldName, the user's own first, then the owners the rights group may see.
QString BuildUserFilter(Database& conn, const QString& rightModuleId, const QString& userId,
                        const QString& fieldName);

}  // namespace vm
