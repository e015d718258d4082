#pragma once
// The small helpers every part of the program uses to talk to the database.
//
// The error rule of everything above platform/:
// - A store function either throws DbError or returns bool with a
//   `QString* error` (or the message in an out-parameter), never both, and
//   its header says which. A command is one store call that succeeds or
//   fails as a whole (platform/database/Transaction.h).
// - Command handlers in the windows catch and show the engine's message in
//   a box; nothing escapes an event handler (the application's last-resort
//   handler shows what a command missed).
// - A failure is never shown as an empty result or as success.
// - ExecSql, which reports a failure only through its result, is used where
//   the caller goes on either way and says so in a comment.
//
// Text values are quoted with SqlQuote or bound with `?`, so a value can
// never change what a statement does.

#include <QString>

namespace vm {

class Database;

bool ExecSql(Database& conn, const QString& sql);
bool ExecSqlWithMessage(Database& conn, const QString& sql, QString& msg);
// One line of the operation log, stamped with the server's clock. A failed
// write is ignored: the log never decides whether a command succeeded.
void WriteOperationLog(Database& conn, const QString& operatorName, const QString& remark);
// The same on the data module's connection, as the logged-in user.
void WriteOperationLog(const QString& remark);
// The same on a worker connection of its own, returning at once: for a line
// nothing waits for, whose write may wait for the disk or for another
// workstation's write lock (the login's line).
void WriteOperationLogBeside(const QString& remark);
// How many of those lines are still being written (for whoever reads the
// log right after and must see them).
int OperationLogLinesInFlight();

bool ValueExists(Database& conn, const QString& table, const QString& field, const QString& value,
                 const QString& exceptField = {}, const QString& exceptValue = {});
bool IntValueExists(Database& conn, const QString& table, const QString& field, int n);
bool KeyValueExists(Database& conn, const QString& table, const QString& field, const QString& value, bool isNumber,
                    const QString& exceptId = {});
bool HasDuplicatePair(Database& conn, const QString& table, const QString& intField, int n, const QString& strField,
                      const QString& s);
bool HasDuplicateValue(Database& conn, const QString& table, const QString& field, const QString& s);
bool PhoneNumberExists(Database& conn, const QString& table, const QString& number, const QString& exceptClientId = {});
bool UserIdInUse(Database& conn, const QString& userId, const QString& table);
int CountRows(Database& conn, const QString& table);

// Inside a transaction: other workstations' writes to `table` in flight are
// waited for and new ones wait until this transaction ends, so a "none
// left" check stays true until the delete it guards is committed. SQLite's
// writers take turns already; this matters on PostgreSQL.
void HoldTableAgainstWriters(Database& conn, const QString& table);
int CountClientRecords(Database& conn);

// UPDATE table SET field = valueText on every row; valueText is SQL as
// written (a text value arrives with its quotes). Returns true.
bool UpdateAllRows(Database& conn, const QString& table, const QString& field, const QString& valueText);

// A new GUID: 36 upper-case hex digits and dashes, no braces.
QString NewGuidText();

// True when the rights group holds the category. A refusal shows
// "您无权进行此操作。" when showMessage is set.
bool CheckRight(const QString& rightModuleId, int categoryId, bool showMessage);
QString GetRightModuleName(Database& conn, const QString& moduleId);

}  // namespace vm
