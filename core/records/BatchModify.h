#pragma once
// Changing many customer records at once. A change finds the records of its
// scope (every record and the checked groups by their conditions; the
// grid's rows by its statement and the selection by a list of its keys, on
// SQLite both by a list of their row numbers), takes their locks lowest key
// first and writes them, all in one transaction that runs after the user
// has answered. The group rewrite keeps the records it found in a table of
// the session's own (its marks, SessionMarks.h, on SQLite): another
// workstation's command never sees or moves them. A run the engine gives up for a conflict with another
// workstation is tried again a few times (ConflictRetry.h).
//
// A failure or a stop keeps nothing of a change. Routines throw DbError
// unless they say otherwise; a stop (StatementStop.h, looked at between the
// steps of a change and interrupting the statement running) ends a change
// with DbError too, while stop->requested() tells it from a failure.

#include "core/groups/GroupWrite.h"
#include "platform/database/StatementStop.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vm {

class Database;

// The record sets, by the tag of their radio button.
enum class BatchScope { All = 1, Selected = 2, View = 3, Groups = 4 };

struct BatchMarkRequest {
  BatchScope scope = BatchScope::All;
  QStringList selectedIds;  // Selected: ClientID of each row selected in the grid
  bool viewOpen = false;    // View: whether the grid's query is open
  QString viewSql;          // View: the grid's statement
  QList<int> groupIds;      // Groups: every checked group, 0 for the root

  static BatchMarkRequest all() { return {}; }
  static BatchMarkRequest selected(const QStringList& ids) {
    BatchMarkRequest r;
    r.scope = BatchScope::Selected;
    r.selectedIds = ids;
    return r;
  }
  static BatchMarkRequest view(bool open, const QString& sql) {
    BatchMarkRequest r;
    r.scope = BatchScope::View;
    r.viewOpen = open;
    r.viewSql = sql;
    return r;
  }
  static BatchMarkRequest groups(const QList<int>& ids) {
    BatchMarkRequest r;
    r.scope = BatchScope::Groups;
    r.groupIds = ids;
    return r;
  }
};

enum class MarkOutcome {
  Marked,
  NothingSelected,  // Selected without a selected row
  ViewNotOpen,      // View while the grid's query is closed
  NoGroupChecked,   // Groups without a checked group
};

// Whether the request names records at all (no database work).
MarkOutcome CheckScope(const BatchMarkRequest& request);

// Marks exactly the scope's records as the running command's marks of this
// session (its earlier marks are cleared). All marks every record, whatever
// its view level. Runs inside the caller's transaction; a refused request
// changes nothing.
MarkOutcome MarkSelection(Database& conn, const BatchMarkRequest& request);

// The records of the scope now, for the question before a change (0 for a
// refused request): the records a change would mark. Changes nothing.
int CountScope(Database& conn, const BatchMarkRequest& request);

// ---------------------------------------------------------------- fields

// The editor a field of the batch grid gets (the fields: ReadEditableFields).
enum class BatchEditor { Text, Date, Memo, Groups };
BatchEditor EditorOfColumn(const QString& column);

// One row of the editor grid: the field by its FieldID and the text typed.
struct BatchValue {
  int fieldId = 0;
  QString value;
};

struct SetClause {
  QString assignments;        // "Col = 'value',Col2 = 'x'"; empty when nothing changes
  bool changeGroups = false;  // the group row holds a choice
};

// The assignments for the rows holding a value (empty rows are skipped).
// Each value goes in as a quoted literal; dates must read yyyy-mm-dd and
// are written so. A field whose setting is missing or whose name is not a
// column of CLIENTINFO is left out; "Like" is the column Love. The group
// row (ClassView) only sets changeGroups: its text is written with the
// links. A value longer than its column's declared length (the group row's
// text too) is refused, as the record editor refuses it. Returns false with
// the reason in *error when a value is refused.
bool BuildSetClause(Database& conn, const QList<BatchValue>& values, SetClause* out, QString* error);

// Runs "UPDATE CLIENTINFO SET <assignments>" over the scope's records in one
// transaction, written in steps of the table's order with progress(done,
// total) after each; the rows changed (0 for a refused request). `counted`
// (CountScope's answer to the question before, or -1) is the gauge's total
// for every record and the groups, which are then not counted again; it
// never decides which records are written.
int ApplySetClause(Database& conn, const BatchMarkRequest& scope, const QString& assignments,
                   const ProgressFn& progress = {}, const StatementStop* stop = nullptr, int counted = -1);

// Every record of the scope leaves all its groups and joins each of
// groupIds (in the order given), with captions as its group text; one
// transaction that holds the group table. A group id that is not a number
// or a group that is gone refuses the whole change. progress(done, total)
// follows the records from the start (their marking and locking too);
// `counted` (CountScope's answer, or -1 to count them) is its total.
// Returns false with the message in *error.
bool RewriteGroupLinks(Database& conn, const BatchMarkRequest& scope, const QStringList& groupIds,
                       const QString& captions, QString* error, const ProgressFn& progress = {},
                       const StatementStop* stop = nullptr, int counted = -1);

// Gives every record of the scope the owner userId (not empty), in one
// transaction written as ApplySetClause writes; the rows changed.
int ChangeSelectedOwner(Database& conn, const BatchMarkRequest& scope, const QString& userId,
                        const ProgressFn& progress = {}, const StatementStop* stop = nullptr, int counted = -1);

// Records a step of a change writes (row numbers on SQLite, records
// elsewhere); 0 restores the default. Tests make steps small.
void SetBatchStepSize(int records);

// The message of a change ended by a stop.
extern const QString kBatchStoppedMessage;

}  // namespace vm
