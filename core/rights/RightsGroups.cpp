/*
 * Changes rights groups and their rows in RightModule, RightGroup and RightQuery. Each change that
 * needs permission opens a transaction and loads the acting user's rights from the database inside
 * it. It then asks the rights guard, and only after that deletes and rewrites rows, so the check
 * and the change see the same data. A DbError from any step becomes false with its message.
 */
#include "core/rights/RightsGroups.h"

#include "core/database/DatabaseHelpers.h"
#include "core/rights/RightsGuard.h"
#include "core/users/LoginStore.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"

namespace vm {

const QString kGroupInUseMessage = QStringLiteral("此权限正在使用中，不能进行删除操作。");
const QString kGroupNameEmptyMessage = QStringLiteral("权限组名称不能为空。");
const QString kGeneralManagerGroup = QStringLiteral("总经理");

namespace {

// Sets the message when the caller asked for one and always returns false, so every refusal is a
// single return.
bool fail(QString* error, const QString& message) {
  if (error) *error = message;
  return false;
}

// Each query right gets a fresh GUID as its key.
void insertQueryRight(Database& conn, const QString& moduleId, const QString& employeeId) {
  conn.execute(QStringLiteral("INSERT INTO RightQuery(QueryID, ModuleID, UserID) VALUES(?, ?, ?)"),
               {NewGuidText(), moduleId, employeeId});
}

}  // namespace

// The id is quoted into the text because the statement is handed on as text. Rows join through
// RightQuery.UserID, Employee.DeptID and ModuleID, so a member without a matching department row
// is left out.
QString GroupMembersSql(const QString& moduleId) {
  return QStringLiteral(
             "Select RightQuery.*,Employee.Name,Dept.DeptName,RightModule.IsSystem from RightModule,RightQuery,"
             "Employee,Dept where ((Employee.ID = RightQuery.UserID) and (Dept.DeptID = Employee.DeptID)  and "
             "(RightModule.ModuleID = RightQuery.ModuleID) and (RightQuery.ModuleID = '%1')) order by Dept.DeptName")
      .arg(SqlQuote(moduleId));
}

bool ApplyGroupRights(Database& conn, const QString& actorUserId, const QString& moduleId, const QList<int>& categories,
                      QString* error) {
  try {
    Transaction tx(conn);
    // The set form is what the guard compares against the stored rights, so the order of
    // `categories` does not matter to the check.
    const QSet<int> wanted(categories.begin(), categories.end());
    if (!MaySetGroupRights(conn, LoadActorRights(conn, actorUserId), moduleId, wanted))
      return fail(error, kAdminOnlyMessage);
    // The replace is a delete followed by inserts, so an empty list leaves the group with no
    // operation rights.
    conn.execute(QStringLiteral("DELETE FROM RightGroup WHERE (ModuleID = ?)"), {moduleId});
    for (int category : categories)
      conn.execute(QStringLiteral("INSERT INTO RightGroup(GroupID, ModuleID, CategoryID) VALUES(?, ?, ?)"),
                   {NewGuidText(), moduleId, QString::number(category)});
    tx.commit();
    return true;
  } catch (const DbError& e) {
    return fail(error, e.message());
  }
}

bool CreateRightsGroup(Database& conn, const QString& name, const QString& remark, QString* newId, QString* error) {
  // Only a completely empty name is refused; a name of blanks is stored as it is.
  if (name.isEmpty()) return fail(error, kGroupNameEmptyMessage);
  try {
    const QString id = NewGuidText();
    conn.execute(QStringLiteral("INSERT INTO RightModule(ModuleID, ModuleName, ModuleRemark, IsSystem) "
                                "VALUES(?, ?, ?, 0)"),
                 {id, name, remark});
    if (newId) *newId = id;
    return true;
  } catch (const DbError& e) {
    return fail(error, e.message());
  }
}

bool ReadRightsGroup(Database& conn, const QString& moduleId, QString* name, QString* remark) {
  Query q(conn);
  q.open(QStringLiteral("SELECT ModuleName, ModuleRemark FROM RightModule WHERE (ModuleID = ?)"), {moduleId});
  // No row means no such group, and the outputs are then left untouched.
  if (!q.next()) return false;
  if (name) *name = q.text(QStringLiteral("ModuleName"));
  if (remark) *remark = q.text(QStringLiteral("ModuleRemark"));
  return true;
}

bool UpdateRightsGroup(Database& conn, const QString& actorUserId, const QString& moduleId, const QString& name,
                       const QString& remark, QString* error) {
  if (name.isEmpty()) return fail(error, kGroupNameEmptyMessage);
  try {
    Transaction tx(conn);
    if (!MayRenameOrDeleteGroup(conn, LoadActorRights(conn, actorUserId), moduleId))
      return fail(error, kAdminOnlyMessage);
    conn.execute(QStringLiteral("UPDATE RightModule SET ModuleName = ?, ModuleRemark = ? WHERE (ModuleID = ?)"),
                 {name, remark, moduleId});
    tx.commit();
    return true;
  } catch (const DbError& e) {
    return fail(error, e.message());
  }
}

bool DeleteRightsGroup(Database& conn, const QString& actorUserId, const QString& moduleId, QString* error) {
  try {
    Transaction tx(conn);
    if (!MayRenameOrDeleteGroup(conn, LoadActorRights(conn, actorUserId), moduleId))
      return fail(error, kAdminOnlyMessage);
    // No login is left in a group gone by another workstation giving it
    // the group meanwhile.
    HoldTableAgainstWriters(conn, QStringLiteral("RightUser"));
    // Any RightUser row for the group yields a valid value and refuses the delete.
    if (QueryScalar(conn, QStringLiteral("SELECT UserID FROM RightUser WHERE (RightModuleID = ?)"), {moduleId})
            .isValid())
      return fail(error, kGroupInUseMessage);
    // The group row and both kinds of rights go together in the same transaction.
    for (const char* table : {"RightModule", "RightQuery", "RightGroup"})
      conn.execute(QStringLiteral("DELETE FROM %1 WHERE (ModuleID = ?)").arg(QLatin1String(table)), {moduleId});
    tx.commit();
    return true;
  } catch (const DbError& e) {
    return fail(error, e.message());
  }
}

bool RefreshAdministratorQueryRights(Database& conn, const QString& actorUserId, QString* error) {
  try {
    Transaction tx(conn);
    // With several IsSystem = 1 groups, the first row returned is the one refreshed.
    const QVariant group = QueryScalar(conn, QStringLiteral("SELECT ModuleID FROM RightModule WHERE (IsSystem = 1)"));
    if (!group.isValid()) return true;
    const QString moduleId = group.toString();
    // The inner scope ends the query before the guard and the writes run on the same connection.
    QStringList employees;
    {
      Query q(conn);
      q.open(QStringLiteral("SELECT ID FROM Employee"));
      while (q.next()) employees << q.text(QStringLiteral("ID"));
    }
    // The full employee set is checked as the new query rights. A non-administrator passes only if
    // it equals the stored set, or if every added employee is one whose records he sees.
    if (!MaySetQueryRights(conn, LoadActorRights(conn, actorUserId), moduleId,
                           QSet<QString>(employees.begin(), employees.end())))
      return fail(error, kAdminOnlyMessage);
    conn.execute(QStringLiteral("DELETE FROM RightQuery WHERE (ModuleID = ?)"), {moduleId});
    for (const QString& employee : employees) insertQueryRight(conn, moduleId, employee);
    tx.commit();
    return true;
  } catch (const DbError& e) {
    return fail(error, e.message());
  }
}

bool ApplyQueryRights(Database& conn, const QString& actorUserId, const QString& moduleId,
                      const QStringList& employeeIds, QString* error) {
  try {
    Transaction tx(conn);
    // Duplicates in employeeIds vanish in the set passed to the check.
    if (!MaySetQueryRights(conn, LoadActorRights(conn, actorUserId), moduleId,
                           QSet<QString>(employeeIds.begin(), employeeIds.end())))
      return fail(error, kAdminOnlyMessage);
    conn.execute(QStringLiteral("DELETE FROM RightQuery WHERE (ModuleID = ?)"), {moduleId});
    for (const QString& employee : employeeIds) insertQueryRight(conn, moduleId, employee);
    tx.commit();
    return true;
  } catch (const DbError& e) {
    return fail(error, e.message());
  }
}

}  // namespace vm
