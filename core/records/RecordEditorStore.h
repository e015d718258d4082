#pragma once
// The record editor's reads and writes beside the client query: the
// bookkeeping row (CLIENTMAIN) and group links of a record being added,
// the fields a similar record repeats, the log remarks, and deleting many
// records with their companion rows. Values are bound, never spliced in.
//
// Each function throws DbError unless its comment says otherwise.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/groups/GroupWrite.h"

#include <functional>
#include <optional>

namespace vm {

class Database;
class StatementStop;

// Record operations of the editor (RecordOpState and the log remarks).
enum RecordOp { OpNone = 0, OpAddBlank = 1, OpAddSimilar = 2, OpDelete = 3, OpEdit = 4 };

// The operation-log remark of an add (1, 2), delete (3) or edit (4) of the
// record; "未知操作" for anything else.
QString BuildLogRemark(int op, const QString& clientId, const QString& name);
// The remark of a delete of several records.
QString MultiDeleteRemark(int count);

// The timestamp text written for CLIENTMAIN and shown as "更新日期".
QString TimestampText(const QDateTime& at);

// The last change to show for a record: the LastModifyDate of its one
// CLIENTMAIN row; nothing when the row is missing, has no date or is there
// more than once (RepairClientMain mends it). Only reads.
std::optional<QDateTime> ClientMainStamp(Database& conn, const QString& clientId);
// CLIENTMAIN repair when a record is shown, in one transaction: a missing
// row, a row without LastModifyDate or duplicate rows become one row with
// Frequency 1 stamped `now`. Returns the last change to show (the stored
// one, or `now` after a repair); an invalid date, writing nothing, when the
// record itself is gone. Writers of a record's row on several connections
// take turns, so the record keeps one row.
QDateTime RepairClientMain(Database& conn, const QString& clientId, const QDateTime& now);
// One CLIENTMAIN row, Frequency 1, stamped `now`.
void InsertClientMainRow(Database& conn, const QString& clientId, const QDateTime& now);

// The first save of a new record: its CLIENTMAIN row gets `now` and
// Frequency 1. Its own transaction; takes the writer's turn as the repair
// does.
void StampNewClientMain(Database& conn, const QString& clientId, const QDateTime& now);
// A save of an existing record: LastModifyDate `now`, Frequency + 1; a
// missing row is made with Frequency 1. Its own transaction, as above.
void StampEditedClientMain(Database& conn, const QString& clientId, const QDateTime& now);

// Where a new record goes: the focused node of the group tree.
struct FocusedGroup {
  int id = 0;
  QString caption;
  bool isSystem = true;  // roots and owner nodes: no group link
};

// The companion rows of a record being added, in one transaction: its
// CLIENTMAIN row and its group links, copied from sourceId when copyGroups
// and the source has any, else the focused ordinary group's. Returns the
// group text to show in ClassView: the copied groups' captions joined by
// "/", or the focused group's (empty when neither applied).
QString AddClientCompanions(Database& conn, const QString& newId, const QString& sourceId, bool copyGroups,
                            const FocusedGroup& group);

// The CLIENTINFO fields a similar record repeats (IsAgain = 1, IsAgainView
// = 0), in the order VIEWCFG returns them.
QStringList RepeatedFields(Database& conn);
// The record's row by field name (lower case), or nothing unless exactly
// one row has that ClientID.
std::optional<QHash<QString, QVariant>> ReadClientRow(Database& conn, const QString& clientId);

// The record's name; false (name untouched) when there is no such record.
bool GetClientName(Database& conn, const QString& clientId, QString& name);

// Deletes the records and everything attached to them in one transaction:
// their keys go into a temporary table, then each table's DELETEs remove
// the rows of all of them. progress(done, total) follows the keys sent and
// the tables and parts done, total being the number of keys. Beside the
// window's thread it also hears every half second while one statement runs
// long: the share likely done while PostgreSQL runs a table's DELETE or
// picks a result's keys, and while the commit runs (SQLite writes the
// changed pages back then), from a thread of its own; while SQLite picks a
// result's keys or tells the keys sent apart and sorts them, from inside
// the engine's work (never two calls at once). A stop requested through
// `stop` (looked at between statements, the running one interrupted) or a
// failure undoes everything: nothing is deleted then.
struct DeleteOutcome {
  int deleted = 0;
  QString error;
  bool stopped = false;
  bool ok() const { return error.isEmpty() && !stopped; }
};
// On SQLite each table's DELETE takes `keysPerDelete` keys at a time (0:
// kSqliteKeysPerDelete), with progress after each part. PostgreSQL takes
// each table at once; `keysPerDelete` other than 0 makes it go by parts of
// at most that many keys. SQLite looks each key up on its own, so a part
// costs its share and no more: parts small enough that CLIENTINFO's, the
// widest (its indexes), stays well within a second on a busy machine.
inline constexpr int kSqliteKeysPerDelete = 10000;
DeleteOutcome DeleteClientRecordsBatch(Database& conn, const QStringList& ids, const ProgressFn& progress = {},
                                       StatementStop* stop = nullptr, int keysPerDelete = 0);
// The same for every record of a result (the grid's statement without its
// ORDER BY, see MainWindowServices::selectedResultSql): the engine picks
// the keys from the statement itself. progress(done, total) follows the
// picking and the tables done, total being the records found; while the
// engine picks them, `expectedRecords` (the window's count, 0: unknown).
DeleteOutcome DeleteClientRecordsOfResult(Database& conn, const QString& resultSql, const ProgressFn& progress = {},
                                          StatementStop* stop = nullptr, int keysPerDelete = 0,
                                          int expectedRecords = 0);

// The name of the employee who owns records as `userId`; empty when there
// is none. Throws DbError.
QString OwnerName(Database& conn, const QString& userId);

// Whether any CLIENTINFO record is left.
bool AnyClientRecord(Database& conn);

}  // namespace vm
