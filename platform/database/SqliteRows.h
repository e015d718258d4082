#pragma once
// Steps a SELECT on an SQLite connection through the engine's own calls and
// converts only the columns asked for. The Qt driver converts every column
// of every row it steps over; a grid over a wide table shows a few of them,
// so a large result read this way costs about what the engine's stepping
// costs. Values come in the driver's types (texts as QString, integers as
// qint64, reals as double, blobs as QByteArray, NULL as a null QString), so
// they compare with values the driver reads of the same rows.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <deque>

class QSqlDatabase;
struct sqlite3_stmt;

namespace vm {

class SqliteRows {
 public:
  // Prepares `sql` (the engine's dialect) on the connection and steps to
  // its first row, so the columns are those of the schema as it is now: the
  // engine prepares against the schema it last read and prepares again at
  // the first step when another connection has changed it (a "T.*" then
  // has the new columns). Throws DbError when it cannot be prepared.
  // Without `stepFirst` the first step is readAhead()'s or next()'s (on
  // another thread, say), and the columns are those known when prepared.
  SqliteRows(const QSqlDatabase& connection, const QString& sql, bool stepFirst = true);
  ~SqliteRows();
  SqliteRows(const SqliteRows&) = delete;
  SqliteRows& operator=(const SqliteRows&) = delete;

  int columnCount() const { return m_columns; }
  QString columnName(int column) const;
  // The column's declared type, as the table declares it; empty for an
  // expression.
  QString declaredType(int column) const;
  // The QMetaType id the Qt driver gives the column's values.
  int valueType(int column) const;

  // The next row; false at the end. A failing step ends the rows and says
  // why in error().
  bool next();
  QVariant value(int column) const;
  // The column's value as the engine's UTF-8 text, without a copy: valid
  // until the next step, null for NULL. For rows stepped by next() alone
  // (none read ahead): many short texts read without a string apiece.
  QByteArrayView text(int column) const;
  // The value's text where value() holds a text or a whole number (or
  // NULL: an empty text), without a string: the UTF-8 its toString() would
  // give, valid until the next step. False for other values, for texts that
  // are not UTF-8 as they stand, and for rows read ahead. `wholeNumbersOnly`
  // takes a text no more (a column read as whole numbers).
  bool plainText(int column, QByteArrayView* utf8, bool wholeNumbersOnly = false) const;
  QString error() const { return m_error; }
  // Steps up to `rows` rows ahead and keeps their values, which next() and
  // value() then hand out without the engine's work: the first screen of a
  // statement that finds its rows slowly is read beside the window's loop.
  // False when a step failed (error() says why; the rows read stay).
  bool readAhead(int rows);

 private:
  sqlite3_stmt* m_stmt = nullptr;
  int m_columns = 0;
  bool m_done = false;
  int m_firstStep = 0;  // the result of the step made when prepared, not yet handed out
  QString m_error;
  std::deque<QVariantList> m_ahead;  // rows read ahead, not handed out yet
  QVariantList m_row;                // the row handed out from them
  bool m_fromAhead = false;

  bool step();
  QVariant stepValue(int column) const;
};

}  // namespace vm
