#pragma once
// A statement that runs far longer than any test waits for it unless it is
// stopped, for tests of stopping one: twice kStateBoundMs, so a test that
// sees it end (or fail) within kStateBoundMs has seen the stop work; and the
// test sees when it has begun. PostgreSQL: the server sleeps,
// and pg_stat_activity shows the session active in it. SQLite: a count over
// rows that go on while vm_long_goes_on() says so; its first row calls
// vm_long_started(). Both functions are added to every connection opened
// while a LongStatement lives (addTo: to one opened before).

#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "tests/support/LockWaits.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <atomic>
#include <chrono>

namespace vmtest {

class LongStatement {
 public:
  // How long it runs when nobody stops it.
  static constexpr int kRunsMs = 2 * kStateBoundMs;

  explicit LongStatement(vm::DbEngine engine) : m_engine(engine) {
    started() = false;
    if (engine == vm::DbEngine::SQLite) sqlite3_auto_extension(reinterpret_cast<void (*)()>(addFunctions));
  }
  ~LongStatement() {
    if (m_engine == vm::DbEngine::SQLite) sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(addFunctions));
  }
  LongStatement(const LongStatement&) = delete;
  LongStatement& operator=(const LongStatement&) = delete;

  // SQLite: adds the functions to a connection opened before.
  void addTo(vm::Database& conn) const {
    const QVariant h = conn.handle().driver()->handle();
    if (qstrcmp(h.typeName(), "sqlite3*") == 0)
      addFunctions(*static_cast<sqlite3* const*>(h.constData()), nullptr, nullptr);
  }

  // One integer column "n": rows that come and come (SQLite) or none for
  // the whole time (PostgreSQL). Its text is its mark in the server's view.
  QString sql() const {
    return m_engine == vm::DbEngine::PostgreSQL
               ? QStringLiteral("SELECT 1 AS n FROM (SELECT pg_sleep(%1)) s WHERE 'vm-long' <> ''")
                     .arg(kRunsMs / 1000)
               : QStringLiteral("WITH RECURSIVE r(n) AS (SELECT vm_long_started() UNION ALL SELECT n + 1 FROM r "
                                "WHERE vm_long_goes_on()) SELECT n FROM r");
  }
  // The same counted: one row, at the end of the time.
  QString countSql() const { return QStringLiteral("SELECT count(*) AS n FROM (%1) c").arg(sql()); }

  // Whether the statement has begun on some connection; `observer` is a
  // connection of the calling thread to the same database (PostgreSQL;
  // SQLite needs none).
  bool running(vm::Database* observer) const {
    if (m_engine == vm::DbEngine::SQLite) return started();
    // Its text, or its sleep where a cursor's FETCH runs it.
    return observer &&
           vm::QueryScalar(*observer, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                                     "current_database() AND state = 'active' AND (query LIKE "
                                                     "'%vm-long%' OR wait_event = 'PgSleep') AND pid <> pg_backend_pid()"))
                   .toInt() > 0;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static std::atomic<bool>& started() {
    static std::atomic<bool> on{false};
    return on;
  }
  static std::atomic<Clock::rep>& startedAt() {
    static std::atomic<Clock::rep> at{0};
    return at;
  }
  static void start(sqlite3_context* context, int, sqlite3_value**) {
    startedAt() = Clock::now().time_since_epoch().count();
    started() = true;
    sqlite3_result_int(context, 0);
  }
  static void goOn(sqlite3_context* context, int, sqlite3_value**) {
    const auto since = Clock::now() - Clock::time_point(Clock::duration(startedAt().load()));
    sqlite3_result_int(context, since < std::chrono::milliseconds(kRunsMs) ? 1 : 0);
  }
  static int addFunctions(sqlite3* handle, char**, const sqlite3_api_routines*) {
    sqlite3_create_function(handle, "vm_long_started", 0, SQLITE_UTF8, nullptr, start, nullptr, nullptr);
    return sqlite3_create_function(handle, "vm_long_goes_on", 0, SQLITE_UTF8, nullptr, goOn, nullptr, nullptr);
  }

  vm::DbEngine m_engine;
};

}  // namespace vmtest
