// Gateway calls of the SMS page against gateways that answer slowly, never,
// or not at all: the call runs on the transfer thread, the page's event loop
// keeps running (a timer keeps ticking), no second batch can be sent
// meanwhile, and a batch whose answer never came is stored and shown as of
// unknown outcome, never as failed.

#include <gtest/gtest.h>

#include "tests/support/QtPrinters.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <iostream>

#include "sms/SmsGatewayCall.h"
#include "sms/SmsHistory.h"
#include "sms/ui/SmsWindow.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/sms/SmsWindowFixture.h"
#include "tests/support/LockWaits.h"

using namespace vm;

namespace {

// Ticks of a 10 ms timer while it runs, those while `during` holds, and
// the longest time between two (printed as a measure).
class TickWatch {
 public:
  explicit TickWatch(std::function<bool()> during) : m_during(std::move(during)) {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const qint64 now = m_clock.elapsed();
      m_longestGap = qMax(m_longestGap, now - m_last);
      m_last = now;
      ++m_ticks;
      if (m_during()) ++m_ticksDuring;
    });
    m_clock.start();
    m_timer.start();
  }
  qint64 LongestGapMs() const { return m_longestGap; }
  int Ticks() const { return m_ticks; }
  int TicksDuring() const { return m_ticksDuring; }

 private:
  std::function<bool()> m_during;
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
  qint64 m_longestGap = 0;
  int m_ticks = 0;
  int m_ticksDuring = 0;
};

std::string XmlReply(const std::string& value) {
  const std::string body = FakeSmsGateway::Envelope("send", "<return xsi:type=\"xsd:int\">" + value + "</return>");
  return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

class SmsGatewayWaitsTest : public ::testing::Test {
 protected:
  SmsGatewayWaitsTest() : files(gateway.Port()), session(smstest::Administrator()) {}

  // A connected page with one valid recipient and a message; later calls go
  // to `port`.
  void OpenConnectedTo(int port) {
    PointAt(gateway.Port());
    window = std::make_unique<SmsWindow>(services);
    window->SetGatewayTimeouts({2000, 2000, 3000}, {2000, 2000, 3000});
    window->show();
    gateway.SetResult("check_user", 9);
    window->actConnect->trigger();
    ASSERT_TRUE(WaitGateway());
    ASSERT_TRUE(window->Connected());
    window->mmoNumber->setPlainText(QStringLiteral("13300000001"));
    window->btnNumAddText->click();
    window->mmoText->setPlainText(QStringLiteral("周五开会"));
    PointAt(port);
    hook.clear();
  }
  void PointAt(int port) {
    files.folder.write(QStringLiteral("Config.ini"),
                       QStringLiteral("[SMS]\r\nGatewayHost=127.0.0.1\r\nGatewayPort=%1\r\n").arg(port).toUtf8());
  }
  bool WaitGateway(int timeoutMs = vmtest::kStateBoundMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (window && window->GatewayBusy() && !deadline.hasExpired()) QTest::qWait(5);
    return !window || !window->GatewayBusy();
  }
  QStringList BoxTexts() const {
    QStringList texts;
    for (const MessageBoxRecord& record : hook.records()) texts << record.text;
    return texts;
  }
  QStringList HistoryStates() const {
    QStringList states;
    SmsHistory history(SmsHistoryFileName());
    if (history.Document().hasRoot())
      for (const XmlElement& section : history.Document().root().children)
        states << section.childText(QStringLiteral("State"));
    return states;
  }

  FakeSmsGateway gateway;  // answers the connect
  smstest::SmsFolder files;
  vmtest::SessionScope session;
  vmtest::FakeMainWindowServices services;
  MessageBoxHook hook;
  std::unique_ptr<SmsWindow> window;
};

TEST_F(SmsGatewayWaitsTest, AnAnswerThatNeverComesLeavesThePageRunningAndTheOutcomeUnknown) {
  std::vector<std::string> endless{"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 900000000\r\n\r\n"};
  for (int i = 0; i < 400; ++i) endless.push_back(std::string(16 * 1024, '<'));
  std::vector<std::string> byteBySecond;
  for (const char ch : XmlReply("0")) byteBySecond.push_back(std::string(1, ch));
  const struct {
    const char* label;
    ServerScript script;
    bool slow;  // out for seconds: the loop turns meanwhile
  } cases[] = {
      {"endless reply", {endless, 20, false, true}, true},
      {"one byte a second", {byteBySecond, 1000, false, true}, true},
      {"closed after the request", {{}, 0, false, false}, false},
      {"header, then closed before the body", {{XmlReply("0").substr(0, 120)}, 0, false, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LocalHttpServer server(c.script);
    OpenConnectedTo(server.Port());
    const int rowsBefore = static_cast<int>(HistoryStates().size());
    hook.queueAnswer(QMessageBox::Yes);
    QElapsedTimer call;
    call.start();
    TickWatch ticks([this] { return window && window->GatewayBusy(); });
    window->btnSendSMS->click();
    ASSERT_TRUE(server.WaitRequest());
    ASSERT_TRUE(window->GatewayBusy());
    // A second batch cannot start while the first is out.
    EXPECT_FALSE(window->btnSendSMS->isEnabled());
    EXPECT_FALSE(window->actConnect->isEnabled());
    EXPECT_EQ(window->btnSendSMS->text(), QStringLiteral("正在发送"));
    window->actSendSMS->trigger();
    window->btnSendSMS->click();
    ASSERT_TRUE(WaitGateway());
    const qint64 elapsed = call.elapsed();
    std::cout << "[ measure ] " << c.label << ": call " << elapsed << " ms, longest GUI stall " << ticks.LongestGapMs()
              << " ms, " << ticks.Ticks() << " timer ticks\n";
    // The event loop ran all along: the timer ticked while the call was out.
    if (c.slow) EXPECT_GE(ticks.TicksDuring(), 3) << "the loop waited for the call";

    ASSERT_EQ(hook.records().size(), 2) << BoxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(hook.records()[0].text.startsWith(QStringLiteral("当前操作即将发送 1 条记录")));
    EXPECT_TRUE(hook.records()[1].text.startsWith(QStringLiteral("发送结果未知：")))
        << hook.records()[1].text.toStdString();
    EXPECT_EQ(hook.records()[1].icon, QMessageBox::Warning);
    const QStringList states = HistoryStates();
    ASSERT_EQ(states.size(), rowsBefore + 1);
    EXPECT_EQ(states.back(), QStringLiteral("结果未知"));
    EXPECT_EQ(window->Balance(), 9);  // not taken as sent either
    EXPECT_TRUE(window->btnSendSMS->isEnabled());
    EXPECT_EQ(window->btnSendSMS->text(), QStringLiteral("立即发送"));
    EXPECT_TRUE(window->actConnect->isEnabled());
    window.reset();
  }
}

// A slow answer that does come within the page's wait is an answer.
TEST_F(SmsGatewayWaitsTest, ASlowAnswerWithinTheWaitIsTakenAsSent) {
  std::vector<std::string> pieces;
  const std::string reply = XmlReply("0");
  for (size_t at = 0; at < reply.size(); at += reply.size() / 4 + 1)
    pieces.push_back(reply.substr(at, reply.size() / 4 + 1));
  LocalHttpServer server({pieces, 400, false, false});
  OpenConnectedTo(server.Port());
  hook.queueAnswer(QMessageBox::Yes);
  TickWatch ticks([this] { return window && window->GatewayBusy(); });
  window->btnSendSMS->click();
  ASSERT_TRUE(WaitGateway());
  std::cout << "[ measure ] slow answer in 5 pieces 400 ms apart: longest GUI stall " << ticks.LongestGapMs()
            << " ms\n";
  EXPECT_GE(ticks.TicksDuring(), 3) << "the loop waited for the answer";
  EXPECT_EQ(BoxTexts().value(1), QStringLiteral("发送成功"));
  EXPECT_EQ(HistoryStates(), QStringList{QStringLiteral("0")});
  EXPECT_EQ(window->Balance(), 8);
}

// Nothing was sent when the connection was refused: that is a failure.
TEST_F(SmsGatewayWaitsTest, ARefusedConnectionIsAFailureNotAnUnknownOutcome) {
  RefusingPort refusing;
  OpenConnectedTo(refusing.Port());
  hook.queueAnswer(QMessageBox::Yes);
  window->btnSendSMS->click();
  ASSERT_TRUE(WaitGateway());
  EXPECT_EQ(BoxTexts().value(1), QStringLiteral("未知错误。"));
  EXPECT_EQ(HistoryStates(), QStringList{QStringLiteral("-1")});
}

// The page may go while a batch is out: the answer never reaches it, and
// the batch is in the history as of unknown outcome.
TEST_F(SmsGatewayWaitsTest, APageDestroyedDuringASendNeverGetsTheLateAnswer) {
  std::vector<std::string> byteBySecond;
  for (const char ch : XmlReply("0")) byteBySecond.push_back(std::string(1, ch));
  LocalHttpServer server({byteBySecond, 300, false, true});
  OpenConnectedTo(server.Port());
  hook.queueAnswer(QMessageBox::Yes);
  window->btnSendSMS->click();
  ASSERT_TRUE(server.WaitRequest());
  QCoreApplication::processEvents();  // the answer's first bytes may come meanwhile
  ASSERT_TRUE(window->GatewayBusy());
  window.reset();
  EXPECT_EQ(HistoryStates(), QStringList{QStringLiteral("结果未知")});
  // The thread ends by its time-out and frees itself; nothing reaches the
  // page that is gone.
  QDeadlineTimer deadline(vmtest::kStateBoundMs);
  while (!server.WaitDone(10) && !deadline.hasExpired()) QTest::qWait(10);
  vmtest::LetLateEventsArrive();  // a late answer would reach the page meanwhile
  EXPECT_EQ(BoxTexts().size(), 1);
  EXPECT_EQ(HistoryStates(), QStringList{QStringLiteral("结果未知")});
}

TEST(SmsGatewayCall, OutcomesByWhatTheGatewayDid) {
  FakeSmsGateway gateway;
  RefusingPort refusing;
  const SmsGatewayTimeouts quick{2000, 2000, 3000};
  const struct {
    const char* label;
    FakeSmsGateway::Answer answer;
    bool refused;
    SmsCallOutcome::Kind kind;
    int result;
  } cases[] = {
      {"accepted", {FakeSmsGateway::Kind::Result, "0"}, false, SmsCallOutcome::Kind::Answered, 0},
      {"refused by the gateway", {FakeSmsGateway::Kind::Result, "-4"}, false, SmsCallOutcome::Kind::Answered, -4},
      {"fault", {FakeSmsGateway::Kind::Fault, "x"}, false, SmsCallOutcome::Kind::Failed, 0},
      {"garbage", {FakeSmsGateway::Kind::Garbage, "??"}, false, SmsCallOutcome::Kind::Failed, 0},
      {"no answer", {FakeSmsGateway::Kind::NoAnswer, ""}, false, SmsCallOutcome::Kind::NoAnswer, 0},
      {"connection refused", {}, true, SmsCallOutcome::Kind::Failed, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    gateway.Set("send", c.answer);
    const SmsCallOutcome outcome =
        CallSend({QStringLiteral("127.0.0.1"), c.refused ? refusing.Port() : gateway.Port()}, quick,
                 QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("13300000001"), QStringLiteral("t"), 1);
    EXPECT_EQ(outcome.kind, c.kind) << outcome.detail.toStdString();
    if (c.kind == SmsCallOutcome::Kind::Answered) EXPECT_EQ(outcome.result, c.result);
    if (c.kind != SmsCallOutcome::Kind::Answered) EXPECT_FALSE(outcome.detail.isEmpty());
  }
}

}  // namespace
