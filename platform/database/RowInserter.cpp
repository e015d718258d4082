/*
 * Prepares one statement once and runs it for each row by the most direct path the connection
 * allows: SQLite's own statement when the driver exposes a sqlite3 handle, a named server-side
 * statement on PostgreSQL, and a prepared QSqlQuery otherwise. prepare picks the path and fills
 * Engine, bind stores each value in that path's form, and insert runs the statement without
 * clearing the bindings, so a caller need only rebind the columns that change between rows. The
 * destructor finalizes or deallocates whatever prepare made on the engine.
 */
#include "platform/database/RowInserter.h"

#include "platform/database/Database.h"
#include "platform/database/PostgresBlob.h"

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <vector>

namespace vm {

namespace {

template <typename Handle>
Handle* EngineHandle(const QSqlDatabase& db, const char* name, const char* structName) {
  const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
  if (!h.isValid() || (qstrcmp(h.typeName(), name) != 0 && qstrcmp(h.typeName(), structName) != 0)) return nullptr;
  return *static_cast<Handle* const*>(h.constData());
}

bool IsWholeNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    // A bool counts as a whole number and is bound as 0 or 1.
    case QMetaType::Bool:
      return true;
    default:
      return false;
  }
}

}  // namespace

// After a successful prepare exactly one of stmt, pg and query is in use; bind and insert test
// them in that order.
struct RowInserter::Engine {
  DbEngine kind = DbEngine::SQLite;
  int columns = 0;
  // SQLite: the texts are bound in place, in the database's own encoding
  // (UTF-8), and kept until the next bind.
  sqlite3* sqlite = nullptr;
  sqlite3_stmt* stmt = nullptr;
  std::vector<QByteArray> texts;
  // PostgreSQL: each value as the text the server parses.
  PGconn* pg = nullptr;
  QByteArray name;
  std::vector<QByteArray> values;
  // Starts all true, so a column never bound goes as NULL.
  std::vector<bool> nulls;
  // Any other engine: through the driver.
  std::unique_ptr<QSqlQuery> query;
};

RowInserter::RowInserter(Database& conn, const QString& table, const QStringList& columns)
    : m_conn(conn), m_engine(std::make_unique<Engine>()) {
  // Table t with columns a and b gives "INSERT INTO t (a,b) VALUES (?,?)" before translation.
  m_sql = conn.translate(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QLatin1Char(',')) +
                         QStringLiteral(") VALUES (") + QStringList(columns.size(), QStringLiteral("?")).join(',') +
                         QStringLiteral(")"));
  prepare(static_cast<int>(columns.size()));
}

RowInserter::RowInserter(Database& conn, const QString& statement, int parameters)
    : m_conn(conn), m_sql(conn.translate(statement)), m_engine(std::make_unique<Engine>()) {
  prepare(parameters);
}

void RowInserter::prepare(int parameters) {
  Database& conn = m_conn;
  Engine& e = *m_engine;
  e.kind = conn.engine();
  e.columns = parameters;
  const QSqlDatabase db = conn.handle();
  if (e.kind == DbEngine::SQLite) e.sqlite = EngineHandle<sqlite3>(db, "sqlite3*", "sqlite3*");
  if (e.kind == DbEngine::PostgreSQL) e.pg = EngineHandle<PGconn>(db, "PGconn*", "pg_conn*");
  if (e.sqlite) {
    const QByteArray sql = m_sql.toUtf8();
    if (sqlite3_prepare_v2(e.sqlite, sql.constData(), int(sql.size()), &e.stmt, nullptr) != SQLITE_OK) {
      const QString code = QString::number(sqlite3_extended_errcode(e.sqlite));
      throw DbError(conn.failureMessage(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(e.sqlite)),
                                                  QSqlError::StatementError, code)),
                    m_sql, code);
    }
    // One slot per parameter holds the bytes that SQLite reads in place.
    e.texts.resize(size_t(e.columns));
    return;
  }
  if (e.pg) {
    static QAtomicInt serial;
    // The counter is shared by every inserter in the process, so each named statement is unique in
    // its session (vm_rows_0, vm_rows_1, …); a relaxed increment suffices because only uniqueness
    // matters.
    e.name = "vm_rows_" + QByteArray::number(serial.fetchAndAddRelaxed(1));
    const QByteArray sql = DollarPlaceholders(m_sql).toUtf8();
    // No parameter types are given, so the server infers each one from its use in the statement.
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQprepare(e.pg, e.name.constData(), sql.constData(), 0, nullptr),
                                                    &PQclear);
    if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
      const QString words = QString::fromUtf8(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(e.pg)).trimmed();
      const QString code = r ? QString::fromLatin1(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE)) : QString();
      // Cleared so that the destructor sends no DEALLOCATE for a statement that was never made.
      e.pg = nullptr;
      throw DbError(conn.failureMessage(QSqlError(QString(), words, QSqlError::StatementError, code)), m_sql, code);
    }
    e.values.resize(size_t(e.columns));
    e.nulls.assign(size_t(e.columns), true);
    return;
  }
  // Reached for any engine other than these two, or when the driver exposes no native handle.
  e.query = std::make_unique<QSqlQuery>(db);
  if (!e.query->prepare(m_sql)) throw DbError(conn.failureMessage(e.query->lastError()), m_sql);
}

RowInserter::~RowInserter() {
  Engine& e = *m_engine;
  if (e.stmt) sqlite3_finalize(e.stmt);
  // A statement the session keeps would hold its plan until logout; a
  // failing DEALLOCATE (an aborted transaction, a lost session) leaves it
  // to the session's end. A connection logged in again since has another
  // handle: the one prepared on is gone.
  if (e.pg && !m_conn.isLost() && EngineHandle<PGconn>(m_conn.handle(), "PGconn*", "pg_conn*") == e.pg &&
      PQstatus(e.pg) == CONNECTION_OK && PQtransactionStatus(e.pg) != PQTRANS_INERROR) {
    const QByteArray sql = "DEALLOCATE " + e.name;
    PQclear(PQexec(e.pg, sql.constData()));
  }
}

void RowInserter::bind(int column, const QVariant& value) {
  Engine& e = *m_engine;
  // A column outside the statement's parameters is ignored without an error.
  if (column < 0 || column >= e.columns) return;
  if (e.stmt) {
    // SQLite numbers its parameters from 1.
    const int at = column + 1;
    if (value.isNull()) {
      sqlite3_bind_null(e.stmt, at);
    } else if (IsWholeNumber(value)) {
      sqlite3_bind_int64(e.stmt, at, value.toLongLong());
    } else if (value.typeId() == QMetaType::Double) {
      sqlite3_bind_double(e.stmt, at, value.toDouble());
    } else {
      QByteArray& text = e.texts[size_t(column)];
      text = value.toString().toUtf8();
      // SQLITE_STATIC works because e.texts keeps these bytes unchanged until this column is bound
      // again.
      sqlite3_bind_text(e.stmt, at, text.constData(), int(text.size()), SQLITE_STATIC);
    }
    return;
  }
  if (e.pg) {
    e.nulls[size_t(column)] = value.isNull();
    if (value.isNull()) return;
    if (IsWholeNumber(value)) {
      e.values[size_t(column)] = QByteArray::number(value.toLongLong());
    } else if (value.typeId() == QMetaType::Double) {
      // Seventeen significant digits give back the exact double, e.g. 0.1 prints as
      // 0.10000000000000001.
      e.values[size_t(column)] = QByteArray::number(value.toDouble(), 'g', 17);
    } else {
      e.values[size_t(column)] = value.toString().toUtf8();
    }
    return;
  }
  e.query->bindValue(column, value);
}

void RowInserter::insert() {
  Engine& e = *m_engine;
  if (e.stmt) {
    const int rc = sqlite3_step(e.stmt);
    if (rc == SQLITE_DONE) {
      // Reset readies the statement for the next row; the bindings stay as they were.
      sqlite3_reset(e.stmt);
      return;
    }
    // The step's own code: reset would report it again without its words.
    const QString code = QString::number(sqlite3_extended_errcode(e.sqlite));
    const QString words = QString::fromUtf8(sqlite3_errmsg(e.sqlite));
    sqlite3_reset(e.stmt);
    throw DbError(m_conn.failureMessage(QSqlError(QString(), words, QSqlError::StatementError, code)), m_sql, code);
  }
  if (e.pg) {
    // Logged in again since it was prepared: the statement went with the
    // session it was prepared in.
    if (EngineHandle<PGconn>(m_conn.handle(), "PGconn*", "pg_conn*") != e.pg)
      throw DbError(LostConnectionMessage(QString()), m_sql);
    // Null columns keep a null pointer and are sent as NULL; the null formats argument below sends
    // every value as text.
    std::vector<const char*> data(size_t(e.columns), nullptr);
    std::vector<int> lengths(size_t(e.columns), 0);
    for (size_t i = 0; i < size_t(e.columns); ++i) {
      if (e.nulls[i]) continue;
      data[i] = e.values[i].constData();
      lengths[i] = int(e.values[i].size());
    }
    std::unique_ptr<PGresult, decltype(&PQclear)> r(
        PQexecPrepared(e.pg, e.name.constData(), e.columns, data.data(), lengths.data(), nullptr, 0), &PQclear);
    // Only PGRES_COMMAND_OK counts as success; a null result takes its words from the connection
    // and has no SQLSTATE code.
    if (r && PQresultStatus(r.get()) == PGRES_COMMAND_OK) return;
    const QString words = QString::fromUtf8(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(e.pg)).trimmed();
    const QString code = r ? QString::fromLatin1(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE)) : QString();
    throw DbError(m_conn.failureMessage(QSqlError(QString(), words, QSqlError::StatementError, code)), m_sql, code);
  }
  // The driver path reports the driver's own native error code.
  if (!e.query->exec())
    throw DbError(m_conn.failureMessage(e.query->lastError()), m_sql, e.query->lastError().nativeErrorCode());
}

}  // namespace vm
