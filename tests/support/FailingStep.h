#pragma once
// A result whose reading fails on the way, on either engine: a statement
// that calls vm_probe(key, failing key) for every row it reads fails at the
// row whose key is the failing one while the probe is armed. SQLite: the
// step fails with an I/O error (the function is added to the database's
// connection and to every one opened while a FailingStep lives). PostgreSQL:
// the function raises an error; armed through a sequence, which every
// snapshot (a cursor's too) sees as it now is. Keep the probe where the
// engine evaluates it for each row read: PostgreSQL in the select list (a
// condition runs before a sort), SQLite in the condition.

#include "platform/database/Database.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <atomic>

namespace vmtest {

class FailingStep {
 public:
  explicit FailingStep(vm::Database& db) : m_db(db) {
    if (db.engine() == vm::DbEngine::SQLite) {
      const QVariant h = db.handle().driver()->handle();
      if (qstrcmp(h.typeName(), "sqlite3*") == 0)
        addProbe(*static_cast<sqlite3* const*>(h.constData()), nullptr, nullptr);
      sqlite3_auto_extension(reinterpret_cast<void (*)()>(addProbe));
      return;
    }
    db.execute(QStringLiteral("CREATE SEQUENCE vm_probe_armed MINVALUE 1 START 1"));
    db.execute(
        QStringLiteral("CREATE FUNCTION vm_probe(id text, failing text) RETURNS int AS $$ BEGIN "
                       "IF id = failing AND (SELECT last_value FROM vm_probe_armed) > 1 THEN "
                       "RAISE EXCEPTION 'vm_probe: reading % failed', id; END IF; "
                       "RETURN 0; END $$ LANGUAGE plpgsql VOLATILE"));
  }
  ~FailingStep() {
    armed() = false;
    if (m_db.engine() == vm::DbEngine::SQLite) sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(addProbe));
  }
  FailingStep(const FailingStep&) = delete;
  FailingStep& operator=(const FailingStep&) = delete;

  void arm(bool on) {
    armed() = on;
    if (m_db.engine() == vm::DbEngine::PostgreSQL)
      m_db.execute(QStringLiteral("SELECT setval('vm_probe_armed', %1)").arg(on ? 2 : 1));
  }

 private:
  static std::atomic<bool>& armed() {
    static std::atomic<bool> on{false};
    return on;
  }
  static void probe(sqlite3_context* context, int, sqlite3_value** argv) {
    const auto* id = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const auto* failing = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    if (armed() && id && failing && qstrcmp(id, failing) == 0) {
      sqlite3_result_error_code(context, SQLITE_IOERR);
      return;
    }
    sqlite3_result_int(context, 0);
  }
  static int addProbe(sqlite3* handle, char**, const sqlite3_api_routines*) {
    return sqlite3_create_function(handle, "vm_probe", 2, SQLITE_UTF8, nullptr, probe, nullptr, nullptr);
  }

  vm::Database& m_db;
};

}  // namespace vmtest
