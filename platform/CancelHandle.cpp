#include "platform/CancelHandle.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace vm {

namespace {

PGconn* pgConnectionOf(const QVariant& h) {
  // The driver names the type "PGconn*" or, by its struct, "pg_conn*".
  if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0)) return nullptr;
  return *static_cast<PGconn* const*>(h.constData());
}

sqlite3* sqliteConnectionOf(const QVariant& h) {
  if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(h.constData());
}

}  // namespace

void CancelHandle::arm(const QSqlDriver* driver) {
  const QVariant h = driver ? driver->handle() : QVariant();
  PGconn* conn = pgConnectionOf(h);
  // Made on the connection's thread while it is idle: the cancel request
  // holds what it needs and never touches the connection again.
  pg_cancel* cancel = conn ? PQgetCancel(conn) : nullptr;
  QMutexLocker lock(&m_mutex);
  if (m_cancel) PQfreeCancel(m_cancel);
  m_cancel = cancel;
  m_sqlite = sqliteConnectionOf(h);
  if (m_fired) stopLocked();
}

void CancelHandle::disarm() {
  QMutexLocker lock(&m_mutex);
  if (m_cancel) PQfreeCancel(m_cancel);
  m_cancel = nullptr;
  m_sqlite = nullptr;
}

void CancelHandle::fire() {
  QMutexLocker lock(&m_mutex);
  m_fired = true;
  stopLocked();
}

void CancelHandle::stopLocked() {
  if (m_sqlite) sqlite3_interrupt(m_sqlite);
  if (m_cancel) {
    char error[256];
    PQcancel(m_cancel, error, sizeof error);  // a failed request leaves the statement to run out
  }
}

}  // namespace vm
