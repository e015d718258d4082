#include "core/RightsGuard.h"

#include "core/DbHelpers.h"
#include "core/LoginAuth.h"
#include "core/RightsGroups.h"
#include "platform/Database.h"
#include "platform/Query.h"

namespace vm {

namespace {

QSet<QString> queryRightsOf(Database& conn, const QString& moduleId) {
  QSet<QString> out;
  Query q(conn);
  q.open(QStringLiteral("SELECT UserID FROM RightQuery WHERE (ModuleID = ?)"), {moduleId});
  while (q.next()) out.insert(q.text(QStringLiteral("UserID")));
  return out;
}

}  // namespace

ActorRights LoadActorRights(Database& conn, const QString& actorUserId) {
  ActorRights actor;
  actor.userId = actorUserId;
  Query q(conn);
  q.open(QStringLiteral("SELECT RightModuleID FROM RightUser WHERE (UserID = ?)"), {actorUserId});
  if (!q.next()) return actor;
  actor.moduleId = q.text(QStringLiteral("RightModuleID"));
  actor.administrator = IsAdministratorGroup(conn, actor.moduleId);
  actor.categories = LoadGroupRights(conn, actor.moduleId);
  actor.visibleEmployees = queryRightsOf(conn, actor.moduleId);
  actor.visibleEmployees.insert(actorUserId);
  return actor;
}

bool MayChangeLogin(Database& conn, const ActorRights& actor, const QString& origUserId, const QString& newUserId,
                    const QString& moduleId, int range) {
  if (actor.administrator) return true;
  if (origUserId != actor.userId && newUserId != actor.userId) return true;
  // His own login: the stopped flag only.
  Query q(conn);
  q.open(QStringLiteral("SELECT RightModuleID, RangeRefer FROM RightUser WHERE (UserID = ?)"), {actor.userId});
  if (!q.next()) return false;
  return q.text(QStringLiteral("RightModuleID")) == moduleId && q.value(QStringLiteral("RangeRefer")).toInt() == range;
}

bool MayEditGroup(Database& conn, const ActorRights& actor, const QString& moduleId) {
  if (actor.administrator) return true;
  return moduleId != actor.moduleId && !IsAdministratorGroup(conn, moduleId);
}

bool MayGrant(const ActorRights& actor, int category) {
  return actor.administrator || actor.categories.contains(category);
}

bool MaySetGroupRights(Database& conn, const ActorRights& actor, const QString& moduleId, const QSet<int>& categories) {
  if (actor.administrator) return true;
  const QSet<int> before = LoadGroupRights(conn, moduleId);
  if (before == categories) return true;
  if (!MayEditGroup(conn, actor, moduleId)) return false;
  for (int category : categories)
    if (!before.contains(category) && !MayGrant(actor, category)) return false;
  return true;
}

bool MaySetQueryRights(Database& conn, const ActorRights& actor, const QString& moduleId,
                       const QSet<QString>& employeeIds) {
  if (actor.administrator) return true;
  const QSet<QString> before = queryRightsOf(conn, moduleId);
  if (before == employeeIds) return true;
  if (!MayEditGroup(conn, actor, moduleId)) return false;
  for (const QString& employee : employeeIds)
    if (!before.contains(employee) && !actor.visibleEmployees.contains(employee)) return false;
  return true;
}

}  // namespace vm
