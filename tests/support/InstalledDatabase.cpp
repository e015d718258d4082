#include "tests/support/InstalledDatabase.h"

#include "core/database/Schema.h"
#include "initdb/InstallerSchema.h"

namespace vmtest {

void InstallDatabase(vm::Database& db) {
  vm::InstallTables(db);
  vm::UpgradeDatabase(db, vm::CreateMissingTables(db));
}

void InstalledEngineTest::SetUp() {
  EngineTest::SetUp();
  if (HasFatalFailure() || IsSkipped()) return;
  InstallDatabase(db());
}

}  // namespace vmtest
