// The update check against a scripted server on 127.0.0.1: the reply is
// handled once (thread end or stop timer), the notice comes before the
// broadcast, and nothing is sent while the user turned the check off. The
// update notice's memo and buttons through the widget.
#include "mainwindow/frame/UpdateCheck.h"

#include "core/app/ConfigFile.h"
#include "core/app/ProgramOptions.h"
#include "dialogs/common/DesktopNotice.h"
#include "dialogs/tools/UpdateOfferDialog.h"
#include "platform/system/Shell.h"
#include "platform/system/Updater.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/Builders.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/StateWaits.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLocalServer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Builds a complete 200 reply whose Content-Length is the body's byte count, e.g. "<HaveUpgrade>1"
// gives "Content-Length: 14"; Connection: close ends the exchange after the body.
std::string Reply(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// A port nothing listens on.
int ClosedPort() {
  // The probe takes a free local port and stops listening when it is destroyed on return, so a
  // later connection to that port is normally refused.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  return probe.serverPort();
}

// Copies the global ProgramOptions on construction and writes the copy back on destruction. As a
// fixture member it is built before SetUp, so IsCheckUpdate changes made in SetUp or in a test are
// undone afterwards.
class OptionsScope {
 public:
  OptionsScope() : m_saved(ProgramOptions) {}
  ~OptionsScope() { ProgramOptions = m_saved; }

 private:
  ProgramOptionsRecord m_saved;
};

}  // namespace

class UpdateCheckTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    InstalledEngineTest::SetUp();
    vmtest::CustomerBuilder(db()).name(QStringLiteral("张三")).insert();
    dm = std::make_unique<vmtest::DataModuleScope>(db());
    // Checking starts switched on, so each test that wants it off must turn it off itself.
    ProgramOptions.IsCheckUpdate = true;
  }
  void TearDown() override {
    // Desktop notices left by a test are closed before the data module and engine go away.
    CloseAllNotices();
    dm.reset();
    InstalledEngineTest::TearDown();
  }

  void pointAt(UpdateCheck& check, int port) {
    UpdateServer s;
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = port;
    check.setServer(s);
  }

  // Runs the check until it handled its reply; `whileModal` runs while a
  // modal update notice is open (and then closes it).
  bool runUntilHandled(UpdateCheck& check, const std::function<void(UpdateOfferDialog*)>& whileModal = {}) {
    // The update notice is modal, so this 20 ms timer fires inside the notice's own event loop. It
    // records what was open and shown, runs `whileModal`, and closes the notice so the check can
    // go on to the broadcast.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (Fupgrade && Fupgrade->isVisible()) {
        noticeSeen = true;
        // Counts desktop notices open while the modal notice is up; 0 proves the broadcast is
        // shown only after the notice closes.
        noticesWhileModal = OpenNotices().size();
        memo = Fupgrade->Memo->toPlainText();
        if (whileModal) whileModal(Fupgrade);
        Fupgrade->close();
      }
    });
    poll.start();
    QSignalSpy spy(&check, &UpdateCheck::handled);
    // A refused start returns false at once, without waiting for the handled signal.
    if (!check.StartUpdateCheck()) return false;
    return spy.wait(15000);
  }

  std::unique_ptr<vmtest::DataModuleScope> dm;
  OptionsScope options;
  bool noticeSeen = false;
  // -1 means the modal notice was never seen.
  qsizetype noticesWhileModal = -1;
  QString memo;
};

TEST_P(UpdateCheckTest, ShowsTheNoticeThenTheBroadcastAndSendsTheFields) {
  ServerScript script;
  // "\\n" in UpComment is a literal backslash followed by n; the memo turns it into a line break,
  // giving the lines "a" and "b".
  script.pieces = {Reply("<HaveUpgrade>1<HaveBroadcast>1<Version>5301</Version><LastUpdate>2026-12-01"
                         "</LastUpdate><UpComment>a\\nb</UpComment><BroadComment>News</BroadComment>"
                         "<BroadURL>http://news.example/</BroadURL>")};
  LocalHttpServer server(script);
  UpdateCheck check;
  pointAt(check, server.Port());
  ASSERT_TRUE(runUntilHandled(check));

  const std::string request = server.Request();
  // rfind with position 0 only matches at the start, so this checks the request line.
  EXPECT_EQ(request.rfind("POST /update/vomarkcrmup.php HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("application/x-www-form-urlencoded"), std::string::npos);
  const std::string body = "&sname=vomarkcrm&svar=5300&sadr=1&snum=1&suser=" + InstallCode.toStdString() + "&sud=0";
  EXPECT_EQ(InstallCode.size(), 20);
  // The form fields must end the request, in exactly this order.
  EXPECT_EQ(request.substr(request.size() - body.size()), body) << request;

  EXPECT_TRUE(noticeSeen);
  EXPECT_EQ(noticesWhileModal, 0);  // the broadcast waits for the notice
  EXPECT_EQ(memo, QStringLiteral("Ver 5.3.0.1 Build 2026-12-01\n") + QString(38, '-') + QStringLiteral("\na\nb"));
  const QList<DesktopNotice*> notices = OpenNotices();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices.first()->lblMsg->text(), QStringLiteral("News"));
  EXPECT_EQ(NoticeSide, 3);
  EXPECT_EQ(NoticeSeconds, 10);
}

// The single shot runs once the wait loop starts, after the check began. The reply still arrives,
// but the notice is suppressed because the option is read again when the reply is handled.
TEST_P(UpdateCheckTest, AnUpgradeIsNotShownOnceTheUserTurnedNoticesOffWhileItWasPending) {
  ServerScript script;
  script.pieces = {Reply("<HaveUpgrade>1")};
  LocalHttpServer server(script);
  UpdateCheck check;
  pointAt(check, server.Port());
  QTimer::singleShot(0, [] { ProgramOptions.IsCheckUpdate = false; });
  ASSERT_TRUE(runUntilHandled(check));
  EXPECT_FALSE(noticeSeen);
}

// The server holds its answer, so the 200 ms stop timer handles an empty reply first. The answer
// released later must cause neither a second handled signal nor any notice.
TEST_P(UpdateCheckTest, ALateAnswerIsIgnoredAfterTheStopTimerHandledTheEmptyReply) {
  ServerScript script;
  script.waitForRelease = true;
  script.pieces = {Reply("<HaveUpgrade>1<HaveBroadcast>1<BroadComment>late</BroadComment>")};
  LocalHttpServer server(script);
  UpdateCheck check;
  check.TimerUpdateStop->setInterval(200);
  pointAt(check, server.Port());
  QSignalSpy spy(&check, &UpdateCheck::handled);
  ASSERT_TRUE(runUntilHandled(check));
  ASSERT_TRUE(server.WaitRequest());
  server.Release();
  ASSERT_TRUE(server.WaitDone());
  vmtest::LetLateEventsArrive();  // a late hand-over would arrive meanwhile
  EXPECT_EQ(spy.count(), 1);
  EXPECT_FALSE(noticeSeen);
  EXPECT_TRUE(OpenNotices().isEmpty());
}

// A refused connection still ends in exactly one handled signal, with nothing shown.
TEST_P(UpdateCheckTest, ARefusedConnectionShowsNothing) {
  UpdateCheck check;
  pointAt(check, ClosedPort());
  ASSERT_TRUE(runUntilHandled(check));
  EXPECT_FALSE(noticeSeen);
  EXPECT_TRUE(OpenNotices().isEmpty());
}

TEST_P(UpdateCheckTest, NothingIsSentWhileTheCheckIsOffOrNoRealServerIsSet) {
  ServerScript script;
  script.pieces = {Reply("<HaveUpgrade>1")};
  LocalHttpServer server(script);
  UpdateCheck check;
  pointAt(check, server.Port());
  ProgramOptions.IsCheckUpdate = false;
  // While the option is off, the start is refused before the stop timer is armed.
  EXPECT_FALSE(check.StartUpdateCheck());
  EXPECT_FALSE(check.TimerUpdateStop->isActive());

  ProgramOptions.IsCheckUpdate = true;
  UpdateCheck placeholder;  // the shipped default host
  // A check without setServer keeps its default host and refuses to start, so the local server
  // receives no request within 300 ms.
  EXPECT_FALSE(placeholder.StartUpdateCheck());
  EXPECT_FALSE(server.WaitRequest(300));
}

// Arm starts TimerB (10 ms here), which runs the check. After that one run, a second Arm leaves
// the timer stopped and a direct start is refused.
TEST_P(UpdateCheckTest, RunsOncePerRun) {
  UpdateCheck check;
  check.TimerB->setInterval(10);
  pointAt(check, ClosedPort());
  QSignalSpy spy(&check, &UpdateCheck::handled);
  check.Arm();
  ASSERT_TRUE(spy.wait(15000));
  check.Arm();  // a second login
  EXPECT_FALSE(check.TimerB->isActive());
  EXPECT_FALSE(check.StartUpdateCheck());
}

VM_INSTANTIATE_ENGINE_TEST(UpdateCheckTest);

// `notes` holds literal backslash-n pairs; `lines` is the exact list the memo builder must return.
struct MemoCase {
  const char* version;
  const char* build;
  const char* notes;
  QStringList lines;
};

class UpgradeMemo : public ::testing::TestWithParam<MemoCase> {};

TEST_P(UpgradeMemo, HasTheVersionLineItsRuleAndTheNotes) {
  const MemoCase& c = GetParam();
  EXPECT_EQ(UpgradeMemoLines(QString::fromUtf8(c.version), QString::fromUtf8(c.build), QString::fromUtf8(c.notes)),
            c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpgradeMemo,
    ::testing::Values(MemoCase{"5301", "2026-12-01", "", {"Ver 5.3.0.1 Build 2026-12-01", QString(38, '-')}},
                      MemoCase{"53", "b", "x\\ny\\nz", {"Ver 5.3.. Build b", QString(27, '-'), "x", "y", "z"}},
                      MemoCase{"", "", "one\\n", {"Ver ... Build ", QString(24, '-'), "one", ""}},
                      MemoCase{"530199", "", "a\\b\\\\n", {"Ver 5.3.0.1 Build ", QString(28, '-'), "a\\b\\", ""}}));

class UpgradeNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    notice = new UpdateOfferDialog;
    // A unique updater server name per test keeps a real or parallel updater from counting as
    // already running; TearDown restores the usual name.
    SetUpdaterServerName(QStringLiteral("vomarkUpdate-test-") + QUuid::createUuid().toString(QUuid::Id128));
  }
  void TearDown() override {
    delete notice.data();
    SetUpdaterServerName(QStringLiteral("vomarkUpdate"));
  }
  OptionsScope options;
  // QPointer makes the delete in TearDown a no-op if the dialog was already destroyed.
  QPointer<UpdateOfferDialog> notice;
  // Shell starts and message boxes are recorded, so tests can assert on calls() and records().
  ShellHook shell;
  MessageBoxHook boxes;
};

TEST_F(UpgradeNoticeTest, TheTickTurnsFurtherNoticesOffAndOnAgain) {
  notice->show();
  // The notice opens at no less than 523 by 458 pixels.
  EXPECT_GE(notice->width(), 523);
  EXPECT_GE(notice->height(), 458);
  // The tick writes straight into ProgramOptions.IsCheckUpdate, and a second click turns checking
  // back on.
  notice->chkNohit->click();
  EXPECT_FALSE(ProgramOptions.IsCheckUpdate);
  notice->chkNohit->click();
  EXPECT_TRUE(ProgramOptions.IsCheckUpdate);
}

TEST_F(UpgradeNoticeTest, TheUpdaterStartsWhenPresentAndNotRunning) {
  vmtest::TempProgramFolder folder;
  // An executable script with the updater's name in the program folder counts as a present
  // updater.
  folder.write(QStringLiteral("vomarkUpdate"), "#!/bin/sh\n");
  QFile::setPermissions(folder.filePath(QStringLiteral("vomarkUpdate")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  notice->show();
  notice->btndownload->click();
  ASSERT_EQ(shell.calls().size(), 1);
  EXPECT_EQ(shell.calls().first().kind, ShellCallKind::Start);
  EXPECT_TRUE(shell.calls().first().target.endsWith(QStringLiteral("/vomarkUpdate")));
  EXPECT_TRUE(boxes.records().isEmpty());
  EXPECT_FALSE(notice->isVisible());
}

// With no updater file in the program folder, download shows one message box, starts nothing and
// hides the notice.
TEST_F(UpgradeNoticeTest, AMissingUpdaterIsReported) {
  vmtest::TempProgramFolder folder;
  notice->show();
  notice->btndownload->click();
  EXPECT_TRUE(shell.calls().isEmpty());
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records().first().text, QStringLiteral("升级程序文件不存在！"));
  EXPECT_FALSE(notice->isVisible());
}

TEST_F(UpgradeNoticeTest, ARunningUpdaterIsLeftAlone) {
  vmtest::TempProgramFolder folder;
  QLocalServer running;
  // A local server listening under the updater's name stands for a running updater, so download
  // neither starts it nor warns.
  ASSERT_TRUE(running.listen(UpdaterServerName()));
  notice->show();
  notice->btndownload->click();
  EXPECT_TRUE(shell.calls().isEmpty());
  EXPECT_TRUE(boxes.records().isEmpty());
  EXPECT_FALSE(notice->isVisible());
}

// Only web addresses are opened; an empty URL falls back to MakerWebSite, and file, mailto and
// bare paths open nothing.
TEST_F(UpgradeNoticeTest, TheUpdatePageOpensOnlyAsAWebAddress) {
  const struct {
    const char* url;
    QString opened;
  } cases[] = {{"https://vomarkcrm.example.org/new.html", "https://vomarkcrm.example.org/new.html"},
               {"", MakerWebSite},
               {"file:///etc/passwd", ""},
               {"mailto:a@b.example", ""},
               {"/etc/passwd", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Recorded calls are cleared so each case counts only its own click.
    shell.clear();
    notice->FUpURL = QString::fromUtf8(c.url);
    notice->Button1->click();
    if (c.opened.isEmpty()) {
      EXPECT_TRUE(shell.calls().isEmpty());
    } else {
      ASSERT_EQ(shell.calls().size(), 1);
      EXPECT_EQ(shell.calls().first().target, c.opened);
    }
  }
}
