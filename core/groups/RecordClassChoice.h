#pragma once
// The groups of one record as the group chooser edits them: which groups
// the record is in, and making exactly a chosen set its groups. The rewrite
// is one group command (GroupWrite.h): all of it is kept or none.
#include <QList>
#include <QString>

namespace vm {

class Database;
struct Session;

// The ids of the groups the record is linked to, in link order (a link to a
// group that is gone is listed too). Throws DbError.
QList<int> RecordClassIDs(Database& conn, const QString& clientId);

// Drops every group link of the record, links it to each of classIds (in
// that order, each once) and adds its CLIENTMAIN row when it has none.
// False with the engine's message in *error, and nothing kept, on a failure.
bool SetRecordClasses(Database& conn, const QString& clientId, const QList<int>& classIds, QString* error = nullptr);
// The same as the group chooser of `session` does it, which shows only the
// groups the user sees (Visibility.h): links to the groups he does not see
// stay as they are.
bool SetRecordClasses(Database& conn, const Session& session, const QString& clientId, const QList<int>& classIds,
                      QString* error = nullptr);

}  // namespace vm
