/*
 * Defines the single process-wide Session. Each long-standing global name is a reference to one of
 * its fields, so replacing CurrentSession at login changes what every alias reads.
 */
#include "core/users/Session.h"

namespace vm {

Session CurrentSession;

QString& CurrentUserID = CurrentSession.UserID;
QString& CurrentUserName = CurrentSession.UserName;
QString& CurrentRightModule = CurrentSession.RightModule;
int& CurrentRange = CurrentSession.Range;
bool& CurrentUserIsSystem = CurrentSession.IsSystem;
QString& CurrentUserFilter = CurrentSession.UserFilter;

}  // namespace vm
