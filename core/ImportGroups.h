#pragma once
// The groups the import offers as the target of its new records, and the
// group step after a run.

#include <QList>
#include <QString>

namespace vm {

class Database;

struct GroupChoice {
  int id = 0;
  int parentId = 0;
  QString caption;
};

// Every group, whatever its view level, in ClassSort order (a tree is made
// from parentId, starting at 0). Throws DbError.
QList<GroupChoice> ReadImportGroups(Database& conn);

}  // namespace vm
