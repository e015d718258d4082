#pragma once
// The connection a long read runs on: one that may outlast a turn of the
// event loop (an export stepped between progress updates, a check over
// every record). On the shared connection any statement the program runs
// meanwhile (a timer's count, a click) would end or disturb the pending
// result; a read on a connection of its own cannot be touched by them.
//
// The copy is the connection cloned for the calling thread, as worker
// threads clone theirs, and closed with this object. Where a copy would not
// see the same data (a private in-memory SQLite database) the read stays on
// the shared connection.

#include <memory>

namespace vm {

class Database;

class ReadConnection {
 public:
  // Throws DbError when the copy cannot be opened.
  explicit ReadConnection(Database& shared);
  ~ReadConnection();
  ReadConnection(const ReadConnection&) = delete;
  ReadConnection& operator=(const ReadConnection&) = delete;

  Database& db() { return m_own ? *m_own : m_shared; }
  bool ownConnection() const { return m_own != nullptr; }

 private:
  Database& m_shared;
  std::unique_ptr<Database> m_own;
};

}  // namespace vm
