/*
 * Builds the log viewer's query, which carries each row's engine identity beside its columns, and
 * deletes single rows by that identity or the whole log. The two helpers must agree for each
 * engine: the value read as LogRow is the value a delete binds back.
 */
#include "core/rights/OperationLog.h"

#include "core/database/DatabaseHelpers.h"
#include "platform/database/Database.h"
#include "platform/database/Transaction.h"

namespace vm {

const QString kLogRowField = QStringLiteral("LogRow");
const QString kLogClearedRemark = QStringLiteral("删除了全部操作日志");

namespace {

// The row identity as a value the result can carry and a delete can match.
QString rowIdentitySelect(DbEngine engine) {
  // SQL Server has no identity here and falls through to the throw, so the viewer's statement
  // cannot be built on it.
  switch (engine) {
    case DbEngine::SQLite:
      return QStringLiteral("XLOG.rowid");
    case DbEngine::PostgreSQL:
      return QStringLiteral("XLOG.ctid");
    case DbEngine::SqlServer:
      break;
  }
  throw DbError(QStringLiteral("此数据库不支持删除单条日志：没有可用的行标识。"), QString());
}

QString rowIdentityMatch(DbEngine engine) {
  switch (engine) {
    case DbEngine::SQLite:
      return QStringLiteral("rowid = ?");
    case DbEngine::PostgreSQL:
      return QStringLiteral("ctid = CAST(? AS tid)");
    case DbEngine::SqlServer:
      break;
  }
  throw DbError(QStringLiteral("此数据库不支持删除单条日志：没有可用的行标识。"), QString());
}

}  // namespace

QString OperationLogSql(DbEngine engine, const QString& searchText) {
  const QString head = QStringLiteral("SELECT %1 AS %2, XLOG.* FROM XLOG").arg(rowIdentitySelect(engine), kLogRowField);
  if (searchText.isEmpty()) return head;
  // The empty check uses the untrimmed text, so a search of blanks alone passes it and, once
  // trimmed, becomes LIKE '%%', which matches every row whose Remark is not null.
  return head + QStringLiteral(" WHERE (Remark LIKE '%") + SqlQuote(searchText.trimmed()) + QStringLiteral("%')");
}

bool DeleteOperationLogRows(Database& conn, const QVariantList& rows, QString* error) {
  try {
    // The statement is built before the transaction, so an unsupported engine fails without
    // opening one.
    const QString sql = QStringLiteral("DELETE FROM XLOG WHERE (%1)").arg(rowIdentityMatch(conn.engine()));
    Transaction tx(conn);
    for (const QVariant& row : rows) conn.execute(sql, {row});
    tx.commit();
    return true;
  } catch (const DbError& e) {
    if (error) *error = e.message();
    return false;
  }
}

bool DeleteAllOperationLog(Database& conn, const QString& operatorName, QString* error) {
  try {
    conn.execute(QStringLiteral("DELETE FROM XLOG"));
  } catch (const DbError& e) {
    if (error) *error = e.message();
    return false;
  }
  // The log line is written after the delete, so the line saying the log was emptied is not
  // removed by it.
  WriteOperationLog(conn, operatorName, kLogClearedRemark);
  return true;
}

}  // namespace vm
