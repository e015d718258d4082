#include "core/users/LoginAuth.h"

#include "core/app/AppState.h"
#include "core/users/LoginPassword.h"
#include "core/users/PasswordScramble.h"
#include "core/view/CustomerQuery.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/WaitBeside.h"

namespace vm {

namespace {

bool isHexDigit(QChar c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The scrambled form is pairs of hex digits; anything else is a damaged
// value, reported rather than taken for a wrong password.
void checkScrambledForm(const QString& stored) {
  for (qsizetype i = 0; i + 1 < stored.size(); i += 2)
    if (!isHexDigit(stored[i]) || !isHexDigit(stored[i + 1]))
      throw PasswordFormatError("'" + stored.mid(i, 2).toStdString() + "' is not a valid hexadecimal value");
}

}  // namespace

QString TrimBlanks(const QString& text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && text[begin] <= QChar(' ')) ++begin;
  while (end > begin && text[end - 1] <= QChar(' ')) --end;
  return text.mid(begin, end - begin);
}

bool AuthenticateLogin(Database& conn, const QString& userId, const QString& typedPassword, LoginAccount* account) {
  Query q(conn);
  q.open(QStringLiteral("select * from RightUser where (UserID = ?) and (IsForbid = 0)"), {userId});
  if (!q.next()) return false;

  const QString stored = q.text(QStringLiteral("UserPassWord"));
  if (IsHashedLoginPassword(stored))
    CheckLoginHashForm(stored);
  else
    checkScrambledForm(stored);
  const QString password = TrimBlanks(typedPassword);
  bool needsRehash = false;
  bool matched = false;
  // The hash's rounds take a tenth of a second: beside the window's loop
  // where the login window asked for it. Nothing to stop: they run out.
  RunWaited([&] { matched = VerifyLoginPassword(password, stored, &needsRehash); }, [] {});
  if (!matched) return false;

  LoginAccount found;
  found.userId = q.text(QStringLiteral("UserID"));
  found.rightModuleId = q.text(QStringLiteral("RightModuleID"));
  found.range = q.value(QStringLiteral("RangeRefer")).toInt();
  if (needsRehash) {
    // Best effort: the login stands without it, and the older form keeps
    // working until a later login stores the hash.
    try {
      conn.execute(QStringLiteral("UPDATE RightUser SET UserPassWord = ? WHERE (UserID = ?)"),
                   {HashLoginPassword(password), found.userId});
    } catch (const DbError&) {
    }
  }
  if (account) *account = found;
  return true;
}

bool IsSystemUser(Database& conn, const QString& employeeId) {
  const QVariant flag = QueryScalar(
      conn,
      QStringLiteral("select RightModule.IsSystem from Employee,RightModule,RightUser where ((RightModule.ModuleID = "
                     "RightUser.RightModuleID) and (RightUser.UserID = Employee.ID) and (Employee.ID = ?))"),
      {employeeId});
  return flag.isValid() && !flag.isNull() && flag.toBool();
}

void ApplyLogin(Database& conn, const LoginAccount& account, const QString& shownUserName) {
  // Composed first and set as a whole: a read that fails leaves the previous
  // user's session untouched instead of half replaced.
  Session session;
  session.RightModule = account.rightModuleId;
  session.UserName = shownUserName;
  session.UserID = account.userId;
  session.Range = account.range;
  session.IsSystem = IsSystemUser(conn, session.UserID);
  session.UserFilter = BuildUserFilter(conn, session.RightModule, session.UserID, QStringLiteral("UserID"));
  CurrentSession = session;
}

QList<LoginChoice> LoginDepartments(Database& conn) {
  QList<LoginChoice> out;
  Query q(conn);
  q.open(QStringLiteral("SELECT DeptID, DeptName FROM Dept ORDER BY DeptName DESC"));
  while (q.next()) {
    const QString name = q.text(QStringLiteral("DeptName"));
    if (!name.isEmpty()) out.append({name, q.text(QStringLiteral("DeptID"))});
  }
  return out;
}

QList<LoginChoice> LoginUsersOfDepartment(Database& conn, const QString& deptId) {
  QList<LoginChoice> out;
  Query q(conn);
  q.open(
      QStringLiteral("SELECT Employee.ID, Employee.Name FROM Employee, RightUser "
                     "WHERE ((Employee.DeptID = ?) AND (Employee.ID = RightUser.UserID) AND (RightUser.IsForbid = 0))"),
      {deptId});
  while (q.next()) out.append({q.text(QStringLiteral("Name")), q.text(QStringLiteral("ID"))});
  return out;
}

}  // namespace vm
