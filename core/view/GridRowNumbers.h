#pragma once
// SQLite: the row numbers of the records a grid lists, read by the grid's
// own statement. Looking each of its keys up in the key index instead costs
// twice as long as reading the rows (about a second at half a million).

#include <QString>

namespace vm {

// The column the statement below adds.
extern const QString kGridRowNumberColumn;

// The grid's statement (without its sort tail) with one more column,
// kGridRowNumberColumn, holding the row number of the CLIENTINFO record
// each of its rows shows (NULL where an outer join gives none). Empty when
// the statement is not of a shape known to show one CLIENTINFO record a
// row: a SELECT whose first source is CLIENTINFO and whose columns include
// its key or all its columns, or a SELECT * over such a statement; no
// grouping, no compound. The caller then looks the grid's keys up.
QString WithGridRowNumbers(const QString& gridSql);

}  // namespace vm
