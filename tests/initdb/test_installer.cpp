// The installer on each engine: tables, field settings and dbset.ini.
#include "core/database/DatabaseSettings.h"
#include "core/database/Schema.h"
#include "core/users/PasswordScramble.h"
#include "initdb/InitdbCommand.h"
#include "initdb/Installer.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Query.h"
#include "platform/files/IniFile.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/FailingWrites.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace vm;

namespace {

class InstallTablesTest : public vmtest::EngineTest {};

// Drops a database a test made on the server. An autovacuum worker that
// has just started in it belongs to the server, and WITH (FORCE) may not
// end it ("must be a member of the role whose process is being
// terminated"): the drop is tried again once no such worker is in it, and
// given up (the database left, as TempDatabase leaves it) only when one
// never leaves.
void dropServerDatabase(const ConnectionSettings& admin, const QString& name) {
  auto a = Database::open(admin);
  ASSERT_TRUE(a);
  const auto workerIn = [&] {
    return QueryScalar(*a,
                       QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = lower(?) AND "
                                      "backend_type = 'autovacuum worker'"),
                       {name})
               .toInt() > 0;
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    try {
      a->execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
      return;
    } catch (const DbError&) {
      if (!QTest::qWaitFor([&] { return !workerIn(); }, 60000)) return;
    }
  }
}

TEST_P(InstallTablesTest, LeavesTheTablesTheProgramNeedsAndIsRepeatable) {
  InstallTables(db());
  for (const char* t : {"CLIENTINFO", "CLIENTMAIN", "CONTACT", "CLASS", "CLASSRECORD", "VIEWCFG", "XLOG"})
    EXPECT_TRUE(db().hasTable(QString::fromLatin1(t))) << t;
  const int fields = ClientFields().size() + 2;  // and the owner's name and department
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE TableName = 'CLIENTINFO'")).toInt(),
            fields);
  InstallTables(db());  // a second run adds nothing
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM VIEWCFG")).toInt(), fields);

  // Every field row names a real column, and the grid has columns to show.
  Query cols(db());
  cols.open(QStringLiteral("SELECT * FROM CLIENTINFO WHERE 1 = 0"));
  Query cfg(db());
  cfg.open(QStringLiteral("SELECT OldFieldName FROM VIEWCFG WHERE TableName = 'CLIENTINFO'"));
  while (cfg.next()) {
    const QString field = cfg.text(QStringLiteral("OldFieldName"));
    if (field == QLatin1String("Name") || field == QLatin1String("DeptName")) continue;  // from the view's joins
    EXPECT_GE(cols.columnIndex(field), 0) << field.toStdString();
  }
  // Every grid column has its place, so the order is the same on every engine.
  EXPECT_EQ(
      QueryScalar(db(), QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE IsDisplay = 1 AND DisplaySort IS NULL"))
          .toInt(),
      0);
  EXPECT_GE(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE IsDisplay = 1")).toInt(), 5);
  EXPECT_GE(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM VIEWCFG WHERE IsSeach = 1")).toInt(), 3);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT InputClass FROM VIEWCFG WHERE OldFieldName = 'Birthday'")).toInt(),
            3);
  // IsModify 0 marks the fields users edit (batch changes, details, renaming);
  // the key, the customer number (its own command), the photo and the view's
  // joined columns are not among them.
  const auto isModify = [this](const char* field) {
    return QueryScalar(db(), QStringLiteral("SELECT IsModify FROM VIEWCFG WHERE OldFieldName = ?"),
                       {QString::fromLatin1(field)})
        .toInt();
  };
  for (const char* field : {"ClientName", "ClientSex", "Birthday", "Remark", "COName"})
    EXPECT_EQ(isModify(field), 0) << field;
  for (const char* field : {"ClientID", "AutoID", "Photo", "Name", "DeptName"}) EXPECT_EQ(isModify(field), 1) << field;

  // The program's own start then completes it.
  UpgradeDatabase(db(), CreateMissingTables(db()));
  db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(1, 'x')"));
  EXPECT_GT(QueryScalar(db(), QStringLiteral("SELECT AUTOID FROM CLASSRECORD")).toInt(), 0);
}

VM_INSTANTIATE_ENGINE_TEST(InstallTablesTest);

TEST(InstallerTest, DefaultMakesTheEmbeddedDatabaseAndItsSettings) {
  QTemporaryDir dir;
  InstallOptions o;
  o.programFolder = dir.path();
  QString error;
  ASSERT_TRUE(RunInstaller(o, &error)) << error.toStdString();
  const IniFile ini(dir.filePath(QStringLiteral("dbset.ini")));
  EXPECT_EQ(ini.readString(QStringLiteral("Login"), QStringLiteral("Engine")), QStringLiteral("SQLite"));
  EXPECT_EQ(ini.readString(QStringLiteral("Login"), QStringLiteral("DBName")), QStringLiteral("Vomark.db"));
  EXPECT_EQ(ini.readString(QStringLiteral("Login"), QStringLiteral("NotView")), QStringLiteral("True"));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Vomark.db"))));
}

TEST(InstallerTest, PostgresTargetCreatesTheDatabaseAndStoresTheScrambledPassword) {
  ConnectionSettings pg;
  VM_REQUIRE_POSTGRES(QStringLiteral("postgres"), &pg);
  SetPasswordKeyOverride(DefaultPasswordKey());
  QTemporaryDir dir;
  InstallOptions o;
  o.programFolder = dir.path();
  o.engine = DbEngine::PostgreSQL;
  o.server = pg.server;
  o.port = pg.port;
  o.user = pg.user;
  o.password = pg.password;  // the test role's own: host connections need it
  o.database = QStringLiteral("VmtInstall_%1").arg(QCoreApplication::applicationPid());  // mixed case
  QString error;
  ASSERT_TRUE(RunInstaller(o, &error)) << error.toStdString();
  const DbSettingsFile f = ReadDbSettings(DbSettingsPath(dir.path()));
  EXPECT_EQ(f.engine, QStringLiteral("PostgreSQL"));
  EXPECT_EQ(f.dbName, QStringLiteral("vmtinstall_%1").arg(QCoreApplication::applicationPid()));
  EXPECT_EQ(f.loginType, QStringLiteral("False"));
  EXPECT_EQ(DecodePassword(f.password), pg.password);
  EXPECT_NE(f.password, pg.password);
  {
    auto db = Database::open(ToConnectionSettings(f, dir.path()), &error);
    ASSERT_TRUE(db) << error.toStdString();
    EXPECT_TRUE(db->hasTable(QStringLiteral("VIEWCFG")));
  }
  o.database = QStringLiteral("bad; DROP DATABASE postgres");
  o.force = true;  // past the settings of the first run, to the name check
  EXPECT_FALSE(RunInstaller(o, &error));
  dropServerDatabase(pg, QStringLiteral("vmtinstall_%1").arg(QCoreApplication::applicationPid()));
  SetPasswordKeyOverride({});
}

// A role that owns its database and may create nothing else: the installer
// completes that database and makes nothing in the maintenance database.
TEST(InstallerTest, PostgresDatabaseOwnedByTheRoleIsCompletedInPlace) {
  vmtest::TempDatabase temp(DbEngine::PostgreSQL, false);
  VM_REQUIRE_POSTGRES_DATABASE(temp);
  const ConnectionSettings& pg = temp.settings();
  SetPasswordKeyOverride(DefaultPasswordKey());
  QTemporaryDir dir;
  InstallOptions o;
  o.programFolder = dir.path();
  o.engine = DbEngine::PostgreSQL;
  o.server = pg.server;
  o.port = pg.port;
  o.user = pg.user;
  o.password = pg.password;
  o.database = pg.database;
  QString error;
  EXPECT_TRUE(RunInstaller(o, &error)) << error.toStdString();
  SetPasswordKeyOverride({});
  EXPECT_TRUE(temp.db().hasTable(QStringLiteral("CLIENTINFO")));
  EXPECT_TRUE(QueryScalar(temp.db(), QStringLiteral("SELECT to_regtype('citext') IS NOT NULL")).toBool());
  EXPECT_EQ(QueryScalar(temp.db(), QStringLiteral("SELECT len('ab  ')")).toInt(), 2);

  ConnectionSettings maintenance = pg;
  maintenance.database = QStringLiteral("postgres");
  auto admin = Database::open(maintenance, &error);
  ASSERT_TRUE(admin) << error.toStdString();
  EXPECT_FALSE(QueryScalar(*admin, QStringLiteral("SELECT to_regtype('citext') IS NOT NULL")).toBool());
  EXPECT_FALSE(QueryScalar(*admin, QStringLiteral("SELECT to_regprocedure('len(text)') IS NOT NULL")).toBool());
}

TEST(InstallerTest, CommandLineOptions) {
  InstallOptions o;
  QString error;
  EXPECT_TRUE(ParseInstallOptions({QStringLiteral("--engine"), QStringLiteral("postgresql"), QStringLiteral("--port"),
                                   QStringLiteral("5433"), QStringLiteral("--os-login")},
                                  &o, &error));
  EXPECT_EQ(o.engine, DbEngine::PostgreSQL);
  EXPECT_EQ(o.port, 5433);
  EXPECT_TRUE(o.osLogin);
  EXPECT_FALSE(o.force);
  EXPECT_TRUE(ParseInstallOptions({QStringLiteral("--force")}, &o, &error));
  EXPECT_TRUE(o.force);
  EXPECT_FALSE(ParseInstallOptions({QStringLiteral("--engine"), QStringLiteral("oracle")}, &o, &error));
  EXPECT_FALSE(ParseInstallOptions({QStringLiteral("--bogus")}, &o, &error));
}

// ---- an installation that is already there ----

QByteArray readBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A workstation set up for a server that may just be down.
const QByteArray kServerSettings =
    "[Login]\r\nEngine=PostgreSQL\r\nServerName=db.lan,5433\r\nDBName=crm_main\r\nUserID=crm\r\n"
    "Password=\r\nlogintype=False\r\nNotView=True\r\n";

class InitdbTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
  QString dbset() const { return m_dir.filePath(QStringLiteral("dbset.ini")); }
  void writeSettings(const QByteArray& bytes) {
    QFile file(dbset());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  int run(QStringList args, const PasswordPrompt& askPassword = {}) {
    console.clear();
    return RunInitdb(args << QStringLiteral("--folder") << m_dir.path(), &console, askPassword);
  }
  QTemporaryDir m_dir;
  QString console;
  MessageBoxHook boxes;
};

TEST_F(InitdbTest, BatchRunNeverReplacesSettingsWithoutForce) {
  const struct {
    const char* what;
    QByteArray old;
    const char* named;  // what the refusal says the old file pointed to
  } cases[] = {
      {"server settings", kServerSettings, "PostgreSQL 服务器 db.lan,5433 上的数据库 crm_main"},
      {"embedded", "[Login]\r\nEngine=SQLite\r\nDBName=Old.db\r\n", "内置数据库 (SQLite) 文件 Old.db"},
      {"no engine key: SQL Server", "[Login]\r\nServerName=(Local)\r\nDBName=Vomark\r\n",
       "SQL Server 服务器 (Local) 上的数据库 Vomark"},
      {"empty file", "", "文件中没有可读的数据库设置"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeSettings(c.old);
    EXPECT_EQ(run({QStringLiteral("--batch")}), 1);
    EXPECT_TRUE(console.startsWith(QStringLiteral("数据库安装失败："))) << console.toStdString();
    EXPECT_TRUE(console.contains(QString::fromUtf8(c.named))) << console.toStdString();
    EXPECT_TRUE(console.contains(QStringLiteral("--force")));
    EXPECT_EQ(readBytes(dbset()), c.old);
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("Vomark.db")))) << "refused before anything is made";
  }
  EXPECT_TRUE(boxes.records().isEmpty()) << "batch mode asks nothing";

  EXPECT_EQ(run({QStringLiteral("--batch"), QStringLiteral("--force")}), 0);
  EXPECT_EQ(console, QStringLiteral("数据库安装完成。"));
  EXPECT_EQ(ReadDbSettings(dbset()).engine, QStringLiteral("SQLite"));
}

TEST_F(InitdbTest, StartedByTheProgramItAsksBeforeReplacing) {
  writeSettings(kServerSettings);
  boxes.queueAnswer(QMessageBox::No);
  EXPECT_EQ(run({}), 1);
  ASSERT_EQ(boxes.records().size(), 1);
  const MessageBoxRecord question = boxes.records()[0];
  EXPECT_EQ(question.icon, QMessageBox::Question);
  EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_TRUE(question.text.contains(QStringLiteral("PostgreSQL 服务器 db.lan,5433 上的数据库 crm_main")))
      << question.text.toStdString();
  EXPECT_EQ(readBytes(dbset()), kServerSettings);
  EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("Vomark.db"))));

  boxes.clear();  // unanswered, as when nobody is there: the safe answer
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(readBytes(dbset()), kServerSettings);

  boxes.clear();
  boxes.queueAnswer(QMessageBox::Yes);
  EXPECT_EQ(run({}), 0);
  ASSERT_EQ(boxes.records().size(), 2);
  EXPECT_EQ(boxes.records()[1].text, QStringLiteral("数据库安装完成，请重新启动程序。"));
  EXPECT_EQ(ReadDbSettings(dbset()).engine, QStringLiteral("SQLite"));

  // With --force, or without settings, there is nothing to ask.
  boxes.clear();
  EXPECT_EQ(run({QStringLiteral("--force")}), 0);
  QFile::remove(dbset());
  EXPECT_EQ(run({}), 0);
  ASSERT_EQ(boxes.records().size(), 2);
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Information);
}

// The program itself, as a script runs it: the exit code tells.
TEST_F(InitdbTest, ProgramExitsNonZeroWhenItRefuses) {
  const QString program = qEnvironmentVariable("VM_PROGRAM_DIR") + QStringLiteral("/Initdb");
  ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
  writeSettings(kServerSettings);
  QProcess initdb;
  initdb.start(program, {QStringLiteral("--batch"), QStringLiteral("--folder"), m_dir.path()});
  ASSERT_TRUE(initdb.waitForFinished(60000));
  EXPECT_EQ(initdb.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(initdb.exitCode(), 1);
  const QString err = QString::fromUtf8(initdb.readAllStandardError());
  EXPECT_TRUE(err.contains(QStringLiteral("crm_main"))) << err.toStdString();
  EXPECT_TRUE(initdb.readAllStandardOutput().isEmpty());
  EXPECT_EQ(readBytes(dbset()), kServerSettings);
}

int modeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 0777);
}

// dbset.ini holds the scrambled database password and Vomark.db the
// customers: the installer makes them (and the database's journals) for
// their owner alone, even under a umask that lets others read; settings
// that are there keep their mode.
TEST_F(InitdbTest, InstalledFilesAreReadableByTheirOwnerOnly) {
  const QString program = qEnvironmentVariable("VM_PROGRAM_DIR") + QStringLiteral("/Initdb");
  ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
  const mode_t oldMask = ::umask(022);
  const auto install = [&](QStringList extra) {
    QProcess initdb;
    initdb.start(program, QStringList{QStringLiteral("--batch"), QStringLiteral("--folder"), m_dir.path()} + extra);
    EXPECT_TRUE(initdb.waitForFinished(60000));
    EXPECT_EQ(initdb.exitCode(), 0) << initdb.readAllStandardError().toStdString();
  };
  install({});
  EXPECT_EQ(modeOf(dbset()), 0600);
  const QString database = m_dir.filePath(QStringLiteral("Vomark.db"));
  EXPECT_EQ(modeOf(database), 0600);
  for (const char* journal : {"-wal", "-shm"})
    if (QFile::exists(database + QLatin1String(journal))) EXPECT_EQ(modeOf(database + QLatin1String(journal)), 0600);

  ASSERT_EQ(::chmod(QFile::encodeName(dbset()).constData(), 0640), 0);
  install({QStringLiteral("--force")});
  EXPECT_EQ(modeOf(dbset()), 0640);
  ::umask(oldMask);
}

// -h and --help print the options; a command line the installer cannot
// read is refused with them, before anything is made.
TEST_F(InitdbTest, UsageForHelpAndForACommandLineItCannotRead) {
  const struct {
    const char* what;
    QStringList args;
    int code;
    QString starts;  // the console text's start
  } cases[] = {
      {"--help", {QStringLiteral("--help")}, 0, QStringLiteral("用法：Initdb")},
      {"-h", {QStringLiteral("-h")}, 0, QStringLiteral("用法：Initdb")},
      {"help wins over other options",
       {QStringLiteral("--bogus"), QStringLiteral("-h")},
       0,
       QStringLiteral("用法：Initdb")},
      {"unknown option, batch",
       {QStringLiteral("--batch"), QStringLiteral("--bogus")},
       2,
       QStringLiteral("数据库安装失败：未知的参数：--bogus")},
      {"unknown engine, batch",
       {QStringLiteral("--batch"), QStringLiteral("--engine"), QStringLiteral("oracle")},
       2,
       QStringLiteral("数据库安装失败：未知的数据库类型：oracle")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.args), c.code);
    EXPECT_TRUE(console.startsWith(c.starts)) << console.toStdString();
    EXPECT_TRUE(console.contains(QStringLiteral("--engine sqlite|postgresql|sqlserver"))) << console.toStdString();
    EXPECT_FALSE(QFile::exists(dbset()));
  }
  EXPECT_TRUE(boxes.records().isEmpty()) << "no window";
  EXPECT_TRUE(RunsWithoutWindow({QStringLiteral("--help")}));
  EXPECT_TRUE(RunsWithoutWindow({QStringLiteral("--batch")}));
  EXPECT_FALSE(RunsWithoutWindow({QStringLiteral("--force")}));
}

// The program as a newcomer types it: no display is needed, the usage goes
// to stdout for help and to stderr with exit code 2 for a wrong option.
TEST_F(InitdbTest, ProgramPrintsItsUsageWithoutADisplay) {
  const QString program = qEnvironmentVariable("VM_PROGRAM_DIR") + QStringLiteral("/Initdb");
  ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // A window would need this display, which is not there: Qt would abort.
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  const struct {
    const char* what;
    QStringList args;
    int code;
    bool onStdout;
  } cases[] = {
      {"--help", {QStringLiteral("--help")}, 0, true},
      {"-h", {QStringLiteral("-h")}, 0, true},
      {"unknown option, batch", {QStringLiteral("--batch"), QStringLiteral("--bogus")}, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QProcess initdb;
    initdb.setProcessEnvironment(env);
    initdb.start(program, QStringList(c.args) << QStringLiteral("--folder") << m_dir.path());
    ASSERT_TRUE(initdb.waitForFinished(60000));
    EXPECT_EQ(initdb.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(initdb.exitCode(), c.code);
    const QString out = QString::fromUtf8(initdb.readAllStandardOutput());
    const QString err = QString::fromUtf8(initdb.readAllStandardError());
    EXPECT_TRUE((c.onStdout ? out : err).contains(QStringLiteral("用法：Initdb")))
        << out.toStdString() << err.toStdString();
    EXPECT_TRUE((c.onStdout ? err : out).isEmpty()) << (c.onStdout ? err : out).toStdString();
  }
  EXPECT_FALSE(QFile::exists(dbset()));
}

// scripts/run on a fresh checkout: the first-run step makes the embedded
// database where there is no dbset.ini, and leaves one that is there.
TEST_F(InitdbTest, FirstRunMakesTheEmbeddedDatabaseOnlyWithoutSettings) {
  const QString script = qEnvironmentVariable("VM_SOURCE_DIR") + QStringLiteral("/scripts/first-run-db");
  ASSERT_TRUE(QFileInfo(script).isExecutable()) << script.toStdString();
  const auto firstRun = [&] {
    QProcess p;
    p.start(script, {qEnvironmentVariable("VM_PROGRAM_DIR"), m_dir.path()});
    EXPECT_TRUE(p.waitForFinished(60000));
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  };
  EXPECT_EQ(firstRun(), 0);
  ASSERT_TRUE(QFile::exists(dbset()));
  EXPECT_EQ(ReadDbSettings(dbset()).engine, QStringLiteral("SQLite"));

  writeSettings(kServerSettings);
  EXPECT_EQ(firstRun(), 0);
  EXPECT_EQ(readBytes(dbset()), kServerSettings);
}

TEST_F(InitdbTest, SettingsDbsetIniCannotHoldAreRefused) {
  const struct {
    const char* option;
    const char* message;
  } cases[] = {
      {"--password", "密码中含有无法保存的字符，请修改。"},
      {"--user", "登录名中含有无法保存的字符，请修改。"},
      {"--server", "服务器中含有无法保存的字符，请修改。"},
      {"--database", "数据库名中含有无法保存的字符，请修改。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    EXPECT_EQ(run({QStringLiteral("--batch"), QStringLiteral("--engine"), QStringLiteral("postgresql"),
                   QString::fromLatin1(c.option), QStringLiteral("Straße1")}),
              1);
    EXPECT_EQ(console, QStringLiteral("数据库安装失败：") + QString::fromUtf8(c.message));
    EXPECT_FALSE(QFile::exists(dbset()));
  }
}

// A disk that is full when dbset.ini is written. On PostgreSQL nothing else
// of the installation lands on the local disk, so that write is the one
// that fails: the old file stays and the run says it failed.
TEST_F(InitdbTest, FullDiskFailsTheInstallAndKeepsTheOldSettings) {
  ConnectionSettings pg;
  VM_REQUIRE_POSTGRES(QStringLiteral("postgres"), &pg);
  const QString name = QStringLiteral("vmtfull_%1").arg(QCoreApplication::applicationPid());
  const QStringList args = {QStringLiteral("--batch"),    QStringLiteral("--force"),
                            QStringLiteral("--engine"),   QStringLiteral("postgresql"),
                            QStringLiteral("--server"),   pg.server,
                            QStringLiteral("--port"),     QString::number(pg.port),
                            QStringLiteral("--user"),     pg.user,
                            QStringLiteral("--password"), pg.password,
                            QStringLiteral("--database"), name};
  for (const bool withOldFile : {true, false}) {
    SCOPED_TRACE(withOldFile ? "old settings" : "no settings yet");
    QFile::remove(dbset());
    if (withOldFile) writeSettings(kServerSettings);
    int code = 0;
    {
      vmtest::FailingWrites full;
      ASSERT_TRUE(full.active());
      code = run(args);
    }
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(console.startsWith(QStringLiteral("数据库安装失败："))) << console.toStdString();
    if (withOldFile)
      EXPECT_EQ(readBytes(dbset()), kServerSettings);
    else
      EXPECT_FALSE(QFile::exists(dbset()));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), withOldFile ? 1 : 0);
  }
  EXPECT_EQ(run(args), 0) << console.toStdString();  // with room on the disk again
  EXPECT_EQ(ReadDbSettings(dbset()).dbName, name);
  dropServerDatabase(pg, name);
}

// A server password left off the command line (where the process list shows
// it) comes from VOMARK_DB_PASSWORD, else from a question on the terminal;
// the embedded database and a login as the system user need none.
TEST_F(InitdbTest, PasswordFromTheEnvironmentOrAskedWhenLeftOut) {
  ConnectionSettings pg;
  VM_REQUIRE_POSTGRES(QStringLiteral("postgres"), &pg);
  SetPasswordKeyOverride(DefaultPasswordKey());
  const QString name = QStringLiteral("vmtpw_%1").arg(QCoreApplication::applicationPid());
  const QStringList server = {QStringLiteral("--batch"),    QStringLiteral("--force"),
                              QStringLiteral("--engine"),   QStringLiteral("postgresql"),
                              QStringLiteral("--server"),   pg.server,
                              QStringLiteral("--port"),     QString::number(pg.port),
                              QStringLiteral("--user"),     pg.user,
                              QStringLiteral("--database"), name};
  const QByteArray saved = qgetenv(kPasswordVariable);
  const bool wasSet = qEnvironmentVariableIsSet(kPasswordVariable);
  QStringList prompts;
  const PasswordPrompt ask = [&](const QString& prompt, QString* password) {
    prompts << prompt;
    *password = pg.password;
    return true;
  };
  const struct {
    const char* what;
    QStringList args;
    const char* environment;  // nullptr: VOMARK_DB_PASSWORD not set, else set to the password
    int prompts;
  } cases[] = {
      {"from the environment", server, "set", 0},
      {"asked", server, nullptr, 1},
      {"on the command line", QStringList(server) << QStringLiteral("--password") << pg.password, nullptr, 0},
      {"embedded database", {QStringLiteral("--batch"), QStringLiteral("--force")}, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prompts.clear();
    if (c.environment)
      qputenv(kPasswordVariable, pg.password.toUtf8());
    else
      qunsetenv(kPasswordVariable);
    EXPECT_EQ(run(c.args, ask), 0) << console.toStdString();
    EXPECT_EQ(prompts.size(), c.prompts);
    if (c.prompts)
      EXPECT_EQ(prompts.first(), QStringLiteral("数据库服务器 %1 上登录名 %2 的密码：").arg(pg.server, pg.user));
    if (c.args.contains(QStringLiteral("postgresql")))
      EXPECT_EQ(DecodePassword(ReadDbSettings(dbset()).password), pg.password) << "stored for the program";
  }
  if (wasSet)
    qputenv(kPasswordVariable, saved);
  else
    qunsetenv(kPasswordVariable);
  dropServerDatabase(pg, name);
  SetPasswordKeyOverride({});
}

// The common failures to reach a server, as a newcomer meets them: the
// server's words, with what they mean in Chinese before them.
TEST_F(InitdbTest, ConnectionFailuresAreExplainedBesideTheServersWords) {
  ConnectionSettings pg;
  VM_REQUIRE_POSTGRES(QStringLiteral("postgres"), &pg);
  const struct {
    const char* what;
    QString server;
    int port;
    QString password;
    const char* explained;  // the start of the explanation
    const char* serverWords;
  } cases[] = {
      {"wrong password", pg.server, pg.port, QStringLiteral("not the password"), "密码不对",
       "password authentication failed"},
      {"nothing listens", QStringLiteral("127.0.0.1"), 1, pg.password, "服务器拒绝连接", "Connection refused"},
      {"unknown host", QStringLiteral("no-such-host.invalid"), pg.port, pg.password, "找不到这台服务器",
       "could not translate host name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QStringList args = {QStringLiteral("--batch"),
                              QStringLiteral("--engine"),
                              QStringLiteral("postgresql"),
                              QStringLiteral("--server"),
                              c.server,
                              QStringLiteral("--port"),
                              QString::number(c.port),
                              QStringLiteral("--user"),
                              pg.user,
                              QStringLiteral("--password"),
                              c.password,
                              QStringLiteral("--database"),
                              QStringLiteral("vmt_never_made")};
    EXPECT_EQ(run(args), 1);
    EXPECT_TRUE(console.startsWith(QStringLiteral("数据库安装失败：") + QString::fromUtf8(c.explained)))
        << console.toStdString();
    EXPECT_TRUE(console.contains(QStringLiteral("服务器的原话：")) && console.contains(QLatin1String(c.serverWords)))
        << console.toStdString();
    EXPECT_FALSE(QFile::exists(dbset()));
  }
}

// Without a display Initdb, asked for a window, says so in Chinese and ends
// with a failure code, where Qt would abort it.
TEST_F(InitdbTest, ProgramWithoutADisplaySaysSoAndFails) {
  const QString program = qEnvironmentVariable("VM_PROGRAM_DIR") + QStringLiteral("/Initdb");
  ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  const struct {
    const char* what;
    QString display;  // empty: none set
  } cases[] = {{"no display set", {}}, {"a display nobody answers", QStringLiteral(":97")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QProcessEnvironment e = env;
    if (!c.display.isEmpty()) e.insert(QStringLiteral("DISPLAY"), c.display);
    QProcess initdb;
    initdb.setProcessEnvironment(e);
    initdb.start(program, {QStringLiteral("--folder"), m_dir.path()});
    ASSERT_TRUE(initdb.waitForFinished(60000));
    EXPECT_EQ(initdb.exitStatus(), QProcess::NormalExit) << "ended, not aborted";
    EXPECT_EQ(initdb.exitCode(), 1);
    const QString err = QString::fromUtf8(initdb.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Initdb 需要图形界面"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("--batch"))) << err.toStdString();
  }
  EXPECT_FALSE(QFile::exists(dbset()));
}

}  // namespace
