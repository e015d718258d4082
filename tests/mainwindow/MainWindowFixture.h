#pragma once
// A main window over an installed database on the parameter's engine, in a
// program folder of its own, with the administrator logged in; showWindow()
// shows it as start-up does and waits for its tree fill and the editor
// pages made after the first showing.

#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/database/Schema.h"
#include "core/groups/GroupTree.h"
#include "core/users/LoginAuth.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/MainWindow.h"
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "platform/files/AppPaths.h"
#include "platform/system/SystemHelpers.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace vmtest {

class MainWindowFixture : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    vm::InstallTables(db());
    vm::UpgradeDatabase(db(), vm::CreateMissingTables(db()));
    ASSERT_TRUE(m_folder.isValid());
    vm::SetProgramFolderOverride(m_folder.path());
    vm::AppFolder = vm::ProgramFolder();
    vm::SetInternetConnectedOverride(false);
    vm::ProgramOptions = vm::ProgramOptionsRecord{};
    m_dm = std::make_unique<vm::DataModule>();
    m_dm->attach(db().clone());
    vm::DM = m_dm.get();
    adminId = vm::QueryScalar(db(), QStringLiteral("SELECT ID FROM Employee WHERE Name = '管理员'")).toString();
    loginAs(adminId, QStringLiteral("管理员"));
  }

  void TearDown() override {
    if (window) waitForFill();
    window.reset();
    vm::Fmain = nullptr;
    vm::DM = nullptr;
    m_dm.reset();
    vm::SetInternetConnectedOverride(std::nullopt);
    vm::SetProgramFolderOverride({});
    vm::AppFolder.clear();
    vm::ProgramOptions = vm::ProgramOptionsRecord{};
    vm::CurrentUserName.clear();
    vm::CurrentUserID.clear();
    vm::CurrentRightModule.clear();
    vm::CurrentUserIsSystem = false;
    vm::MainWindowShown = false;
    EngineTest::TearDown();
  }

  // Logs a user in as the login window would (empty password).
  void loginAs(const QString& userId, const QString& shownName) {
    vm::LoginAccount account;
    ASSERT_TRUE(vm::AuthenticateLogin(*vm::DM->ADOCM, userId, QString(), &account));
    vm::ApplyLogin(*vm::DM->ADOCM, account, shownName);
  }

  // A first showing that closes the window at once fills no tree.
  vm::MainWindow* showWindow(bool trayAvailable = false) {
    window = std::make_unique<vm::MainWindow>();
    vm::Fmain = window.get();
    window->setTrayAvailableOverride(trayAvailable);
    QSignalSpy filled(window->FGroupTree, &vm::GroupTreePanel::treeFilled);
    window->show();
    if (window->firstShowDone()) {
      EXPECT_TRUE(filled.count() > 0 || filled.wait(20000));
    }
    (void)QTest::qWaitForWindowActive(window.get(), 2000);
    // The editor's later pages are made in turns of the loop after the
    // first showing: the window as the user meets it a moment later.
    if (window->firstShowDone()) {
      EXPECT_TRUE(QTest::qWaitFor([this] { return window->FEditor->allPagesMade(); }, 20000));
    }
    QCoreApplication::processEvents();
    return window.get();
  }

  // The first node of the window's group tree that `matches`, depth first.
  vm::GroupNode* findNode(const std::function<bool(const vm::GroupNode&)>& matches) {
    std::function<vm::GroupNode*(vm::GroupNode*)> below = [&](vm::GroupNode* parent) -> vm::GroupNode* {
      for (int i = 0; i < parent->childCount(); ++i) {
        vm::GroupNode* n = parent->child(i);
        if (matches(*n)) return n;
        if (vm::GroupNode* found = below(n)) return found;
      }
      return nullptr;
    };
    return below(window->FGroupTree->tree().root());
  }
  // Group `id` where it stands in the tree (not its entry among the public groups).
  vm::GroupNode* groupNode(int id) {
    return findNode(
        [id](const vm::GroupNode& n) { return n.data.ID == id && n.data.IsGroup && n.data.Kind != vm::KindPublic; });
  }
  vm::GroupNode* allRecordsNode() {
    return findNode([](const vm::GroupNode& n) { return n.data.IsSystem != 0 && n.data.Kind == vm::KindAllRecords; });
  }

  void waitForFill() {
    if (!window || !window->FGroupTree->isFilling()) return;
    QSignalSpy filled(window->FGroupTree, &vm::GroupTreePanel::treeFilled);
    filled.wait(20000);
  }

  QString adminId;
  std::unique_ptr<vm::MainWindow> window;

 private:
  QTemporaryDir m_folder;
  std::unique_ptr<vm::DataModule> m_dm;
};

}  // namespace vmtest
