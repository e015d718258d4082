#pragma once
// Recipients taken from the customer records: all records below a view
// level, the rows of a statement (the main window's view), and the
// selected records by ID.

#include <QString>
#include <QStringList>

namespace vm {

class Database;
class RecipientList;
struct Session;

// "SELECT ClientName,MobileTel FROM CLIENTINFO where (RangeEdit < <level>)":
// an administrator's "all records", whoever owns them.
QString AddAllStatement(int viewLevel);

// AddNumbersFromQuery: runs the statement and appends one row per result
// row from its MobileTel (as text) and ClientName, in result order. Returns
// the number of rows added. Throws DbError.
int AddNumbersFromQuery(Database& db, const QString& sql, const QString& prefixList, RecipientList& list);

// One row per ID that names a record the user may read (name and mobile as
// GetClientNameMobile has them); other IDs add nothing. Returns the rows
// added. Throws DbError.
int AddSelectedRecords(Database& db, const Session& session, const QStringList& clientIds, const QString& prefixList,
                       RecipientList& list);

}  // namespace vm
