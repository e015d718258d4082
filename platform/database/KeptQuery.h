#pragma once
// A read run again and again with new values, such as what showing a record
// reads beside its row. Its statement is prepared once per connection and
// kept (Database::takeKept), so a later run is one round trip to a server
// where a one-shot statement with values takes three (Qt's driver prepares,
// runs and frees it). Only the statement is kept, never its rows: every
// run reads afresh. The rows are let go with the object (on SQLite no read
// stays open on the connection).

#include "platform/database/Database.h"

#include <QVariant>

namespace vm {

class KeptQuery {
 public:
  explicit KeptQuery(Database& db) : m_db(db) {}
  ~KeptQuery();
  KeptQuery(const KeptQuery&) = delete;
  KeptQuery& operator=(const KeptQuery&) = delete;

  // Runs the statement (program dialect) with these values for its '?'.
  // Throws DbError on failure.
  void open(const QString& sql, const QVariantList& params = {});
  // The next row; false at the end of the rows. Throws DbError when the
  // result stops short of its end.
  bool next();
  QVariant value(int column) const;
  QString text(int column) const { return value(column).toString(); }

 private:
  void giveBack();

  Database& m_db;
  Database::KeptStatement m_statement;
};

}  // namespace vm
