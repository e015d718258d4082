// Logging in: the password check and the current-user values on every
// engine, and the login window driven through its widgets.
#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/database/Schema.h"
#include "core/users/LoginAuth.h"
#include "core/users/LoginPassword.h"
#include "core/users/PasswordScramble.h"
#include "core/view/CustomerQuery.h"
#include "dialogs/start/LoginWindow.h"
#include "dialogs/start/Startup.h"
#include "initdb/Installer.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Query.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vm;

namespace {

const QString kSales = QStringLiteral("D-SALES");
const QString kSalesGroup = QStringLiteral("M-SALES");
// The comments on these ids name the kind of login each one gets in SetUp.
const QString kZhang = QStringLiteral("E-ZHANG");  // legacy scrambled "abc"
const QString kLi = QStringLiteral("E-LI");        // hashed "Secret"
const QString kWang = QStringLiteral("E-WANG");    // stopped login
const QString kZhao = QStringLiteral("E-ZHAO");    // rights group row missing
const QString kSun = QStringLiteral("E-SUN");      // employee without a login

// A database made as the installer and the first start make it, plus a
// sales department with logins of every kind.
class LoginTest : public vmtest::EngineTest {
 protected:
  // Installs and upgrades the way a first start does, then adds test rows; the password key
  // override comes first because both stored formats depend on it.
  void SetUp() override {
    vmtest::EngineTest::SetUp();
    SetPasswordKeyOverride(DefaultPasswordKey());
    InstallTables(db());
    UpgradeDatabase(db(), CreateMissingTables(db()));
    // The installer's administrator is found by name; its group and department are read before any
    // test departments exist.
    m_admin = QueryScalar(db(), QStringLiteral("SELECT ID FROM Employee WHERE Name = '管理员'")).toString();
    m_adminGroup =
        QueryScalar(db(),
                    QStringLiteral("SELECT RightModuleID FROM RightUser WHERE UserID = '%1'").arg(SqlQuote(m_admin)))
            .toString();
    m_adminDept = QueryScalar(db(), QStringLiteral("SELECT DeptID FROM Dept")).toString();

    exec(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('%1', '销售部')").arg(kSales));
    // A department with an empty name, which the login window must leave out.
    exec(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('D-EMPTY', '')"));
    // A department whose only employee has no login, so its name list stays empty.
    exec(QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('D-NONE', '后勤部')"));
    exec(QStringLiteral("INSERT INTO RightModule(ModuleID, ModuleName, IsSystem) VALUES('%1', '销售组', 0)")
             .arg(kSalesGroup));
    // 张三 keeps the legacy scrambled format and 李四 a hash; 王五 is stopped (IsForbid 1), and 赵六
    // points at a rights group that has no RightModule row.
    addUser(kZhang, QStringLiteral("张三"), kSales, kSalesGroup, EncodePassword(QStringLiteral("abc")), 0, 30);
    addUser(kLi, QStringLiteral("李四"), kSales, kSalesGroup, HashLoginPassword(QStringLiteral("Secret")), 0, 50);
    addUser(kWang, QStringLiteral("王五"), kSales, kSalesGroup, HashLoginPassword(QString()), 1, 50);
    addUser(kZhao, QStringLiteral("赵六"), kSales, QStringLiteral("M-GONE"), HashLoginPassword(QStringLiteral("x")), 0,
            10);
    exec(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES('%1', '孙七', '%2')").arg(kSun, kSales));
    exec(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES('E-NOLOGIN', '后勤', 'D-NONE')"));
    // 李四 may also see 张三's records.
    exec(QStringLiteral("INSERT INTO RightQuery(QueryID, ModuleID, UserID) VALUES('Q1', '%1', '%2')")
             .arg(kSalesGroup, kZhang));
    // Clears the current-user globals so no test sees a login left by another.
    resetGlobals();
  }
  void TearDown() override {
    // An empty key clears the override set in SetUp.
    SetPasswordKeyOverride({});
    resetGlobals();
    vmtest::EngineTest::TearDown();
  }
  void exec(const QString& sql) { db().execute(sql); }
  // Inserts an Employee row and its RightUser row; only the password is quoted, so ids and names
  // must not contain a quote.
  void addUser(const QString& id, const QString& name, const QString& dept, const QString& group,
               const QString& password, int forbid, int range) {
    exec(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES('%1', '%2', '%3')").arg(id, name, dept));
    exec(QStringLiteral("INSERT INTO RightUser(UserID, RightModuleID, UserPassWord, IsForbid, RangeRefer) "
                        "VALUES('%1', '%2', '%3', %4, %5)")
             .arg(id, group, SqlQuote(password))
             .arg(forbid)
             .arg(range));
  }
  // Reads the raw stored password so tests can see whether a login rewrote it.
  QString stored(const QString& id) {
    return QueryScalar(db(), QStringLiteral("SELECT UserPassWord FROM RightUser WHERE UserID = '%1'").arg(id))
        .toString();
  }
  // Puts every current-user global back to its logged-out value; this fixture uses -1 as the range
  // when nobody is logged in.
  static void resetGlobals() {
    CurrentRightModule.clear();
    CurrentUserName.clear();
    CurrentUserID.clear();
    CurrentRange = -1;
    CurrentUserIsSystem = false;
    CurrentUserFilter.clear();
  }

  QString m_admin, m_adminGroup, m_adminDept;
};

// Blanks around the typed password are ignored in both formats, but a blank inside it counts.
TEST_P(LoginTest, PasswordTable) {
  const struct {
    const char* what;
    QString user;
    QString typed;
    bool ok;
  } cases[] = {
      {"legacy right", kZhang, QStringLiteral("abc"), true},
      {"legacy with blanks", kZhang, QStringLiteral("  abc \t"), true},
      {"legacy wrong case", kZhang, QStringLiteral("ABC"), false},
      {"legacy longer", kZhang, QStringLiteral("abcd"), false},
      {"hashed right", kLi, QStringLiteral("Secret"), true},
      {"hashed with blanks", kLi, QStringLiteral("\tSecret "), true},
      {"hashed wrong case", kLi, QStringLiteral("secret"), false},
      {"inner blank counts", kLi, QStringLiteral("Sec ret"), false},
      {"stopped login", kWang, QString(), false},
      {"administrator empty", m_admin, QString(), true},
      {"administrator blanks only", m_admin, QStringLiteral("   "), true},
      {"administrator wrong", m_admin, QStringLiteral("x"), false},
      {"no login row", kSun, QString(), false},
      {"nobody chosen", QString(), QString(), false},
      {"quote in the id", QStringLiteral("x' or '1'='1"), QString(), false},
  };
  for (const auto& c : cases) {
    LoginAccount account;
    EXPECT_EQ(AuthenticateLogin(db(), c.user, c.typed, &account), c.ok) << c.what;
    // userId is only filled on success, so it is only checked then.
    if (c.ok) {
      EXPECT_EQ(account.userId, c.user) << c.what;
    }
  }
}

TEST_P(LoginTest, LegacyPasswordIsRehashedOnLoginAndKeepsWorking) {
  ASSERT_FALSE(IsHashedLoginPassword(stored(kZhang)));
  LoginAccount account;
  // Run first so the next check proves a failed attempt leaves the legacy value in place.
  EXPECT_FALSE(AuthenticateLogin(db(), kZhang, QStringLiteral("ABC"), &account));
  EXPECT_FALSE(IsHashedLoginPassword(stored(kZhang))) << "a failed attempt changes nothing";

  ASSERT_TRUE(AuthenticateLogin(db(), kZhang, QStringLiteral(" abc "), &account));
  EXPECT_TRUE(IsHashedLoginPassword(stored(kZhang)));
  // The rewrite stores a hash of the trimmed text, so the untrimmed " abc " is not what was
  // hashed.
  EXPECT_TRUE(VerifyLoginPassword(QStringLiteral("abc"), stored(kZhang))) << "the trimmed password is hashed";
  EXPECT_TRUE(AuthenticateLogin(db(), kZhang, QStringLiteral("abc"), &account));
  EXPECT_FALSE(AuthenticateLogin(db(), kZhang, QStringLiteral("ABC"), &account));

  // An empty legacy value (a new login) means an empty password.
  exec(QStringLiteral("UPDATE RightUser SET UserPassWord = NULL WHERE UserID = '%1'").arg(kLi));
  // A NULL stored value means an empty password; blanks typed alone trim to empty and match, and
  // the value is then stored as a hash.
  EXPECT_TRUE(AuthenticateLogin(db(), kLi, QStringLiteral(" "), &account));
  EXPECT_TRUE(IsHashedLoginPassword(stored(kLi)));
}

TEST_P(LoginTest, DamagedStoredPasswordIsAnErrorNotAWrongPassword) {
  exec(QStringLiteral("UPDATE RightUser SET UserPassWord = 'ZZ' WHERE UserID = '%1'").arg(kZhang));
  LoginAccount account;
  // An undecodable stored value throws PasswordFormatError instead of counting as a wrong
  // password; the window test shows how that error is reported.
  EXPECT_THROW(AuthenticateLogin(db(), kZhang, QStringLiteral("abc"), &account), PasswordFormatError);
}

// A planted or damaged iteration count must not keep the login window busy
// deriving a key: it is reported like any other damaged stored password.
TEST_P(LoginTest, StoredHashWithAnIterationCountNotWrittenByTheProgramIsAnError) {
  const QString normal = HashLoginPassword(QStringLiteral("abc"));
  // A hash looks like "$pbkdf2$N$..."; split on '$', fields 0 to 2 are "", "pbkdf2" and the count,
  // so section 3 onward is the rest after the count.
  const QString saltAndHash = normal.section(QLatin1Char('$'), 3);
  // Rebuilds the same hash with only the count changed, so a case fails for its count alone.
  const auto withCount = [&](const QString& count) {
    return QStringLiteral("$pbkdf2$") + count + QLatin1Char('$') + saltAndHash;
  };
  const struct {
    const char* what;
    QString stored;
    bool damaged;
  } cases[] = {
      {"the normal one", normal, false},
      {"too many iterations", withCount(QStringLiteral("2000000000")), true},
      {"zero", withCount(QStringLiteral("0")), true},
      {"negative", withCount(QStringLiteral("-1")), true},
      {"non-numeric", withCount(QStringLiteral("x")), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec(
        QStringLiteral("UPDATE RightUser SET UserPassWord = '%1' WHERE UserID = '%2'").arg(SqlQuote(c.stored), kZhang));
    LoginAccount account;
    if (c.damaged) {
      EXPECT_THROW(AuthenticateLogin(db(), kZhang, QStringLiteral("abc"), &account), PasswordFormatError);
    } else {
      EXPECT_TRUE(AuthenticateLogin(db(), kZhang, QStringLiteral("abc"), &account));
      EXPECT_FALSE(AuthenticateLogin(db(), kZhang, QStringLiteral("abd"), &account));
    }
    // Neither a throw nor a success rewrites a value that is already in the hash format.
    EXPECT_EQ(stored(kZhang), c.stored) << "the stored value is left as it is";
  }
}

TEST_P(LoginTest, AdministratorGroupMakesASystemUser) {
  EXPECT_TRUE(IsSystemUser(db(), m_admin));
  EXPECT_FALSE(IsSystemUser(db(), kLi));
  // 赵六's group has no RightModule row, so nothing marks him as a system user.
  EXPECT_FALSE(IsSystemUser(db(), kZhao)) << "rights group row missing";
  EXPECT_FALSE(IsSystemUser(db(), QStringLiteral("nobody")));
}

TEST_P(LoginTest, LoginSetsTheCurrentUserValues) {
  LoginAccount account;
  ASSERT_TRUE(AuthenticateLogin(db(), kLi, QStringLiteral("Secret"), &account));
  // The name is passed as shown, trailing blank included, and stored unchanged.
  ApplyLogin(db(), account, QStringLiteral("李四 "));
  EXPECT_EQ(CurrentRightModule, kSalesGroup);
  EXPECT_EQ(CurrentUserName, QStringLiteral("李四 ")) << "the name as shown, not trimmed";
  EXPECT_EQ(CurrentUserID, kLi);
  EXPECT_EQ(CurrentRange, 50);
  EXPECT_FALSE(CurrentUserIsSystem);
  // The filter must equal what BuildUserFilter gives for 李四's group and id on the UserID column.
  EXPECT_EQ(CurrentUserFilter, BuildUserFilter(db(), kSalesGroup, kLi, QStringLiteral("UserID")));
  EXPECT_TRUE(CurrentUserFilter.contains(kZhang)) << CurrentUserFilter.toStdString();

  // This case logs in again as the administrator, to check the values a system user gets.
  ASSERT_TRUE(AuthenticateLogin(db(), m_admin, QString(), &account));
  ApplyLogin(db(), account, QStringLiteral("管理员"));
  EXPECT_TRUE(CurrentUserIsSystem);
  EXPECT_EQ(CurrentRange, 100);
  EXPECT_EQ(CurrentRightModule, m_adminGroup);
}

// The window itself, shown non-modally and driven through its widgets.
class LoginWindowTest : public LoginTest {
 protected:
  // The window is built after the base SetUp has filled the tables it lists, and shown rather than
  // exec'd so the test can drive it.
  void SetUp() override {
    LoginTest::SetUp();
    window = std::make_unique<LoginWindow>(db());
    window->show();
  }
  void TearDown() override {
    // The window is destroyed before the base TearDown resets the globals and the database.
    window.reset();
    LoginTest::TearDown();
  }
  // Fails the test when the text is not in the box, before an index of -1 could be selected.
  void choose(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
  }
  // The department is chosen first because the name box is filled from it; the password field is
  // cleared so text from an earlier attempt is not carried over.
  void attempt(const QString& dept, const QString& user, const QString& password) {
    choose(window->CboxDept, dept);
    choose(window->cboxName, user);
    window->cxEditPassword->clear();
    QTest::keyClicks(window->cxEditPassword, password);
    QTest::mouseClick(window->cxBtnYes, Qt::LeftButton);
  }
  // Copies the box's texts in order, so whole lists can be compared.
  static QStringList items(const QComboBox* box) {
    QStringList l;
    for (int i = 0; i < box->count(); ++i) l << box->itemText(i);
    return l;
  }
  std::unique_ptr<LoginWindow> window;
  MessageBoxHook boxes;
};

TEST_P(LoginWindowTest, ListsDepartmentsAndTheirActiveLogins) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("用户登陆"));
  EXPECT_EQ(items(window->CboxDept),
            (QStringList{QStringLiteral("销售部"), QStringLiteral("系统管理部"), QStringLiteral("后勤部")}))
      << "by name, descending; the nameless one left out";
  EXPECT_EQ(window->CboxDept->currentIndex(), -1);
  EXPECT_EQ(window->cboxName->count(), 0);

  choose(window->CboxDept, QStringLiteral("销售部"));
  // Both lists are sorted because only the set of names is checked, not their order.
  QStringList users = items(window->cboxName);
  users.sort();
  QStringList expected{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("赵六")};
  expected.sort();
  EXPECT_EQ(users, expected) << "the stopped login and the employee without one are not listed";
  EXPECT_EQ(window->cboxName->currentIndex(), -1) << "nobody preselected";

  choose(window->CboxDept, QStringLiteral("后勤部"));
  EXPECT_EQ(window->cboxName->count(), 0);
  EXPECT_TRUE(boxes.records().isEmpty());
}

TEST_P(LoginWindowTest, RightPasswordWithEnterLogsInOnce) {
  choose(window->CboxDept, QStringLiteral("销售部"));
  choose(window->cboxName, QStringLiteral("李四"));
  window->cxEditPassword->setFocus();
  // The blanks around the password are typed so the test also checks that they are trimmed.
  QTest::keyClicks(window->cxEditPassword, QStringLiteral(" Secret "));
  // Return in the password field submits the window once: no box appears and the result is
  // Accepted.
  QTest::keyClick(window->cxEditPassword, Qt::Key_Return);
  EXPECT_TRUE(boxes.records().isEmpty());
  EXPECT_EQ(window->result(), QDialog::Accepted);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(CurrentUserID, kLi);
  // The stored name is the text of the chosen combo item.
  EXPECT_EQ(CurrentUserName, QStringLiteral("李四"));
  EXPECT_EQ(CurrentRange, 50);
}

TEST_P(LoginWindowTest, EnterWithAWrongPasswordIsOneFailure) {
  choose(window->CboxDept, QStringLiteral("销售部"));
  choose(window->cboxName, QStringLiteral("李四"));
  QTest::keyClicks(window->cxEditPassword, QStringLiteral("nope"));
  // Keypad Enter also submits, and a wrong password counts as exactly one failure.
  QTest::keyClick(window->cxEditPassword, Qt::Key_Enter);
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("你输入的用户或密码有误,请核对后再输入！"));
  EXPECT_EQ(boxes.records()[0].title, QStringLiteral("错误"));
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(window->errorCount(), 1);
  EXPECT_TRUE(window->isVisible());
}

TEST_P(LoginWindowTest, EmptyUserIsRefusedWithoutCounting) {
  // The first click has nothing chosen; the second has a department with no logins. Neither counts
  // as a failure, and both boxes have an empty title.
  QTest::mouseClick(window->cxBtnYes, Qt::LeftButton);
  choose(window->CboxDept, QStringLiteral("后勤部"));
  QTest::mouseClick(window->cxBtnYes, Qt::LeftButton);
  ASSERT_EQ(boxes.records().size(), 2);
  for (const MessageBoxRecord& r : boxes.records()) {
    EXPECT_EQ(r.text, QStringLiteral("用户名不能为空！"));
    EXPECT_EQ(r.title, QString());
    EXPECT_EQ(r.icon, QMessageBox::Critical);
  }
  EXPECT_EQ(window->errorCount(), 0);
  EXPECT_TRUE(window->isVisible());
}

// The hash's rounds (a tenth of a second) run beside the window's loop: it
// keeps turning while 确认 is being answered, and the answer is the same,
// right or wrong.
TEST_P(LoginWindowTest, ThePasswordCheckLeavesTheLoopTurning) {
  int ticks = 0;
  QTimer ticker;
  // A 2 ms timer that only ticks if the window's loop keeps running while a password is being
  // checked.
  ticker.setInterval(2);
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start();

  attempt(QStringLiteral("销售部"), QStringLiteral("李四"), QStringLiteral("wrong"));
  EXPECT_GT(ticks, 0) << "the window's loop stood still during the check";
  EXPECT_EQ(window->errorCount(), 1);
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("你输入的用户或密码有误,请核对后再输入！"));

  ticks = 0;
  attempt(QStringLiteral("销售部"), QStringLiteral("李四"), QStringLiteral("Secret"));
  EXPECT_GT(ticks, 0) << "the window's loop stood still during the check";
  EXPECT_EQ(window->result(), QDialog::Accepted);
  EXPECT_EQ(CurrentUserID, kLi);
  EXPECT_EQ(boxes.records().size(), 1);
}

TEST_P(LoginWindowTest, TwoFailuresThenTheRightPasswordLogsIn) {
  attempt(QStringLiteral("销售部"), QStringLiteral("张三"), QStringLiteral("ABC"));
  attempt(QStringLiteral("销售部"), QStringLiteral("赵六"), QStringLiteral("y"));
  EXPECT_EQ(window->errorCount(), 2);
  // After two failures the count is 2, and the administrator, typing blanks only, still gets in.
  attempt(QStringLiteral("系统管理部"), QStringLiteral("管理员"), QStringLiteral("  "));
  EXPECT_EQ(window->result(), QDialog::Accepted);
  EXPECT_EQ(boxes.records().size(), 2);
  EXPECT_EQ(CurrentUserID, m_admin);
  EXPECT_TRUE(CurrentUserIsSystem);
  EXPECT_EQ(CurrentRightModule, m_adminGroup);
}

TEST_P(LoginWindowTest, ThirdFailureEndsTheWindowWhateverTheUser) {
  attempt(QStringLiteral("销售部"), QStringLiteral("李四"), QStringLiteral("a"));
  choose(window->CboxDept, QStringLiteral("系统管理部"));  // a new department keeps the count
  attempt(QStringLiteral("系统管理部"), QStringLiteral("管理员"), QStringLiteral("b"));
  EXPECT_TRUE(window->isVisible());
  // The failures count across users and departments; this third one brings the boxes to four, and
  // the last says the program will exit.
  attempt(QStringLiteral("销售部"), QStringLiteral("张三"), QStringLiteral("c"));
  const QList<MessageBoxRecord>& r = boxes.records();
  ASSERT_EQ(r.size(), 4);
  EXPECT_EQ(r[3].text, QStringLiteral("输入三次用户或密码错误 , 系统将自动退出！"));
  EXPECT_EQ(r[3].title, QStringLiteral("错误"));
  EXPECT_EQ(r[3].icon, QMessageBox::Critical);
  EXPECT_EQ(window->result(), QDialog::Rejected);
  EXPECT_FALSE(window->isVisible());
  // A window ended by three failures leaves the current-user values empty.
  EXPECT_TRUE(CurrentUserID.isEmpty());
}

TEST_P(LoginWindowTest, DamagedPasswordShowsTheErrorAndIsNotCounted) {
  // The stored value cannot be decoded, so the error text is shown and the failure count stays at
  // zero.
  exec(QStringLiteral("UPDATE RightUser SET UserPassWord = 'QQ' WHERE UserID = '%1'").arg(kZhang));
  attempt(QStringLiteral("销售部"), QStringLiteral("张三"), QStringLiteral("abc"));
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_TRUE(boxes.records()[0].text.contains(QStringLiteral("hexadecimal")));
  EXPECT_EQ(window->errorCount(), 0);
  EXPECT_TRUE(window->isVisible());
}

TEST_P(LoginWindowTest, CancelCloseBoxAndDatabaseButton) {
  int wizards = 0;
  // The hook is replaced by a counter and set back to null before anything can call it after this
  // local is gone.
  OpenConnectionWizard = [&] { ++wizards; };
  QTest::mouseClick(window->btndbset, Qt::LeftButton);
  OpenConnectionWizard = nullptr;
  EXPECT_EQ(wizards, 1);
  EXPECT_TRUE(window->isVisible()) << "the login stays open after the wizard";
  EXPECT_EQ(window->btndbset->toolTip(), QStringLiteral("配置数据库"));

  QTest::mouseClick(window->cxBtnNo, Qt::LeftButton);
  EXPECT_EQ(window->result(), QDialog::Rejected);
  EXPECT_FALSE(window->isVisible());

  LoginWindow second(db());
  second.show();
  // Closing the window with its close box gives Rejected, like the cancel button, and counts no
  // failure.
  second.close();
  EXPECT_EQ(second.result(), QDialog::Rejected);
  EXPECT_EQ(second.errorCount(), 0);
}

// Start-up through the registered login window, answered while it is modal.
class StartupLoginTest : public ::testing::Test {
 protected:
  // Not tied to an engine: a full installation into a temporary folder, with the IsViewSplash
  // option set to 0, then the real login window registered for start-up.
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    SetProgramFolderOverride(m_dir.path());
    SetPasswordKeyOverride(DefaultPasswordKey());
    IniFile(m_dir.filePath(QStringLiteral("Config.ini")))
        .writeString(QStringLiteral("Others"), QStringLiteral("IsViewSplash"), QStringLiteral("0"));
    InstallOptions options;
    options.programFolder = m_dir.path();
    QString error;
    ASSERT_TRUE(RunInstaller(options, &error)) << error.toStdString();
    RegisterLoginWindow();
  }
  void TearDown() override {
    // Start-up leaves DM in place on success, so it is deleted here and the globals are cleared
    // for the next test.
    ShowLoginWindow = nullptr;
    delete DM;
    DM = nullptr;
    SetProgramFolderOverride({});
    SetPasswordKeyOverride({});
  }
  // Runs start-up; `act` gets the login window once it is on screen.
  StartupOutcome runWith(std::function<void(LoginWindow*)> act) {
    bool seen = false;
    // Runs once RunStartup's modal loop is turning, when the login window is the active modal
    // widget.
    QTimer::singleShot(0, [&] {
      auto* w = qobject_cast<LoginWindow*>(QApplication::activeModalWidget());
      seen = w != nullptr;
      if (w) act(w);
    });
    const StartupOutcome outcome = RunStartup();
    // If the window never appeared as modal, act never ran and the outcome says nothing.
    EXPECT_TRUE(seen);
    return outcome;
  }
  QTemporaryDir m_dir;
  MessageBoxHook boxes;
};

TEST_F(StartupLoginTest, AdministratorLogsInOnAFreshInstallation) {
  // This fixture does not reset the globals, so the id is cleared first to prove this login sets
  // it.
  CurrentUserID.clear();
  const StartupOutcome outcome = runWith([](LoginWindow* w) {
    w->CboxDept->setCurrentIndex(w->CboxDept->findText(QStringLiteral("系统管理部")));
    w->cboxName->setCurrentIndex(w->cboxName->findText(QStringLiteral("管理员")));
    QTest::mouseClick(w->cxBtnYes, Qt::LeftButton);
  });
  EXPECT_EQ(outcome, StartupOutcome::Ready);
  EXPECT_TRUE(boxes.records().isEmpty());
  EXPECT_TRUE(CurrentUserIsSystem);
  EXPECT_EQ(CurrentUserName, QStringLiteral("管理员"));
  EXPECT_FALSE(CurrentUserID.isEmpty());
  ASSERT_NE(DM, nullptr) << "the data module stays for the main window";
}

TEST_F(StartupLoginTest, CancelledLoginEndsStartUp) {
  const StartupOutcome outcome = runWith([](LoginWindow* w) { QTest::mouseClick(w->cxBtnNo, Qt::LeftButton); });
  EXPECT_EQ(outcome, StartupOutcome::LoginCancelled);
  // A cancelled login leaves no data module behind.
  EXPECT_EQ(DM, nullptr);
}

// Both fixtures run once for each database engine.
VM_INSTANTIATE_ENGINE_TEST(LoginTest);
VM_INSTANTIATE_ENGINE_TEST(LoginWindowTest);

}  // namespace
