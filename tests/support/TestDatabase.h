#pragma once
// Database fixtures for tests that run on every engine: SQLite, and
// PostgreSQL from VOMARK_TEST_PG ("host=…;port=…;user=…;password=…"), a
// role that owns the test databases it creates, as on a customer's server.
// PostgreSQL is required: without VOMARK_TEST_PG its cases fail instead of
// vanishing, unless the run is declared one on SQLite alone
// (VOMARK_TEST_SQLITE_ONLY=1, refused in CI), which every program's summary
// then says.

#include "platform/database/Database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vmtest {

std::vector<vm::DbEngine> TestEngines();
// Of `wanted`, the engines this run tests: a suite whose cases hold on one
// engine only (a server's sessions, SQLite's one writer) is made for it alone.
std::vector<vm::DbEngine> TestEnginesAmong(std::initializer_list<vm::DbEngine> wanted);
// A run declared to test SQLite alone (never in CI).
bool SqliteOnlyRun();
// Settings of the test PostgreSQL server for database `name`, for a test of
// PostgreSQL that is not a suite over TestEngines: false when this is a run
// on SQLite alone (the caller skips); a failure of the calling test when
// VOMARK_TEST_PG is missing otherwise. Use through VM_REQUIRE_POSTGRES.
bool RequirePostgres(const QString& name, vm::ConnectionSettings* out);
std::string EngineName(const ::testing::TestParamInfo<vm::DbEngine>& info);

// A fresh, empty database, removed again at the end. It has the engine
// objects the program's statements need, as the installer leaves them,
// unless `engineObjects` is false.
class TempDatabase {
 public:
  explicit TempDatabase(vm::DbEngine engine, bool engineObjects = true);
  ~TempDatabase();
  TempDatabase(const TempDatabase&) = delete;
  TempDatabase& operator=(const TempDatabase&) = delete;

  bool ok() const { return m_db != nullptr; }
  QString error() const { return m_error; }
  vm::Database& db() { return *m_db; }
  const vm::ConnectionSettings& settings() const { return m_settings; }

 private:
  vm::ConnectionSettings m_settings;
  std::unique_ptr<vm::Database> m_db;
  QTemporaryDir m_dir;
  QString m_pgName;
  QString m_error;
};

// Connection settings of the test PostgreSQL server for database `name`.
// Returns false when VOMARK_TEST_PG is not set.
bool PostgresSettings(const QString& name, vm::ConnectionSettings* out);

// PostgreSQL: ends every other session of `from`'s database, as a server
// restart or a dropped network would (the test role may end its own
// sessions). Returns how many were ended.
int TerminateOtherSessions(vm::Database& from);

// PostgreSQL: ends only the sessions of `from`'s database that wait on a
// lock, leaving the lock's holder alone (ending both lets the waiter take the
// freed lock and finish before its own end arrives).
int TerminateSessionsWaitingOnALock(vm::Database& from);

// Base fixture: one fresh database per test on the parameter's engine.
class EngineTest : public ::testing::TestWithParam<vm::DbEngine> {
 protected:
  void SetUp() override;
  void TearDown() override;
  vm::Database& db() { return m_temp->db(); }
  vm::DbEngine engine() const { return GetParam(); }
  TempDatabase& temp() { return *m_temp; }

 private:
  std::unique_ptr<TempDatabase> m_temp;
};

}  // namespace vmtest

#define VM_INSTANTIATE_ENGINE_TEST(Suite) \
  INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(vmtest::TestEngines()), vmtest::EngineName)

// A suite whose cases hold on the one engine given (vm::DbEngine::…): on the
// other no case of it exists (none is skipped), and a run on SQLite alone
// has none of a PostgreSQL suite.
#define VM_INSTANTIATE_ENGINE_TEST_ON(Suite, Engine)    \
  GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Suite); \
  INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(vmtest::TestEnginesAmong({Engine})), vmtest::EngineName)

// In a test of PostgreSQL outside the engine suites: fills `settings` for
// database `name`, or skips the test in a run on SQLite alone, or fails it.
#define VM_REQUIRE_POSTGRES(name, settings)                                   \
  do {                                                                        \
    if (!vmtest::RequirePostgres((name), (settings))) {                       \
      if (vmtest::SqliteOnlyRun()) GTEST_SKIP() << "a run on SQLite alone";   \
      FAIL() << "VOMARK_TEST_PG is not set: PostgreSQL is required "          \
                "(VOMARK_TEST_SQLITE_ONLY=1 declares a run on SQLite alone)"; \
    }                                                                         \
  } while (0)

// The same for a TempDatabase on PostgreSQL made by the test: skips in a run
// on SQLite alone, fails when the database could not be made.
#define VM_REQUIRE_POSTGRES_DATABASE(temp)                                \
  do {                                                                    \
    if (vmtest::SqliteOnlyRun()) GTEST_SKIP() << "a run on SQLite alone"; \
    if (!(temp).ok()) FAIL() << (temp).error().toStdString();             \
  } while (0)
