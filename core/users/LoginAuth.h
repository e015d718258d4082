#pragma once
// The login check behind the login window, free of any widget: finds the
// user's login, checks the password and sets the current-user values.
// Passwords are stored hashed; a login still stored in the older scrambled
// form is accepted and its password re-hashed on that login.

#include <QList>
#include <QString>

namespace vm {

class Database;

struct LoginAccount {
  QString userId;
  QString rightModuleId;
  int range = 0;  // RangeRefer
};

// Leading and trailing characters up to the blank removed (control
// characters count as blanks), as the password box is read.
QString TrimBlanks(const QString& text);

// True when userId has a login that is not stopped and `typedPassword`,
// trimmed of blanks, is its password; *account then holds the login.
// Throws DbError, and PasswordFormatError for a stored value that is neither
// a hash nor valid scrambled text.
bool AuthenticateLogin(Database& conn, const QString& userId, const QString& typedPassword, LoginAccount* account);

// The login window's lists: departments by name (descending, as the window
// shows them) and the employees of one department with a login that is not
// stopped. Each entry is (name, key). Throw DbError.
struct LoginChoice {
  QString name;
  QString id;
};
QList<LoginChoice> LoginDepartments(Database& conn);
QList<LoginChoice> LoginUsersOfDepartment(Database& conn, const QString& deptId);

// The IsSystem flag of the employee's rights group; false without one.
bool IsSystemUser(Database& conn, const QString& employeeId);

// Replaces CurrentSession with the user's: rights group, the name as shown,
// user ID, view level, administrator flag and visibility filter. Throws
// DbError, leaving the session as it was.
void ApplyLogin(Database& conn, const LoginAccount& account, const QString& shownUserName);

}  // namespace vm
