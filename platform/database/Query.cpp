#include "platform/database/Query.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vm {

Query::Query(Database& db) : m_db(db), m_query(db.handle()) {}

void Query::open(const QString& sql, const QVariantList& params) {
  const QString text = m_db.translate(sql);
  m_query = QSqlQuery(m_db.handle());
  m_query.setForwardOnly(true);
  m_db.run(m_query, text, params);
  m_columns.clear();
  const QSqlRecord rec = m_query.record();
  for (int i = 0; i < rec.count(); ++i) m_columns << rec.fieldName(i);
}

bool Query::next() {
  m_row = nullptr;
  if (m_db.next(m_query)) return true;
  // A result that stops with an error (the connection lost in the middle,
  // the rest discarded by another statement on the connection) has not
  // reached the end of its rows.
  const QSqlError error = m_query.lastError();
  if (error.isValid()) throw DbError(m_db.failureMessage(error), m_query.lastQuery(), error.nativeErrorCode());
  return false;
}

QStringList Query::columnNames() const { return m_columns; }

int Query::columnIndex(const QString& name) const {
  for (int i = 0; i < m_columns.size(); ++i)
    if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QVariant Query::value(int column) const { return m_query.value(column); }

namespace {

// PostgreSQL's types the Qt driver reads as other than a string (every
// other type it hands on as the UTF-8 the server sent), and those of them
// whose converted text is the server's own, in the forms checked below.
enum : Oid { kInt8 = 20, kInt2 = 21, kInt4 = 23, kDate = 1082, kTimestamp = 1114 };
bool convertedByDriver(Oid type) {
  static constexpr Oid kConverted[] = {16,   17,   20,   21,   23,   24, 26, 28, 29,  // bool, bytea, integers, ids
                                       700,  701,  702,  703,  1700,                  // reals, numeric, old times
                                       1082, 1083, 1114, 1184, 1266};                 // dates and times
  return std::find(std::begin(kConverted), std::end(kConverted), type) != std::end(kConverted);
}

bool digitsAt(const char* v, std::initializer_list<int> at) {
  for (int i : at)
    if (v[i] < '0' || v[i] > '9') return false;
  return true;
}

}  // namespace

bool Query::engineText(int column, QByteArrayView* utf8) const {
  if (m_db.engine() != DbEngine::PostgreSQL || !m_query.isActive() || !m_query.isValid()) return false;
  if (!m_row) {
    const QVariant handle = m_query.result()->handle();
    // The driver names the type by its struct (pg_result*), older ones by the typedef.
    const char* type = handle.typeName();
    if (!type || (qstrcmp(type, "pg_result*") != 0 && qstrcmp(type, "PGresult*") != 0)) return false;
    m_row = *static_cast<PGresult* const*>(handle.constData());
    if (!m_row) return false;
  }
  const auto* r = static_cast<const PGresult*>(m_row);
  const int row = m_query.isForwardOnly() ? 0 : m_query.at();
  if (column < 0 || column >= PQnfields(r) || row < 0 || row >= PQntuples(r)) return false;
  if (PQgetisnull(r, row, column)) {
    *utf8 = QByteArrayView();
    return true;
  }
  const char* v = PQgetvalue(r, row, column);
  const qsizetype n = PQgetlength(r, row, column);
  const Oid type = PQftype(r, column);
  if (!convertedByDriver(type)) {
    *utf8 = QByteArrayView(v, n);
    return true;
  }
  switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:  // the driver's number prints as the server's digits
      *utf8 = QByteArrayView(v, n);
      return true;
    case kDate:  // yyyy-mm-dd (the driver's session is in ISO style); not BC, not infinity
      if (n != 10 || v[4] != '-' || v[7] != '-' || !digitsAt(v, {0, 1, 2, 3, 5, 6, 8, 9})) return false;
      *utf8 = QByteArrayView(v, n);
      return true;
    case kTimestamp:  // "yyyy-mm-dd hh:mm:ss", midnight as the date alone; fractions converted
      if (n != 19 || v[4] != '-' || v[7] != '-' || v[10] != ' ' || v[13] != ':' || v[16] != ':' ||
          !digitsAt(v, {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}))
        return false;
      *utf8 = QByteArrayView(v, std::strncmp(v + 11, "00:00:00", 8) == 0 ? 10 : n);
      return true;
    default:
      return false;
  }
}

QVariant Query::value(const QString& column) const {
  const int i = columnIndex(column);
  if (i < 0) throw DbError(QStringLiteral("no column %1 in the result").arg(column), m_query.lastQuery());
  return m_query.value(i);
}

QVariant QueryScalar(Database& db, const QString& sql, const QVariantList& params) {
  Query q(db);
  q.open(sql, params);
  if (!q.next()) return {};
  return q.value(0);
}

}  // namespace vm
