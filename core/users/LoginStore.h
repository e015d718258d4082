#pragma once
// Logins (RightUser rows): their list, adding, editing, deleting and
// passwords, with the rules that keep the program administrable: the system
// default user is left alone, only administrators touch administrator
// logins, and the last administrator login stays.
//
// Every function below that takes `QString* error` returns false with the
// message (one of the texts shown to the user, or the engine's) and changes
// nothing; the others throw DbError.

#include <QList>
#include <QString>

#include <optional>

namespace vm {

class Database;

// The login list's statement: a login shows only when its employee,
// department and rights group exist. Its IsSystem is Employee.IsSystem.
QString RightUserListSql();

// Messages of the login rules.
extern const QString kSystemUserMessage;        // 系统默认用户不能修改及删除。
extern const QString kOnlyLoginMessage;         // 当前只有一个登陆了，不能再进行删除操作了。
extern const QString kLoginExistsMessage;       // 当前用户名已经存在!
extern const QString kAdminOnlyMessage;         // 只有管理员可以进行此操作。
extern const QString kKeepOneAdminMessage;      // 请至少要保留一个管理员用户。
extern const QString kDeleteAdminQuestion;      // asked before deleting an administrator login
extern const QString kOldPasswordWrongMessage;  // 原来的密码不正确。

// True when the typed text, trimmed of blanks as the login window trims it,
// is the login's password. A login without a password (null) has the empty
// one. False for a user without a login.
bool LoginPasswordMatches(Database& conn, const QString& userId, const QString& typed);

// Stores the new password, trimmed of blanks as the login window trims what
// is typed, as a hash (an older scrambled value is replaced), for the
// logged-in user `actorUserId`: anybody sets his own; a non-administrator
// sets no password of a login that can do or see more than he can
// (kAdminOnlyMessage, core/rights/RightsGuard.h). `typedOldPassword` is the
// login's current password as typed: a non-administrator, who may not
// reset a password, always gives it (a login without a password takes none);
// whoever gives it has it checked (kOldPasswordWrongMessage).
bool ChangeLoginPassword(Database& conn, const QString& userId, const std::optional<QString>& typedOldPassword,
                         const QString& newPassword, const QString& actorUserId, QString* error);

// True when no other administrator login that can log in is left besides
// `userId`'s: that one must not be stopped, moved out or deleted.
bool IsLastActiveAdministrator(Database& conn, const QString& userId);
// True when the employee is the system default user (Employee.IsSystem).
bool IsSystemDefaultUser(Database& conn, const QString& employeeId);

struct LoginChange {
  QString userId;      // the employee whose login this is
  QString origUserId;  // editing: the employee the edit started with
  QString moduleId;    // rights group
  bool forbid = false;
  int range = 100;  // view level, 1..100
};

// Adds a login with an empty password (null), or edits one (its employee,
// rights group, view level and stopped flag). `actorUserId` is the
// logged-in user; whether he is an administrator, and so may touch
// administrator logins and his own view level and rights group, is read
// from the database, and a non-administrator makes no login that can do or
// see more than he can (core/rights/RightsGuard.h).
bool AddLogin(Database& conn, const LoginChange& login, const QString& actorUserId, QString* error);
bool UpdateLogin(Database& conn, const LoginChange& login, const QString& actorUserId, QString* error);
// Deletes the login; the employee stays.
bool DeleteLogin(Database& conn, const QString& userId, const QString& actorUserId, QString* error);
// Why `actorUserId` may not delete the login of `userId`, alone or with its
// employee: the system default user, an administrator's login to a
// non-administrator, the last administrator who can log in, the only login,
// a login beyond a non-administrator's rights (core/rights/RightsGuard.h). Empty
// when he may. Throws DbError.
QString LoginDeleteRefusal(Database& conn, const QString& userId, const QString& actorUserId);

// The lists of the login dialog, each entry (name, key) in the server's
// order; rows with an empty name are left out.
struct NamedKey {
  QString name;
  QString id;
};
QList<NamedKey> DepartmentChoices(Database& conn);
QList<NamedKey> RightsGroupChoices(Database& conn);
// Every employee of the department, with or without a login.
QList<NamedKey> EmployeesOfDepartment(Database& conn, const QString& deptId);

}  // namespace vm
