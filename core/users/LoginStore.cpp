/*
 * Enforces the login rules on RightUser rows and carries out the changes. Each changing function
 * opens a Transaction, loads the actor's rights with LoadActorRights and runs its checks in a
 * fixed order. It returns through fail with the first refusal and commits only after its single
 * write; a DbError anywhere becomes the error message. readLogin and otherActiveAdministrators
 * supply the facts the checks rest on, and LoginDeleteRefusal keeps the delete checks apart from
 * the delete so they can be asked on their own.
 */
#include "core/users/LoginStore.h"

#include "core/database/DatabaseHelpers.h"
#include "core/rights/RightsGuard.h"
#include "core/users/LoginAuth.h"
#include "core/users/LoginPassword.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"

namespace vm {

// Defined outside the anonymous namespace so the header's extern declarations reach them; kNoLogin
// below is used only in this file.
const QString kSystemUserMessage = QStringLiteral("系统默认用户不能修改及删除。");
const QString kOnlyLoginMessage = QStringLiteral("当前只有一个登陆了，不能再进行删除操作了。");
const QString kLoginExistsMessage = QStringLiteral("当前用户名已经存在!");
const QString kAdminOnlyMessage = QStringLiteral("只有管理员可以进行此操作。");
const QString kKeepOneAdminMessage = QStringLiteral("请至少要保留一个管理员用户。");
const QString kDeleteAdminQuestion =
    QStringLiteral("当前用户名为管理员用户，请至少要保留一个管理员用户。\r\n\r\n确定要删除吗？");
const QString kOldPasswordWrongMessage = QStringLiteral("原来的密码不正确。");

namespace {

const QString kNoLogin = QStringLiteral("该用户没有登录账号。");

// An invalid or null value counts as not set, and any nonzero number counts as set.
bool isFlagSet(const QVariant& v) { return v.isValid() && !v.isNull() && v.toInt() != 0; }

bool isAdministratorGroup(Database& conn, const QString& moduleId) {
  return isFlagSet(
      QueryScalar(conn, QStringLiteral("SELECT IsSystem FROM RightModule WHERE (ModuleID = ?)"), {moduleId}));
}

struct LoginRow {
  bool exists = false;
  bool forbid = false;
  bool admin = false;
};

LoginRow readLogin(Database& conn, const QString& userId) {
  LoginRow row;
  Query q(conn);
  // LEFT JOIN: a login whose rights group row is missing still counts as existing, with admin
  // false because IsSystem comes back null.
  q.open(QStringLiteral("SELECT RightUser.IsForbid, RightModule.IsSystem FROM RightUser LEFT JOIN RightModule "
                        "ON RightModule.ModuleID = RightUser.RightModuleID WHERE (RightUser.UserID = ?)"),
         {userId});
  if (q.next()) {
    row.exists = true;
    row.forbid = isFlagSet(q.value(0));
    row.admin = isFlagSet(q.value(1));
  }
  return row;
}

// Administrator logins that can log in, other than `userId`'s.
int otherActiveAdministrators(Database& conn, const QString& userId) {
  // Counts only IsSystem = 1 with IsForbid = 0, so a stopped administrator login does not count as
  // the one kept.
  return QueryScalar(conn,
                     QStringLiteral("SELECT count(*) FROM RightUser, RightModule WHERE ((RightModule.ModuleID = "
                                    "RightUser.RightModuleID) AND (RightModule.IsSystem = 1) AND "
                                    "(RightUser.IsForbid = 0) AND (RightUser.UserID <> ?))"),
                     {userId})
      .toInt();
}

// Writes the message only when the caller passed somewhere to put it, and always returns false, so
// each refusal is a single return statement.
bool fail(QString* error, const QString& message) {
  if (error) *error = message;
  return false;
}

QList<NamedKey> namedKeys(Database& conn, const QString& sql, const QString& nameField, const QString& idField,
                          const QVariantList& params = {}) {
  QList<NamedKey> out;
  Query q(conn);
  q.open(sql, params);
  while (q.next()) {
    const QString name = q.text(nameField);
    // Rows with an empty name are dropped, and their keys never reach the lists.
    if (!name.isEmpty()) out.append({name, q.text(idField)});
  }
  return out;
}

}  // namespace

QString RightUserListSql() {
  return QStringLiteral(
      "SELECT RightModule.ModuleName,RightModule.ModuleID,RightModule.ModuleRemark,RightUser.*,Dept.*, Employee.* "
      "FROM Dept INNER JOIN Employee ON Dept.DeptID = Employee.DeptID INNER JOIN RightUser ON Employee.ID = "
      "RightUser.UserID INNER JOIN RightModule ON RightUser.RightModuleID = RightModule.ModuleID");
}

bool LoginPasswordMatches(Database& conn, const QString& userId, const QString& typed) {
  Query q(conn);
  q.open(QStringLiteral("SELECT UserPassWord FROM RightUser WHERE (UserID = ?)"), {userId});
  if (!q.next()) return false;
  // No rehash flag is asked for here, so a matching scrambled password stays scrambled;
  // AuthenticateLogin or a password change replaces it.
  return VerifyLoginPassword(TrimBlanks(typed), q.text(QStringLiteral("UserPassWord")));
}

bool ChangeLoginPassword(Database& conn, const QString& userId, const std::optional<QString>& typedOldPassword,
                         const QString& newPassword, const QString& actorUserId, QString* error) {
  try {
    Transaction tx(conn);
    QString stored;
    {
      Query q(conn);
      q.open(QStringLiteral("SELECT UserPassWord FROM RightUser WHERE (UserID = ?)"), {userId});
      // The login is read first, so a missing one reports kNoLogin before any rights check.
      if (!q.next()) return fail(error, kNoLogin);
      stored = q.text(QStringLiteral("UserPassWord"));
    }
    const ActorRights actor = LoadActorRights(conn, actorUserId);
    if (!MaySetPassword(conn, actor, userId)) return fail(error, kAdminOnlyMessage);
    // Only an administrator resets a password without knowing it.
    if (typedOldPassword || !actor.administrator) {
      if (!VerifyLoginPassword(TrimBlanks(typedOldPassword.value_or(QString())), stored))
        return fail(error, kOldPasswordWrongMessage);
    }
    conn.execute(QStringLiteral("UPDATE RightUser SET UserPassWord = ? WHERE (UserID = ?)"),
                 {HashLoginPassword(TrimBlanks(newPassword)), userId});
    // Zero rows means the login vanished between the read and the update. Returning here, before
    // commit, leaves nothing written.
    if (conn.rowsAffected() == 0) return fail(error, kNoLogin);
    tx.commit();
    return true;
  } catch (const DbError& e) {
    return fail(error, e.message());
  }
}

bool IsLastActiveAdministrator(Database& conn, const QString& userId) {
  return otherActiveAdministrators(conn, userId) == 0;
}

bool IsSystemDefaultUser(Database& conn, const QString& employeeId) {
  return isFlagSet(QueryScalar(conn, QStringLiteral("SELECT IsSystem FROM Employee WHERE (ID = ?)"), {employeeId}));
}

bool AddLogin(Database& conn, const LoginChange& login, const QString& actorUserId, QString* error) {
  try {
    Transaction tx(conn);
    const ActorRights actor = LoadActorRights(conn, actorUserId);
    // Checked in this order, so an existing login reports kLoginExistsMessage even to a
    // non-administrator who asks for an administrator group.
    if (readLogin(conn, login.userId).exists) return fail(error, kLoginExistsMessage);
    if (!actor.administrator && isAdministratorGroup(conn, login.moduleId)) return fail(error, kAdminOnlyMessage);
    if (!MayAddLogin(conn, actor, login.userId, login.moduleId, login.range)) return fail(error, kAdminOnlyMessage);
    // No UserPassWord column is written, so the new login starts without a password.
    conn.execute(QStringLiteral("INSERT INTO RightUser(RightModuleID, UserID, IsForbid, RangeRefer) "
                                "VALUES(?, ?, ?, ?)"),
                 {login.moduleId, login.userId, login.forbid ? 1 : 0, login.range});
    tx.commit();
    return true;
  } catch (const DbError& e) {
    return fail(error, e.message());
  }
}

bool UpdateLogin(Database& conn, const LoginChange& login, const QString& actorUserId, QString* error) {
  try {
    Transaction tx(conn);
    const ActorRights actor = LoadActorRights(conn, actorUserId);
    const bool actorIsSystem = actor.administrator;
    // An empty origUserId means the employee is not changing, so the edit targets userId's own
    // row.
    const QString orig = login.origUserId.isEmpty() ? login.userId : login.origUserId;
    const LoginRow before = readLogin(conn, orig);
    if (!before.exists) return fail(error, kNoLogin);
    if (IsSystemDefaultUser(conn, orig)) return fail(error, kSystemUserMessage);
    if (login.userId != orig && readLogin(conn, login.userId).exists) return fail(error, kLoginExistsMessage);
    const bool willBeAdmin = isAdministratorGroup(conn, login.moduleId);
    // A non-administrator may neither edit an administrator login nor move a login into an
    // administrator group.
    if (!actorIsSystem && (before.admin || willBeAdmin)) return fail(error, kAdminOnlyMessage);
    if (!MayChangeLogin(conn, actor, orig, login.userId, login.moduleId, login.range))
      return fail(error, kAdminOnlyMessage);
    const bool wasActiveAdmin = before.admin && !before.forbid;
    const bool staysActiveAdmin = willBeAdmin && !login.forbid;
    // Example: an active administrator login edited to forbid = true, or moved into a
    // non-administrator group, is refused when zero other active administrators remain.
    if (wasActiveAdmin && !staysActiveAdmin && otherActiveAdministrators(conn, orig) == 0)
      return fail(error, kKeepOneAdminMessage);
    // Matching on orig lets the same statement move the login to another employee.
    conn.execute(QStringLiteral("UPDATE RightUser SET RightModuleID = ?, UserID = ?, IsForbid = ?, RangeRefer = ? "
                                "WHERE (UserID = ?)"),
                 {login.moduleId, login.userId, login.forbid ? 1 : 0, login.range, orig});
    tx.commit();
    return true;
  } catch (const DbError& e) {
    return fail(error, e.message());
  }
}

QString LoginDeleteRefusal(Database& conn, const QString& userId, const QString& actorUserId) {
  const ActorRights actor = LoadActorRights(conn, actorUserId);
  const LoginRow row = readLogin(conn, userId);
  if (!row.exists) return kNoLogin;
  if (IsSystemDefaultUser(conn, userId)) return kSystemUserMessage;
  // The order decides the message: a non-administrator asking about the last active administrator
  // gets kAdminOnlyMessage, not kKeepOneAdminMessage.
  if (row.admin && !actor.administrator) return kAdminOnlyMessage;
  if (row.admin && !row.forbid && otherActiveAdministrators(conn, userId) == 0) return kKeepOneAdminMessage;
  // CountRows counts every login, stopped ones included, so a refusal follows whenever this is the
  // table's only row.
  if (CountRows(conn, QStringLiteral("RightUser")) <= 1) return kOnlyLoginMessage;
  if (!MayDeleteLogin(conn, actor, userId)) return kAdminOnlyMessage;
  return QString();
}

bool DeleteLogin(Database& conn, const QString& userId, const QString& actorUserId, QString* error) {
  try {
    Transaction tx(conn);
    // The checks run inside the same transaction as the delete that follows them.
    const QString refusal = LoginDeleteRefusal(conn, userId, actorUserId);
    if (!refusal.isEmpty()) return fail(error, refusal);
    conn.execute(QStringLiteral("DELETE FROM RightUser WHERE (UserID = ?)"), {userId});
    tx.commit();
    return true;
  } catch (const DbError& e) {
    return fail(error, e.message());
  }
}

QList<NamedKey> DepartmentChoices(Database& conn) {
  return namedKeys(conn, QStringLiteral("SELECT * FROM Dept"), QStringLiteral("DeptName"), QStringLiteral("DeptID"));
}

QList<NamedKey> RightsGroupChoices(Database& conn) {
  return namedKeys(conn, QStringLiteral("SELECT * FROM RightModule"), QStringLiteral("ModuleName"),
                   QStringLiteral("ModuleID"));
}

QList<NamedKey> EmployeesOfDepartment(Database& conn, const QString& deptId) {
  return namedKeys(conn, QStringLiteral("SELECT * FROM Employee WHERE (DeptID = ?)"), QStringLiteral("Name"),
                   QStringLiteral("ID"), {deptId});
}

}  // namespace vm
