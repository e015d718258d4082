// Start-up: the set-up question, the data module's connection and the
// schema step, driven headless through the message-box and shell hooks.
#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseSettings.h"
#include "core/users/PasswordScramble.h"
#include "dialogs/start/SplashScreen.h"
#include "dialogs/start/Startup.h"
#include "initdb/Installer.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Query.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "platform/system/Shell.h"
#include "platform/system/SingleInstance.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/StateWaits.h"
#include "tests/support/TestDatabase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Fixture for the start-up tests. Each test gets its own temporary program folder, so Config.ini,
// dbset.ini and any Initdb stub written here exist only for that test and vanish together with
// m_dir.
class StartupTest : public ::testing::Test {
 protected:
  // Points the program folder and the password key at test values before anything reads them. It
  // sets zero step pauses and writes IsViewSplash=0, so RunStartup shows no splash unless a test
  // writes "1" again.
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    SetProgramFolderOverride(m_dir.path());
    SetPasswordKeyOverride(DefaultPasswordKey());
    SplashScreen::StepPauseMs = 0;
    writeConfig(QStringLiteral("0"));
  }
  // Deletes whatever data module a start-up left in the global DM, then clears the overrides and
  // the login hook, so the next test begins with no connection; deleting a null DM does nothing.
  void TearDown() override {
    delete DM;
    DM = nullptr;
    SetProgramFolderOverride({});
    SetPasswordKeyOverride({});
    ShowLoginWindow = nullptr;
  }
  QString path(const QString& name) const { return m_dir.filePath(name); }
  // Writes Others/IsViewSplash in Config.ini; the tests use "1" to run start-up with the splash
  // and "0" to run it without.
  void writeConfig(const QString& splash) {
    IniFile(path(QStringLiteral("Config.ini")))
        .writeString(QStringLiteral("Others"), QStringLiteral("IsViewSplash"), splash);
  }
  // Writes a SQLite dbset.ini naming Vomark.db. A null notView leaves the NotView key out
  // entirely, which is the "missing" case in the set-up table below. The password is written as
  // given, so callers pass it already encoded or deliberately malformed.
  void writeDbset(const QString& notView, const QString& password = {}) {
    IniFile ini(path(QStringLiteral("dbset.ini")));
    ini.writeString(QStringLiteral("Login"), QStringLiteral("Engine"), QStringLiteral("SQLite"));
    ini.writeString(QStringLiteral("Login"), QStringLiteral("DBName"), QStringLiteral("Vomark.db"));
    ini.writeString(QStringLiteral("Login"), QStringLiteral("Password"), password);
    if (!notView.isNull()) ini.writeString(QStringLiteral("Login"), QStringLiteral("NotView"), notView);
  }
  // Creates a runnable shell script named Initdb in the program folder. It only has to exist and
  // be executable, because the tests check the launch through ShellHook's recorded calls.
  void installInitdb() {
    QFile f(path(QStringLiteral("Initdb")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
  }
  QTemporaryDir m_dir;
};

// A second start in the same program folder is refused with the spec's
// words, the folder and the running copy; the first start is not.
TEST_F(StartupTest, SecondStartInTheFolderIsRefusedWithTheFolderNamed) {
  MessageBoxHook boxes;
  // Both guards use the same folder and the same name, so while first is alive the second one
  // finds a copy already running. RefuseSecondCopy returns true, and shows its box, only for the
  // guard that lost.
  const SingleInstanceGuard first(ProgramFolder(), QStringLiteral("vomarkcrm"));
  EXPECT_FALSE(RefuseSecondCopy(first));
  EXPECT_TRUE(boxes.records().isEmpty());

  const SingleInstanceGuard second(ProgramFolder(), QStringLiteral("vomarkcrm"));
  EXPECT_TRUE(RefuseSecondCopy(second));
  ASSERT_EQ(boxes.records().size(), 1);
  const MessageBoxRecord& box = boxes.records().front();
  EXPECT_EQ(box.title, QStringLiteral("提示窗"));
  EXPECT_EQ(box.icon, QMessageBox::NoIcon);
  EXPECT_TRUE(box.text.startsWith(QStringLiteral("程序已经在运行，当前窗口将关闭。"))) << box.text.toStdString();
  // The folder is expected in canonical form, so the message must show the program folder with
  // links and relative parts resolved.
  EXPECT_TRUE(box.text.contains(QFileInfo(m_dir.path()).canonicalFilePath())) << box.text.toStdString();
  // The running copy is identified by its process id; both guards live in this test process, so
  // its own pid is expected.
  EXPECT_TRUE(box.text.contains(QString::number(QCoreApplication::applicationPid()))) << box.text.toStdString();
}

// With no dbset.ini, set-up is needed. With a file, only a missing NotView key or exactly "False"
// asks again; "false" and "0" do not, so the match on the word False is case-sensitive.
TEST_F(StartupTest, SetupIsNeededOnlyWithoutFileOrWithNotViewFalse) {
  EXPECT_TRUE(NeedsDatabaseSetup(ProgramFolder()));
  const struct {
    const char* notView;  // nullptr: key missing
    bool needed;
  } cases[] = {{nullptr, true}, {"False", true}, {"True", false}, {"true", false}, {"false", false}, {"0", false}};
  for (const auto& c : cases) {
    // Each case starts from no file, so a key written by the previous case cannot leak into it.
    QFile::remove(path(QStringLiteral("dbset.ini")));
    writeDbset(c.notView ? QString::fromLatin1(c.notView) : QString());
    EXPECT_EQ(NeedsDatabaseSetup(ProgramFolder()), c.needed) << (c.notView ? c.notView : "(missing)");
  }
}

// With no dbset.ini and an Initdb present, a Yes to the single set-up question launches Initdb and
// ends start-up as SetupAsked.
TEST_F(StartupTest, SetupQuestionYesStartsTheInstaller) {
  installInitdb();
  MessageBoxHook boxes;
  ShellHook shell;
  boxes.queueAnswer(QMessageBox::Yes);
  EXPECT_EQ(RunStartup(), StartupOutcome::SetupAsked);
  ASSERT_EQ(boxes.records().size(), 1);
  const MessageBoxRecord& q = boxes.records()[0];
  EXPECT_EQ(q.title, QStringLiteral("提示"));
  EXPECT_EQ(q.icon, QMessageBox::Question);
  EXPECT_EQ(q.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_TRUE(q.text.startsWith(QStringLiteral("没有找到数据库配置文件。\r\n\r\n如果是客户端或者安装过数据库")));
  ASSERT_EQ(shell.calls().size(), 1);
  EXPECT_TRUE(shell.calls()[0].target.endsWith(QStringLiteral("/Initdb")));
  // No data module is made: the installer is handed to the shell, and start-up does not try to
  // connect.
  EXPECT_EQ(DM, nullptr);
}

// The same Yes without Initdb produces a second box, a warning about the missing program file, and
// no shell call.
TEST_F(StartupTest, SetupQuestionYesWithoutInstallerSaysSo) {
  MessageBoxHook boxes;
  ShellHook shell;
  boxes.queueAnswer(QMessageBox::Yes);
  EXPECT_EQ(RunStartup(), StartupOutcome::SetupAsked);
  ASSERT_EQ(boxes.records().size(), 2);
  EXPECT_EQ(boxes.records()[1].text, QStringLiteral("程序文件不存在！"));
  EXPECT_EQ(boxes.records()[1].icon, QMessageBox::Warning);
  EXPECT_TRUE(shell.calls().isEmpty());
}

TEST_F(StartupTest, SetupQuestionCancelEndsWithoutStartingAnything) {
  installInitdb();
  MessageBoxHook boxes;
  ShellHook shell;
  boxes.queueAnswer(QMessageBox::Cancel);
  EXPECT_EQ(RunStartup(), StartupOutcome::SetupAsked);
  EXPECT_EQ(boxes.records().size(), 1);
  EXPECT_TRUE(shell.calls().isEmpty());
}

// RunInstaller builds a real database and dbset.ini in the temporary folder, so no set-up is
// needed afterwards. The loop then starts twice, with the splash and without. A login stub
// returning false makes RunStartup end as LoginCancelled right after the database steps.
TEST_F(StartupTest, InstalledDatabaseIsCompletedOnFirstStartAndLeftAloneOnTheNext) {
  InstallOptions options;
  options.programFolder = ProgramFolder();
  QString error;
  ASSERT_TRUE(RunInstaller(options, &error)) << error.toStdString();
  EXPECT_FALSE(NeedsDatabaseSetup(ProgramFolder()));

  for (const bool splash : {true, false}) {
    writeConfig(splash ? QStringLiteral("1") : QStringLiteral("0"));
    MessageBoxHook boxes;
    bool loginShown = false;
    ShowLoginWindow = [&] {
      loginShown = true;
      return false;
    };
    EXPECT_EQ(RunStartup(), StartupOutcome::LoginCancelled);
    EXPECT_TRUE(loginShown);
    EXPECT_TRUE(boxes.records().isEmpty());
    // DbVersion holds the version start-up found. The first pass sees "0", the version the
    // installer left. The second pass sees "1.6", because the first pass raised it and the second
    // leaves it as it is.
    EXPECT_EQ(DbVersion, splash ? QStringLiteral("0") : QStringLiteral("1.6"));
  }
  // Reopens the database through the same settings path that start-up reads, to check what it
  // left: version 1.6 and exactly one Employee row.
  auto db = Database::open(ToConnectionSettings(ReadDbSettings(DbSettingsPath(ProgramFolder())), ProgramFolder()));
  ASSERT_TRUE(db);
  EXPECT_EQ(QueryScalar(*db, QStringLiteral("SELECT VerNumber FROM DBVER")).toString(), QStringLiteral("1.6"));
  EXPECT_EQ(QueryScalar(*db, QStringLiteral("SELECT count(*) FROM Employee")).toInt(), 1);
  // Start-up records the program folder in the global AppFolder.
  EXPECT_EQ(AppFolder, ProgramFolder());
}

// TearDown leaves ShowLoginWindow null, so no login window can be shown here. Start-up still ends
// as LoginCancelled, and explains why in one box.
TEST_F(StartupTest, WithoutLoginWindowStartupEndsWithAClearMessage) {
  InstallOptions options;
  options.programFolder = ProgramFolder();
  QString error;
  ASSERT_TRUE(RunInstaller(options, &error)) << error.toStdString();
  MessageBoxHook boxes;
  EXPECT_EQ(RunStartup(), StartupOutcome::LoginCancelled);
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_TRUE(boxes.records()[0].text.contains(QStringLiteral("登录")));
}

// "XYZ1" is not a password in the encoded form, so start-up stops before connecting. It shows one
// Critical box, makes no data module and offers no installer.
TEST_F(StartupTest, BadPasswordInSettingsEndsUnconnected) {
  writeDbset(QStringLiteral("True"), QStringLiteral("XYZ1"));
  MessageBoxHook boxes;
  ShellHook shell;
  EXPECT_EQ(RunStartup(), StartupOutcome::NotConnected);
  EXPECT_FALSE(DbConnected);
  EXPECT_EQ(DM, nullptr);
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(shell.calls().isEmpty());
}

// dbset.ini exists with NotView=True but names a SQLite file that is absent. Both Cancel and No
// end NotConnected; only No launches Initdb.
TEST_F(StartupTest, FailedConnectionAsksAndCancelStartsNothing) {
  writeDbset(QStringLiteral("True"));  // names Vomark.db, which does not exist
  installInitdb();
  for (const MsgButton answer : {QMessageBox::Cancel, QMessageBox::No}) {
    MessageBoxHook boxes;
    ShellHook shell;
    boxes.queueAnswer(answer);
    EXPECT_EQ(RunStartup(), StartupOutcome::NotConnected);
    EXPECT_FALSE(DbConnected);
    ASSERT_GE(boxes.records().size(), 1);
    // The missing file is named as missing, with the place it was looked for.
    const QString& text = boxes.records()[0].text;
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("数据库文件“%1”不存在").arg(QDir::toNativeSeparators(path(QStringLiteral("Vomark.db"))))))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("数据库服务")));
    EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Information);
    EXPECT_EQ(shell.calls().size(), answer == QMessageBox::No ? 1 : 0);  // No starts the installer
  }
  // After both runs the file is still absent, so the failed attempt did not leave an empty SQLite
  // database behind.
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("Vomark.db"))));  // never created by accident
}

// DataModuleCreate called directly with no dbset.ini asks its own question, worded differently
// from RunStartup's. Cancel leaves it unconnected and starts nothing.
TEST_F(StartupTest, DataModuleWithoutSettingsAsksItsOwnQuestion) {
  MessageBoxHook boxes;
  ShellHook shell;
  boxes.queueAnswer(QMessageBox::Cancel);
  DataModule dm;
  dm.DataModuleCreate();
  EXPECT_FALSE(DbConnected);
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(
      boxes.records()[0].text,
      QStringLiteral("没有找到数据库配置文件,如果是首次运行,请选择\r\n\r\n“是”则安装数据库。 “否”则配置数据库。"));
  EXPECT_TRUE(shell.calls().isEmpty());
}

// ---- a damaged dbset.ini ----

TEST_F(StartupTest, DamagedSettingsAreReportedAsDamagedNotMissing) {
  // Five damaged files: empty, whitespace lines only, the wrong section, a Login section without
  // connection keys, and raw bytes. The explicit length keeps the bytes after the embedded NUL,
  // which the C-string constructor would drop.
  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"empty", QByteArray()},
      {"blank lines", QByteArray("\r\n\r\n   \r\n")},
      {"no [Login] section", QByteArray("[Other]\r\nDBName=Vomark.db\r\n")},
      {"[Login] without settings", QByteArray("[Login]\r\nNotView=True\r\n")},
      {"binary garbage", QByteArray("\x00\xff\xfe\x13[\x80\x00\x01", 8)},
  };
  installInitdb();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      QFile f(path(QStringLiteral("dbset.ini")));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(c.bytes);
    }
    // For each damaged file, Yes opens the connection wizard through the OpenConnectionWizard hook
    // and No opens nothing. Both end SetupAsked, with no installer launch and no data module.
    for (const MsgButton answer : {QMessageBox::Yes, QMessageBox::No}) {
      MessageBoxHook boxes;
      ShellHook shell;
      int wizardOpened = 0;
      OpenConnectionWizard = [&] { ++wizardOpened; };
      boxes.queueAnswer(answer);
      EXPECT_EQ(RunStartup(), StartupOutcome::SetupAsked);
      // The hook captures wizardOpened by reference, and the fixture's TearDown does not reset it,
      // so it is cleared as soon as start-up returns.
      OpenConnectionWizard = nullptr;
      ASSERT_EQ(boxes.records().size(), 1);
      const MessageBoxRecord& q = boxes.records()[0];
      EXPECT_TRUE(q.text.contains(QStringLiteral("已损坏"))) << q.text.toStdString();
      EXPECT_FALSE(q.text.contains(QStringLiteral("没有找到"))) << q.text.toStdString();
      // Only the wizard is offered: a new database would leave the old one behind.
      EXPECT_EQ(q.buttons, QMessageBox::Yes | QMessageBox::No);
      EXPECT_FALSE(q.text.contains(QStringLiteral("安装")));
      EXPECT_TRUE(shell.calls().isEmpty());
      EXPECT_EQ(wizardOpened, answer == QMessageBox::Yes ? 1 : 0);
      EXPECT_EQ(DM, nullptr);
    }
    // The data module says the same when it is made directly.
    MessageBoxHook boxes;
    // A data module made directly over the same file stays unconnected, with no ADOCM connection
    // and one box.
    DataModule dm;
    dm.DataModuleCreate();
    EXPECT_FALSE(DbConnected);
    EXPECT_FALSE(dm.ADOCM);
    ASSERT_EQ(boxes.records().size(), 1);
    EXPECT_TRUE(boxes.records()[0].text.contains(QStringLiteral("已损坏")));
  }
}

// ---- the splash never covers a question ----

// The splash windows on screen now.
bool splashVisible() {
  // Scans every top-level widget, because in the start-up tests the splash belongs to RunStartup
  // and the test holds no pointer to it.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<SplashScreen*>(w) && w->isVisible()) return true;
  return false;
}

// The splash hides while another dialog of the program is shown and comes back only after the last
// one goes. Its status text keeps the step set while it was hidden.
TEST(SplashTest, StepsAsideWhileAnotherWindowOfTheProgramIsUp) {
  SplashScreen::StepPauseMs = 0;
  SplashScreen splash;
  splash.SetStatus(QStringLiteral("配置数据库..."), 30);
  ASSERT_TRUE(splash.isVisible());

  // Menus and tool tips are no reason to step aside.
  QMenu menu;
  menu.addAction(QStringLiteral("x"));
  menu.popup(QPoint(10, 10));
  EXPECT_TRUE(splash.isVisible());
  menu.hide();

  // Held in a unique_ptr so the later part can delete it while it is still shown.
  auto question = std::make_unique<QDialog>();
  question->show();
  EXPECT_FALSE(splash.isVisible());
  EXPECT_TRUE(splash.steppedAside());
  // A step while the question is up does not bring the splash back over it.
  splash.SetStatus(QStringLiteral("检查数据库版本..."), 80);
  EXPECT_FALSE(splash.isVisible());
  QDialog second;
  second.show();
  question->hide();
  EXPECT_FALSE(splash.isVisible());  // the second one is still up
  second.hide();
  EXPECT_TRUE(splash.isVisible());
  EXPECT_EQ(splash.statusText(), QStringLiteral("检查数据库版本..."));

  // A window deleted while shown counts as gone.
  question->show();
  EXPECT_FALSE(splash.isVisible());
  question.reset();
  EXPECT_TRUE(splash.isVisible());

  // Once closed, the splash stays closed (its close waits for its first
  // 1.5 s to pass).
  ASSERT_TRUE(QTest::qWaitFor([&] { return splash.closeAllowed(); }, 60000));
  // close() succeeds only once closeAllowed() is true; after that, the dialog shown and hidden
  // below must not bring the splash back.
  ASSERT_TRUE(splash.close());
  QDialog late;
  late.show();
  late.hide();
  EXPECT_FALSE(splash.isVisible());
}

// With the splash on and no hook, the data module raises a real modal box. A 20 ms timer finds
// that box, records whether any splash is visible at that moment, and presses Cancel.
TEST_F(StartupTest, RealQuestionDuringStartupIsNotCoveredBySplash) {
  writeConfig(QStringLiteral("1"));
  writeDbset(QStringLiteral("True"));  // names Vomark.db, which does not exist
  bool sawBox = false;
  bool splashOverBox = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    sawBox = true;
    splashOverBox = splashOverBox || splashVisible();
    // Clicking Cancel ends the box's own event loop; without it RunStartup would never return.
    box->button(QMessageBox::Cancel)->click();
  });
  watch.start(20);
  // No hook: the data module's question is a real box.
  EXPECT_EQ(RunStartup(), StartupOutcome::NotConnected);
  EXPECT_TRUE(sawBox);
  EXPECT_FALSE(splashOverBox);
  EXPECT_FALSE(splashVisible());  // start-up has ended
}

// A Yes to the hooked connection question runs the wizard stub, whose exec() starts its own loop.
// The zero-delay timer fires inside that loop while the wizard is shown, samples the splash, and
// rejects the wizard so exec() returns.
TEST_F(StartupTest, WizardOpenedFromTheConnectionQuestionIsNotCoveredBySplash) {
  writeConfig(QStringLiteral("1"));
  writeDbset(QStringLiteral("True"));
  MessageBoxHook boxes;
  boxes.queueAnswer(QMessageBox::Yes);  // "是": the connection wizard
  bool wizardShown = false;
  // Starts true so the test also fails if the timer never ran.
  bool splashOverWizard = true;
  OpenConnectionWizard = [&] {
    QDialog wizard;
    // Once its loop runs, the wizard showing.
    QTimer::singleShot(0, &wizard, [&] {
      wizardShown = wizard.isVisible();
      splashOverWizard = splashVisible();
      wizard.reject();
    });
    wizard.exec();
  };
  EXPECT_EQ(RunStartup(), StartupOutcome::NotConnected);
  OpenConnectionWizard = nullptr;
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_TRUE(wizardShown);
  EXPECT_FALSE(splashOverWizard);
}

// ---- start-up against a database of each engine ----

void installInitdbStub() {
  // Same stub as StartupTest::installInitdb, written through ProgramFolder() because
  // StartupEngineTest has no path() helper.
  QFile f(JoinPath(ProgramFolder(), QStringLiteral("Initdb")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("#!/bin/sh\n");
  f.close();
  f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// Runs once per database engine through EngineTest. Each run points a fresh program folder at the
// engine's temporary database by writing dbset.ini for it.
class StartupEngineTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(m_dir.isValid());
    SetProgramFolderOverride(m_dir.path());
    SetPasswordKeyOverride(DefaultPasswordKey());
    SplashScreen::StepPauseMs = 0;
    IniFile(m_dir.filePath(QStringLiteral("Config.ini")))
        .writeString(QStringLiteral("Others"), QStringLiteral("IsViewSplash"), QStringLiteral("0"));
    writeDbsetFor(temp().settings());
  }
  void TearDown() override {
    delete DM;
    DM = nullptr;
    ShowLoginWindow = nullptr;
    SetProgramFolderOverride({});
    SetPasswordKeyOverride({});
    EngineTest::TearDown();
  }
  // dbset.ini as the wizard writes it for these settings.
  void writeDbsetFor(const ConnectionSettings& c) {
    DbSettingsFile f;
    f.engine = EngineName(c.engine);
    f.dbName = c.database;
    // A positive port is joined to the server as "host,port", e.g. db.local and 5433 become
    // "db.local,5433"; ToConnectionSettings splits it back, as the test below shows.
    f.serverName = c.port > 0 ? QStringLiteral("%1,%2").arg(c.server).arg(c.port) : c.server;
    f.userId = c.user;
    f.password = EncodePassword(c.password);  // the test server's, empty when it has none
    // "False" selects the stored user and password; a trusted login ignores them (see
    // DbsetIniBecomesConnectionSettings).
    f.loginType = QStringLiteral("False");
    f.notView = QStringLiteral("True");
    ASSERT_TRUE(WriteDbSettings(DbSettingsPath(ProgramFolder()), f));
  }
  // Upper-cased and sorted, so the before/after comparison does not depend on how an engine cases
  // or orders table names.
  QStringList tables() {
    QStringList t = db().tableNames();
    for (QString& name : t) name = name.toUpper();
    t.sort();
    return t;
  }
  QTemporaryDir m_dir;
};

TEST_P(StartupEngineTest, DatabaseWithoutTheProgramsTablesGetsAClearMessageAndIsLeftAlone) {
  for (const bool foreignTable : {false, true}) {
    SCOPED_TRACE(foreignTable ? "another program's database" : "empty database");
    // The foreign table is added on the second pass, on top of the first pass's state; the first
    // pass must have added nothing.
    if (foreignTable) db().execute(QStringLiteral("CREATE TABLE orders(id int)"));
    const QStringList before = tables();
    installInitdbStub();
    MessageBoxHook boxes;
    ShellHook shell;
    boxes.queueAnswer(QMessageBox::Cancel);
    EXPECT_EQ(RunStartup(), StartupOutcome::NotConnected);
    EXPECT_FALSE(DbConnected);
    EXPECT_EQ(DM, nullptr);
    ASSERT_EQ(boxes.records().size(), 1);
    const QString text = boxes.records()[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("没有本程序的数据表"))) << text.toStdString();
    EXPECT_TRUE(text.contains(temp().settings().database)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("CLIENTINFO")));
    // The same three ways out as for a failed connection.
    EXPECT_EQ(boxes.records()[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_TRUE(shell.calls().isEmpty());
    // Nothing was added to a database that is not the program's.
    EXPECT_EQ(tables(), before);
  }
}

// After InstallTables, start-up reaches the login stub, which reads the options of the live
// connection held in DM->ADOCM.
TEST_P(StartupEngineTest, InstalledDatabaseStartsAndEveryConnectionHasATimeout) {
  InstallTables(db());
  QString options;
  ShowLoginWindow = [&] {
    options = DM->ADOCM->handle().connectOptions();
    return false;
  };
  MessageBoxHook boxes;
  EXPECT_EQ(RunStartup(), StartupOutcome::LoginCancelled);
  EXPECT_TRUE(boxes.records().isEmpty());
  if (engine() == DbEngine::PostgreSQL) {
    EXPECT_TRUE(options.contains(QStringLiteral("connect_timeout=10"))) << options.toStdString();
    // A connection asked for without a time-out still gets one.
    ConnectionSettings settings = temp().settings();
    // A zero time-out asks for none, yet the opened connection still carries the 10 s default.
    settings.connectTimeoutSeconds = 0;
    auto conn = Database::open(settings);
    ASSERT_TRUE(conn);
    EXPECT_TRUE(conn->handle().connectOptions().contains(QStringLiteral("connect_timeout=10")));
  }
}

VM_INSTANTIATE_ENGINE_TEST(StartupEngineTest);

// Walks one DbSettingsFile through ToConnectionSettings, changing a field at a time.
TEST(ConnectionSettingsTest, DbsetIniBecomesConnectionSettings) {
  SetPasswordKeyOverride(DefaultPasswordKey());
  DbSettingsFile f;  // defaults: SQL Server, (Local), Vomark, trusted login
  ConnectionSettings c = ToConnectionSettings(f, QStringLiteral("/app/"));
  EXPECT_EQ(c.engine, DbEngine::SqlServer);
  EXPECT_EQ(c.database, QStringLiteral("Vomark"));
  // The default "(Local)" server becomes localhost.
  EXPECT_EQ(c.server, QStringLiteral("localhost"));
  EXPECT_TRUE(c.osLogin);
  EXPECT_EQ(c.user, QStringLiteral("sa"));

  f.userId = QStringLiteral("crm");
  f.password = EncodePassword(QStringLiteral("pw"));
  c = ToConnectionSettings(f, QStringLiteral("/app/"));
  EXPECT_EQ(c.user, QStringLiteral("sa"));  // trusted login ignores the stored user
  EXPECT_TRUE(c.password.isEmpty());

  f.loginType = QStringLiteral("False");
  f.engine = QStringLiteral("PostgreSQL");
  // The "host,port" form splits at the comma into server db.local and port 5433.
  f.serverName = QStringLiteral("db.local,5433");
  c = ToConnectionSettings(f, QStringLiteral("/app/"));
  EXPECT_FALSE(c.osLogin);
  EXPECT_EQ(c.user, QStringLiteral("crm"));
  EXPECT_EQ(c.password, QStringLiteral("pw"));
  EXPECT_EQ(c.server, QStringLiteral("db.local"));
  EXPECT_EQ(c.port, 5433);
  EXPECT_EQ(c.connectTimeoutSeconds, 10);

  // Without a password too: no connection attempt may wait for ever.
  f.password.clear();
  EXPECT_EQ(ToConnectionSettings(f, QStringLiteral("/app/")).connectTimeoutSeconds, 10);

  f.engine = QStringLiteral("SQLite");
  f.dbName = QStringLiteral("Vomark.db");
  // A SQLite database name is joined to the folder passed in: "/app/" and "Vomark.db" give
  // "/app/Vomark.db".
  EXPECT_EQ(ToConnectionSettings(f, QStringLiteral("/app/")).database, QStringLiteral("/app/Vomark.db"));
  f.password = QStringLiteral("QQ");
  // "QQ" is not in the encoded password form, so the conversion throws instead of returning
  // settings.
  EXPECT_THROW(ToConnectionSettings(f, QStringLiteral("/app/")), PasswordFormatError);
  SetPasswordKeyOverride({});
}

// BeginLoad, SetStatus and EndLoad each set the text and percent; close() is refused until
// closeAllowed().
TEST(SplashTest, StepsShowTheirTextsAndCloseWaitsForTheTimer) {
  SplashScreen::StepPauseMs = 0;
  SplashScreen splash;
  EXPECT_EQ(splash.size(), QSize(589, 277));
  splash.BeginLoad();
  EXPECT_EQ(splash.statusText(), QStringLiteral("Loading ..."));  // the first showing replaces it
  splash.SetStatus(QStringLiteral("配置数据库..."), 30);
  EXPECT_EQ(splash.statusText(), QStringLiteral("配置数据库..."));
  EXPECT_EQ(splash.percent(), 30);
  EXPECT_FALSE(splash.close());  // refused during the first 1.5 s
  splash.EndLoad();
  EXPECT_EQ(splash.statusText(), QStringLiteral("装载完毕"));
  EXPECT_EQ(splash.percent(), 100);
  // Refused until its timer has run out, whenever that comes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return splash.closeAllowed(); }, 60000));
  EXPECT_TRUE(splash.close());
  splash.grab().save(QStringLiteral("/tmp/vm_splash.png"));
}

}  // namespace
