#pragma once
// Database fixtures for tests that run on every engine: SQLite always, and
// PostgreSQL from VOMARK_TEST_PG ("host=…;port=…;user=…;password=…"), a
// role that owns the test databases it creates, as on a customer's server.
// In CI (CI=true) PostgreSQL is required: without it the tests fail instead
// of skipping.

#include "platform/Database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vmtest {

std::vector<vm::DbEngine> TestEngines();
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
