/*
 * Lets another thread stop a worker's statement: attach() records the worker connection's SQLite
 * handle or PostgreSQL process id, detach() clears both, and request() sets the flag, then
 * interrupts through what is recorded.
 */
#include "platform/StatementStop.h"

#include "platform/Database.h"
#include "platform/Query.h"

#include <QSqlDriver>

#include <sqlite3.h>

namespace vm {

void StatementStop::attach(Database& worker) {
  sqlite3* sqlite = nullptr;
  int backend = 0;
  if (worker.engine() == DbEngine::SQLite) {
    const QVariant h = worker.handle().driver()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) sqlite = *static_cast<sqlite3* const*>(h.constData());
  } else if (worker.engine() == DbEngine::PostgreSQL) {
    // A result that is not a number gives 0, and request() then sends no cancel.
    backend = QueryScalar(worker, QStringLiteral("SELECT pg_backend_pid()")).toInt();
  }
  QMutexLocker lock(&m_mutex);
  m_sqlite = sqlite;
  m_backend = backend;
}

void StatementStop::detach() {
  QMutexLocker lock(&m_mutex);
  m_sqlite = nullptr;
  m_backend = 0;
}

void StatementStop::request(Database* control) {
  // Set before taking the lock, so the work sees it even while the mutex is held.
  m_requested = true;
  QMutexLocker lock(&m_mutex);
  if (m_sqlite) sqlite3_interrupt(m_sqlite);
  if (m_backend > 0 && control && control->engine() == DbEngine::PostgreSQL) {
    try {
      control->execute(QStringLiteral("SELECT pg_cancel_backend(%1)").arg(m_backend));
    } catch (const DbError&) {
      // The flag still stops the work at its next step.
    }
  }
}

}  // namespace vm
