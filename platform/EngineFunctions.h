#pragma once
// SQL Server functions the program's statements call (year, month, day,
// getdate, len), provided on the engines that lack them, so statements can
// stay as written. Works on the Qt connection alone: the database layer
// calls in, nothing here calls back.

#include <QSqlDatabase>
#include <QString>

namespace vm {

// SQLite: registers the functions on the connection; nothing is stored in
// the file, so every connection does it when it opens.
void RegisterSqliteFunctions(const QSqlDatabase& db);

// PostgreSQL: creates the citext extension and the functions in the
// connection's database, in a transaction of its own. Returns false with
// *error.
bool EnsurePostgresFunctions(const QSqlDatabase& db, QString* error);

}  // namespace vm
