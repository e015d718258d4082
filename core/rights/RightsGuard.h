#pragma once
// Nobody raises his own rights: only an administrator changes his own
// login's view level or rights group, his own group's operation or query
// rights, or gives any group a right he does not hold himself. Nor does
// anybody else make a login he could use to do or see more than he can: a
// non-administrator adds or changes logins, and sets passwords, only within
// his own rights, and does not change, stop, delete or set the password of a
// login that can do or see more than he can. What the acting user holds is read from the database,
// inside the caller's transaction, so no window can widen it by what it
// passes.

#include <QSet>
#include <QString>
#include <QStringList>

namespace vm {

class Database;

struct ActorRights {
  QString userId;
  bool administrator = false;
  QString moduleId;                // his rights group
  QSet<int> categories;            // his group's operation rights
  QSet<QString> visibleEmployees;  // whose records he sees: himself and his group's query rights
  int range = 0;                   // his view level
};

// What the logged-in user `actorUserId` holds; a user without a login holds
// nothing. Throws DbError.
ActorRights LoadActorRights(Database& conn, const QString& actorUserId);

// Each returns true when the actor may make the change; otherwise false
// (the caller refuses with kAdminOnlyMessage). Throw DbError.
// A new login for `userId` in the given group with the given view level.
bool MayAddLogin(Database& conn, const ActorRights& actor, const QString& userId, const QString& moduleId, int range);
// Whether the actor may touch the stored login of `userId` at all (change,
// stop, delete, set its password): an administrator any, anybody his own,
// and otherwise only a login that sees and does nothing beyond him (not a
// higher view level, not an administrators' group, no right or query right
// he lacks). False for no login.
bool MayManageLogin(Database& conn, const ActorRights& actor, const QString& userId);
// An edit of the login of `origUserId` to the given employee, group and view
// level (and any stopped flag): a login he may manage, kept within his
// rights. His own login keeps its group and level.
bool MayChangeLogin(Database& conn, const ActorRights& actor, const QString& origUserId, const QString& newUserId,
                    const QString& moduleId, int range);
// A new password for the login of `userId`: whoever knows it can log in
// as that user.
bool MaySetPassword(Database& conn, const ActorRights& actor, const QString& userId);
// Deleting the login of `userId` (alone or with its employee): a login
// beyond the actor is not his to take away. False for no login.
bool MayDeleteLogin(Database& conn, const ActorRights& actor, const QString& userId);
// The group's operation rights become `categories`.
bool MaySetGroupRights(Database& conn, const ActorRights& actor, const QString& moduleId, const QSet<int>& categories);
// The group's query rights become `employeeIds`.
bool MaySetQueryRights(Database& conn, const ActorRights& actor, const QString& moduleId,
                       const QSet<QString>& employeeIds);

// For the rights window: whether the actor may change the group's rights at
// all (not his own group, not an administrators' group), and which operation
// rights he may tick.
bool MayEditGroup(Database& conn, const ActorRights& actor, const QString& moduleId);
bool MayGrant(const ActorRights& actor, int category);
// Renaming or deleting the group: an administrators' group is left to
// administrators.
bool MayRenameOrDeleteGroup(Database& conn, const ActorRights& actor, const QString& moduleId);

// Whether a member of the group can do or see nothing the actor cannot: not
// an administrators' group, no operation right his group lacks, no query
// right for an employee whose records he does not see.
bool GroupWithinActor(Database& conn, const ActorRights& actor, const QString& moduleId);
// Whether a login of `userId` in the group with that view level stays
// within the actor's rights: the group as above, the employee's own records
// seen by the actor, the view level not above his.
bool LoginWithinActor(Database& conn, const ActorRights& actor, const QString& userId, const QString& moduleId,
                      int range);

}  // namespace vm
