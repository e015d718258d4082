#pragma once
// Statement text: the dialects the program speaks, quoting values into
// composed statements, and the text form of dates. Knows nothing of
// connections, so the engine helpers below the database layer can use it.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vm {

enum class DbEngine { SQLite, PostgreSQL, SqlServer };

// A value as valid text for the engines: lone UTF-16 surrogates become
// U+FFFD and NUL characters are dropped. A lone high surrogate makes
// SQLite's UTF-16 reader swallow the code unit after it (the closing quote
// of a literal), and a NUL ends the statement text in the C libraries;
// replacing keeps the rest of what the user typed, where refusing would lose
// a whole record over one stray character.
QString SqlSafeText(const QString& value);

// A value for a text literal of a composed statement: valid text (see
// SqlSafeText) with single quotes doubled, so no value can end the literal
// early. The caller writes the quotes around it, as the statement patterns
// do ('%s'). PostgreSQL connections run with standard_conforming_strings on,
// so a backslash is an ordinary character there.
QString SqlQuote(const QString& value);

// The texts as one PostgreSQL array literal ({"a","b\"c"}), to bind as a
// single value: one statement and one plan whatever the number of texts.
QString PostgresTextArray(const QStringList& texts);

// The SQL Server statement turned into the given engine's dialect. Returns
// an empty text for a statement the engine need not run (SQLite cannot
// change a column's type and does not need to).
QString TranslateSql(const QString& sql, DbEngine engine);
// The statement without the table hint that reads a table by a scan
// (" WITH (INDEX(0))"): the plan that walks the sort column's index, which
// finds the first rows of a broad filter at once, and the one a row is
// looked up again by its key with. The statement itself when it has none.
QString WithoutScanHint(const QString& sql);

// The parts of a SELECT around its closing ORDER BY: *orderBy gets " ORDER
// BY …" (empty when there is none) and the statement before it is returned.
// Quoted text, bracketed names and parenthesised subqueries are skipped, so
// only the ORDER BY of the outermost statement splits it.
QString SplitOrderBy(const QString& sql, QString* orderBy = nullptr);
// Whether the outermost statement limits its rows (TOP n, LIMIT).
bool LimitsRows(const QString& sql);

// Text form of dates and times for statements and the SQLite store.
QString SqlDateTimeText(const QDateTime& value);
QString SqlDateText(const QDate& value);

}  // namespace vm
