/*
 * Decides whether a logged-in user may change logins and rights groups, using rights read from the
 * database. LoadActorRights collects his group, view level, operation rights and visible employees
 * once. Each May… check then compares a proposed or stored login or group against that record.
 * GroupWithinActor and LoginWithinActor are the shared core the login checks build on.
 */
#include "core/rights/RightsGuard.h"

#include "core/database/DatabaseHelpers.h"
#include "core/rights/GroupRights.h"
#include "core/users/LoginAuth.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"

namespace vm {

namespace {

QSet<QString> queryRightsOf(Database& conn, const QString& moduleId) {
  QSet<QString> out;
  Query q(conn);
  q.open(QStringLiteral("SELECT UserID FROM RightQuery WHERE (ModuleID = ?)"), {moduleId});
  while (q.next()) out.insert(q.text(QStringLiteral("UserID")));
  return out;
}

// The login of `userId` as it is stored stays within the actor's rights;
// false for no login.
bool storedLoginWithinActor(Database& conn, const ActorRights& actor, const QString& userId) {
  // The login's group and level come from RightUser, not from the caller, so a stored login is
  // judged as it is.
  Query q(conn);
  q.open(QStringLiteral("SELECT RightModuleID, RangeRefer FROM RightUser WHERE (UserID = ?)"), {userId});
  if (!q.next()) return false;
  return LoginWithinActor(conn, actor, userId, q.text(QStringLiteral("RightModuleID")),
                          q.value(QStringLiteral("RangeRefer")).toInt());
}

}  // namespace

ActorRights LoadActorRights(Database& conn, const QString& actorUserId) {
  ActorRights actor;
  actor.userId = actorUserId;
  Query q(conn);
  q.open(QStringLiteral("SELECT RightModuleID, RangeRefer FROM RightUser WHERE (UserID = ?)"), {actorUserId});
  // Without a login the actor keeps only userId: he is no administrator and has no group, no
  // rights and no visible employees, so the checks that need rights fail.
  if (!q.next()) return actor;
  actor.moduleId = q.text(QStringLiteral("RightModuleID"));
  actor.range = q.value(QStringLiteral("RangeRefer")).toInt();
  actor.administrator = IsAdministratorGroup(conn, actor.moduleId);
  actor.categories = LoadGroupRights(conn, actor.moduleId);
  actor.visibleEmployees = queryRightsOf(conn, actor.moduleId);
  // He always sees his own records, even when his group has no query right for him.
  actor.visibleEmployees.insert(actorUserId);
  return actor;
}

bool GroupWithinActor(Database& conn, const ActorRights& actor, const QString& moduleId) {
  if (actor.administrator) return true;
  // An actor without a group cannot contain any group, and no administrators' group is ever within
  // a non-administrator.
  if (actor.moduleId.isEmpty() || IsAdministratorGroup(conn, moduleId)) return false;
  // QSet::contains with a set is a subset test. Actor rights {102,103} contain a group with {102}
  // but not one with {102,112}.
  if (!actor.categories.contains(LoadGroupRights(conn, moduleId))) return false;
  const QSet<QString> seen = queryRightsOf(conn, moduleId);
  for (const QString& employee : seen)
    if (!actor.visibleEmployees.contains(employee)) return false;
  return true;
}

bool LoginWithinActor(Database& conn, const ActorRights& actor, const QString& userId, const QString& moduleId,
                      int range) {
  if (actor.administrator) return true;
  // A login sees its own employee's records besides its group's.
  return range <= actor.range && actor.visibleEmployees.contains(userId) && GroupWithinActor(conn, actor, moduleId);
}

bool MayAddLogin(Database& conn, const ActorRights& actor, const QString& userId, const QString& moduleId, int range) {
  return LoginWithinActor(conn, actor, userId, moduleId, range);
}

bool MayManageLogin(Database& conn, const ActorRights& actor, const QString& userId) {
  // The empty-id test keeps an empty userId from matching an actor who has no id.
  if (actor.administrator || (!actor.userId.isEmpty() && userId == actor.userId)) return true;
  return storedLoginWithinActor(conn, actor, userId);
}

bool MayChangeLogin(Database& conn, const ActorRights& actor, const QString& origUserId, const QString& newUserId,
                    const QString& moduleId, int range) {
  if (actor.administrator) return true;
  Query q(conn);
  q.open(QStringLiteral("SELECT RightModuleID, RangeRefer FROM RightUser WHERE (UserID = ?)"), {origUserId});
  if (!q.next()) return false;
  const QString beforeModule = q.text(QStringLiteral("RightModuleID"));
  const int beforeRange = q.value(QStringLiteral("RangeRefer")).toInt();
  // His own login: the stopped flag only.
  if (origUserId == actor.userId || newUserId == actor.userId)
    return newUserId == origUserId && beforeModule == moduleId && beforeRange == range;
  // A login that sees or does more than he does is not his to stop, lower
  // or move, before or after the change.
  return LoginWithinActor(conn, actor, origUserId, beforeModule, beforeRange) &&
         LoginWithinActor(conn, actor, newUserId, moduleId, range);
}

bool MaySetPassword(Database& conn, const ActorRights& actor, const QString& userId) {
  return MayManageLogin(conn, actor, userId);
}

bool MayDeleteLogin(Database& conn, const ActorRights& actor, const QString& userId) {
  // Unlike MayManageLogin, his own login gets no exception here and must itself fall within his
  // rights.
  if (actor.administrator) return true;
  return storedLoginWithinActor(conn, actor, userId);
}

bool MayEditGroup(Database& conn, const ActorRights& actor, const QString& moduleId) {
  if (actor.administrator) return true;
  // His own group is off limits, so he cannot widen the rights he holds through it.
  return moduleId != actor.moduleId && !IsAdministratorGroup(conn, moduleId);
}

bool MayRenameOrDeleteGroup(Database& conn, const ActorRights& actor, const QString& moduleId) {
  return actor.administrator || !IsAdministratorGroup(conn, moduleId);
}

bool MayGrant(const ActorRights& actor, int category) {
  return actor.administrator || actor.categories.contains(category);
}

bool MaySetGroupRights(Database& conn, const ActorRights& actor, const QString& moduleId, const QSet<int>& categories) {
  if (actor.administrator) return true;
  const QSet<int> before = LoadGroupRights(conn, moduleId);
  // An unchanged set passes before MayEditGroup, so saving a group without changes is never
  // refused.
  if (before == categories) return true;
  if (!MayEditGroup(conn, actor, moduleId)) return false;
  // Removed rights need nothing more, but each added one must be held by the actor. For example,
  // going from {102} to {102,112} needs 112 in his categories.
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
