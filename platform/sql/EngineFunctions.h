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

// A function of one text argument giving a text, for the statements of
// this connection alone: SQLite only (false elsewhere or when the engine
// refuses it). NULL gives NULL.
using TextFunction = QString (*)(const QString& text);
bool RegisterSqliteTextFunction(const QSqlDatabase& db, const char* name, TextFunction fn);

// PostgreSQL: creates the citext extension and the functions in the
// connection's database where they are missing, in a transaction of its
// own. A function of the same name and arguments that the program did not
// create is left as it is. Reads only when everything is in place. Returns
// false with *error.
bool InstallPostgresFunctions(const QSqlDatabase& db, QString* error);

// The comment that marks a function as the program's own.
extern const char* const kEngineFunctionMarker;

}  // namespace vm
