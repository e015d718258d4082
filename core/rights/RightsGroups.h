#pragma once
// Rights groups (RightModule): their operation rights (RightGroup rows, one
// per permission category) and query rights (RightQuery rows, the employees
// whose records the group's members may see). Each change is one
// transaction. Functions with `QString* error` return false with the message
// and change nothing; the others throw DbError.

#include "core/rights/GroupRights.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace vm {

class Database;

extern const QString kGroupInUseMessage;      // 此权限正在使用中，不能进行删除操作。
extern const QString kGroupNameEmptyMessage;  // 权限组名称不能为空。
// The group the window never edits nor deletes.
extern const QString kGeneralManagerGroup;  // 总经理

// Members of the group's query rights with their employee and department
// names and the group's IsSystem, by department name.
QString GroupMembersSql(const QString& moduleId);

// The changes of rights below are made for the logged-in user
// `actorUserId` and refused (kAdminOnlyMessage, from LoginStore.h) when he
// is no administrator and would change his own group's rights or an
// administrators' group's, or give a right he does not hold himself.

// Replaces the group's operation rights by `categories`.
bool ApplyGroupRights(Database& conn, const QString& actorUserId, const QString& moduleId, const QList<int>& categories,
                      QString* error);

// A new group (IsSystem 0); *newId receives its ModuleID.
bool CreateRightsGroup(Database& conn, const QString& name, const QString& remark, QString* newId, QString* error);
// The group's name and remark; false when there is no such group.
bool ReadRightsGroup(Database& conn, const QString& moduleId, QString* name, QString* remark);
// Renaming and deleting an administrators' group are refused to a user who is
// no administrator (kAdminOnlyMessage).
bool UpdateRightsGroup(Database& conn, const QString& actorUserId, const QString& moduleId, const QString& name,
                       const QString& remark, QString* error);
// Refused (kGroupInUseMessage) while a login uses the group; otherwise the
// group goes with its operation and query rights.
bool DeleteRightsGroup(Database& conn, const QString& actorUserId, const QString& moduleId, QString* error);

// Gives the first administrator group a query right for every employee.
// Returns true without a change when there is no administrator group.
bool RefreshAdministratorQueryRights(Database& conn, const QString& actorUserId, QString* error);
// Replaces the group's query rights by the employees given.
bool ApplyQueryRights(Database& conn, const QString& actorUserId, const QString& moduleId,
                      const QStringList& employeeIds, QString* error);

}  // namespace vm
