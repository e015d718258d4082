/*
 * Wraps one prepared SQLite statement. The constructor prepares it and may step once, keeping that
 * step's result in m_firstStep until step() hands it out. next() gives rows queued by readAhead()
 * before it steps the engine again, and m_fromAhead tells value() whether to read the stored row
 * or the statement's current columns. Only step() advances the engine; it keeps any error and
 * resets the statement when the rows end. The copy-free readers text() and plainText() work only
 * on rows stepped directly.
 */
#include "platform/database/SqliteRows.h"

#include "platform/database/CancelHandle.h"
#include "platform/database/Database.h"

#include <QSqlDatabase>
#include <QSqlDriver>

#include <sqlite3.h>

#include <utility>

namespace vm {

namespace {

sqlite3* connectionHandle(const QSqlDatabase& connection) { return SqliteConnectionOf(connection.driver()); }

}  // namespace

SqliteRows::SqliteRows(const QSqlDatabase& connection, const QString& sql, bool stepFirst) {
  sqlite3* db = connectionHandle(connection);
  if (!db) throw DbError(QStringLiteral("Not an SQLite connection"), sql);
  const QByteArray text = sql.toUtf8();
  if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &m_stmt, nullptr) != SQLITE_OK) {
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    // sqlite3_prepare_v2 leaves a null statement or one to free; sqlite3_finalize on null does
    // nothing, so both cases are covered.
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    throw DbError(message, sql);
  }
  // sqlite3_step never returns 0 (SQLITE_OK), so a zero m_firstStep means no pending result; the
  // column count read after it reflects any prepare the step redid.
  if (stepFirst) m_firstStep = sqlite3_step(m_stmt);
  m_columns = sqlite3_column_count(m_stmt);
}

SqliteRows::~SqliteRows() { sqlite3_finalize(m_stmt); }

QString SqliteRows::columnName(int column) const { return QString::fromUtf8(sqlite3_column_name(m_stmt, column)); }

QString SqliteRows::declaredType(int column) const {
  return QString::fromUtf8(sqlite3_column_decltype(m_stmt, column));
}

int SqliteRows::valueType(int column) const {
  const QString type = declaredType(column).toLower();
  // Matched against whole lowered names: "INT" gives Int, but "bigint" or "varchar(20)" fall
  // through to QString; only "numeric" is matched as a prefix.
  if (type == QLatin1String("integer") || type == QLatin1String("int")) return QMetaType::Int;
  if (type == QLatin1String("double") || type == QLatin1String("float") || type == QLatin1String("real") ||
      type.startsWith(QLatin1String("numeric")))
    return QMetaType::Double;
  if (type == QLatin1String("blob")) return QMetaType::QByteArray;
  if (type == QLatin1String("boolean") || type == QLatin1String("bool")) return QMetaType::Bool;
  return QMetaType::QString;
}

bool SqliteRows::next() {
  // Queued rows go first, so rows arrive in the statement's order whether read ahead or not.
  if (!m_ahead.empty()) {
    m_row = std::move(m_ahead.front());
    m_ahead.pop_front();
    m_fromAhead = true;
    return true;
  }
  m_fromAhead = false;
  // Directly stepped rows are read from the statement, so the last stored copy is dropped.
  m_row.clear();
  return step();
}

bool SqliteRows::readAhead(int rows) {
  // Stops after `rows` rows or at the first step that ends the rows; a failure leaves m_error set,
  // and the result says so.
  for (int i = 0; i < rows && step(); ++i) {
    m_columns = sqlite3_column_count(m_stmt);  // prepared again at the step if the schema changed
    QVariantList row;
    row.reserve(m_columns);
    for (int c = 0; c < m_columns; ++c) row.append(stepValue(c));
    m_ahead.push_back(std::move(row));
  }
  return m_error.isEmpty();
}

bool SqliteRows::step() {
  if (m_done) return false;
  // std::exchange hands out the constructor's step once and zeroes it, so every later call steps
  // the engine.
  const int rc = m_firstStep ? std::exchange(m_firstStep, 0) : sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) return true;
  // SQLITE_DONE ends the rows cleanly; any other code, an interrupt included, keeps the
  // connection's message.
  if (rc != SQLITE_DONE) m_error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
  m_done = true;
  // m_done then stops further calls, since stepping a reset statement would run it again from the
  // start.
  sqlite3_reset(m_stmt);  // the connection's read ends here, not when the object goes
  return false;
}

QByteArrayView SqliteRows::text(int column) const {
  Q_ASSERT(!m_fromAhead);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
  return text ? QByteArrayView(text, sqlite3_column_bytes(m_stmt, column)) : QByteArrayView();
}

bool SqliteRows::plainText(int column, QByteArrayView* utf8, bool wholeNumbersOnly) const {
  if (m_fromAhead) return false;
  const int type = sqlite3_column_type(m_stmt, column);
  if (type == SQLITE_NULL) {
    *utf8 = QByteArrayView();
    return true;
  }
  // Integers always qualify; texts only without wholeNumbersOnly; floats and blobs are left to
  // value().
  if (type != SQLITE_INTEGER && (type != SQLITE_TEXT || wholeNumbersOnly)) return false;
  // A whole number's text is its digits, as QString::number writes them.
  const QByteArrayView text = this->text(column);
  // Bytes that are no UTF-8 the driver's string would replace.
  if (type == SQLITE_TEXT && !text.isValidUtf8()) return false;
  *utf8 = text;
  return true;
}

QVariant SqliteRows::value(int column) const { return m_fromAhead ? m_row.value(column) : stepValue(column); }

QVariant SqliteRows::stepValue(int column) const {
  switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
      return QVariant(static_cast<qint64>(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_BLOB:
      return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, column)),
                                 sqlite3_column_bytes(m_stmt, column)));
    case SQLITE_NULL:
      // A null QVariant typed QString, as the driver gives NULL.
      return QVariant(QMetaType::fromType<QString>());
    default: {
      // The file holds UTF-8: converted once, by Qt, without the engine
      // first making a UTF-16 copy of its own.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
      return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)));
    }
  }
}

}  // namespace vm
