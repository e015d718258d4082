#pragma once
// A database as the installer and the program's schema step leave it, on
// each engine: every table, the seeded administrator, field settings and
// schema version.

#include "tests/support/TestDatabase.h"

namespace vmtest {

// Installs the tables and brings the schema up to date on `db`.
void InstallDatabase(vm::Database& db);

// EngineTest over an installed database.
class InstalledEngineTest : public EngineTest {
 protected:
  void SetUp() override;
};

}  // namespace vmtest
