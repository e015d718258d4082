#pragma once
// Giving customer records their numbers (CLIENTINFO.AutoID) in bulk, and
// clearing them, for one of four sets of records. A number is the pattern
// applied to the counter (CustomerNumber.h); the counter advances for every
// record visited, numbered or not, so each number follows from the record's
// place in the order.
//
// Error rule: NumberRecords and ClearNumbers report a failure in their
// result (error text), never by throwing; the readers throw DbError.

#include "core/import/ImportGroups.h"
#include "core/records/RecordSteps.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace vm {

class ConnectionAhead;
class Database;
class StatementStop;

// Which records: 1 all, 2 the rows selected in the grid, 3 the grid's rows,
// 4 the records of checked groups below the user's view level.
enum class NumberingScope { All = 1, Selected = 2, View = 3, Groups = 4 };

struct NumberingTarget {
  NumberingScope scope = NumberingScope::All;
  QStringList selectedIds;  // Selected: ClientIDs
  QString resultSql;        // Selected (选择全部): every record of this statement, in place of the IDs
  QString viewSql;          // View: the grid's statement, its own order kept
  QList<int> groupIds;      // Groups: checked groups
  int userRange = 0;        // Groups: only records with RangeEdit below it
  QString sortField;        // All, Selected, Groups: a CLIENTINFO column
  bool descending = false;
};

// A sort field offered to the user: a field of the customer table.
struct SortFieldChoice {
  QString field;    // VIEWCFG.OldFieldName
  QString caption;  // VIEWCFG.DisplayName
};

// The fields of the search view that are columns of CLIENTINFO, in FieldID
// order. Throws DbError.
QList<SortFieldChoice> ReadNumberingSortFields(Database& conn);

// The groups of the scope tree: those below the view level `range`, in
// ClassSort order. A group under a parent the user may not see is not
// reached from the root. Throws DbError.
QList<GroupChoice> ReadGroupsBelowRange(Database& conn, int range);

// "(ClientID IN ('a','b',…) OR ClientID IN (…))": quoted lists of at most
// 500 keys. `column` qualifies the key where needed.
QString BuildClientIDFilter(const QStringList& ids, const QString& column = QStringLiteral("ClientID"));
// " ORDER BY <field> ASC|DESC", or empty when the field is not a plain
// column name (only names are written into the statement).
QString BuildOrderBy(const QString& field, bool descending, const QString& table = {});

// The statement that reads (ClientID, AutoID) of the target's records in
// numbering order. Groups: each record once, however many of the checked
// groups hold it.
QString NumberingSelectSql(const NumberingTarget& target);

struct NumberingOutcome {
  int given = 0;         // numbers written and kept
  qint64 counter = 0;    // the counter after the last row written and kept
  QString error;         // empty on success
  bool stopped = false;  // the user stopped it: the rows before stay numbered
  bool ok() const { return error.isEmpty(); }
};

// Called after each record visited: rows visited, rows in all, and the
// number for that row's place.
using NumberingProgress = std::function<void(int visited, int total, const QString& number)>;

// Numbers the rows `selectSql` returns (columns ClientID and AutoID) in its
// order, from counter + 1 on; with `onlyEmpty`, rows that have a number keep
// it. Writes in transactions of `batchRows`: after a failure the rows of
// committed transactions stay numbered and the outcome's counter is the
// counter at the end of the last of them. A pattern that does not take
// exactly one integer is refused before anything is read.
// A `stop` that turns true ends the run after the transaction under way.
NumberingOutcome NumberRecords(Database& conn, const QString& selectSql, const QString& pattern, qint64 counter,
                               bool onlyEmpty, const NumberingProgress& progress = {}, int batchRows = 2000,
                               const std::atomic<bool>* stop = nullptr);

// Numbers the target's records as NumberRecords does, by set statements:
// the records' places in the order are put in a temporary table by one
// statement, then the numbers are written place range by place range, a
// transaction each of about a second of the server's pace (at most
// `batchRows` places), with progress after each; while the places are
// taken, off the window's thread, progress every half second is the likely
// share of that statement in thousandths (visited of 1000, no number). On
// SQLite the places are read once and the numbers written in the table's
// order instead, steps of at least a tenth of the records, with progress at
// least every half second (after a stop the steps done keep their numbers,
// which lie anywhere in the order; the counter passes the highest); while
// the places are read (the engine sorts them all before the first), the
// same first stage comes from inside its work, and a stop ends it there
// with nothing numbered. The
// grid's rows (View), a hexadecimal pattern or a counter below 0 go row by
// row through NumberRecords. Either way the shared counter
// (CustomerNumberCounter.h) is raised to the last number given.
NumberingOutcome NumberTarget(Database& conn, const NumberingTarget& target, const QString& pattern, qint64 counter,
                              bool onlyEmpty, const NumberingProgress& progress = {}, int batchRows = 50000,
                              const std::atomic<bool>* stop = nullptr);

// NumberTarget on a connection of its own (a clone of `conn`) on a worker
// thread, while this thread runs its event loop; progress is reported on
// this thread. Returns when the numbering has ended.
NumberingOutcome NumberTargetBeside(Database& conn, const NumberingTarget& target, const QString& pattern,
                                    qint64 counter, bool onlyEmpty, const NumberingProgress& progress = {},
                                    int batchRows = 50000, const std::atomic<bool>* stop = nullptr);
// The same on the connection `worker` opened ahead (a dialog opens it while
// it asks); once per `worker`.
NumberingOutcome NumberTargetBeside(ConnectionAhead& worker, const NumberingTarget& target, const QString& pattern,
                                    qint64 counter, bool onlyEmpty, const NumberingProgress& progress = {},
                                    int batchRows = 50000, const std::atomic<bool>* stop = nullptr);

// Records whose numbers one step of the clearing clears (RecordSteps.h).
inline constexpr int kClearRowsPerStep = 50000;

// Clears the numbers of the target's records (Groups: below the user's view
// level, as numbering takes them) by set statements, one step of records
// at a time, each in a transaction of its own; progress(records done,
// records in all) after each step, `stop` as RunSteps says. The outcome's
// `written` counts the numbers cleared by the steps committed.
StepsOutcome ClearNumbers(Database& conn, const NumberingTarget& target, const StepProgress& progress = {},
                          const StatementStop* stop = nullptr, int rowsPerStep = kClearRowsPerStep);

}  // namespace vm
