#pragma once
// A read-only, forward result of one SELECT (the short-lived query objects
// that helpers create and free in one call). Column names are looked up
// without regard to case, because PostgreSQL folds unquoted names.

#include "platform/database/Database.h"

#include <QByteArrayView>
#include <QSqlQuery>
#include <QVariant>

namespace vm {

class Query {
 public:
  explicit Query(Database& db);

  // Runs the statement; throws DbError on failure. Parameters bind to '?'.
  void open(const QString& sql, const QVariantList& params = {});
  // The next row; false at the end of the rows. Throws DbError when the
  // result stops short of its end.
  bool next();

  QStringList columnNames() const;
  // How each column's values come from the engine (dates held as text on
  // SQLite).
  std::vector<Database::ColumnKind> columnKinds() const { return m_db.columnKinds(m_query); }
  int columnIndex(const QString& name) const;  // -1 when absent
  QVariant value(int column) const;
  // Throws DbError when the column does not exist.
  QVariant value(const QString& column) const;
  QString text(const QString& column) const { return value(column).toString(); }
  // The column's value in UTF-8 as SpreadsheetWriter::cellText writes it,
  // straight from the engine's row and valid until the next row: true where
  // that is the text the engine sent (PostgreSQL's texts, whole numbers,
  // dates and whole-second times), false where it takes value()'s
  // conversion. A large export reads many cells without a string apiece.
  bool engineText(int column, QByteArrayView* utf8) const;
  int integer(const QString& column) const { return value(column).toInt(); }

 private:
  Database& m_db;
  QSqlQuery m_query;
  QStringList m_columns;
  mutable const void* m_row = nullptr;  // the engine's current row (engineText), found at first use
};

// The first column of the first row of a SELECT, or an invalid QVariant when
// there is no row. Throws DbError.
QVariant QueryScalar(Database& db, const QString& sql, const QVariantList& params = {});

}  // namespace vm
