#pragma once
// The program's world for tests of the main window and its parts: the test's
// database installed, a temporary program folder, no internet, default
// options, the data module over a connection of its own and the
// administrator logged in. stop() puts every global back.
//
//   SetUp:    ASSERT_NO_FATAL_FAILURE(world.prepare(db));  (options here)
//             ASSERT_NO_FATAL_FAILURE(world.attach(db));
//   TearDown: the windows gone, then world.stop();

#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/Schema.h"
#include "core/users/LoginAuth.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/MainWindow.h"
#include "platform/database/Query.h"
#include "platform/files/AppPaths.h"
#include "platform/system/SystemHelpers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vmtest {

class ProgramWorld {
 public:
  // The tables, the program folder, no internet, default options.
  void prepare(vm::Database& db) {
    vm::InstallTables(db);
    vm::UpgradeDatabase(db, vm::CreateMissingTables(db));
    ASSERT_TRUE(m_folder.isValid());
    vm::SetProgramFolderOverride(m_folder.path());
    vm::AppFolder = vm::ProgramFolder();
    vm::SetInternetConnectedOverride(false);
    vm::ProgramOptions = vm::ProgramOptionsRecord{};
  }

  // The data module over a clone of `db`, and the administrator logged in
  // on it.
  void attach(vm::Database& db) {
    m_dm = std::make_unique<vm::DataModule>();
    m_dm->attach(db.clone());
    vm::DM = m_dm.get();
    vm::DbConnected = true;
    adminId = vm::QueryScalar(db, QStringLiteral("SELECT ID FROM Employee WHERE Name = '管理员'")).toString();
    login(*m_dm->ADOCM, adminId, QStringLiteral("管理员"));
  }

  static void login(vm::Database& db, const QString& userId, const QString& shownName) {
    vm::LoginAccount account;
    ASSERT_TRUE(vm::AuthenticateLogin(db, userId, QString(), &account));
    vm::ApplyLogin(db, account, shownName);
  }

  void stop() {
    vm::DM = nullptr;
    m_dm.reset();
    vm::SetInternetConnectedOverride(std::nullopt);
    vm::SetProgramFolderOverride({});
    vm::AppFolder.clear();
    vm::ProgramOptions = vm::ProgramOptionsRecord{};
    vm::CurrentSession = vm::Session{};
    vm::CurrentUserName.clear();
    vm::CurrentUserID.clear();
    vm::CurrentRightModule.clear();
    vm::CurrentUserIsSystem = false;
    vm::CurrentClientID.clear();
    vm::CurrentClientName.clear();
    vm::RecordOpState = 0;
  }

  QString folder() const { return m_folder.path(); }

  QString adminId;

 private:
  QTemporaryDir m_folder;
  std::unique_ptr<vm::DataModule> m_dm;
};

}  // namespace vmtest
