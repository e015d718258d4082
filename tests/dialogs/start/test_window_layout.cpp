// The wizard pages and the login window laid out as users see them: no text
// of a label, button or check box is cut. With VOMARK_SCREENSHOT_DIR set
// (scripts/screenshots.sh) each window is also saved there as a PNG.
#include "core/database/DatabaseSettings.h"
#include "core/database/Schema.h"
#include "core/users/LoginPassword.h"
#include "core/users/PasswordScramble.h"
#include "dialogs/start/DatabaseSetupWizard.h"
#include "dialogs/start/LoginWindow.h"
#include "initdb/InstallerSchema.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WindowLook.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Every visible text widget of the window gets at least the room its text needs.
void expectNothingCut(QWidget* window, const std::string& name) {
  // Every window in this file is checked with the pictures option on, through the shared helper.
  vmtest::ExpectNothingCut(window, name, {.pictures = true});
}

void save(QWidget* window, const QString& name) { vmtest::SaveLook(window, name); }

// Gives each test a temporary program folder and the default password key. The boxes member lives
// for the whole test, so any box a window raises is captured.
class WindowLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    SetProgramFolderOverride(m_dir.path());
    SetPasswordKeyOverride(DefaultPasswordKey());
  }
  void TearDown() override {
    SetProgramFolderOverride({});
    SetPasswordKeyOverride({});
  }
  QTemporaryDir m_dir;
  MessageBoxHook boxes;
};

// Writes a dbset.ini for a SQL Server on another host with a non-trusted login, so the wizard
// opens with those fields filled. The connection page is checked once per engine.
TEST_F(WindowLayoutTest, WizardPages) {
  IniFile ini(DbSettingsPath(m_dir.path()));
  ini.writeString(QStringLiteral("Login"), QStringLiteral("ServerName"), QStringLiteral("192.168.1.20"));
  ini.writeString(QStringLiteral("Login"), QStringLiteral("logintype"), QStringLiteral("False"));
  ini.writeString(QStringLiteral("Login"), QStringLiteral("Engine"), QStringLiteral("SQLServer"));

  // Created with new and deleted at the end; each page is checked and saved in the order the Next
  // button reaches it.
  DatabaseSetupWizard* wizard = new DatabaseSetupWizard;
  wizard->show();
  expectNothingCut(wizard, "page 1");
  save(wizard, QStringLiteral("wizard-1-welcome"));

  wizard->btnNext->click();
  for (const auto& [engine, name] :
       {std::pair{DbEngine::SqlServer, "sqlserver"}, std::pair{DbEngine::PostgreSQL, "postgresql"},
        std::pair{DbEngine::SQLite, "sqlite"}}) {
    wizard->setEngine(engine);
    expectNothingCut(wizard, name);
    save(wizard, QStringLiteral("wizard-2-connection-%1").arg(QString::fromLatin1(name)));
  }
  wizard->btnNext->click();
  expectNothingCut(wizard, "page 3");
  save(wizard, QStringLiteral("wizard-3-finish"));
  delete wizard;
}

// Shows the login window over a SQLite database whose tables are installed and upgraded. It picks
// the first department and name and types a password, so the window is measured filled in.
TEST_F(WindowLayoutTest, LoginWindow) {
  vmtest::TempDatabase temp(DbEngine::SQLite);
  ASSERT_TRUE(temp.ok()) << temp.error().toStdString();
  InstallTables(temp.db());
  // UpgradeDatabase is given the result of CreateMissingTables for the same database.
  UpgradeDatabase(temp.db(), CreateMissingTables(temp.db()));
  LoginWindow window(temp.db());
  window.show();
  window.CboxDept->setCurrentIndex(0);
  window.cboxName->setCurrentIndex(0);
  QTest::keyClicks(window.cxEditPassword, QStringLiteral("secret"));
  expectNothingCut(&window, "login");
  // The first department comes from the data InstallTables put in.
  EXPECT_EQ(window.CboxDept->currentText(), QStringLiteral("系统管理部"));
  save(&window, QStringLiteral("login"));
}

}  // namespace
