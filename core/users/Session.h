#pragma once
// The logged-in user as the customer statements see it: who, which rights
// group, which view level and which owners' records. The statement builders
// take a Session as an argument; the program keeps one process-wide
// instance, replaced as a whole at each login.

#include <QString>

namespace vm {

struct Session {
  QString UserID;         // RightUser.UserID, the same text as Employee.ID
  QString UserName;       // the name as chosen in the login window
  QString RightModule;    // RightModule.ModuleID of the user's rights group
  int Range = 0;          // view level: records with RangeEdit below it are shown
  bool IsSystem = false;  // an administrator, who sees every record
  QString UserFilter;     // owner conditions on UserID (BuildUserFilter)

  bool operator==(const Session&) const = default;
};

// The logged-in user of this process; set at login, read on the GUI thread.
extern Session CurrentSession;

// The process-wide values under their long-standing names: aliases of the
// fields of CurrentSession, so a reader of either sees the same value.
extern QString& CurrentUserID;
extern QString& CurrentUserName;
extern QString& CurrentRightModule;
extern int& CurrentRange;
extern bool& CurrentUserIsSystem;
extern QString& CurrentUserFilter;

}  // namespace vm
