#include "platform/EngineFunctions.h"

#include "platform/SqlText.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <cstring>

namespace vm {

namespace {

// Dates are stored as "yyyy-mm-dd[ hh:mm:ss]" text: the parts sit at fixed places.
void datePart(sqlite3_context* ctx, sqlite3_value* value, int offset, int length) {
  if (sqlite3_value_type(value) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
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
  int bytes = sqlite3_value_bytes(v[0]);
  while (bytes > 0 && text[bytes - 1] == ' ') --bytes;
  int chars = 0;
  for (int i = 0; i < bytes; ++i)
    if ((text[i] & 0xC0) != 0x80) ++chars;
  sqlite3_result_int(c, chars);
}

void getdateFn(sqlite3_context* c, int, sqlite3_value**) {
  const QByteArray now = SqlDateTimeText(QDateTime::currentDateTime()).toUtf8();
  sqlite3_result_text(c, now.constData(), static_cast<int>(now.size()), SQLITE_TRANSIENT);
}

}  // namespace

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

namespace {

bool run(const QSqlDatabase& db, const QString& sql, QString* error) {
  QSqlQuery q(db);
  if (q.exec(sql)) return true;
  if (error) *error = q.lastError().text();
  return false;
}

bool createFunctions(const QSqlDatabase& db, QString* error) {
  // Several connections may open a new database at once: serialise.
  if (!run(db, QStringLiteral("SELECT pg_advisory_xact_lock(7345001)"), error)) return false;
  const char* statements[] = {
      "CREATE EXTENSION IF NOT EXISTS citext",
      "CREATE OR REPLACE FUNCTION year(timestamp) RETURNS integer AS "
      "$$ SELECT extract(year FROM $1)::integer $$ LANGUAGE sql IMMUTABLE",
      "CREATE OR REPLACE FUNCTION month(timestamp) RETURNS integer AS "
      "$$ SELECT extract(month FROM $1)::integer $$ LANGUAGE sql IMMUTABLE",
      "CREATE OR REPLACE FUNCTION day(timestamp) RETURNS integer AS "
      "$$ SELECT extract(day FROM $1)::integer $$ LANGUAGE sql IMMUTABLE",
      "CREATE OR REPLACE FUNCTION len(text) RETURNS integer AS "
      "$$ SELECT length(rtrim($1, ' ')) $$ LANGUAGE sql IMMUTABLE",
      "CREATE OR REPLACE FUNCTION getdate() RETURNS timestamp AS "
      "$$ SELECT LOCALTIMESTAMP(0) $$ LANGUAGE sql STABLE",
      "CREATE OR REPLACE FUNCTION vm_functions_v1() RETURNS integer AS $$ SELECT 1 $$ LANGUAGE sql IMMUTABLE",
  };
  for (const char* s : statements)
    if (!run(db, QString::fromLatin1(s), error)) return false;
  return true;
}

}  // namespace

bool EnsurePostgresFunctions(const QSqlDatabase& db, QString* error) {
  // citext gives text columns SQL Server's case-insensitive comparisons.
  QSqlQuery probe(db);
  if (!probe.exec(QStringLiteral("SELECT (SELECT count(*) FROM pg_extension WHERE extname = 'citext'), "
                                 "(SELECT count(*) FROM pg_proc WHERE proname = 'vm_functions_v1')"))) {
    if (error) *error = probe.lastError().text();
    return false;
  }
  if (probe.next() && probe.value(0).toInt() > 0 && probe.value(1).toInt() > 0) return true;
  QSqlDatabase handle = db;
  if (!handle.transaction()) {
    if (error) *error = handle.lastError().text();
    return false;
  }
  if (!createFunctions(db, error)) {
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
