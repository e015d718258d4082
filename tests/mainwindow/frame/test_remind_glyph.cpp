// The reminder glyph and its timers on every engine against a fixed clock:
// its states after the first count (nothing due, due with and without the
// window opening by itself), the blinking and its end, the contact check,
// the count failing, the contact check beside the window (on a connection
// of its own, a lock on the contacts stalls no tick, one check at a time, a
// stale one dropped, a lost server tried again), the sound's paths, the four switches with and without
// their right, and the main window's commands and status bar. With
// VOMARK_SCREENSHOT_DIR set (scripts/screenshots-remind.sh) the status bar
// and the glyph's hint are saved there as PNGs.

#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "dialogs/common/FormOpening.h"
#include "dialogs/tools/ReminderWindow.h"
#include "mainwindow/frame/RemindGlyph.h"
#include "mainwindow/frame/ReminderSwitches.h"
#include "platform/database/ConnectionAhead.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "platform/system/Clock.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Sound.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/Builders.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/LockWaits.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SessionScope.h"
#include "tests/support/TestClock.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

using namespace vm;
using vmtest::CustomerBuilder;

namespace {

const QDateTime kNow(QDate(2026, 6, 10), QTime(9, 0, 30));

// Counts the reminder windows asked for, without making one.
class FakeRemindWindow {
 public:
  FakeRemindWindow() {
    m_saved = RegisterFormClass(ReminderWindow::staticMetaObject, [this](QWidget*) -> QWidget* {
      ++made;
      return nullptr;
    });
  }
  ~FakeRemindWindow() { RegisterFormClass(ReminderWindow::staticMetaObject, m_saved); }
  int made = 0;

 private:
  FormFactory m_saved;
};

// Lets the event loop run until the glyph's count is handed back.
void waitForCount(RemindGlyph& glyph) {
  QElapsedTimer t;
  t.start();
  while (glyph.counting() && t.elapsed() < vmtest::kStateBoundMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_FALSE(glyph.counting());
}

void waitForContactCheck(RemindGlyph& glyph) {
  QElapsedTimer t;
  t.start();
  while (glyph.checkingContacts() && t.elapsed() < vmtest::kStateBoundMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_FALSE(glyph.checkingContacts());
}

// Holds CONTACT locked from a PostgreSQL connection of its own, on a
// thread of its own, until released or the state bound has passed: a count
// of the contacts on any other connection waits for it meanwhile.
class ContactTableLock {
 public:
  explicit ContactTableLock(const ConnectionSettings& settings) {
    std::promise<QString> locked;
    std::future<QString> lockedResult = locked.get_future();
    m_thread = std::thread([this, settings, &locked] {
      QString error;
      std::unique_ptr<Database> conn = Database::open(settings, &error);
      try {
        if (!conn) throw DbError(error, QString());
        conn->execute(QStringLiteral("BEGIN"));
        conn->execute(QStringLiteral("LOCK TABLE CONTACT IN ACCESS EXCLUSIVE MODE"));
        locked.set_value(QString());
      } catch (const DbError& e) {
        locked.set_value(e.message());
        return;
      }
      {
        std::unique_lock lock(m_mutex);
        if (!m_released.wait_for(lock, std::chrono::milliseconds(vmtest::kStateBoundMs), [&] { return m_release; }))
          m_releasedByItself = true;
      }
      try {
        conn->execute(QStringLiteral("ROLLBACK"));
      } catch (const DbError&) {
        // A session the server ended holds no lock.
      }
    });
    m_error = lockedResult.get();
  }
  ~ContactTableLock() {
    release();
    m_thread.join();
  }
  void release() {
    {
      const std::lock_guard lock(m_mutex);
      m_release = true;
    }
    m_released.notify_all();
  }
  QString error() const { return m_error; }
  // The lock ran out before the test let it go.
  bool releasedByItself() const { return m_releasedByItself; }

 private:
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_released;
  bool m_release = false;
  std::atomic<bool> m_releasedByItself{false};
  QString m_error;
};

class RemindGlyphTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    InstalledEngineTest::SetUp();
    m_dm = std::make_unique<vmtest::DataModuleScope>(db());
    m_session = std::make_unique<vmtest::SessionScope>(vmtest::ViewerSession(5, QStringLiteral(" (UserID = 'U1') ")));
    m_savedOptions = ProgramOptions;
    ProgramOptions = ProgramOptionsRecord{};
    ProgramOptions.IsRemind = false;
    ProgramOptions.WavPath = QStringLiteral("sound\\remind.wav");
    folder.write(QStringLiteral("sound/remind.wav"), "RIFF");
    glyph = std::make_unique<RemindGlyph>(&statusBar);
  }
  void TearDown() override {
    glyph.reset();
    ProgramOptions = m_savedOptions;
    m_session.reset();
    m_dm.reset();
    InstalledEngineTest::TearDown();
  }
  void birthdayIn(int days, int range = 0) {
    CustomerBuilder(db())
        .owner(QStringLiteral("U1"))
        .range(range)
        .field(QStringLiteral("Birthday"), QDate(1980, 6, 10 + days))
        .field(QStringLiteral("IsRmBday"), 1)
        .insert();
  }
  void contactAt(const QDateTime& next, int dismissed = 0) {
    const QString client = CustomerBuilder(db()).owner(QStringLiteral("U1")).insert();
    db().execute(
        QStringLiteral("INSERT INTO CONTACT(ContactID, ClientID, NextContactDate, IsRemindOver) VALUES(?, ?, ?, ?)"),
        {NewGuidText(), client, next, dismissed});
  }
  QString playedSound() const { return folder.path() + QStringLiteral("sound/remind.wav"); }
  // The first tick, and the count it starts handed back.
  void firstTick() {
    glyph->Timer_RemindTimer();
    waitForCount(*glyph);
  }

  vmtest::TestClock clock{kNow};
  vmtest::TempProgramFolder folder;
  QWidget statusBar;
  MessageBoxHook boxes;
  SoundHook sounds;
  FakeRemindWindow remindWindow;
  std::unique_ptr<RemindGlyph> glyph;

 private:
  std::unique_ptr<vmtest::DataModuleScope> m_dm;
  std::unique_ptr<vmtest::SessionScope> m_session;
  ProgramOptionsRecord m_savedOptions;
};

TEST_P(RemindGlyphTest, NothingDueNeverBlinks) {
  birthdayIn(1, 5);  // above the user's level
  glyph->Start();
  EXPECT_TRUE(glyph->Timer_Remind->isActive());
  EXPECT_EQ(glyph->Timer_Remind->interval(), 1500);
  firstTick();
  EXPECT_FALSE(glyph->Timer_Remind->isActive());
  EXPECT_EQ(glyph->image(), RemindGlyph::ImageNone);
  EXPECT_EQ(glyph->RzGlyph->toolTip(), QStringLiteral("没有任何提醒内容!"));
  EXPECT_TRUE(glyph->FRemindViewed);
  EXPECT_FALSE(glyph->FHasReminders);
  EXPECT_TRUE(sounds.played().isEmpty());
  EXPECT_EQ(remindWindow.made, 0);
}

TEST_P(RemindGlyphTest, DueBlinksUntilClicked) {
  birthdayIn(0);
  birthdayIn(7);
  contactAt(QDateTime(kNow.date().addDays(1), QTime(10, 0)));
  glyph->Start();
  firstTick();
  EXPECT_EQ(glyph->RzGlyph->toolTip(),
            QStringLiteral("生  日提醒:  2 条\n阴  历提醒:  0 条\n纪念日提醒:  0 条\n联  系提醒:  1 条"));
  EXPECT_EQ(sounds.played(), QStringList{playedSound()});
  EXPECT_TRUE(glyph->Timer_Remind->isActive());
  EXPECT_EQ(glyph->Timer_Remind->interval(), 700);
  const int first = glyph->image();
  glyph->Timer_RemindTimer();
  EXPECT_NE(glyph->image(), first);
  glyph->Timer_RemindTimer();
  EXPECT_EQ(glyph->image(), first);
  EXPECT_EQ(sounds.played().size(), 1);  // counted and played once
  EXPECT_EQ(remindWindow.made, 0);

  glyph->RzGlyph->click();
  EXPECT_EQ(remindWindow.made, 1);
  EXPECT_FALSE(glyph->Timer_Remind->isActive());
  EXPECT_EQ(glyph->image(), RemindGlyph::ImageReminders);
}

TEST_P(RemindGlyphTest, DueOpensTheWindowByItselfWithIsRemind) {
  ProgramOptions.IsRemind = true;
  birthdayIn(3);
  glyph->Start();
  firstTick();
  EXPECT_EQ(remindWindow.made, 1);
  EXPECT_FALSE(glyph->Timer_Remind->isActive());
  EXPECT_EQ(glyph->image(), RemindGlyph::ImageReminders);
}

// The count is not taken on the window's thread: the tick returns at once
// while the engine counts, and the glyph changes when the counts come back.
TEST_P(RemindGlyphTest, CountsBesideTheWindowAndShowsThemWhenHandedBack) {
  birthdayIn(1);
  glyph->Start();
  int handedBack = 0;
  QObject::connect(glyph.get(), &RemindGlyph::counted, [&] { ++handedBack; });
  glyph->Timer_RemindTimer();
  EXPECT_TRUE(glyph->counting());
  EXPECT_TRUE(glyph->FRemindCounted);
  EXPECT_EQ(glyph->RzGlyph->toolTip(), QStringLiteral("显示提醒"));
  EXPECT_FALSE(glyph->Timer_Remind->isActive());
  glyph->Timer_RemindTimer();  // a tick meanwhile counts nothing twice
  waitForCount(*glyph);
  EXPECT_EQ(handedBack, 1);
  EXPECT_EQ(glyph->counts().birthdays, 1);
  EXPECT_TRUE(glyph->RzGlyph->toolTip().startsWith(QStringLiteral("生  日提醒:  1 条\n")));
  EXPECT_TRUE(glyph->Timer_Remind->isActive());
  EXPECT_EQ(glyph->Timer_Remind->interval(), 700);
  EXPECT_EQ(sounds.played().size(), 1);

  // A click while the count runs stops the blinking once it is back.
  glyph->Start();
  glyph->Timer_RemindTimer();
  glyph->RzGlyphClick();
  waitForCount(*glyph);
  EXPECT_FALSE(glyph->Timer_Remind->isActive());
  EXPECT_EQ(glyph->image(), RemindGlyph::ImageReminders);

  // A count still out when the window is set up again is dropped: once its
  // worker has ended (the new set-up's alone is left) and what it posted
  // has been delivered, nothing was handed back.
  glyph->Start();
  glyph->Timer_RemindTimer();
  glyph->Start();
  glyph->Timer_Remind->stop();  // the new set-up counts nothing meanwhile
  EXPECT_FALSE(glyph->counting());
  const int before = handedBack;
  EXPECT_TRUE(vmtest::WaitForState([] { return ConnectionAhead::workersAlive() == 1; }));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(handedBack, before);
  EXPECT_FALSE(glyph->FRemindCounted);
}

// The worker logs in at the window's set-up, not at the first tick: the
// server shows its session before then (one, however often the window is
// set up), and the session ends with the count.
TEST_P(RemindGlyphTest, TheWorkerLogsInAtTheSetUpAndLeavesWithTheCount) {
  birthdayIn(1);
  const bool server = engine() == DbEngine::PostgreSQL;
  const auto sessions = [&] {
    // Client sessions only: the server's autovacuum may visit the database.
    return server ? QueryScalar(db(), QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                                     "current_database() AND backend_type = 'client backend'"))
                        .toInt()
                  : 0;
  };
  const int before = sessions();
  glyph->Start();
  glyph->Start();
  glyph->Timer_Remind->stop();  // no tick but the one below
  // The first set-up's worker has ended, its connection closed, and the
  // second's is open: the server then lists that one alone (once the
  // first's session, which may still be closing, has left its list).
  EXPECT_TRUE(vmtest::WaitForState(
      [] { return ConnectionAhead::workersAlive() == 1 && ConnectionAhead::connectionsOpen() == 1; }));
  EXPECT_TRUE(vmtest::WaitForState([&] { return sessions() == before + (server ? 1 : 0); }));
  firstTick();
  EXPECT_EQ(glyph->counts().birthdays, 1);
  EXPECT_TRUE(vmtest::WaitForState([] { return ConnectionAhead::connectionsOpen() == 0; }));
  EXPECT_TRUE(vmtest::WaitForState([&] { return sessions() == before; }));
}

TEST_P(RemindGlyphTest, BlinksThroughItsTimer) {
  birthdayIn(2);
  glyph->setIntervals(0, 0, 0);
  glyph->Start();
  for (int i = 0; i < 100 && !glyph->FRemindCounted; ++i) QCoreApplication::processEvents();
  waitForCount(*glyph);
  ASSERT_TRUE(glyph->FHasReminders);
  QList<int> seen;
  for (int i = 0; i < 100 && seen.size() < 3; ++i) {
    QCoreApplication::processEvents();
    if (seen.isEmpty() || seen.last() != glyph->image()) seen << glyph->image();
  }
  EXPECT_GE(seen.size(), 3);  // it toggles on every tick
  glyph->RzGlyphClick();
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(glyph->image(), RemindGlyph::ImageReminders);
  EXPECT_FALSE(glyph->Timer_Remind->isActive());
}

TEST_P(RemindGlyphTest, ContactCheck) {
  struct Case {
    const char* what;
    QTime due;
    int dismissed;
    bool isRemind;
    int sounds;
    int windows;
  };
  const Case cases[] = {
      {"nothing due", QTime(9, 5), 0, true, 0, 0},  // exactly PMinute ahead
      {"dismissed", QTime(9, 1), 1, true, 0, 0},
      {"due, window off", QTime(9, 4), 0, false, 1, 0},
      {"due, window on", QTime(9, 0), 0, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db().execute(QStringLiteral("DELETE FROM CONTACT"));
    contactAt(QDateTime(kNow.date(), c.due), c.dismissed);
    ProgramOptions.IsRemind = c.isRemind;
    const int soundsBefore = int(sounds.played().size()), windowsBefore = remindWindow.made;
    glyph->StartContactTimer();
    EXPECT_EQ(glyph->TimerRe->interval(), 30000);
    glyph->TimerReTimer();
    waitForContactCheck(*glyph);
    EXPECT_EQ(sounds.played().size() - soundsBefore, c.sounds);
    EXPECT_EQ(remindWindow.made - windowsBefore, c.windows);
    EXPECT_TRUE(glyph->TimerRe->isActive());
  }
  EXPECT_TRUE(boxes.records().isEmpty());

  db().execute(QStringLiteral("DROP TABLE CONTACT"));
  glyph->TimerReTimer();
  waitForContactCheck(*glyph);
  EXPECT_FALSE(glyph->TimerRe->isActive());
  EXPECT_EQ(boxes.records().size(), 1);
}

// The contact check counts on a connection of its own, handed back
// later: a contact the main connection has written but not committed is
// not seen, and the tick itself announces nothing.
TEST_P(RemindGlyphTest, ContactCheckCountsOnAConnectionOfItsOwn) {
  ProgramOptions.IsRemind = true;
  Database& main = *DM->ADOCM;
  {
    Transaction tx(main);
    const QString client = CustomerBuilder(main).owner(QStringLiteral("U1")).insert();
    main.execute(
        QStringLiteral("INSERT INTO CONTACT(ContactID, ClientID, NextContactDate, IsRemindOver) VALUES(?, ?, ?, 0)"),
        {NewGuidText(), client, QDateTime(kNow.date(), QTime(9, 2))});
    glyph->TimerReTimer();
    EXPECT_TRUE(glyph->checkingContacts());
    EXPECT_TRUE(sounds.played().isEmpty());
    waitForContactCheck(*glyph);
    EXPECT_TRUE(sounds.played().isEmpty());
    EXPECT_EQ(remindWindow.made, 0);
    tx.commit();
  }
  glyph->TimerReTimer();
  waitForContactCheck(*glyph);
  EXPECT_EQ(sounds.played(), QStringList{playedSound()});
  EXPECT_EQ(remindWindow.made, 1);
  EXPECT_TRUE(boxes.records().isEmpty());
}

// Cases for PostgreSQL alone: a WAL reader waits for no writer, and a file
// has no session a server could end.
class RemindGlyphPostgresTest : public RemindGlyphTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(RemindGlyphPostgresTest, vm::DbEngine::PostgreSQL);

// While another workstation holds the contacts locked, a tick returns at
// once, the event loop runs on, a tick meanwhile starts no second check,
// and the due contact is announced once the lock is gone.
TEST_P(RemindGlyphPostgresTest, ALockedContactTableStallsNoTick) {
  ProgramOptions.IsRemind = true;
  contactAt(QDateTime(kNow.date(), QTime(9, 2)));
  glyph->StartContactTimer();
  {
    ContactTableLock lock(db().settings());
    ASSERT_TRUE(lock.error().isEmpty()) << lock.error().toStdString();
    glyph->TimerReTimer();
    EXPECT_FALSE(lock.releasedByItself());
    EXPECT_TRUE(glyph->checkingContacts());
    bool ticked = false;  // the loop turns while the check waits
    QTimer::singleShot(0, [&] { ticked = true; });
    EXPECT_TRUE(vmtest::WaitForState([&] { return ticked; }));
    glyph->TimerReTimer();
    EXPECT_TRUE(glyph->checkingContacts());
    EXPECT_TRUE(sounds.played().isEmpty());
    lock.release();
    waitForContactCheck(*glyph);
    EXPECT_FALSE(lock.releasedByItself());
  }
  EXPECT_EQ(sounds.played(), QStringList{playedSound()});  // one check, one sound
  EXPECT_EQ(remindWindow.made, 1);
  EXPECT_TRUE(glyph->TimerRe->isActive());
  EXPECT_TRUE(boxes.records().isEmpty());
}

// A check handed back after another user logged in, or after the window
// was set up again, counted for what is gone: it is dropped, and the next
// tick counts for the present user.
TEST_P(RemindGlyphTest, AStaleContactCheckIsDropped) {
  ProgramOptions.IsRemind = true;
  contactAt(QDateTime(kNow.date(), QTime(9, 2)));
  const Session owner = CurrentSession;
  glyph->TimerReTimer();
  CurrentSession = vmtest::ViewerSession(5, QStringLiteral(" (UserID = 'U2') "));
  waitForContactCheck(*glyph);
  EXPECT_TRUE(sounds.played().isEmpty());
  glyph->TimerReTimer();  // the other user sees no contact of U1's
  waitForContactCheck(*glyph);
  EXPECT_TRUE(sounds.played().isEmpty());

  CurrentSession = owner;
  glyph->TimerReTimer();
  glyph->Start();
  waitForContactCheck(*glyph);
  EXPECT_TRUE(sounds.played().isEmpty());
  EXPECT_EQ(remindWindow.made, 0);

  glyph->TimerReTimer();
  waitForContactCheck(*glyph);
  EXPECT_EQ(sounds.played().size(), 1);
  EXPECT_EQ(remindWindow.made, 1);
}

// A server that ends the session under the check: nothing is said, the
// timer stays on and the next tick, on a new log-in, finds the contact.
TEST_P(RemindGlyphPostgresTest, ALostServerIsTriedAgainSilently) {
  contactAt(QDateTime(kNow.date(), QTime(9, 2)));
  glyph->StartContactTimer();
  {
    ContactTableLock lock(db().settings());
    ASSERT_TRUE(lock.error().isEmpty()) << lock.error().toStdString();
    glyph->TimerReTimer();
    // The check's session shows once it waits for the lock.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return QueryScalar(db(), QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                                  "current_database() AND wait_event_type = 'Lock'"))
                     .toInt() > 0;
        },
        vmtest::kStateBoundMs));
    EXPECT_EQ(vmtest::TerminateSessionsWaitingOnALock(db()), 1);
    waitForContactCheck(*glyph);
  }
  EXPECT_TRUE(boxes.records().isEmpty());
  EXPECT_TRUE(sounds.played().isEmpty());
  EXPECT_TRUE(glyph->TimerRe->isActive());
  glyph->TimerReTimer();
  waitForContactCheck(*glyph);
  EXPECT_EQ(sounds.played().size(), 1);
  EXPECT_TRUE(boxes.records().isEmpty());
}

TEST_P(RemindGlyphTest, AFailingCountSays301AndStops) {
  birthdayIn(1);
  db().execute(QStringLiteral("ALTER TABLE CLIENTINFO RENAME COLUMN ComDay TO ComDayOld"));
  glyph->Start();
  firstTick();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_TRUE(boxes.records()[0].text.endsWith(
      QStringLiteral("\r\n可能是数据库中某条记录的生日或纪念日日期不正确,请检查并修改!\r\n错误代码 301 ")));
  EXPECT_FALSE(glyph->Timer_Remind->isActive());
  EXPECT_EQ(glyph->counts().birthdays, 1);  // what was counted before the failure stays
}

TEST_P(RemindGlyphTest, SoundPaths) {
  const QString absolute = folder.filePath(QStringLiteral("elsewhere.wav"));
  folder.write(QStringLiteral("elsewhere.wav"), "RIFF");
  struct Case {
    QString wavPath;
    bool isWav;
    QString played;  // empty: nothing
  };
  const Case cases[] = {
      {QStringLiteral("sound\\remind.wav"), true, playedSound()},
      {absolute, true, absolute},
      {QStringLiteral("sound\\missing.wav"), true, {}},
      {QStringLiteral("C:\\sound\\remind.wav"), true, {}},  // a drive path is kept as it is
      {QStringLiteral("sound\\remind.wav"), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wavPath.toStdString());
    ProgramOptions.WavPath = c.wavPath;
    ProgramOptions.IsWav = c.isWav;
    const int before = int(sounds.played().size());
    RemindGlyph::PlayReminderSound();
    if (c.played.isEmpty())
      EXPECT_EQ(sounds.played().size(), before);
    else
      EXPECT_EQ(sounds.played().value(before), c.played);
  }
  EXPECT_EQ(RemindGlyph::ReminderSoundPath(QStringLiteral("C:\\a.wav"), QStringLiteral("/p/")),
            QStringLiteral("C:\\a.wav"));
  EXPECT_EQ(RemindGlyph::ReminderSoundPath(QStringLiteral("a\\b.wav"), QStringLiteral("/p")),
            QStringLiteral("/p/a/b.wav"));
  EXPECT_TRUE(boxes.records().isEmpty());
}

TEST_P(RemindGlyphTest, SwitchesNeedRight13) {
  const QString seen = CustomerBuilder(db()).owner("U1").field("IsRmBday", 0).insert();
  CustomerBuilder(db()).owner("U2").range(99).field("IsRmBday", 0).insert();
  const auto on = [&] { return QueryScalar(db(), QStringLiteral("SELECT SUM(IsRmBday) FROM CLIENTINFO")).toInt(); };

  CurrentSession.RightModule = vmtest::AddRightsGroup(db(), QStringLiteral("无权组"), {});
  EXPECT_FALSE(SwitchAllBirthdayReminders(ReminderSwitch::Solar, true));
  EXPECT_EQ(on(), 0);
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("您无权进行此操作。"));

  boxes.clear();
  CurrentSession.RightModule = vmtest::AddRightsGroup(db(), QStringLiteral("用户组"), {13});
  EXPECT_TRUE(SwitchAllBirthdayReminders(ReminderSwitch::Solar, true));
  EXPECT_EQ(on(), 2);  // hidden records too
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("操作完成"));
  EXPECT_EQ(boxes.records()[0].title, QString());
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Information);
  EXPECT_EQ(boxes.records()[0].timeoutSeconds, ProgramOptions.PromptSeconds);

  boxes.clear();
  db().execute(QStringLiteral("ALTER TABLE CLIENTINFO RENAME COLUMN IsRmCnBday TO IsRmCnBdayOld"));
  EXPECT_FALSE(SwitchAllBirthdayReminders(ReminderSwitch::Lunar, false));
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_NE(boxes.records()[0].text, QStringLiteral("操作完成"));
  Q_UNUSED(seen);
}

VM_INSTANTIATE_ENGINE_TEST(RemindGlyphTest);

// ------------------------------------------------------------ main window

class RemindMainWindowTest : public vmtest::MainWindowFixture {};

TEST_P(RemindMainWindowTest, GlyphAndCommandsSitOnTheWindow) {
  MessageBoxHook boxes;
  // The window reads its options from Config.ini at its first showing.
  {
    QFile config(AppFolder + QStringLiteral("Config.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[Others]\r\nIsRemind=0\r\nIsWav=0\r\n");
  }
  const QDate today = Clock::currentDate();
  CustomerBuilder(db())
      .owner(adminId)
      .field(QStringLiteral("Birthday"), QDate(1992, today.month(), today.day()))
      .field(QStringLiteral("IsRmBday"), 1)
      .insert();
  showWindow();
  FakeRemindWindow remindWindow;  // after the window registered the real one
  auto* glyphButton = window->RzSBar->findChild<QToolButton*>(QStringLiteral("RzGlyph"));
  ASSERT_NE(glyphButton, nullptr);
  RemindGlyph* glyph = window->FRemindGlyph;
  // Armed at the first showing; its first count (now, unless the showing
  // took long enough for the timer) finds the logged-in user's birthday.
  EXPECT_TRUE(glyph->Timer_Remind->isActive());
  EXPECT_TRUE(glyph->TimerRe->isActive());
  if (!glyph->FRemindCounted) glyph->Timer_RemindTimer();
  waitForCount(*glyph);
  if (glyph->image() != RemindGlyph::ImageReminders) glyph->Timer_RemindTimer();
  glyph->Timer_Remind->stop();  // hold the glyph still for the look below
  EXPECT_TRUE(glyph->FHasReminders);
  EXPECT_EQ(glyph->image(), RemindGlyph::ImageReminders);
  EXPECT_TRUE(glyphButton->toolTip().startsWith(QStringLiteral("生  日提醒:  1 条\n")))
      << glyphButton->toolTip().toStdString();

  if (const QString dir = qEnvironmentVariable("VOMARK_SCREENSHOT_DIR"); !dir.isEmpty()) {
    QDir().mkpath(dir);
    QToolTip::showText(glyphButton->mapToGlobal(QPoint(4, -60)), glyphButton->toolTip(), glyphButton);
    QWidget* tip = nullptr;
    EXPECT_TRUE(vmtest::WaitForState([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
      return tip != nullptr;
    }));
    if (tip) EXPECT_TRUE(tip->grab().save(QDir(dir).filePath(QStringLiteral("remind-hint.png"))));
    EXPECT_TRUE(window->RzSBar->grab().save(QDir(dir).filePath(QStringLiteral("remind-statusbar.png"))));
    QToolTip::hideText();
  }

  EXPECT_EQ(window->BXItemViewTask->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F5));
  EXPECT_EQ(window->BXItemToolCal->shortcut(), QKeySequence(Qt::Key_F10));
  EXPECT_TRUE(window->mnuView->actions().contains(window->BXItemViewTask));
  EXPECT_TRUE(window->mnuTool->actions().contains(window->BXItemToolCal));
  auto* switches = window->mnuTool->findChild<QMenu*>(QStringLiteral("TBXSubmenuItem3"));
  ASSERT_NE(switches, nullptr);
  EXPECT_EQ(switches->title(), QStringLiteral("生日提醒操作"));
  EXPECT_EQ(switches->actions(),
            (QList<QAction*>{window->TBXItem12, window->TBXItem11, window->TBXItem13, window->TBXItem14}));

  window->BXItemToolCal->trigger();  // the flags stay
  EXPECT_EQ(remindWindow.made, 1);
  EXPECT_FALSE(glyph->FRemindViewed);
  window->BXItemViewTask->trigger();
  EXPECT_EQ(remindWindow.made, 2);
  EXPECT_TRUE(glyph->FRemindViewed);

  // The administrator holds every right: the switch goes through.
  window->TBXItem11->trigger();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("操作完成"));
}

VM_INSTANTIATE_ENGINE_TEST(RemindMainWindowTest);

}  // namespace
