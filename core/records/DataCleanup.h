#pragma once
// Commands of the main window that change many customer records at once:
// deleting every record, finding the records without a name, clearing every
// text colour and setting the public flag of chosen records. Each one is a
// single transaction: done in full or not at all. All throw DbError.

#include <QString>
#include <QStringList>

#include <functional>

namespace vm {

class Database;
class StatementStop;

// The tables "删除全部记录" empties, in this order.
const QStringList& AllRecordTables();

// Deletes every row of AllRecordTables() in one transaction;
// progress(done, total) in hundredths of a table: after each table, and
// beside the window's thread every half second while one runs long, from a
// thread of its own (never two calls at once). Returns false, having deleted nothing,
// when `stop` was requested (looked at between the statements, the running
// one interrupted). Throws DbError otherwise on a failure (nothing deleted).
bool DeleteAllRecords(Database& conn, const std::function<void(int done, int total)>& progress = {},
                      StatementStop* stop = nullptr);

// The records whose ClientName is NULL or empty.
QStringList NamelessClientIds(Database& conn);
// The caption of the name field (VIEWCFG's DisplayName of ClientName),
// "姓名" when there is none.
QString NameFieldCaption(Database& conn);

// TextColor 16777215 (no colour of its own) on every record.
inline constexpr int kNoTextColor = 16777215;
void ClearTextColors(Database& conn);

// IsPublic of the records (IN lists of at most 500) in one transaction.
void SetPublicFlag(Database& conn, const QStringList& clientIds, bool isPublic);
// The same for every record of a result (a statement listing ClientID).
void SetPublicFlagOfResult(Database& conn, const QString& resultSql, bool isPublic);

}  // namespace vm
