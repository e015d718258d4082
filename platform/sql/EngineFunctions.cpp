/*
 * Gives SQLite and PostgreSQL connections the same small set of SQL functions: year, month, day,
 * len and getdate. For SQLite, C callbacks are registered on the connection's native handle, plus
 * a path that routes a one-argument text function to a caller's C++ function through the user-data
 * pointer. For PostgreSQL, SQL functions are created in the database and tagged with a marker
 * comment. readState sorts each function into missing, current, an outdated one of ours, or
 * someone else's, and InstallPostgresFunctions creates or replaces only what is needed, in one
 * transaction under an advisory lock.
 */
#include "platform/sql/EngineFunctions.h"

#include "platform/sql/SqlText.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <cstring>
#include <iterator>

namespace vm {

namespace {

// Dates are stored as "yyyy-mm-dd[ hh:mm:ss]" text: the parts sit at fixed places.
void datePart(sqlite3_context* ctx, sqlite3_value* value, int offset, int length) {
  // NULL in gives NULL out, and so does text too short for the part or containing any non-digit
  // there. Non-text values are first converted by sqlite3_value_text. For example, text whose
  // characters 5 and 6 are "03" gives 3 for offset 5, length 2.
  if (sqlite3_value_type(value) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  // strlen stops at the first NUL byte, which also bounds the digit scan below.
  if (!text || static_cast<int>(std::strlen(text)) < offset + length) {
    sqlite3_result_null(ctx);
    return;
  }
  int n = 0;
  for (int i = offset; i < offset + length; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      sqlite3_result_null(ctx);
      return;
    }
    n = n * 10 + (text[i] - '0');
  }
  sqlite3_result_int(ctx, n);
}

// Offsets into yyyy-mm-dd: year at 0..3, month at 5..6, day at 8..9; any time part after the date
// is ignored.
void yearFn(sqlite3_context* c, int, sqlite3_value** v) { datePart(c, v[0], 0, 4); }
void monthFn(sqlite3_context* c, int, sqlite3_value** v) { datePart(c, v[0], 5, 2); }
void dayFn(sqlite3_context* c, int, sqlite3_value** v) { datePart(c, v[0], 8, 2); }

void lenFn(sqlite3_context* c, int, sqlite3_value** v) {
  if (sqlite3_value_type(v[0]) == SQLITE_NULL) {
    sqlite3_result_null(c);
    return;
  }
  // Characters, not bytes; SQL Server's LEN ignores trailing blanks.
  const auto* text = reinterpret_cast<const unsigned char*>(sqlite3_value_text(v[0]));
  // Called after sqlite3_value_text, so this is the byte length of that UTF-8 text.
  int bytes = sqlite3_value_bytes(v[0]);
  while (bytes > 0 && text[bytes - 1] == ' ') --bytes;
  int chars = 0;
  // Counts UTF-8 lead bytes and skips continuation bytes (10xxxxxx), so "ab " gives 2 and a
  // two-byte character counts once.
  for (int i = 0; i < bytes; ++i)
    if ((text[i] & 0xC0) != 0x80) ++chars;
  sqlite3_result_int(c, chars);
}

// Returns local time in the program's SQL text format. It is registered without
// SQLITE_DETERMINISTIC because its result changes between calls.
void getdateFn(sqlite3_context* c, int, sqlite3_value**) {
  const QByteArray now = SqlDateTimeText(QDateTime::currentDateTime()).toUtf8();
  // SQLITE_TRANSIENT makes SQLite copy the bytes, since the QByteArray is destroyed when the
  // function returns.
  sqlite3_result_text(c, now.constData(), static_cast<int>(now.size()), SQLITE_TRANSIENT);
}

void textFn(sqlite3_context* c, int, sqlite3_value** v) {
  if (sqlite3_value_type(v[0]) == SQLITE_NULL) {
    sqlite3_result_null(c);
    return;
  }
  // The user-data pointer holds the TextFunction passed to RegisterSqliteTextFunction.
  const auto fn = reinterpret_cast<TextFunction>(sqlite3_user_data(c));
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v[0]));
  const QByteArray out = fn(QString::fromUtf8(text, sqlite3_value_bytes(v[0]))).toUtf8();
  sqlite3_result_text(c, out.constData(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

}  // namespace

// Works only when the driver handle is a non-null sqlite3*; any other driver returns false. The
// result is whether SQLite accepted the function.
bool RegisterSqliteTextFunction(const QSqlDatabase& db, const char* name, TextFunction fn) {
  const QVariant v = db.driver()->handle();
  if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return false;
  sqlite3* handle = *static_cast<sqlite3* const*>(v.data());
  if (!handle) return false;
  return sqlite3_create_function(handle, name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, reinterpret_cast<void*>(fn),
                                 textFn, nullptr, nullptr) == SQLITE_OK;
}

// Like RegisterSqliteTextFunction, but a non-SQLite connection or a failed registration is
// silently ignored.
void RegisterSqliteFunctions(const QSqlDatabase& db) {
  const QVariant v = db.driver()->handle();
  if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return;
  sqlite3* handle = *static_cast<sqlite3* const*>(v.data());
  if (!handle) return;
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3_create_function(handle, "year", 1, flags, nullptr, yearFn, nullptr, nullptr);
  sqlite3_create_function(handle, "month", 1, flags, nullptr, monthFn, nullptr, nullptr);
  sqlite3_create_function(handle, "day", 1, flags, nullptr, dayFn, nullptr, nullptr);
  sqlite3_create_function(handle, "len", 1, flags, nullptr, lenFn, nullptr, nullptr);
  sqlite3_create_function(handle, "getdate", 0, SQLITE_UTF8, nullptr, getdateFn, nullptr, nullptr);
}

// The program's functions carry this comment; the version part changes
// when a definition does, so an older one of ours is replaced.
const char* const kEngineFunctionMarker = "vomarkcrm engine function 1";

namespace {

// A comment with this prefix but a different suffix marks an older definition of ours.
constexpr char kMarkerPrefix[] = "vomarkcrm engine function ";

struct PostgresFunction {
  const char* signature;
  const char* body;  // what follows the signature in CREATE FUNCTION
};

// Signatures are passed to to_regprocedure and pasted into CREATE and COMMENT statements, so they
// must stay valid SQL type lists. len trims only trailing spaces before counting, like the SQLite
// version.
const PostgresFunction kPostgresFunctions[] = {
    {"year(timestamp)", "RETURNS integer AS $$ SELECT extract(year FROM $1)::integer $$ LANGUAGE sql IMMUTABLE"},
    {"month(timestamp)", "RETURNS integer AS $$ SELECT extract(month FROM $1)::integer $$ LANGUAGE sql IMMUTABLE"},
    {"day(timestamp)", "RETURNS integer AS $$ SELECT extract(day FROM $1)::integer $$ LANGUAGE sql IMMUTABLE"},
    {"len(text)", "RETURNS integer AS $$ SELECT length(rtrim($1, ' ')) $$ LANGUAGE sql IMMUTABLE"},
    {"getdate()", "RETURNS timestamp AS $$ SELECT LOCALTIMESTAMP(0) $$ LANGUAGE sql STABLE"},
};
constexpr int kFunctionCount = static_cast<int>(std::size(kPostgresFunctions));

enum class FunctionState { Missing, Current, OursOutdated, Foreign };

struct PostgresState {
  bool citext = false;
  FunctionState functions[kFunctionCount] = {};
  // Foreign functions count as done: they are left alone, never replaced.
  bool complete() const {
    if (!citext) return false;
    for (FunctionState f : functions)
      if (f == FunctionState::Missing || f == FunctionState::OursOutdated) return false;
    return true;
  }
};

bool run(QSqlQuery& q, const QString& sql, QString* error) {
  if (q.exec(sql)) return true;
  if (error) *error = q.lastError().text();
  return false;
}

bool run(const QSqlDatabase& db, const QString& sql, QString* error) {
  QSqlQuery q(db);
  return run(q, sql, error);
}

// What the search path finds, in one round trip. A function is ours when
// it carries the marker; one found without it belongs to someone else.
bool readState(const QSqlDatabase& db, PostgresState* state, QString* error) {
  QStringList rows;
  for (int i = 0; i < kFunctionCount; ++i)
    rows << QStringLiteral("(%1, '%2')").arg(i).arg(QString::fromLatin1(kPostgresFunctions[i].signature));
  // Row -1 reports whether citext exists. Each table entry then gets a row saying whether its
  // signature resolves and what comment it carries; an unknown signature yields NULL from
  // to_regprocedure, so the LEFT JOIN gives present as false.
  const QString sql = QStringLiteral(
                          "SELECT -1, to_regtype('citext') IS NOT NULL, NULL UNION ALL "
                          "SELECT f.n, p.oid IS NOT NULL, obj_description(p.oid, 'pg_proc') "
                          "FROM (VALUES %1) AS f(n, sig) LEFT JOIN pg_proc p ON p.oid = to_regprocedure(f.sig)")
                          .arg(rows.join(QStringLiteral(", ")));
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!run(q, sql, error)) return false;
  while (q.next()) {
    const int n = q.value(0).toInt();
    const bool present = q.value(1).toBool();
    if (n < 0) {
      state->citext = present;
      continue;
    }
    const QString note = q.value(2).toString();
    FunctionState s = FunctionState::Missing;
    if (present) {
      if (note == QLatin1String(kEngineFunctionMarker))
        s = FunctionState::Current;
      else if (note.startsWith(QLatin1String(kMarkerPrefix)))
        s = FunctionState::OursOutdated;
      else
        s = FunctionState::Foreign;
    }
    // Guards the index before writing into the fixed-size array.
    if (n < kFunctionCount) state->functions[n] = s;
  }
  return true;
}

bool createMissing(const QSqlDatabase& db, QString* error) {
  // Several connections may open a new database at once: one creates, the
  // others find the work done when they get the lock.
  if (!run(db, QStringLiteral("SELECT pg_advisory_xact_lock(7345001)"), error)) return false;
  PostgresState state;
  // State is read again under the lock because another connection may have finished the work in
  // the meantime.
  if (!readState(db, &state, error)) return false;
  // citext gives text columns SQL Server's case-insensitive comparisons; a
  // trusted extension, so the database's owner may create it.
  if (!state.citext && !run(db, QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"), error)) return false;
  for (int i = 0; i < kFunctionCount; ++i) {
    const FunctionState s = state.functions[i];
    if (s == FunctionState::Current || s == FunctionState::Foreign) continue;
    const QString signature = QString::fromLatin1(kPostgresFunctions[i].signature);
    // Missing functions are created plainly, while outdated ones of ours are replaced in place;
    // both are then tagged with the current marker.
    const QString create =
        s == FunctionState::Missing ? QStringLiteral("CREATE FUNCTION") : QStringLiteral("CREATE OR REPLACE FUNCTION");
    if (!run(db, QStringLiteral("%1 %2 %3").arg(create, signature, QString::fromLatin1(kPostgresFunctions[i].body)),
             error) ||
        !run(
            db,
            QStringLiteral("COMMENT ON FUNCTION %1 IS '%2'").arg(signature, QString::fromLatin1(kEngineFunctionMarker)),
            error))
      return false;
  }
  return true;
}

}  // namespace

// A first read outside any transaction lets a complete database return without locking. Otherwise
// creation runs in a transaction that is rolled back on any failure, so a partial run leaves none
// of its changes behind.
bool InstallPostgresFunctions(const QSqlDatabase& db, QString* error) {
  PostgresState state;
  if (!readState(db, &state, error)) return false;
  if (state.complete()) return true;
  // A copy of the connection handle is needed because transaction(), commit() and rollback() are
  // not const.
  QSqlDatabase handle = db;
  if (!handle.transaction()) {
    if (error) *error = handle.lastError().text();
    return false;
  }
  if (!createMissing(db, error)) {
    handle.rollback();
    return false;
  }
  if (!handle.commit()) {
    if (error) *error = handle.lastError().text();
    handle.rollback();
    return false;
  }
  return true;
}

}  // namespace vm
