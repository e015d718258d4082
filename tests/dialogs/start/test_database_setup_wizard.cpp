// The connection wizard driven through its widgets: pages, the saved
// dbset.ini, the settings memo, the server list and real connection tests.
#include "core/database/DataModule.h"
#include "core/database/DatabaseSettings.h"
#include "core/users/PasswordScramble.h"
#include "dialogs/start/DatabaseSetupWizard.h"
#include "dialogs/start/Startup.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/SqliteLocks.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Each test gets a fresh temporary program folder, so dbset.ini and any other file the wizard
// touches start absent. TearDown deletes a wizard that was not freed and removes both overrides.
class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    SetProgramFolderOverride(m_dir.path());
    // Uses the default password key, so EncodePassword and DecodePassword in the tests match what
    // the wizard stores.
    SetPasswordKeyOverride(DefaultPasswordKey());
  }
  void TearDown() override {
    delete wizard.data();
    SetProgramFolderOverride({});
    SetPasswordKeyOverride({});
  }
  QString path(const QString& name) const { return m_dir.filePath(name); }
  QString dbset() const { return path(QStringLiteral("dbset.ini")); }
  QString login(const char* key) const {
    return IniFile(dbset()).readString(QStringLiteral("Login"), QString::fromLatin1(key), QStringLiteral("<none>"));
  }
  void open() {
    wizard = new DatabaseSetupWizard;
    wizard->show();
  }
  // Near the left edge: check boxes and radio buttons take clicks on their
  // indicator and text only.
  void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); }
  void toPage(int n) {
    while (wizard->pageNumber() < n) click(wizard->btnNext);
  }
  // QTest types Latin-1 only; other text arrives as input-method text does.
  void type(QLineEdit* edit, const QString& text) {
    edit->clear();
    // ASCII characters go in as key clicks; anything else is inserted whole. For example, "密码"
    // arrives as two inserts, while "p w " is typed as four keys.
    for (QChar ch : text) {
      if (ch.unicode() < 0x80)
        QTest::keyClick(edit, ch.toLatin1());
      else
        edit->insert(QString(ch));
    }
  }
  void typeServer(const QString& text) {
    // Clears the editable combo's text, types into its line edit, and stops the test if the text
    // did not land as typed.
    wizard->cboxSer->clearEditText();
    QTest::keyClicks(wizard->cboxSer->lineEdit(), text);
    ASSERT_EQ(wizard->cboxSer->currentText(), text);
  }
  // The wizard frees itself on closing.
  bool closedAndFreed() {
    // Deferred deletes run only when those posted events are sent. The QPointer becomes null once
    // the wizard is deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return wizard.isNull();
  }
  // Returns an empty string when no box was shown.
  QString lastBox() const { return boxes.records().isEmpty() ? QString() : boxes.records().last().text; }

  QTemporaryDir m_dir;
  QPointer<DatabaseSetupWizard> wizard;
  MessageBoxHook boxes;
};

TEST_F(WizardTest, PagesGoForwardAndBackAndTheLastOffersOnlyFinish) {
  open();
  EXPECT_EQ(wizard->windowTitle(), QStringLiteral("数据库配置向导"));
  EXPECT_EQ(wizard->pgc1->currentWidget(), wizard->ts1);
  EXPECT_FALSE(wizard->btnPre->isEnabled());
  EXPECT_FALSE(wizard->grp1->isVisible()) << "no settings yet";

  click(wizard->btnNext);
  EXPECT_EQ(wizard->pgc1->currentWidget(), wizard->ts2);
  EXPECT_TRUE(wizard->btnPre->isEnabled());
  click(wizard->btnPre);
  EXPECT_EQ(wizard->pgc1->currentWidget(), wizard->ts1);
  EXPECT_FALSE(wizard->btnPre->isEnabled());

  // Going from page 0 to page 3 reaches the fourth tab.
  toPage(3);
  EXPECT_EQ(wizard->pgc1->currentWidget(), wizard->ts4);
  EXPECT_FALSE(wizard->btnPre->isVisible());
  EXPECT_FALSE(wizard->btnNext->isVisible());
  EXPECT_EQ(wizard->btnclose->text(), QStringLiteral("完成"));
  // The check box starts ticked, and a ticked box is stored as NotView True.
  EXPECT_TRUE(wizard->chkNext->isChecked());
}

TEST_F(WizardTest, ClosingBeforeTheLastPageSavesNothing) {
  // Closes from the second and third pages after typing a database name; neither close may write
  // the file or show a box.
  for (int page : {1, 2}) {
    open();
    toPage(page);
    type(wizard->edtdbname, QStringLiteral("other"));
    click(wizard->btnclose);
    EXPECT_TRUE(closedAndFreed()) << page;
  }
  EXPECT_FALSE(QFile::exists(dbset()));
  EXPECT_TRUE(boxes.records().isEmpty());
}

TEST_F(WizardTest, FinishWritesWhatIsTyped) {
  const struct {
    const char* what;
    DbEngine engine;
    bool osLogin;
    bool notAgain;
    QString server, database, user, password;
    const char* engineKey;
  } cases[] = {
      {"sql server login", DbEngine::SqlServer, false, true, QStringLiteral("192.168.1.5"), QStringLiteral("crm"),
       QStringLiteral("sa"), QStringLiteral("p w "), "SQLServer"},
      {"windows login keeps user and password", DbEngine::SqlServer, true, true, QStringLiteral("srv"),
       QStringLiteral("vomark"), QStringLiteral("boss"), QStringLiteral("k1"), "SQLServer"},
      {"postgres, ask again next time", DbEngine::PostgreSQL, false, false, QStringLiteral("db.lan:5433"),
       QStringLiteral("vomark"), QStringLiteral("crm"), QStringLiteral("密码"), "PostgreSQL"},
      {"embedded", DbEngine::SQLite, false, true, QStringLiteral("127.0.0.1"), QStringLiteral("data/Vomark.db"),
       QStringLiteral("sa"), QString(), "SQLite"},
  };
  for (const auto& c : cases) {
    // Removing the file and clearing the boxes means each case's results come from that case
    // alone.
    QFile::remove(dbset());
    boxes.clear();
    open();
    toPage(2);
    wizard->setEngine(c.engine);
    // The embedded engine skips the server and login fields, which are disabled for it.
    if (c.engine != DbEngine::SQLite) {
      typeServer(c.server);
      click(c.osLogin ? wizard->rbwin : wizard->rbsql);
      type(wizard->edtname, c.user);
      type(wizard->edtpass, c.password);
    }
    type(wizard->edtdbname, c.database);
    toPage(3);
    // Clicks only to untick, since the box starts ticked.
    if (!c.notAgain) click(wizard->chkNext);
    // On the last page this button is Finish.
    click(wizard->btnclose);

    ASSERT_EQ(boxes.records().size(), 1) << c.what;
    EXPECT_EQ(boxes.records()[0].text, QStringLiteral("数据库配置后，需要重新启动程序才能生效。"));
    EXPECT_EQ(boxes.records()[0].title, QStringLiteral("提示"));
    EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Information);
    EXPECT_TRUE(closedAndFreed()) << c.what;

    // NotView is written as "True" or "False", and NeedsDatabaseSetup is its inverse.
    EXPECT_EQ(login("Engine"), QString::fromLatin1(c.engineKey)) << c.what;
    EXPECT_EQ(login("DBName"), c.database) << c.what;
    EXPECT_EQ(login("NotView"), c.notAgain ? QStringLiteral("True") : QStringLiteral("False")) << c.what;
    EXPECT_EQ(NeedsDatabaseSetup(ProgramFolder()), !c.notAgain) << c.what;
    // For the embedded engine only the keys shared by every engine are checked.
    if (c.engine == DbEngine::SQLite) continue;
    EXPECT_EQ(login("ServerName"), c.server) << c.what;
    EXPECT_EQ(login("UserID"), c.user) << c.what;
    EXPECT_EQ(login("logintype"), c.osLogin ? QStringLiteral("True") : QStringLiteral("False")) << c.what;
    // Stored scrambled, as typed (blanks included), never in clear.
    EXPECT_EQ(IniFile(dbset()).readString(QStringLiteral("Login"), QStringLiteral("Password")).size(),
              c.password.isEmpty() ? 0 : EncodePassword(c.password).size());
    EXPECT_EQ(DecodePassword(login("Password")), c.password) << c.what;
    if (!c.password.isEmpty()) {
      EXPECT_NE(login("Password"), c.password);
    }
  }
}

// dbset.ini is GBK: "Straße1" would be saved as "Stra?e1" and never
// connect. Leaving the page and testing the connection both refuse it, say
// which field holds it and put the caret there.
TEST_F(WizardTest, TextDbsetIniCannotHoldIsRefusedWhereItIsTyped) {
  // Each field is paired with the exact warning that names it.
  const struct {
    const char* field;
    const char* message;
  } cases[] = {
      {"server", "服务器中含有无法保存的字符，请修改。"},
      {"database", "数据库名中含有无法保存的字符，请修改。"},
      {"user", "登录名中含有无法保存的字符，请修改。"},
      {"password", "密码中含有无法保存的字符，请修改。"},
  };
  const QString bad = QStringLiteral("Straße1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string field = c.field;
    open();
    toPage(2);
    wizard->setEngine(DbEngine::PostgreSQL);
    QWidget* edit = nullptr;
    if (field == "server") {
      // The server is a combo box, so the bad text goes in through setEditText rather than typing.
      wizard->cboxSer->setEditText(bad);
      edit = wizard->cboxSer;
    } else {
      QLineEdit* line = field == "database" ? wizard->edtdbname : field == "user" ? wizard->edtname : wizard->edtpass;
      type(line, bad);
      edit = line;
    }
    // Next and the connection test (btn4) must both refuse. Focus is moved to the close button
    // first, so the check proves that the wizard moved it back.
    for (QPushButton* button : {wizard->btnNext, wizard->btn4}) {
      boxes.clear();
      wizard->btnclose->setFocus();
      click(button);
      ASSERT_EQ(boxes.records().size(), 1);
      EXPECT_EQ(boxes.records()[0].text, QString::fromUtf8(c.message));
      EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Warning);
      EXPECT_EQ(wizard->pageNumber(), 2) << "stays on the page";
      QWidget* focus = wizard->focusWidget();
      // For the server, focus can land on the combo's own line edit, which is a child of it.
      EXPECT_TRUE(focus == edit || edit->isAncestorOf(focus)) << (focus ? focus->objectName().toStdString() : "none");
    }
    delete wizard.data();
  }
  EXPECT_FALSE(QFile::exists(dbset()));

  // Corrected, it goes through and is stored exactly.
  boxes.clear();
  open();
  toPage(2);
  wizard->setEngine(DbEngine::PostgreSQL);
  // The bad password is refused at Next, replaced, and then saved. The round trip keeps the blank
  // and the non-Latin characters.
  type(wizard->edtpass, bad);
  click(wizard->btnNext);
  type(wizard->edtpass, QStringLiteral("Strasse1 密码"));
  toPage(3);
  click(wizard->btnclose);
  EXPECT_EQ(DecodePassword(login("Password")), QStringLiteral("Strasse1 密码"));
}

TEST_F(WizardTest, SavedSettingsAreWhatStartUpConnectsWith) {
  open();
  toPage(2);
  wizard->setEngine(DbEngine::PostgreSQL);
  // A comma separates the port here: "db.lan,6000" becomes server db.lan and port 6000. The
  // database and user keep the PostgreSQL defaults.
  typeServer(QStringLiteral("db.lan,6000"));
  type(wizard->edtpass, QStringLiteral("s3"));
  toPage(3);
  click(wizard->btnclose);
  // Reads the file through the same functions that start-up uses.
  const ConnectionSettings c = ToConnectionSettings(ReadDbSettings(dbset()), ProgramFolder());
  EXPECT_EQ(c.engine, DbEngine::PostgreSQL);
  EXPECT_EQ(c.server, QStringLiteral("db.lan"));
  EXPECT_EQ(c.port, 6000);
  EXPECT_EQ(c.database, QStringLiteral("vomark"));
  EXPECT_EQ(c.user, QStringLiteral("postgres")) << "the engine's administrator replaces the other engine's default";
  EXPECT_EQ(c.password, QStringLiteral("s3"));
}

TEST_F(WizardTest, EngineChoiceSetsTextsDefaultsAndWhichFieldsApply) {
  open();
  toPage(2);
  EXPECT_EQ(wizard->selectedEngine(), DbEngine::SQLite) << "without settings the embedded database";
  EXPECT_FALSE(wizard->cboxSer->isEnabled());
  EXPECT_FALSE(wizard->edtname->isEnabled());
  EXPECT_EQ(wizard->edtdbname->text(), QStringLiteral("Vomark.db"));
  EXPECT_EQ(wizard->lbl13->text(), QStringLiteral("(默认为Vomark.db)"));

  wizard->setEngine(DbEngine::SqlServer);
  EXPECT_TRUE(wizard->cboxSer->isEnabled());
  EXPECT_EQ(wizard->cboxSer->currentText(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(wizard->rbwin->text(), QStringLiteral("Windows身份验证(&W)"));
  EXPECT_EQ(wizard->rbsql->text(), QStringLiteral("SQL Server 身份验证(Q)"));
  EXPECT_TRUE(wizard->rbsql->isChecked());
  EXPECT_EQ(wizard->edtname->text(), QStringLiteral("sa"));
  EXPECT_EQ(wizard->edtdbname->text(), QStringLiteral("vomark"));
  EXPECT_EQ(wizard->lbl13->text(), QStringLiteral("(默认为vomark)"));
  EXPECT_EQ(wizard->edtpass->echoMode(), QLineEdit::Password);

  wizard->setEngine(DbEngine::PostgreSQL);
  EXPECT_EQ(wizard->rbwin->text(), QStringLiteral("操作系统用户登录(&W)"));
  EXPECT_EQ(wizard->edtname->text(), QStringLiteral("postgres"));

  // Values the user typed survive a later engine switch, unlike the defaults, which were replaced
  // between SQL Server and PostgreSQL.
  type(wizard->edtname, QStringLiteral("crm"));
  type(wizard->edtdbname, QStringLiteral("sales"));
  wizard->setEngine(DbEngine::SqlServer);
  EXPECT_EQ(wizard->edtname->text(), QStringLiteral("crm")) << "what the user typed stays";
  EXPECT_EQ(wizard->edtdbname->text(), QStringLiteral("sales"));
}

TEST_F(WizardTest, MemoShowsTheSettingsInUse) {
  // Each case writes its own [Login] section. The memo is compared line by line, joined with '\n'.
  // An empty engine writes no Engine key, and that file is read as SQL Server.
  const struct {
    const char* engine;
    const char* loginType;
    QStringList lines;
    DbEngine selected;
  } cases[] = {
      {"",
       "False",
       {QStringLiteral("SQL Server: srv"), QStringLiteral("数据库名: crm"),
        QStringLiteral("连接方式: SQL Server身份认证"), QStringLiteral("登陆名: boss")},
       DbEngine::SqlServer},
      {"SQLServer",
       "True",
       {QStringLiteral("SQL Server: srv"), QStringLiteral("数据库名: crm"),
        QStringLiteral("连接方式: windows身份认证")},
       DbEngine::SqlServer},
      {"PostgreSQL",
       "false",  // only exactly "False" names the user
       {QStringLiteral("PostgreSQL: srv"), QStringLiteral("数据库名: crm"),
        QStringLiteral("连接方式: PostgreSQL身份认证")},
       DbEngine::PostgreSQL},
      {"SQLite", "True", {QStringLiteral("内置数据库: crm")}, DbEngine::SQLite},
  };
  for (const auto& c : cases) {
    QFile::remove(dbset());
    IniFile ini(dbset());
    // An empty engine string means no Engine key is written.
    if (*c.engine) ini.writeString(QStringLiteral("Login"), QStringLiteral("Engine"), QString::fromLatin1(c.engine));
    ini.writeString(QStringLiteral("Login"), QStringLiteral("ServerName"), QStringLiteral("srv"));
    ini.writeString(QStringLiteral("Login"), QStringLiteral("DBName"), QStringLiteral("crm"));
    ini.writeString(QStringLiteral("Login"), QStringLiteral("UserID"), QStringLiteral("boss"));
    ini.writeString(QStringLiteral("Login"), QStringLiteral("logintype"), QString::fromLatin1(c.loginType));
    open();
    // The settings group appears only when saved settings exist.
    EXPECT_TRUE(wizard->grp1->isVisible()) << c.engine;
    EXPECT_EQ(wizard->mmoinfo->toPlainText(), c.lines.join('\n')) << c.engine;
    EXPECT_EQ(wizard->selectedEngine(), c.selected) << c.engine;
    // Saved settings fill the memo and the engine choice, but not the fields.
    EXPECT_EQ(wizard->cboxSer->currentText(), QStringLiteral("127.0.0.1")) << "fields keep their initial values";
    delete wizard.data();
  }
}

TEST_F(WizardTest, ServerListIsTheRememberedServersAndTheLocalHost) {
  open();
  toPage(2);
  EXPECT_FALSE(wizard->lbl10->isEnabled()) << "the embedded database has no server";
  wizard->setEngine(DbEngine::SqlServer);
  // Clicking the label fills the server list. With nothing remembered, it holds only 127.0.0.1.
  click(wizard->lbl10);
  ASSERT_EQ(wizard->cboxSer->count(), 1);
  EXPECT_EQ(wizard->cboxSer->currentText(), QStringLiteral("127.0.0.1"));
  delete wizard.data();

  // Saves alpha, beta:5433 and ALPHA in turn. They come back as ALPHA then beta:5433: the latest
  // save is first, and alpha and ALPHA count as one server, keeping the latest spelling.
  for (const QString& server : {QStringLiteral("alpha"), QStringLiteral("beta:5433"), QStringLiteral("ALPHA")}) {
    open();
    toPage(2);
    wizard->setEngine(DbEngine::PostgreSQL);
    typeServer(server);
    toPage(3);
    click(wizard->btnclose);
  }
  EXPECT_EQ(RememberedServers(ProgramFolder()), (QStringList{QStringLiteral("ALPHA"), QStringLiteral("beta:5433")}));
  open();
  toPage(2);
  wizard->setEngine(DbEngine::PostgreSQL);
  click(wizard->lbl10);
  QStringList items;
  for (int i = 0; i < wizard->cboxSer->count(); ++i) items << wizard->cboxSer->itemText(i);
  // The local host is appended after the remembered servers.
  EXPECT_EQ(items, (QStringList{QStringLiteral("ALPHA"), QStringLiteral("beta:5433"), QStringLiteral("127.0.0.1")}));
  EXPECT_EQ(wizard->cboxSer->currentText(), QStringLiteral("ALPHA")) << "the first is selected";
  EXPECT_EQ(login("ServerName"), QStringLiteral("ALPHA")) << "the settings themselves are untouched";
}

// Connection tests: the outcome boxes for each case the button meets.
class WizardConnectionTest : public WizardTest {
 protected:
  // Fills page 2 and presses the connection test. Exactly one box is expected, the wizard must
  // stay on page 2 and the wait cursor must be gone. The boxes are kept for expectOutcome after
  // the wizard is deleted.
  void test(DbEngine engine, const QString& server, const QString& database, const QString& user,
            const QString& password) {
    boxes.clear();
    open();
    toPage(2);
    wizard->setEngine(engine);
    if (engine != DbEngine::SQLite) {
      typeServer(server);
      type(wizard->edtname, user);
      type(wizard->edtpass, password);
    }
    type(wizard->edtdbname, database);
    click(wizard->btn4);
    ASSERT_EQ(boxes.records().size(), 1);
    EXPECT_EQ(wizard->pageNumber(), 2) << "the wizard stays open";
    EXPECT_FALSE(QApplication::overrideCursor()) << "the hourglass is gone";
    delete wizard.data();
  }
  // Checks the first box from the last test() call.
  void expectOutcome(const char* text, const char* title, MsgIcon icon) {
    ASSERT_FALSE(boxes.records().isEmpty());
    EXPECT_EQ(boxes.records()[0].text, QString::fromUtf8(text));
    EXPECT_EQ(boxes.records()[0].title, QString::fromUtf8(title));
    EXPECT_EQ(boxes.records()[0].icon, icon);
  }
};

// Outcome texts: the database exists, the database is missing, or the connection failed.
const char kExists[] = "测试连接成功,数据库名存在";
const char kMissing[] = "测试连接成功,数据库名不存在";
const char kFailed[] = "测试连接失败,请重新测试或选用其他的服务器";

TEST_F(WizardConnectionTest, EmbeddedDatabaseFileIsOpenedNeverCreated) {
  {
    // Builds a real SQLite file with one table inside this scope, so its handle is gone before the
    // wizard tests it.
    QString error;
    ConnectionSettings settings;
    settings.database = path(QStringLiteral("real.db"));
    auto db = Database::open(settings, &error);
    ASSERT_TRUE(db) << error.toStdString();
    db->execute(QStringLiteral("CREATE TABLE t (a int)"));
  }
  // 4096 bytes of 'x', a file that is not a database.
  QFile junk(path(QStringLiteral("junk.db")));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(4096, 'x'));
  junk.close();

  // A name relative to the program folder and the full path give the same outcome.
  test(DbEngine::SQLite, {}, QStringLiteral("real.db"), {}, {});
  expectOutcome(kExists, "信息提示", QMessageBox::Information);
  test(DbEngine::SQLite, {}, path(QStringLiteral("real.db")), {}, {});
  expectOutcome(kExists, "信息提示", QMessageBox::Information);
  test(DbEngine::SQLite, {}, QStringLiteral("none.db"), {}, {});
  expectOutcome(kMissing, "提示", QMessageBox::Warning);
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("none.db")))) << "testing must not create a database";
  test(DbEngine::SQLite, {}, QStringLiteral("junk.db"), {}, {});
  expectOutcome(kMissing, "提示", QMessageBox::Warning);
  // A missing folder counts as a failed connection, not as a missing database.
  test(DbEngine::SQLite, {}, QStringLiteral("nofolder/x.db"), {}, {});
  expectOutcome(kFailed, "信息提示", QMessageBox::Information);
}

TEST_F(WizardConnectionTest, OpenDatabaseSideFilesAndProgramFilesAreRefusedUntouched) {
  // The program's own database, open here, and a lookup table of its own.
  ConnectionSettings settings;
  settings.database = path(QStringLiteral("Vomark.db"));
  // Kept open for the whole test, so the refusals are met while the program's own database is in
  // use.
  auto live = Database::open(settings);
  ASSERT_TRUE(live);
  live->execute(QStringLiteral("CREATE TABLE t (a int)"));
  ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("dat")));
  {
    ConnectionSettings side;
    side.database = path(QStringLiteral("dat/city.dat"));
    auto city = Database::open(side);
    ASSERT_TRUE(city);
    // Uses the DELETE journal, so the final checks can show that testing did not turn the file
    // into a write-ahead log.
    city->execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
    city->execute(QStringLiteral("CREATE TABLE code (a int)"));
  }
  QFile config(path(QStringLiteral("Config.ini")));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write("[Others]\r\n");
  config.close();
  auto bytesOf = [&](const QString& name) {
    QFile f(path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  };
  const QByteArray cityBefore = bytesOf(QStringLiteral("dat/city.dat"));
  // The lock count on the shared-memory file must be the same after testing as before.
  const int shmLocks = vmtest::LocksHeldOn(path(QStringLiteral("Vomark.db-shm")));

  const struct {
    const char* database;
    const char* refusedName;  // named in the refusal; null: tested as before
  } cases[] = {
      {"Vomark.db-shm", "Vomark.db-shm"}, {"Vomark.db-wal", "Vomark.db-wal"}, {"dat/city.dat", "city.dat"},
      {"Config.ini", "Config.ini"},       {"dbset.ini", "dbset.ini"},         {"Vomark.db", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.database);
    test(DbEngine::SQLite, {}, QString::fromUtf8(c.database), {}, {});
    ASSERT_FALSE(boxes.records().isEmpty());
    if (c.refusedName) {
      EXPECT_TRUE(boxes.records()[0].text.contains(QString::fromUtf8(c.refusedName)))
          << boxes.records()[0].text.toStdString();
      // A refusal must never read as the success text.
      EXPECT_NE(boxes.records()[0].text, QString::fromUtf8(kExists));
    } else {
      expectOutcome(kExists, "信息提示", QMessageBox::Information);
    }
  }
  EXPECT_EQ(bytesOf(QStringLiteral("dat/city.dat")), cityBefore) << "not turned to a write-ahead log";
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("dat/city.dat-wal"))));
  EXPECT_EQ(vmtest::LocksHeldOn(path(QStringLiteral("Vomark.db-shm"))), shmLocks);
  EXPECT_EQ(bytesOf(QStringLiteral("Config.ini")), QByteArray("[Others]\r\n"));
}

TEST_F(WizardConnectionTest, ServerNeedsALoginName) {
  // A login name of blanks only is treated as missing, and the prompt names the engine's default
  // administrator.
  test(DbEngine::SqlServer, QStringLiteral("127.0.0.1"), QStringLiteral("vomark"), QStringLiteral("  "), {});
  expectOutcome("输入您选中的SQL Server服务器的数据库管理员名称，默认为sa", "信息提示", QMessageBox::Information);
  test(DbEngine::PostgreSQL, QStringLiteral("127.0.0.1"), QStringLiteral("vomark"), QString(), {});
  expectOutcome("输入您选中的PostgreSQL服务器的数据库管理员名称，默认为postgres", "信息提示", QMessageBox::Information);
}

TEST_F(WizardConnectionTest, UnreachableServerFails) {
  // Uses port 1 on the local host; SQL Server writes the port after a comma.
  test(DbEngine::PostgreSQL, QStringLiteral("127.0.0.1:1"), QStringLiteral("vomark"), QStringLiteral("postgres"), {});
  expectOutcome(kFailed, "信息提示", QMessageBox::Information);
  test(DbEngine::SqlServer, QStringLiteral("127.0.0.1,1"), QStringLiteral("vomark"), QStringLiteral("sa"),
       QStringLiteral("x"));
  expectOutcome(kFailed, "信息提示", QMessageBox::Information);
}

TEST_F(WizardConnectionTest, PostgresServerWithAndWithoutTheDatabase) {
  vmtest::TempDatabase temp(DbEngine::PostgreSQL);
  VM_REQUIRE_POSTGRES_DATABASE(temp);
  const ConnectionSettings& s = temp.settings();
  // Falls back to port 5432 when the settings carry no positive port.
  const QString server = QStringLiteral("%1:%2").arg(s.server).arg(s.port > 0 ? s.port : 5432);
  test(DbEngine::PostgreSQL, server, s.database, s.user, s.password);
  expectOutcome(kExists, "信息提示", QMessageBox::Information);
  test(DbEngine::PostgreSQL, server, QStringLiteral("vmt_no_such_db"), s.user, s.password);
  expectOutcome(kMissing, "提示", QMessageBox::Warning);
}

TEST_F(WizardTest, RegisteredWizardOpensModallyFromStartUpAndIsFreed) {
  // Registering sets the OpenConnectionWizard hook that start-up calls.
  RegisterConnectionWizard();
  ASSERT_TRUE(OpenConnectionWizard);
  bool seen = false;
  // Fires inside the modal loop: the active modal widget must be the wizard that Fdbset points at,
  // and the close button ends the loop.
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<DatabaseSetupWizard*>(QApplication::activeModalWidget());
    seen = w != nullptr && w == Fdbset;
    if (w) w->btnclose->click();
  });
  OpenConnectionWizard();
  // The hook is reset so that later tests do not open the wizard.
  OpenConnectionWizard = nullptr;
  EXPECT_TRUE(seen);
  EXPECT_EQ(Fdbset, nullptr);
  // After the deferred deletes run, no wizard may remain among the top-level widgets.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
              std::none_of(QApplication::topLevelWidgets().cbegin(), QApplication::topLevelWidgets().cend(),
                           [](QWidget* w) { return qobject_cast<DatabaseSetupWizard*>(w) != nullptr; }));
}

}  // namespace
