#pragma once
// One writing statement run for many rows: translated and prepared once,
// then bound and run per row, so a fill over 100,000 records does not
// translate and prepare 100,000 times.

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace vm {

class Database;

class RepeatedStatement {
 public:
  // Throws DbError when the engine refuses the statement.
  RepeatedStatement(Database& conn, const QString& sql);
  RepeatedStatement(const RepeatedStatement&) = delete;
  RepeatedStatement& operator=(const RepeatedStatement&) = delete;

  // Runs it with these values for its '?'. Throws DbError.
  void run(const QVariantList& params);

 private:
  Database& m_conn;
  QSqlQuery m_query;
  QString m_sql;
};

}  // namespace vm
