/*
 * Translates and prepares the statement once in the constructor, throwing DbError on refusal; each
 * run binds the values by position and executes again.
 */
#include "core/database/RepeatedStatement.h"

#include "platform/database/Database.h"

#include <QSqlError>

namespace vm {

RepeatedStatement::RepeatedStatement(Database& conn, const QString& sql)
    : m_conn(conn), m_query(conn.handle()), m_sql(conn.translate(sql)) {
  if (!m_query.prepare(m_sql)) throw DbError(m_conn.failureMessage(m_query.lastError()), m_sql);
}

void RepeatedStatement::run(const QVariantList& params) {
  const QVariantList values = ToEngineParams(params, m_conn.engine());
  // Index i binds the i-th '?' of the prepared text.
  for (int i = 0; i < values.size(); ++i) m_query.bindValue(i, values[i]);
  if (!m_query.exec())
    throw DbError(m_conn.failureMessage(m_query.lastError()), m_sql, m_query.lastError().nativeErrorCode());
}

}  // namespace vm
