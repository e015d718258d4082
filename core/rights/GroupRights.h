#pragma once
// What a rights group (RightModule) holds, read: its operation rights
// (RightGroup rows) and whether it is an administrators' group, and the
// operation rights the rights window shows. The group store changes them
// (RightsGroups.h); the rights guard reads them (RightsGuard.h).

#include <QSet>
#include <QString>

namespace vm {

class Database;

// The operation rights in the order they are shown and written.
struct RightBox {
  const char* name;     // check box
  const char* caption;  // its text
  int category;         // RightCategory number
};
extern const RightBox kRightBoxes[18];

// The group's categories (numbers that are no category are left out).
QSet<int> LoadGroupRights(Database& conn, const QString& moduleId);
// RightModule.IsSystem of the group.
bool IsAdministratorGroup(Database& conn, const QString& moduleId);

}  // namespace vm
