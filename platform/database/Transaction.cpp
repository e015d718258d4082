/*
 * Begins on construction and rolls back on destruction unless commit() returned normally.
 */
#include "platform/database/Transaction.h"

#include "platform/database/Database.h"

namespace vm {

Transaction::Transaction(Database& conn) : m_conn(conn) { m_conn.beginTransaction(); }

Transaction::~Transaction() {
  if (!m_done) m_conn.rollback();
}

void Transaction::commit() {
  m_conn.commit();
  m_done = true;
}

}  // namespace vm
