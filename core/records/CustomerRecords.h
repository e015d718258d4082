#pragma once
// A customer record as a whole: deleting it with everything attached to it,
// and reading its name and mobile number.

#include <QString>

namespace vm {

class Database;
struct Session;

// Deletes the record's group links, CLIENTMAIN row, CLIENTINFO row, contact
// records and attachments in one transaction: all of them or none. Throws
// DbError.
void DeleteClientRecords(Database& conn, const QString& clientId);
// The same, keeping the CLIENTINFO row (a discarded new record).
void DeleteClientLinks(Database& conn, const QString& clientId);

// False when there is no such record the user may read (Visibility.h);
// otherwise name and mobile, trimmed.
bool GetClientNameMobile(Database& conn, const Session& session, const QString& clientId, QString& name,
                         QString& mobile);

}  // namespace vm
