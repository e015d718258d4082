#pragma once
// Writers of a record's CLIENTMAIN row take turns, so two workstations that
// both find the row missing leave one row (the table has no key of its own
// to refuse the second). Each writer takes its turn in its write
// transaction before it touches CLIENTMAIN, reads the row in its turn and
// writes after. SQLite's write transaction (begun as a writer) already
// serialises them; on PostgreSQL a turn is a lock held until the
// transaction ends.

#include <QString>
#include <QStringList>

namespace vm {

class Database;

// The turn of one record's row. Throws DbError.
void TakeClientMainTurn(Database& conn, const QString& clientId);

// The turns of many records' rows at once (a fill that gives missing rows to
// the records it marks): the records' own turns in one order, or for a great
// many records one turn over every record's row (the lock table holds only so
// many locks), which waits for the writers under way and holds the others
// back. Returns whether a turn was taken now (PostgreSQL): rows read before
// it may have changed. Throws DbError.
bool TakeClientMainTurns(Database& conn, QStringList clientIds);

// The same for the `count` records whose keys a temporary table of the
// caller's holds in its ClientID column (a delete's keys). Throws DbError.
void TakeClientMainTurnsOfKeys(Database& conn, const QString& keysTable, qint64 count);

// The one turn over every record's row (emptying the table). Throws DbError.
void TakeEveryClientMainTurn(Database& conn);

}  // namespace vm
