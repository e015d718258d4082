#pragma once
// Nobody raises his own rights: only an administrator changes his own
// login's view level or rights group, his own group's operation or query
// rights, or gives any group a right he does not hold himself. What the
// acting user holds is read from the database, inside the caller's
// transaction, so no window can widen it by what it passes.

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
};

// What the logged-in user `actorUserId` holds; a user without a login holds
// nothing. Throws DbError.
ActorRights LoadActorRights(Database& conn, const QString& actorUserId);

// Each returns true when the actor may make the change; otherwise false
// (the caller refuses with kAdminOnlyMessage). Throw DbError.
// An edit of the login of `origUserId` to the given group and view level.
bool MayChangeLogin(Database& conn, const ActorRights& actor, const QString& origUserId, const QString& newUserId,
                    const QString& moduleId, int range);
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

}  // namespace vm
