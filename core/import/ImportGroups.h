#pragma once
// The groups the import offers as the target of its new records, and the
// group step after a run.

#include <QList>
#include <QString>

namespace vm {

class Database;
struct Session;

struct GroupChoice {
  int id = 0;
  int parentId = 0;
  QString caption;
};

// Every group, whatever its view level, in ClassSort order (a tree is made
// from parentId, starting at 0): the administrators' batch modification.
// Throws DbError.
QList<GroupChoice> ReadImportGroups(Database& conn);
// The groups the user sees (Visibility.h), the same way; a hidden group's
// sub-groups go with it, whatever their own level. Throws DbError.
QList<GroupChoice> ReadVisibleGroups(Database& conn, const Session& session);

// The groups reached from the top (parent 0) through groups of the list, in
// list order: a group below a missing parent is left out.
QList<GroupChoice> ReachableGroups(const QList<GroupChoice>& groups);

}  // namespace vm
