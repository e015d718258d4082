#pragma once
// Statements carrying or returning one large byte value on PostgreSQL, run
// through libpq with the bytes bound and read in binary. Qt's driver writes
// a bound byte array into the statement text as hex and reads it back as
// hex: a 50 MB attachment took over 700 MB of memory, and one of 500 MB
// passes the server's 1 GB limit for a statement.

#include <QByteArray>
#include <QString>
#include <QVariantList>

namespace vm {

class Database;

struct BlobStatementResult {
  bool hasRow = false;
  QByteArray firstValue;  // column 0 of the first row: raw bytes, or text
  qint64 rowsAffected = 0;
};

// Runs `sql` (the program's dialect, '?' placeholders) on a PostgreSQL
// connection, in its current transaction if any. QByteArray parameters go
// as binary bytea; the others as text, as the driver would send them. With
// `binaryResult` the first column comes back as raw bytes (a bytea column),
// else as its text. Throws DbError.
BlobStatementResult RunPostgresBlobStatement(Database& conn, const QString& sql, const QVariantList& params,
                                             bool binaryResult);

// `text` with each '?' outside quotes replaced by $1, $2, …
QString DollarPlaceholders(const QString& text);

}  // namespace vm
