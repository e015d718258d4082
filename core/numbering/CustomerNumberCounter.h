#pragma once
// The customer-number counter every workstation shares: one row of the
// table NUMBERCOUNTER in the database, advanced in a transaction of its own,
// so a number handed out is never handed out again, whether the program is
// killed afterwards or another workstation takes one at the same moment.
// Config.ini's AutoIDCount only shows the last value this workstation took
// (and a value typed there raises the shared counter, never lowers it).
//
// Error rule: these functions throw DbError.

#include <QString>

namespace vm {

class Database;

// Creates the counter's table and row where missing.
void EnsureNumberCounter(Database& conn);

// Takes `count` values: the counter becomes max(stored, atLeast) + count,
// committed before returning. Returns the first value taken.
qint64 TakeCounterValues(Database& conn, qint64 atLeast, int count);

// Raises the counter to `value` when it is below it (after numbering many
// records from a counter the user chose).
void RaiseNumberCounter(Database& conn, qint64 value);

struct TakenNumber {
  QString number;  // the pattern applied to `counter`
  qint64 counter = 0;
};

// The next number for one record, from max(stored, atLeast) + 1 on,
// skipping numbers a record already holds (past a block of numbers given
// before the counter was shared, in a few look-ups). An invalid pattern
// throws DbError with InvalidAutoIDFormatText.
TakenNumber TakeCustomerNumber(Database& conn, const QString& pattern, qint64 atLeast);

}  // namespace vm
