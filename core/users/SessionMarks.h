#pragma once
// Marks of one session: the keys of the customer records a command works
// on, kept in a table of the connection's own (a temporary table), so one
// workstation's marks never reach another's commands. A command marks and
// writes in one transaction; the import keeps the marks of its last run for
// the commands that work on "the records of the last import" later in the
// same session (on the same connection).
//
// Every routine throws DbError.

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace vm {

class Database;

enum class MarkSet {
  Command = 1,     // the records of the command running now
  LastImport = 2,  // the records the last import run added
};

// Removes the set's marks.
void ClearMarks(Database& conn, MarkSet set);
// Marks each key (keys already marked stay once).
void AddMarks(Database& conn, MarkSet set, const QStringList& keys);
// Marks keys known to be stored and not marked yet (the records a command
// has just added): written as they are, without AddMarks' lookups.
void AddNewMarks(Database& conn, MarkSet set, const QStringList& keys);
// Marks the ClientID of every row `select` gives; `select` returns one
// column, the key: "SELECT ClientID FROM CLIENTINFO WHERE ...".
void MarkSelected(Database& conn, MarkSet set, const QString& select, const QVariantList& params = {});

// Marks the key of every row of `select` where the set has just been
// cleared and `select` gives each key once: the engine need not look for
// marks already there, which at a million keys is most of the work.
void MarkUniqueRows(Database& conn, MarkSet set, const QString& select);

// A condition on CLIENTINFO (or a table whose key column is given) that
// holds for the set's records, for statements of this connection:
// "ClientID IN (SELECT ClientID FROM <marks> WHERE MarkSet = n)". Creates
// the table when missing, so use it inside the command's transaction.
QString MarkedCondition(Database& conn, MarkSet set, const QString& keyColumn = QStringLiteral("ClientID"));

// The same as a correlated test of `row`'s key column ("CLIENTINFO.ClientID"):
// the engine looks each row up among the marks instead of gathering every
// mark for each statement, which matters when a command writes in steps.
QString MarkedExists(Database& conn, MarkSet set, const QString& rowKey);

// A SELECT of the set's keys for statements of this connection:
// "SELECT ClientID FROM <marks> WHERE MarkSet = n".
QString MarkedKeysSelect(Database& conn, MarkSet set);

// The set's keys, lowest first.
QStringList MarkedKeys(Database& conn, MarkSet set);
int CountMarks(Database& conn, MarkSet set);

// Takes the write locks of the set's customer records, lowest key first, so
// commands on the same records wait instead of deadlocking.
void LockMarkedRecords(Database& conn, MarkSet set);

}  // namespace vm
