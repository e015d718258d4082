#pragma once
// Pinyin initials (ClientSName) for customers that have none, made from
// their names. Used by "检查首字拼音" (after an import only for the records
// this session's last import added, SessionMarks.h) and by the database
// repair.

#include "core/records/RecordSteps.h"

#include <QList>
#include <QString>

namespace vm {

class Database;
class StatementStop;

struct NameWithoutInitials {
  QString clientId;
  QString clientName;
};

// Customers whose ClientSName is empty; only those of the session's last
// import when onlyMarked. Throws DbError.
QList<NameWithoutInitials> ReadNamesWithoutInitials(Database& conn, bool onlyMarked);

// Writes the initials of rows[begin, end) in one transaction. Throws DbError
// (nothing of the chunk is then written).
void WriteInitials(Database& conn, const QList<NameWithoutInitials>& rows, qsizetype begin, qsizetype end);

// Records a step of the fill writes: a step's transaction lasts about a
// second, so other workstations' saves wait no longer than that; each
// commit writes the index pages its step touched again, so much smaller
// steps cost more.
inline constexpr int kInitialsRowsPerStep = 50000;

// Gives every record without initials (only those of the session's last
// import when onlyMarked) the initials of its name, in steps (RecordSteps.h):
// each step reads its records' names and writes their initials in one
// transaction, leaving alone a record given initials meanwhile.
// progress(records done, records in all) after each step; `stop` ends it
// as RunSteps says. The outcome's `written` is the number of records given
// initials. Never throws.
StepsOutcome FillMissingInitials(Database& conn, bool onlyMarked, const StepProgress& progress = {},
                                 const StatementStop* stop = nullptr, int rowsPerStep = kInitialsRowsPerStep);

}  // namespace vm
