#pragma once
// The operation log (XLOG) as its viewer reads and trims it. XLOG has no
// key: each row read carries the engine's row identity as LogRow, so a
// delete removes exactly the rows picked, even when two rows are alike.

#include "platform/sql/SqlText.h"

#include <QString>
#include <QVariantList>

namespace vm {

class Database;

// The viewer's statement: every row, or with a search text that is not
// empty the
// rows whose remark contains the text trimmed of blanks (a single quote
// stays part of the text; "%" and "_" keep their pattern meaning). Throws
// DbError on an engine without a row identity.
QString OperationLogSql(DbEngine engine, const QString& searchText = {});

// The column holding each row's identity in OperationLogSql's result.
extern const QString kLogRowField;

// Deletes the rows with these identities (values of kLogRowField), in one
// transaction. False with the engine's message, deleting nothing.
bool DeleteOperationLogRows(Database& conn, const QVariantList& rows, QString* error);

// Empties the log, then writes one line saying so as `operatorName`.
bool DeleteAllOperationLog(Database& conn, const QString& operatorName, QString* error);
extern const QString kLogClearedRemark;  // 删除了全部操作日志

}  // namespace vm
