#include "core/ImportGroups.h"

#include "platform/Query.h"

namespace vm {

QList<GroupChoice> ReadImportGroups(Database& conn) {
  QList<GroupChoice> groups;
  Query q(conn);
  q.open(QStringLiteral("SELECT ID,PID,Caption FROM CLASS ORDER BY ClassSort ASC"));
  while (q.next())
    groups.append(
        {q.integer(QStringLiteral("ID")), q.integer(QStringLiteral("PID")), q.text(QStringLiteral("Caption"))});
  return groups;
}

}  // namespace vm
