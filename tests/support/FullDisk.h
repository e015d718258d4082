#pragma once
// A database that takes no more writes while a FullDisk lives, on either
// engine: SQLite through the process's file-size limit (FailingWrites: every
// write of the database and its journal fails, as on a full disk);
// PostgreSQL, whose disk is the server's, by making the given connection's
// transactions read only, so the server refuses each of its writes as it
// would with its disk full. Reads go on as before.

#include "platform/database/Database.h"
#include "tests/support/FailingWrites.h"

#include <optional>

namespace vmtest {

class FullDisk {
 public:
  explicit FullDisk(vm::Database& conn) : m_conn(conn) {
    if (conn.engine() == vm::DbEngine::SQLite)
      m_writes.emplace(0);
    else
      conn.execute(QStringLiteral("SET default_transaction_read_only = on"));
  }
  ~FullDisk() {
    if (m_conn.engine() != vm::DbEngine::SQLite)
      m_conn.execute(QStringLiteral("SET default_transaction_read_only = off"));
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  bool active() const { return !m_writes || m_writes->active(); }

 private:
  vm::Database& m_conn;
  std::optional<FailingWrites> m_writes;
};

}  // namespace vmtest
