#pragma once
// Many rows into one table through one INSERT prepared once and run by the
// engine's own calls (SQLite's statement, PostgreSQL's named statement).
// The Qt layer re-names and converts every bound value of every run, which
// costs as much as the engine's own insert; a bulk writer binds its values
// here instead.
//
// The statement joins the connection's transaction like any other. The
// object belongs to one thread and must not outlive the connection.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace vm {

class Database;

class RowInserter {
 public:
  // INSERT INTO table (columns) VALUES (?, ...). Throws DbError when the
  // engine refuses to prepare it.
  RowInserter(Database& conn, const QString& table, const QStringList& columns);
  // Any one-row write of the program's dialect with `parameters` ? marks
  // (an UPDATE ... WHERE key = ?), bound and run the same way.
  RowInserter(Database& conn, const QString& statement, int parameters);
  ~RowInserter();
  RowInserter(const RowInserter&) = delete;
  RowInserter& operator=(const RowInserter&) = delete;

  // The value of a column in the next row, already in the engine's form
  // (ToEngineParams): null, a whole number, a real or a text. Values stay
  // bound until set again.
  void bind(int column, const QVariant& value);
  // Writes the row. Throws DbError with the engine's words and code.
  void insert();

  QString statement() const { return m_sql; }

 private:
  struct Engine;
  void prepare(int parameters);
  Database& m_conn;
  QString m_sql;
  std::unique_ptr<Engine> m_engine;
};

}  // namespace vm
