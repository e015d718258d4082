#pragma once
// One unit of work on a connection: begun on construction, undone on
// destruction unless commit() ran, so an exception anywhere inside leaves
// the database as it was.
//
//   Transaction tx(conn);
//   conn.execute(...);
//   conn.execute(...);
//   tx.commit();

namespace vm {

class Database;

class Transaction {
 public:
  explicit Transaction(Database& conn);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Throws DbError when the commit fails; the work is then undone.
  void commit();

 private:
  Database& m_conn;
  bool m_done = false;
};

}  // namespace vm
