// Self-closing prompts: the arming as the message-box hook sees it, and real
// boxes counting down in their titles and closing themselves offscreen.
#include "core/app/ProgramOptions.h"
#include "dialogs/common/PromptTimeout.h"
#include "platform/ui/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vm;

// Lets gtest print QString values as quoted text in failure messages. It sits outside the unnamed
// namespace so lookup through QString's namespace can find it.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// The seconds in parentheses come first, then two spaces, then the title. With an empty title the
// two spaces still remain.
TEST(CountdownCaption, SecondsTwoBlanksAndTitle) {
  EXPECT_EQ(CountdownCaption(9, QStringLiteral("提示")), QStringLiteral("(9)  提示"));
  EXPECT_EQ(CountdownCaption(10, QStringLiteral("系统提示")), QStringLiteral("(10)  系统提示"));
  EXPECT_EQ(CountdownCaption(1, QString()), QStringLiteral("(1)  "));
}

struct ArmCase {
  const char* name;
  int seconds;
  MsgButtons buttons;
  int timeout;       // armed on the box
  MsgButton answer;  // when nobody answers
};
// Parameter printing and test names both use the case's name.
void PrintTo(const ArmCase& c, std::ostream* os) { *os << c.name; }

class PromptArming : public ::testing::TestWithParam<ArmCase> {};

TEST_P(PromptArming, NextBoxCarriesTheTimeoutAndAnswersSafely) {
  const ArmCase& c = GetParam();
  // With the hook installed the box is recorded, not waited on. The returned answer is the one
  // expected when nobody answers: No for Yes and No, Cancel when Cancel is offered, and Ok for Ok
  // alone.
  MessageBoxHook hook;
  SetPromptTimeout(c.seconds, false);
  EXPECT_EQ(ShowMessageBox(QStringLiteral("确定吗?"), QStringLiteral("提示"), QMessageBox::Question, c.buttons),
            c.answer);
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].timeoutSeconds, c.timeout);
  // The arming is used up by that box.
  ShowMessageBox(QStringLiteral("下一个"), QStringLiteral("提示"));
  EXPECT_EQ(hook.records()[1].timeoutSeconds, 0);
}

// Zero and negative values arm nothing. 2147484 s is 2,147,484,000 ms, just past the int maximum
// of 2,147,483,647, so it is clamped. kMaxPromptSeconds itself is kept as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, PromptArming,
    ::testing::Values(
        ArmCase{"YesNoAnswersNo", 10, QMessageBox::Yes | QMessageBox::No, 10, QMessageBox::No},
        ArmCase{"YesNoCancelAnswersCancel", 5, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, 5,
                QMessageBox::Cancel},
        ArmCase{"OkAnswersOk", 3, QMessageBox::Ok, 3, QMessageBox::Ok},
        ArmCase{"ZeroArmsNothing", 0, QMessageBox::Yes | QMessageBox::No, 0, QMessageBox::No},
        ArmCase{"NegativeArmsNothing", -4, QMessageBox::Ok, 0, QMessageBox::Ok},
        // Config.ini's DlgAutoCloseTime may hold anything; the
        // milliseconds must not wrap round to "no time-out".
        ArmCase{"HugeIsClamped", 2147483647, QMessageBox::Yes | QMessageBox::No, kMaxPromptSeconds, QMessageBox::No},
        ArmCase{"JustAboveTheWrapIsClamped", 2147484, QMessageBox::Ok, kMaxPromptSeconds, QMessageBox::Ok},
        ArmCase{"LargestKept", kMaxPromptSeconds, QMessageBox::Ok, kMaxPromptSeconds, QMessageBox::Ok}),
    [](const auto& info) { return std::string(info.param.name); });

// 1500 ms arms the box with 2 whole seconds.
TEST(PromptArming, MillisecondsRoundUpToWholeSeconds) {
  MessageBoxHook hook;
  StartDialogTimer(1500, true, false);
  ShowMessageBox(QStringLiteral("a"), QStringLiteral("b"));
  EXPECT_EQ(hook.records()[0].timeoutSeconds, 2);
}

// The int maximum in milliseconds is clamped to kMaxPromptSeconds.
TEST(PromptArming, MillisecondsNearTheIntRangeAreClamped) {
  MessageBoxHook hook;
  StartDialogTimer(2147483647, true, false);
  ShowMessageBox(QStringLiteral("a"), QStringLiteral("b"));
  EXPECT_EQ(hook.records()[0].timeoutSeconds, kMaxPromptSeconds);
}

// The later arming wins: 3 seconds, not 8.
TEST(PromptArming, ArmingAgainReplacesTheEarlierOne) {
  MessageBoxHook hook;
  SetPromptTimeout(8);
  SetPromptTimeout(3);
  ShowMessageBox(QStringLiteral("a"), QStringLiteral("b"));
  EXPECT_EQ(hook.records()[0].timeoutSeconds, 3);
}

// A single pass of the event loop with no box shown drops the arming, so a later box has no
// time-out.
TEST(PromptArming, ArmingWithoutABoxEndsWhenTheEventLoopRuns) {
  MessageBoxHook hook;
  SetPromptTimeout(5);
  QCoreApplication::processEvents();
  ShowMessageBox(QStringLiteral("later"), QStringLiteral("提示"));
  EXPECT_EQ(hook.records()[0].timeoutSeconds, 0);
}

TEST(PromptArming, StopDialogTimerDisarms) {
  MessageBoxHook hook;
  SetPromptTimeout(5);
  StopDialogTimer();
  ShowMessageBox(QStringLiteral("a"), QStringLiteral("b"));
  EXPECT_EQ(hook.records()[0].timeoutSeconds, 0);
}

// ---- real boxes ----

// Watches the modal box while it is up: collects its titles and, when asked,
// presses one of its buttons after a delay.
class BoxWatcher {
 public:
  // A negative delay means never press. Polling runs every 20 ms from construction until the
  // watcher is destroyed.
  explicit BoxWatcher(int pressAfterMs = -1, MsgButton press = QMessageBox::NoButton)
      : m_pressAfterMs(pressAfterMs), m_press(press) {
    m_clock.start();
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    m_timer.start(20);
  }
  QStringList titles() const { return m_titles; }
  bool sawBox() const { return m_sawBox; }

 private:
  // Only a modal QMessageBox is watched. A title is recorded only when it differs from the last
  // one, so each countdown step appears once.
  void poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    m_sawBox = true;
    if (m_titles.isEmpty() || m_titles.last() != box->windowTitle()) m_titles.append(box->windowTitle());
    if (m_pressAfterMs >= 0 && m_clock.elapsed() >= m_pressAfterMs) {
      // The delay is cleared before pressing, so the button is pressed at most once. A button the
      // box lacks is simply not pressed.
      m_pressAfterMs = -1;
      if (QAbstractButton* b = box->button(m_press)) b->click();
    }
  }

  QTimer m_timer;
  QElapsedTimer m_clock;
  QStringList m_titles;
  int m_pressAfterMs;
  MsgButton m_press;
  bool m_sawBox = false;
};

TEST(RealPrompt, CountsDownAndClosesWithTheNonDestructiveButton) {
  BoxWatcher watcher;
  SetPromptTimeout(2);
  const MsgButton answer = ShowMessageBox(QStringLiteral("删除这条记录吗?"), QStringLiteral("提示"),
                                          QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
  // Nobody pressed a button: the box closed itself after counting down.
  EXPECT_EQ(answer, QMessageBox::No);
  // The titles go from (2) to (1), and the box closes without ever showing (0). It answers No, not
  // the destructive Yes.
  EXPECT_EQ(watcher.titles(), (QStringList{QStringLiteral("(2)  提示"), QStringLiteral("(1)  提示")}));
}

// A short text under a long countdown title: the box is wide enough for
// the whole title beside the title bar's icon and buttons.
TEST(RealPrompt, CountdownTitleIsNotCut) {
  const QString title = QStringLiteral("蓝栎客户管理系统提示：数据库连接设置");
  int boxWidth = 0;
  int titleWidth = 0;
  QTimer poll;
  // The handler measures once the box is visible and then presses Ok, so the box never waits out
  // its 9 seconds.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    boxWidth = box->width();
    titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
    box->button(QMessageBox::Ok)->click();
  });
  poll.start(20);
  SetPromptTimeout(9);
  EXPECT_EQ(ShowMessageBox(QStringLiteral("好"), title), QMessageBox::Ok);
  ASSERT_GT(titleWidth, 0);
  // The box must be at least 100 px wider than the title text, leaving room for the title bar's
  // icon and buttons.
  EXPECT_GE(boxWidth, titleWidth + 100);
}

TEST(RealPrompt, AnsweredInTimeGivesTheAnswerAndTheNextBoxIsUntouched) {
  {
    // Yes is pressed after 200 ms, well inside 5 s, so only the first countdown title is ever
    // seen.
    BoxWatcher watcher(200, QMessageBox::Yes);
    SetPromptTimeout(5);
    EXPECT_EQ(ShowMessageBox(QStringLiteral("继续?"), QStringLiteral("提示"), QMessageBox::Question,
                             QMessageBox::Yes | QMessageBox::No),
              QMessageBox::Yes);
    EXPECT_EQ(watcher.titles(), QStringList{QStringLiteral("(5)  提示")});
  }
  // The next box was never armed and shows its plain title.
  BoxWatcher watcher(200, QMessageBox::Ok);
  EXPECT_EQ(ShowMessageBox(QStringLiteral("完成"), QStringLiteral("提示")), QMessageBox::Ok);
  EXPECT_EQ(watcher.titles(), QStringList{QStringLiteral("提示")});
}

// A box without a title shows none: an empty one would let the window
// system put the program's name ("vomarkcrm") there.
TEST(RealPrompt, AnUntitledBoxShowsNoName) {
  BoxWatcher watcher(200, QMessageBox::Ok);
  EXPECT_EQ(ShowMessageBox(QStringLiteral("操作成功"), QString()), QMessageBox::Ok);
  ASSERT_EQ(watcher.titles().size(), 1);
  EXPECT_FALSE(watcher.titles()[0].isEmpty());
  // The title is made of blanks only: not empty, but nothing shows.
  EXPECT_TRUE(watcher.titles()[0].trimmed().isEmpty());
}

TEST(RealPrompt, ZeroSecondsStaysUntilAnswered) {
  // The press comes after 1300 ms, past one second. A running countdown would have changed the
  // title by then, but it stays plain.
  BoxWatcher watcher(1300, QMessageBox::Yes);
  SetPromptTimeout(0);
  EXPECT_EQ(ShowMessageBox(QStringLiteral("继续?"), QStringLiteral("提示"), QMessageBox::Question,
                           QMessageBox::Yes | QMessageBox::No),
            QMessageBox::Yes);
  EXPECT_EQ(watcher.titles(), QStringList{QStringLiteral("提示")});
}

}  // namespace
