#pragma once
// Statement text: the dialects the program speaks, quoting values into
// composed statements, and the text form of dates. Knows nothing of
// connections, so the engine helpers below the database layer can use it.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace vm {

enum class DbEngine { SQLite, PostgreSQL, SqlServer };

// A value for a text literal of a composed statement: single quotes doubled,
// so no value can end the literal early. The caller writes the quotes around
// it, as the statement patterns do ('%s').
QString SqlQuote(const QString& value);

// The SQL Server statement turned into the given engine's dialect. Returns
// an empty text for a statement the engine need not run (SQLite cannot
// change a column's type and does not need to).
QString TranslateSql(const QString& sql, DbEngine engine);

// Text form of dates and times for statements and the SQLite store.
QString SqlDateTimeText(const QDateTime& value);
QString SqlDateText(const QDate& value);

}  // namespace vm
