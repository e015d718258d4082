// The main window against what goes wrong in use: the database connection
// lost under a command, and a Config.ini holding extreme positions, a huge
// caption or no usage page. Commands run through the real event dispatch of
// the program's own application object (the last resort included), so this
// executable makes that object instead of the shared test main's.
#include "core/app/AppState.h"
#include "core/app/ConfigFile.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/database/Schema.h"
#include "core/users/LoginAuth.h"
#include "dialogs/start/GuardedApplication.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/frame/MainWindow.h"
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "platform/system/Shell.h"
#include "platform/system/SystemHelpers.h"
#include "platform/text/Gbk.h"
#include "platform/ui/MessageBox.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/CaseSummary.h"
#include "tests/support/StateWaits.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <thread>

using namespace vm;

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

class MainWindowErrorsTest : public vmtest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    SetInternetConnectedOverride(true);
  }
  void writeConfig(const QString& section, const QString& key, const QString& value) {
    IniFile(ConfigFilePath(ProgramFolder())).writeString(section, key, value);
  }
  // Ends the main window's connection as a server restart or an
  // administrator would.
  void loseConnection() {
    if (engine() == DbEngine::PostgreSQL) {
      const int pid = QueryScalar(*DM->ADOCM, QStringLiteral("SELECT pg_backend_pid()")).toInt();
      QueryScalar(db(), QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
    } else {
      // The file is gone from under the program (a share unmounted, a
      // restore over it): what is there now is no database.
      for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile f(temp().settings().database + suffix);
        if (!f.exists()) continue;
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(QByteArray(int(qMin<qint64>(f.size(), 1 << 16)), 'x'));
      }
    }
  }
  QLabel* dbState() { return window->findChild<QLabel*>(QStringLiteral("RzDBState")); }

  MessageBoxHook boxes;
};

TEST_P(MainWindowErrorsTest, LostConnectionUnderACommandIsShownAndTheProgramGoesOn) {
  MainWindow* w = showWindow();
  ASSERT_NE(dbState(), nullptr);
  EXPECT_EQ(dbState()->text(), QStringLiteral("已连接"));
  ASSERT_TRUE(boxes.records().isEmpty());

  loseConnection();
  // The group tree's "添加分组" button, clicked as the user clicks it.
  QWidget* addButton = w->FGroupTree->bxbarSort->widgetForAction(w->FGroupTree->actStAdd);
  ASSERT_NE(addButton, nullptr);
  ASSERT_TRUE(addButton->isEnabled());
  QTest::mouseClick(addButton, Qt::LeftButton);

  (void)vmtest::WaitForState([&] { return boxes.records().size() == 1; });
  EXPECT_EQ(boxes.records().size(), 1);
  const MessageBoxRecord& box = boxes.records()[0];
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_TRUE(box.text.startsWith(QStringLiteral("数据库操作失败"))) << box.text.toStdString();
  EXPECT_GT(box.text.size(), QStringLiteral("数据库操作失败：\r\n\r\n").size());  // the engine's own words follow
  // A server session ended while the server runs is logged in to again at
  // once (see EndedSessionsAreSaidInChineseAndTheProgramLogsInAgain).
  if (engine() != DbEngine::PostgreSQL) {
    EXPECT_EQ(dbState()->text(), QStringLiteral("连接中断"));
    EXPECT_FALSE(dbState()->toolTip().isEmpty());
  }
  // Still running: the window answers and closes normally.
  EXPECT_TRUE(w->isVisible());
  w->TBtnExitClick();
  EXPECT_FALSE(w->isVisible());
}

TEST_P(MainWindowErrorsTest, StoredPositionAndSizeAreFittedToTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* what;
    int left, top, width, height;
    bool kept;  // position and size exactly as stored
  } cases[] = {
      {"far right and above", 2147483647, -2147483647 - 1, 700, 500, false},
      {"far left and below", -50000, 50000, 700, 500, false},
      {"on no screen at all", 100000, 100000, 300, 200, false},
      {"huge size", 10, 10, 2147483647, 2147483647, false},
      {"ordinary", 10, 10, 700, 500, true},
      {"slightly off the corner as maximised windows leave it", -4, -4, 700, 500, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeConfig(QStringLiteral("Path"), QStringLiteral("Left"), QString::number(c.left));
    writeConfig(QStringLiteral("Path"), QStringLiteral("Top"), QString::number(c.top));
    writeConfig(QStringLiteral("Path"), QStringLiteral("Width"), QString::number(c.width));
    writeConfig(QStringLiteral("Path"), QStringLiteral("Height"), QString::number(c.height));
    MainWindow* w = showWindow();
    const QRect placed(w->pos(), w->size());
    EXPECT_LE(w->width(), screen.width());
    EXPECT_LE(w->height(), screen.height());
    // The title bar can be reached.
    EXPECT_TRUE(screen.contains(placed.topLeft() + QPoint(qMin(100, placed.width() / 2), 10)))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    if (c.kept) {
      EXPECT_EQ(w->size(), QSize(c.width, c.height));
      // Where it was (the platform may nudge a frame lying over the edge).
      EXPECT_LE((placed.topLeft() - QPoint(c.left, c.top)).manhattanLength(), 4);
    }
    w->TBtnExitClick();
    waitForFill();
    window.reset();
  }
}

TEST_P(MainWindowErrorsTest, HugeMainCaptionIsCutInTheTitle) {
  const QString caption = QStringLiteral("销售部").repeated(3500000);  // 10.5 M characters, 21 MB of GBK
  {
    QFile f(ConfigFilePath(ProgramFolder()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Others]\r\nMainCaption=" + ToGbk(caption) + "\r\n");
  }
  MainWindow* w = showWindow();
  EXPECT_EQ(w->windowTitle(), QStringLiteral(" 蓝栎客户管理 V5.3  -> ") + caption.left(kMaxMainCaptionLength));
  // The title is cut wherever the addition comes from.
  EXPECT_EQ(MainWindowCaptionWith(caption), w->windowTitle());
}

TEST_P(MainWindowErrorsTest, FirstLoginOpensNoPlaceholderPage) {
  const struct {
    const char* what;
    const char* page;    // [View] UsagePage, nullptr: not set
    const char* opened;  // handed to the desktop, nullptr: nothing
  } cases[] = {
      {"nothing set", nullptr, nullptr},
      {"placeholder", "https://vomarkcrm.example.org/products/vomarkcrm/count.html", nullptr},
      {"the maker's page", "https://crm.vendor-site.cn/products/vomarkcrm/count.html",
       "https://crm.vendor-site.cn/products/vomarkcrm/count.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(ConfigFilePath(ProgramFolder()));
    if (c.page) writeConfig(QStringLiteral("View"), UsagePageKey, QString::fromLatin1(c.page));
    ShellHook shell;
    MainWindow* w = showWindow();
    ASSERT_EQ(shell.calls().size(), c.opened ? 1 : 0);
    if (c.opened) {
      EXPECT_EQ(shell.calls()[0].target, QString::fromLatin1(c.opened));
    }
    w->TBtnExitClick();
    waitForFill();
    window.reset();
  }
}

// Cases for PostgreSQL alone: a server session to end.
class MainWindowErrorsPostgresTest : public MainWindowErrorsTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(MainWindowErrorsPostgresTest, vm::DbEngine::PostgreSQL);

// The server ends the program's sessions (a restart, an administrator)
// under browsing, a save and the exit: each failure is said once, in
// Chinese with the server's words, the status pane says so at the failing
// statement, the program logs in again by itself, the edit survives and
// the next save writes it. The longest pause of the window's event loop
// meanwhile is printed.
TEST_P(MainWindowErrorsPostgresTest, EndedSessionsAreSaidInChineseAndTheProgramLogsInAgain) {
  const QString lost = QStringLiteral("与数据库服务器的连接中断了");
  const QString id = NewGuidText();
  db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,ClientSName,UserID,IsPublic,RangeEdit) "
                              "VALUES(?,'原名','YM',?,1,0)"),
               {id, adminId});
  MainWindow* w = showWindow();
  QStringList stateAtLoss;
  QObject::connect(DM, &DataModule::connectionLost, w, [&] { stateAtLoss << dbState()->text(); });
  // The event loop's longest pause, by a 2 ms timer.
  QElapsedTimer clock;
  qint64 last = 0, longest = 0;
  QTimer tick;
  tick.setInterval(2);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  clock.start();
  tick.start();
  // A command as the user gives it: through the application's dispatch.
  const auto command = [&](std::function<void()> f) {
    QMetaObject::invokeMethod(w, std::move(f), Qt::QueuedConnection);
    QCoreApplication::processEvents();
  };
  const auto end = [&] {
    boxes.clear();
    stateAtLoss.clear();
    ASSERT_GE(vmtest::TerminateOtherSessions(db()), 1);
  };
  const auto saidOnceInChinese = [&](const char* what) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(vmtest::WaitForState([&] { return !boxes.records().isEmpty(); }));
    QCoreApplication::processEvents();  // a second box the same failure would show
    ASSERT_EQ(boxes.records().size(), 1);
    const MessageBoxRecord& box = boxes.records()[0];
    EXPECT_TRUE(box.text.contains(lost)) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("服务器的原话："))) << box.text.toStdString();
    EXPECT_FALSE(box.title.isEmpty()) << box.text.toStdString();
    EXPECT_EQ(stateAtLoss, QStringList{QStringLiteral("连接中断")});
    (void)vmtest::WaitForState([&] { return dbState()->text() == QStringLiteral("已连接"); });
    EXPECT_EQ(dbState()->text(), QStringLiteral("已连接"));
  };
  Dataset* q = DM->QryViewClient;
  const auto showAll = [&] {
    GroupNode* root = w->FGroupTree->tree().root();
    for (int i = 0; i < root->childCount(); ++i)
      if (root->child(i)->data.Caption == QStringLiteral("所有记录")) w->FGroupTree->focusNode(root->child(i));
  };
  const auto edit = [&](const QString& name) {
    showAll();
    ASSERT_TRUE(q->isOpen());
    ASSERT_TRUE(q->locate(QStringLiteral("ClientID"), id));
    q->edit();
    q->setValue(QStringLiteral("ClientName"), name);
  };
  const auto storedName = [&] {
    return QueryScalar(db(), QStringLiteral("SELECT ClientName FROM CLIENTINFO WHERE ClientID = ?"), {id}).toString();
  };

  // Browsing: the list in view is read again on a connection of its own and
  // shows; the window's own statements meet the ended session, which the
  // status pane says until it is logged in to again. Nothing the user asked
  // for failed: no box. The record is then edited and saved below, with what
  // is stored read again (a record shown while its whole read failed is not
  // saved over with empty fields).
  showAll();
  ASSERT_TRUE(q->isOpen());
  end();
  command([&] { w->Nrefesh->trigger(); });
  EXPECT_TRUE(vmtest::WaitForState([&] { return !stateAtLoss.isEmpty(); }));
  EXPECT_EQ(stateAtLoss, QStringList{QStringLiteral("连接中断")});
  (void)vmtest::WaitForState([&] { return dbState()->text() == QStringLiteral("已连接"); });
  EXPECT_EQ(dbState()->text(), QStringLiteral("已连接"));
  EXPECT_TRUE(q->isOpen());
  EXPECT_TRUE(q->locate(QStringLiteral("ClientID"), id));
  EXPECT_EQ(q->text(QStringLiteral("ClientName")), QStringLiteral("原名"));
  EXPECT_TRUE(boxes.records().isEmpty()) << boxes.records().value(0).text.toStdString();

  // A save: refused with the edit kept, then written.
  edit(QStringLiteral("新名"));
  end();
  command([&] { w->PostClient(); });
  saidOnceInChinese("save");
  EXPECT_EQ(q->state(), Dataset::State::Edit);
  EXPECT_EQ(q->text(QStringLiteral("ClientName")), QStringLiteral("新名"));
  EXPECT_EQ(storedName(), QStringLiteral("原名"));
  boxes.clear();
  command([&] { w->PostClient(); });
  EXPECT_TRUE(boxes.records().isEmpty());
  EXPECT_EQ(storedName(), QStringLiteral("新名"));

  // The exit with "是": the save fails, the program stays with the edit;
  // the next exit saves it.
  edit(QStringLiteral("第三名"));
  end();
  boxes.queueAnswer(QMessageBox::Yes);
  w->close();
  EXPECT_TRUE(w->isVisible());
  ASSERT_EQ(boxes.records().size(), 2);
  EXPECT_TRUE(boxes.records()[1].text.contains(lost)) << boxes.records()[1].text.toStdString();
  EXPECT_TRUE(boxes.records()[1].text.contains(QStringLiteral("程序没有退出")));
  EXPECT_EQ(q->state(), Dataset::State::Edit);
  EXPECT_EQ(q->text(QStringLiteral("ClientName")), QStringLiteral("第三名"));
  (void)vmtest::WaitForState([&] { return dbState()->text() == QStringLiteral("已连接"); });
  EXPECT_EQ(dbState()->text(), QStringLiteral("已连接"));
  EXPECT_EQ(storedName(), QStringLiteral("新名"));
  boxes.clear();
  boxes.queueAnswer(QMessageBox::Yes);
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(storedName(), QStringLiteral("第三名"));

  tick.stop();
  std::cout << "[ measured ] longest pause of the event loop through three ended sessions: " << longest << " ms\n";
  RecordProperty("longest_pause_ms", static_cast<int>(longest));
}

// A connection of the program's other than the window's own finds the
// server's sessions ended (a restart): the window's connection is looked
// at at once, so the status pane says 连接中断 without another action and
// the program logs in again before the next command, which then works at
// the first try.
TEST_P(MainWindowErrorsPostgresTest, AnotherConnectionsLossIsShownInTheStatusPaneAtOnce) {
  MainWindow* w = showWindow();
  EXPECT_EQ(dbState()->text(), QStringLiteral("已连接"));
  QStringList stateAtLoss;
  QObject::connect(DM, &DataModule::connectionLost, w, [&] { stateAtLoss << dbState()->text(); });
  std::unique_ptr<Database> worker = DM->ADOCM->clone();
  ASSERT_TRUE(worker);
  ASSERT_GE(vmtest::TerminateOtherSessions(db()), 2);
  QString failure;
  std::thread([&] {
    try {
      worker->execute(QStringLiteral("SELECT 1"));
    } catch (const DbError& e) {
      failure = e.message();
    }
  }).join();
  EXPECT_TRUE(failure.startsWith(QStringLiteral("与数据库服务器的连接中断了"))) << failure.toStdString();
  EXPECT_TRUE(vmtest::WaitForState([&] { return !stateAtLoss.isEmpty(); })) << "the status pane stayed 已连接";
  EXPECT_EQ(stateAtLoss, QStringList{QStringLiteral("连接中断")});
  (void)vmtest::WaitForState([&] { return dbState()->text() == QStringLiteral("已连接"); });
  EXPECT_EQ(dbState()->text(), QStringLiteral("已连接"));
  boxes.clear();
  // Connected after the window's own: it runs once the refresh has.
  bool refreshed = false;
  QObject::connect(w->Nrefesh, &QAction::triggered, w, [&] { refreshed = true; });
  QMetaObject::invokeMethod(
      w, [w] { w->Nrefesh->trigger(); }, Qt::QueuedConnection);
  ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed; }, 60000));
  QCoreApplication::processEvents();  // a box the refresh posted
  EXPECT_TRUE(boxes.records().isEmpty()) << boxes.records().value(0).text.toStdString();
  EXPECT_FALSE(DM->ConnectionLost());
}

// The server stays away for a while (the database takes no new sessions,
// as during a restart): saves fail at once in Chinese with the edit kept,
// the status pane keeps saying so while the probe finds no server, and the
// program logs in again by itself once the server is back.
TEST_P(MainWindowErrorsPostgresTest, AServerAwayForAWhileIsWaitedForAndTheEditSavedAfter) {
  const QString lost = QStringLiteral("与数据库服务器的连接中断了");
  const QString id = NewGuidText();
  db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,ClientSName,UserID,IsPublic,RangeEdit) "
                              "VALUES(?,'原名','YM',?,1,0)"),
               {id, adminId});
  MainWindow* w = showWindow();
  const auto limitSessions = [&](int limit) {
    QSqlQuery q(db().handle());
    ASSERT_TRUE(
        q.exec(QStringLiteral("ALTER DATABASE %1 CONNECTION LIMIT %2").arg(temp().settings().database).arg(limit)))
        << q.lastError().text().toStdString();
  };
  QElapsedTimer clock;
  qint64 last = 0, longest = 0;
  QTimer tick;
  tick.setInterval(2);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  const auto command = [&](std::function<void()> f) {
    QMetaObject::invokeMethod(w, std::move(f), Qt::QueuedConnection);
    QCoreApplication::processEvents();
  };
  Dataset* q = DM->QryViewClient;
  GroupNode* root = w->FGroupTree->tree().root();
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i)->data.Caption == QStringLiteral("所有记录")) w->FGroupTree->focusNode(root->child(i));
  ASSERT_TRUE(q->isOpen());
  ASSERT_TRUE(q->locate(QStringLiteral("ClientID"), id));
  q->edit();
  q->setValue(QStringLiteral("ClientName"), QStringLiteral("新名"));

  clock.start();
  tick.start();
  limitSessions(0);
  boxes.clear();
  ASSERT_GE(vmtest::TerminateOtherSessions(db()), 1);
  command([&] { w->PostClient(); });
  EXPECT_TRUE(vmtest::WaitForState([&] { return !boxes.records().isEmpty(); }));
  EXPECT_TRUE(boxes.records()[0].text.contains(lost)) << boxes.records()[0].text.toStdString();
  // Away while a probe looks for the server and finds none, and a save is
  // attempted again.
  const int probes = DM->probesEnded();
  ASSERT_TRUE(QTest::qWaitFor([&] { return DM->probesEnded() > probes; }, 60000)) << "no probe came back";
  EXPECT_EQ(dbState()->text(), QStringLiteral("连接中断"));
  boxes.clear();
  command([&] { w->PostClient(); });
  EXPECT_TRUE(vmtest::WaitForState([&] { return !boxes.records().isEmpty(); }));
  QCoreApplication::processEvents();  // a second box the same failure would show
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_TRUE(boxes.records()[0].text.contains(lost)) << boxes.records()[0].text.toStdString();
  EXPECT_EQ(q->state(), Dataset::State::Edit);
  EXPECT_EQ(q->text(QStringLiteral("ClientName")), QStringLiteral("新名"));

  limitSessions(-1);
  (void)vmtest::WaitForState([&] { return dbState()->text() == QStringLiteral("已连接"); });
  EXPECT_EQ(dbState()->text(), QStringLiteral("已连接"));
  boxes.clear();
  command([&] { w->PostClient(); });
  EXPECT_TRUE(boxes.records().isEmpty());
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT ClientName FROM CLIENTINFO WHERE ClientID = ?"), {id}).toString(),
            QStringLiteral("新名"));
  tick.stop();
  std::cout << "[ measured ] longest pause of the event loop while the server was away and back: " << longest
            << " ms\n";
  RecordProperty("longest_pause_ms", static_cast<int>(longest));
}

VM_INSTANTIATE_ENGINE_TEST(MainWindowErrorsTest);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  GuardedApplication app(argc, argv);
  InstallMessageBoxPrompts();
  ::testing::InitGoogleTest(&argc, argv);
  return vmtest::RunAllTestsWithSummary(argv[0]);
}
