#include "platform/database/KeptQuery.h"

#include <QSqlError>

namespace vm {

KeptQuery::~KeptQuery() { giveBack(); }

void KeptQuery::giveBack() {
  if (m_statement.query) m_db.giveBackKept(std::move(m_statement));
  m_statement = {};
}

void KeptQuery::open(const QString& sql, const QVariantList& params) {
  giveBack();
  const QVariantList values = ToEngineParams(params, m_db.engine());
  // A statement kept since the table changed shape may be refused once
  // (PostgreSQL: "cached plan must not change result type"): prepared
  // again, it runs.
  for (int attempt = 0;; ++attempt) {
    m_statement = m_db.takeKept(sql);
    QSqlQuery& q = *m_statement.query;
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    if (m_db.exec(q)) return;
    const QSqlError error = q.lastError();
    const QString text = q.lastQuery();
    // Freed now, not kept: while the session is still the one that knows it.
    m_statement = {};
    const QString message = m_db.failureMessage(error);
    if (attempt == 1 || m_db.isLost() || m_db.inTransaction()) throw DbError(message, text, error.nativeErrorCode());
  }
}

bool KeptQuery::next() {
  if (!m_statement.query) return false;
  if (m_db.next(*m_statement.query)) return true;
  const QSqlError error = m_statement.query->lastError();
  if (error.isValid())
    throw DbError(m_db.failureMessage(error), m_statement.query->lastQuery(), error.nativeErrorCode());
  return false;
}

QVariant KeptQuery::value(int column) const {
  return m_statement.query ? m_statement.query->value(column) : QVariant();
}

}  // namespace vm
