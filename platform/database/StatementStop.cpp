/*
 * Sets a stop flag and fires the worker connection's cancel handle, which attach() arms and
 * detach() disarms.
 */
#include "platform/database/StatementStop.h"

#include "platform/database/Database.h"

#include <QSqlDriver>

namespace vm {

void StatementStop::attach(Database& worker) { m_cancel.arm(worker.handle().driver()); }

void StatementStop::detach() { m_cancel.disarm(); }

void StatementStop::request(Database*) {
  m_requested = true;
  m_cancel.fire();
}

}  // namespace vm
