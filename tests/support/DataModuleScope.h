#pragma once
// The program's data module over a connection of its own to a test
// database, installed as DM while the scope lives; the previous DM comes
// back at the end.

#include "core/app/AppState.h"
#include "core/database/DataModule.h"

#include <gtest/gtest.h>

namespace vmtest {

class DataModuleScope {
 public:
  explicit DataModuleScope(vm::Database& db) : m_saved(vm::DM) {
    QString error;
    m_dm.attach(db.clone(&error));
    EXPECT_TRUE(m_dm.ADOCM) << error.toStdString();
    vm::DM = &m_dm;
  }
  ~DataModuleScope() { vm::DM = m_saved; }
  DataModuleScope(const DataModuleScope&) = delete;
  DataModuleScope& operator=(const DataModuleScope&) = delete;

  bool ok() const { return m_dm.ADOCM != nullptr; }
  vm::DataModule* get() const { return const_cast<vm::DataModule*>(&m_dm); }

 private:
  vm::DataModule* m_saved;
  vm::DataModule m_dm;
};

}  // namespace vmtest
