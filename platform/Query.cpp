#include "platform/Query.h"

#include <QSqlError>
#include <QSqlRecord>

namespace vm {

Query::Query(Database& db) : m_db(db), m_query(db.handle()) {}

void Query::open(const QString& sql, const QVariantList& params) {
  const QString text = m_db.translate(sql);
  m_query = QSqlQuery(m_db.handle());
  m_query.setForwardOnly(true);
  m_db.run(m_query, text, params);
  m_columns.clear();
  const QSqlRecord rec = m_query.record();
  for (int i = 0; i < rec.count(); ++i) m_columns << rec.fieldName(i);
}

bool Query::next() {
  if (m_db.next(m_query)) return true;
  // A result that stops with an error (the connection lost in the middle,
  // the rest discarded by another statement on the connection) has not
  // reached the end of its rows.
  const QSqlError error = m_query.lastError();
  if (error.isValid()) throw DbError(m_db.failureMessage(error), m_query.lastQuery(), error.nativeErrorCode());
  return false;
}

QStringList Query::columnNames() const { return m_columns; }

int Query::columnIndex(const QString& name) const {
  for (int i = 0; i < m_columns.size(); ++i)
    if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QVariant Query::value(int column) const { return m_query.value(column); }

QVariant Query::value(const QString& column) const {
  const int i = columnIndex(column);
  if (i < 0) throw DbError(QStringLiteral("no column %1 in the result").arg(column), m_query.lastQuery());
  return m_query.value(i);
}

QVariant QueryScalar(Database& db, const QString& sql, const QVariantList& params) {
  Query q(db);
  q.open(sql, params);
  if (!q.next()) return {};
  return q.value(0);
}

}  // namespace vm
