// Desktop notices (geometry and background as pure functions, then the
// window through its timers and clicks) and the two small prompts.
#include "dialogs/common/CloseToTrayQuestion.h"
#include "dialogs/common/DesktopNotice.h"
#include "dialogs/common/SelfClosingQuestion.h"
#include "platform/system/Shell.h"
#include "tests/support/StateWaits.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Grabs go to VM_GRAB_DIR when it is set, so a person can look at them.
void saveGrab(QWidget* w, const char* name) {
  // An empty VM_GRAB_DIR counts as unset, so nothing is written; otherwise the image goes to that
  // directory as the given name plus ".png".
  const QString dir = qEnvironmentVariable("VM_GRAB_DIR");
  if (!dir.isEmpty()) w->grab().save(QDir(dir).filePath(QString::fromUtf8(name) + QStringLiteral(".png")));
}

// Delivers every pending DeferredDelete event at once, so widgets scheduled with deleteLater are
// destroyed without running an event loop. The tests then expect their QPointers to be null.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// ------------------------------------------------------ pure geometry

struct PlacementCase {
  // The edge the notice comes from. The cases show 0 as left, 1 as right, 2 as top and 3 as
  // bottom, and an unknown value such as 7 places the notice as the bottom side does.
  int side;
  QPoint start;
  QPoint target;
};

// Worked example for side 0: the start x is 10 + 1 - 179 = -168, so the notice's last column sits
// on x = 10, the work area's first. The y is (760 - 92) / 2 = 334, taken from the work area's
// bottom edge alone and not centred between its top and bottom.
TEST(NoticeGeometry, StartAndTargetPerSide) {
  // Work area x 10..1033, y 20..759 (Delphi: Left 10, Top 20, Right 1034, Bottom 760).
  const QRect w(10, 20, 1024, 740);
  const QSize size(179, 92);
  // Bottom and unknown sides sit 5 px in from the right edge. Side 7 expects exactly the same
  // points as side 3.
  const QList<PlacementCase> cases = {
      {0, {10 + 1 - 179, (760 - 92) / 2}, {10, (760 - 92) / 2}},
      {1, {1034 - 1, (760 - 92) / 2}, {1034 - 179, (760 - 92) / 2}},
      {2, {1034 - 179, 20 + 1 - 92}, {1034 - 179, 20}},
      {3, {1034 - 179 - 5, 760 - 1}, {1034 - 179 - 5, 760 - 92}},
      {7, {1034 - 179 - 5, 760 - 1}, {1034 - 179 - 5, 760 - 92}},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.side);
    EXPECT_EQ(NoticeStartPosition(c.side, w, size), c.start);
    EXPECT_EQ(NoticeTargetPosition(c.side, w, size), c.target);
    // One pixel of the notice lies inside the work area at the start.
    const QRect startRect(c.start, size);
    // The visible overlap is a single column for the left and right sides, 1 x 92 = 92 pixels. It
    // is a single row for the others, 179 x 1 = 179 pixels; side 7 falls in the second group.
    EXPECT_EQ((startRect & w).width() * (startRect & w).height(), c.side < 2 ? size.height() : size.width());
  }
  // Integer halves truncate: an odd remainder rounds down.
  EXPECT_EQ(NoticeStartPosition(0, QRect(0, 0, 800, 601), size).y(), (601 - 92) / 2);
}

// The expected steps stay at 1 for counters 0 to 3 and at 2 for 4 to 7, then reach 3 at 8, 4 at 11
// and 11 at 40.
TEST(NoticeGeometry, StepsSpeedUpAndNeverOvershoot) {
  const QList<QPair<int, int>> steps = {{0, 1}, {1, 1}, {3, 1}, {4, 2}, {7, 2}, {8, 3}, {11, 4}, {40, 11}};
  for (const auto& s : steps) EXPECT_EQ(NoticeStep(s.first), s.second) << s.first;
  // A step moves straight toward the target: 100 minus 4 gives 96. From 92 the same step would
  // land on 88, past 90, so it stops on the target. A step of 200 from x = -170 also stops at 0,
  // and the matching y of 5 is left alone.
  EXPECT_EQ(NoticeSlideInStep({0, 100}, {0, 90}, 4), QPoint(0, 96));
  EXPECT_EQ(NoticeSlideInStep({0, 92}, {0, 90}, 4), QPoint(0, 90));
  EXPECT_EQ(NoticeSlideInStep({-170, 5}, {0, 5}, 200), QPoint(0, 5));
  // Slide-out moves away from the screen on each side: left by -3, right by +3 and up by -3. Side
  // 5 moves down like the bottom side.
  EXPECT_EQ(NoticeSlideOutStep(0, {0, 0}, 3), QPoint(-3, 0));
  EXPECT_EQ(NoticeSlideOutStep(1, {0, 0}, 3), QPoint(3, 0));
  EXPECT_EQ(NoticeSlideOutStep(2, {0, 0}, 3), QPoint(0, -3));
  EXPECT_EQ(NoticeSlideOutStep(5, {0, 0}, 3), QPoint(0, 3));
}

struct OutCase {
  int side;
  QPoint justIn;
  QPoint out;
};

// Worked thresholds for a 179 x 92 notice in 800 x 600. On the left, x = -176 leaves 3 columns
// inside and is still in, while -177 leaves 2 and is out. The right and bottom sides likewise turn
// out at 2 pixels left inside. The top side turns out only at 1 row, -91, while -90 with 2 rows is
// still in.
TEST(NoticeGeometry, OutThresholdsPerSide) {
  const QRect w(0, 0, 800, 600);
  const QSize size(179, 92);
  const QList<OutCase> cases = {
      {0, {-179 + 3, 0}, {-179 + 2, 0}},
      {1, {800 - 3, 0}, {800 - 2, 0}},
      {2, {0, -92 + 2}, {0, -92 + 1}},
      {3, {0, 600 - 3}, {0, 600 - 2}},
  };
  for (const OutCase& c : cases) {
    EXPECT_FALSE(NoticeIsOut(c.side, c.justIn, w, size)) << c.side;
    EXPECT_TRUE(NoticeIsOut(c.side, c.out, w, size)) << c.side;
  }
}

TEST(NoticeGeometry, BottomNoticeRisesWaitsAndSinks) {
  const QRect w(0, 0, 1024, 740);
  const QSize size(179, 92);
  // Bottom side: the start y is 740 - 1 = 739.
  QPoint pos = NoticeStartPosition(3, w, size);
  EXPECT_EQ(pos.y(), 739);  // one pixel above the bottom of the work area
  const QPoint target = NoticeTargetPosition(3, w, size);
  int counter = 0, ticks = 0, lastStep = 0;
  // Each tick raises the counter, so the steps never shrink while sliding in. The tick cap turns a
  // slide that never reaches its target into a failure instead of a hang.
  while (pos != target) {
    const int step = NoticeStep(++counter);
    EXPECT_GE(step, lastStep);
    lastStep = step;
    pos = NoticeSlideInStep(pos, target, step);
    ASSERT_LT(++ticks, 1000);
  }
  EXPECT_EQ(pos.y() + size.height(), 740);  // bottom edge flush with the work area's
  // Bottom notices sit 5 px from the right edge: 1024 - 179 - 5 = 840.
  EXPECT_EQ(pos.x(), 1024 - 179 - 5);
  ticks = 0;
  while (!NoticeIsOut(3, pos, w, size)) {
    // On the way out the counter counts back down but stops at 0, so the steps shrink to 1 and
    // never go negative.
    if (counter > 0) --counter;
    pos = NoticeSlideOutStep(3, pos, NoticeStep(counter));
    ASSERT_LT(++ticks, 1000);
  }
  // Out for the bottom side means at most rows 738 and 739 remain inside, so the final y is at
  // least 738.
  EXPECT_GE(pos.y(), 738);
  EXPECT_LT(pos.y() - NoticeStep(counter), 738);  // the step before was still inside the threshold
}

// ------------------------------------------------------- background

TEST(NoticeBackground, LeftToRightGradientInAGreyFrame) {
  const QSize size(179, 92);
  const QColor from(255, 255, 255);
  const QColor to(240, 128, 128);
  const QImage img = NoticeBackground(size, from, to);
  ASSERT_EQ(img.size(), size);
  // Each channel is from + (to - from) * x / width with C++ truncation toward zero. For example,
  // green at x = 100 is 255 + (-12700 / 179) = 255 - 70 = 185.
  auto expected = [&](int x) {
    return QColor(255 + (240 - 255) * x / 179, 255 + (128 - 255) * x / 179, 255 + (128 - 255) * x / 179);
  };
  // Rows 1, 45 and 90 and these columns all lie inside the one-pixel frame. Every row gives the
  // same colour because the gradient runs only left to right.
  for (int x : {1, 2, 50, 89, 100, 177}) {
    EXPECT_EQ(img.pixelColor(x, 1), expected(x)) << x;
    EXPECT_EQ(img.pixelColor(x, 45), expected(x)) << x;
    EXPECT_EQ(img.pixelColor(x, 90), expected(x)) << x;
  }
  // Truncation toward zero: at x = 1 the red channel is 255 - 15/179 -> 255.
  EXPECT_EQ(img.pixelColor(1, 1).red(), 255);
  // Green at x = 177 is 255 - 22479 / 179 = 255 - 125 = 130.
  EXPECT_EQ(img.pixelColor(177, 1).green(), 255 - 127 * 177 / 179);
  // Corners and edge midpoints, the outermost ring of pixels, are all the frame grey.
  const QColor grey(119, 119, 119);
  for (QPoint p : {QPoint(0, 0), QPoint(178, 0), QPoint(0, 91), QPoint(178, 91), QPoint(90, 0), QPoint(0, 40),
                   QPoint(178, 40), QPoint(90, 91)})
    EXPECT_EQ(img.pixelColor(p), grey) << p.x() << "," << p.y();
}

// Kinds 0 to 3 give the Error, Info, Warning and OK looks with their titles and end colours. Any
// other kind, such as 9 or -1, falls back to the Info look. Every look starts from white.
TEST(NoticeBackground, EveryKindHasItsLook) {
  struct LookCase {
    int kind;
    NoticePicture picture;
    QString title;
    QColor to;
  };
  const QList<LookCase> cases = {
      {0, NoticePicture::Error, "错误", {240, 128, 128}},   {1, NoticePicture::Info, "提示", {128, 224, 240}},
      {2, NoticePicture::Warning, "警告", {224, 240, 128}}, {3, NoticePicture::OK, "系统提示", {143, 224, 190}},
      {9, NoticePicture::Info, "提示", {128, 224, 240}},    {-1, NoticePicture::Info, "提示", {128, 224, 240}},
  };
  for (const LookCase& c : cases) {
    const NoticeLook look = NoticeLookOfKind(c.kind);
    EXPECT_EQ(look.picture, c.picture) << c.kind;
    EXPECT_EQ(look.title, c.title) << c.kind;
    EXPECT_EQ(look.from, QColor(255, 255, 255)) << c.kind;
    EXPECT_EQ(look.to, c.to) << c.kind;
  }
  // Each of the four pictures comes out 32 x 32.
  for (NoticePicture p : {NoticePicture::Warning, NoticePicture::Error, NoticePicture::Info, NoticePicture::OK})
    EXPECT_EQ(NoticePixmap(p).size(), QSize(32, 32));
}

// ---------------------------------------------------------- the window

class NoticeWindow : public ::testing::Test {
 protected:
  // NoticeSide and NoticeSeconds are globals read when a notice is made. They are saved here so a
  // test may change them. TearDown closes every notice before putting them back, so no notice
  // outlives its test.
  void SetUp() override {
    m_side = NoticeSide;
    m_seconds = NoticeSeconds;
  }
  void TearDown() override {
    CloseAllNotices();
    NoticeSide = m_side;
    NoticeSeconds = m_seconds;
  }
  // Drives the slide-in by calling the tick handler directly until its timer stops, with no real
  // waiting. The 2000 cap keeps a slide that never ends from hanging the test.
  static void slideIn(DesktopNotice* n) {
    for (int i = 0; i < 2000 && n->slideInTimer()->isActive(); ++i) n->tmFadeInTimer();
  }

 private:
  // These defaults are replaced by the saved globals in SetUp before any test runs.
  quint8 m_side = 3;
  int m_seconds = 5;
};

TEST_F(NoticeWindow, ShortTextKeepsTheDesignedSizeLongTextGrowsByWhatItNeeds) {
  // A short message of kind 3 keeps the designed 179 x 92 window with a 39-px-high message label.
  QPointer<DesktopNotice> shortNotice = ShowNotice(QStringLiteral(" 操作成功!"), 3);
  EXPECT_EQ(shortNotice->size(), QSize(179, 92));
  EXPECT_EQ(shortNotice->lblMsg->height(), 39);

  const QString text = QStringLiteral("这是一条很长的提示文字，").repeated(8);
  // The extra height is what the text needs beyond a 160 x 39 label in the label's own font. The
  // long notice grows its window and its label by exactly that amount, and its background is made
  // at the new size.
  const int extra = NoticeTextExtraHeight(shortNotice->lblMsg->font(), QSize(160, 39), text);
  ASSERT_GT(extra, 0);
  DesktopNotice* longNotice = ShowNotice(text, 2);
  EXPECT_EQ(longNotice->size(), QSize(179, 92 + extra));
  EXPECT_EQ(longNotice->lblMsg->height(), 39 + extra);
  EXPECT_EQ(longNotice->background().size(), longNotice->size());
  // The label's height equals the word-wrapped bounding height at width 160, so extra is that
  // height minus 39.
  const QRect needed = longNotice->lblMsg->fontMetrics().boundingRect(QRect(0, 0, 160, 0), Qt::TextWordWrap, text);
  EXPECT_EQ(longNotice->lblMsg->height(), needed.height());
  saveGrab(longNotice, "notice-long-warning");
  saveGrab(shortNotice, "notice-ok");
  // Both notices are still open because none of their timers has been driven.
  EXPECT_EQ(OpenNotices().size(), 2);
}

TEST_F(NoticeWindow, TakesSideAndSecondsWhenMadeAndSlidesThroughItsLife) {
  NoticeSide = 1;
  NoticeSeconds = 2;
  QPointer<DesktopNotice> n = ShowNotice(QStringLiteral("已保存"), 0);
  // Side 1 and the 2000 ms delay were fixed when the notice was made. Changing the globals
  // afterwards leaves it as it was.
  NoticeSide = 0;  // later changes affect only later notices
  NoticeSeconds = 9;
  EXPECT_EQ(n->side(), 1);
  // Kind 0 shows the error title and picture.
  EXPECT_EQ(n->lblIcon->text(), QStringLiteral("错误"));
  EXPECT_TRUE(n->imgError->isVisibleTo(n));
  EXPECT_FALSE(n->imgInfo->isVisibleTo(n));
  EXPECT_EQ(n->delayTimer()->interval(), 2000);
  // The slide-in ticks every 15 ms. The notice is shown without becoming the active window.
  EXPECT_EQ(n->slideInTimer()->interval(), 15);
  EXPECT_TRUE(n->slideInTimer()->isActive());
  EXPECT_TRUE(n->isVisible());
  EXPECT_FALSE(n->isActiveWindow());
  EXPECT_EQ(n->pos(), NoticeStartPosition(1, n->workArea(), n->size()));
  // The column at width - 2 = 177 has the error gradient's value for x = 177.
  EXPECT_EQ(n->background().pixelColor(n->width() - 2, 5),
            QColor(255 + (240 - 255) * 177 / 179, 255 + (128 - 255) * 177 / 179, 255 + (128 - 255) * 177 / 179));

  slideIn(n);
  EXPECT_EQ(n->pos(), NoticeTargetPosition(1, n->workArea(), n->size()));
  EXPECT_FALSE(n->slideInTimer()->isActive());
  // Arrival starts the delay timer. Firing that timer by hand stops it and starts the slide-out.
  EXPECT_TRUE(n->delayTimer()->isActive());
  n->tmDelayTimer();
  EXPECT_FALSE(n->delayTimer()->isActive());
  EXPECT_TRUE(n->slideOutTimer()->isActive());
  // The loop tests n each pass in case the notice is gone. The following ASSERT shows the notice
  // is still alive once it is out, with its deletion only queued, so it disappears only after
  // flushDeletes.
  for (int i = 0; i < 2000 && n && n->slideOutTimer()->isActive(); ++i) n->tmFadeOutTimer();
  ASSERT_TRUE(n);
  EXPECT_TRUE(NoticeIsOut(1, n->pos(), n->workArea(), n->size()));
  flushDeletes();
  EXPECT_TRUE(n.isNull());
  EXPECT_TRUE(OpenNotices().isEmpty());
}

TEST_F(NoticeWindow, RunsOnItsOwnTimers) {
  NoticeSide = 2;
  NoticeSeconds = 0;  // stays until clicked
  QPointer<DesktopNotice> n = ShowNotice(QStringLiteral("广播"), 1);
  const QPoint target = NoticeTargetPosition(2, n->workArea(), n->size());
  // WaitForState lets the notice's own 15 ms timer move it until it reaches the target.
  ASSERT_TRUE(vmtest::WaitForState([&] { return n->pos() == target; }));
  vmtest::LetLateEventsArrive();  // a slide still running would move it meanwhile
  EXPECT_EQ(n->pos(), target);
  // With zero seconds no delay timer is started on arrival, so only a click ends the notice.
  EXPECT_FALSE(n->delayTimer()->isActive());
  // A click on the window itself, here at (170, 5), starts the slide-out.
  QTest::mouseClick(n, Qt::LeftButton, {}, QPoint(170, 5));
  EXPECT_TRUE(n->slideOutTimer()->isActive());
  EXPECT_TRUE(vmtest::WaitForState([&] {
        flushDeletes();
        return n.isNull();
      }));
}

TEST_F(NoticeWindow, ClicksDuringSlideInStartTheSlideOut) {
  struct ClickCase {
    const char* label;
    std::function<QWidget*(DesktopNotice*)> target;
  };
  const QList<ClickCase> cases = {
      {"window", [](DesktopNotice* n) -> QWidget* { return n; }},
      {"picture", [](DesktopNotice* n) -> QWidget* { return n->imgOK; }},
      {"title", [](DesktopNotice* n) -> QWidget* { return n->lblIcon; }},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.label);
    DesktopNotice* n = ShowNotice(QStringLiteral("x"), 3);
    // One tick puts the notice in mid-slide, so the click lands while the slide-in timer is
    // running.
    n->tmFadeInTimer();
    QWidget* w = c.target(n);
    // The window is clicked near its corner at (2, 2) to hit it rather than a child. The picture
    // and the title are clicked at their centres.
    QTest::mouseClick(w, Qt::LeftButton, {}, w == n ? QPoint(2, 2) : w->rect().center());
    EXPECT_FALSE(n->slideInTimer()->isActive());
    EXPECT_TRUE(n->slideOutTimer()->isActive());
  }
  // A click on the text of a plain notice does nothing.
  DesktopNotice* plain = ShowNotice(QStringLiteral("text"), 3);
  // The ShellHook captures shell calls. Its empty list shows that clicking a plain notice's text
  // opens nothing.
  ShellHook shell;
  QTest::mouseClick(plain->lblMsg, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_TRUE(plain->slideInTimer()->isActive());
  EXPECT_FALSE(plain->slideOutTimer()->isActive());
  EXPECT_TRUE(shell.calls().isEmpty());
}

TEST_F(NoticeWindow, LinkNoticesOpenOnlyWebAddresses) {
  struct LinkCase {
    QString url;
    bool opens;
  };
  // Only http and https addresses open, whatever the case of the scheme. An empty string, mailto,
  // file, a bare path and javascript open nothing.
  const QList<LinkCase> cases = {
      {"http://example.com/news", true},     {"HTTPS://example.com/a?b=1", true}, {"", false},
      {"mailto:someone@example.com", false}, {"file:///etc/passwd", false},       {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    ShellHook shell;
    DesktopNotice* n = ShowLinkNotice(QStringLiteral("新版本已发布"), c.url);
    // A link notice is kind 1 and so has the Info look. Its text shows a pointing hand.
    EXPECT_TRUE(n->isLink());
    EXPECT_EQ(n->kind(), 1);
    EXPECT_EQ(n->lblIcon->text(), QStringLiteral("提示"));
    EXPECT_EQ(n->lblMsg->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(n->lblMsg, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_EQ(shell.calls().size(), c.opens ? 1 : 0);
    if (c.opens) {
      EXPECT_EQ(shell.calls()[0].target.compare(c.url, Qt::CaseInsensitive), 0);
    }
    EXPECT_FALSE(n->slideOutTimer()->isActive());  // the notice stays
  }
  // A plain notice keeps the arrow cursor over its text.
  EXPECT_EQ(ShowNotice(QStringLiteral("plain"), 3)->lblMsg->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(NoticeWindow, TextIsShownAsWritten) {
  // Markup and entities are neither rendered nor altered: the label is plain text and the message
  // comes back exactly as given.
  DesktopNotice* n = ShowNotice(QStringLiteral("<b>粗体</b> & <img src=x>"), 3);
  EXPECT_EQ(n->lblMsg->textFormat(), Qt::PlainText);
  EXPECT_EQ(n->message(), QStringLiteral("<b>粗体</b> & <img src=x>"));
}

TEST_F(NoticeWindow, CloseAllFreesEveryNotice) {
  QList<QPointer<DesktopNotice>> notices;
  for (int kind = 0; kind < 4; ++kind) notices << ShowNotice(QStringLiteral("n%1").arg(kind), kind);
  // The closed notice is still among the four that OpenNotices reports, so CloseAllNotices meets
  // one notice that is already closing.
  notices[1]->close();  // already on its way out
  EXPECT_EQ(OpenNotices().size(), 4);
  CloseAllNotices();
  // Deletions are only queued, so they are flushed before the pointers are checked.
  flushDeletes();
  for (const auto& n : notices) EXPECT_TRUE(n.isNull());
  EXPECT_TRUE(OpenNotices().isEmpty());
}

// ------------------------------------------------------------- prompts

TEST(MinIconPrompt, ButtonsSetTheOptionAndResult) {
  struct Case {
    const char* button;
    int result;
    int minIconType;
  };
  // btnIcon gives mrYes and type 6, and btnExit gives mrOk and type 1. btnCancel gives mrCancel
  // and leaves the type at its starting 3.
  const QList<Case> cases = {
      {"btnIcon", CloseToTrayQuestion::mrYes, 6}, {"btnExit", CloseToTrayQuestion::mrOk, 1}, {"btnCancel", CloseToTrayQuestion::mrCancel, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    bool isShowMinIcon = true;
    int minIconType = 3;
    // The dialog writes its choices back into the caller's two variables, which are fresh for each
    // case.
    CloseToTrayQuestion dlg(isShowMinIcon, minIconType);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("系统提示"));
    QPushButton* button = c.button == QStringLiteral("btnIcon")   ? dlg.btnIcon
                          : c.button == QStringLiteral("btnExit") ? dlg.btnExit
                                                                  : dlg.btnCancel;
    // The zero-delay shot is queued before exec and runs once exec's event loop starts, clicking
    // the button that ends the modal dialog.
    QTimer::singleShot(0, button, [button] { button->click(); });
    EXPECT_EQ(dlg.exec(), c.result);
    EXPECT_EQ(minIconType, c.minIconType);
    // The check box is never touched here, so the option stays true.
    EXPECT_TRUE(isShowMinIcon);
  }
}

TEST(MinIconPrompt, NotAskMirrorsTheOptionAtOnceAndCloseBoxCancels) {
  bool isShowMinIcon = false;
  int minIconType = 1;
  CloseToTrayQuestion dlg(isShowMinIcon, minIconType);
  EXPECT_EQ(dlg.btnIcon->text(), QStringLiteral("缩小到托盘(&T)"));
  EXPECT_EQ(dlg.lblPrompt->text(), QStringLiteral("缩小到系统托盘,还是直接退出？"));
  dlg.show();
  // The box shows the inverse of the option: false shows ticked.
  EXPECT_TRUE(dlg.chkNotAsk->isChecked());
  saveGrab(&dlg, "min-icon");
  // Each click changes the option at once, before the dialog closes: unticking sets it true and
  // ticking again sets it false.
  QTest::mouseClick(dlg.chkNotAsk, Qt::LeftButton, {}, QPoint(5, dlg.chkNotAsk->height() / 2));
  EXPECT_TRUE(isShowMinIcon);
  QTest::mouseClick(dlg.chkNotAsk, Qt::LeftButton, {}, QPoint(5, dlg.chkNotAsk->height() / 2));
  EXPECT_FALSE(isShowMinIcon);
  dlg.close();
  // Closing through the close box counts as cancel and leaves the type at 1.
  EXPECT_EQ(dlg.result(), CloseToTrayQuestion::mrCancel);
  EXPECT_EQ(minIconType, 1);
}

TEST(MsgDialogPrompt, ResultsAndCaption) {
  struct Case {
    int which;
    int result;
  };
  // Index 0, 1 and 2 press Yes, No and Cancel, giving mrYes, mrNo and mrCancel.
  for (const Case c : {Case{0, SelfClosingQuestion::mrYes}, Case{1, SelfClosingQuestion::mrNo}, Case{2, SelfClosingQuestion::mrCancel}}) {
    // Mode 0 without an option pointer only needs to show the caption and the text.
    SelfClosingQuestion dlg(nullptr, QStringLiteral("提示"), QStringLiteral("这条记录没有分组。"), 0);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("提示"));
    EXPECT_EQ(dlg.lblView->text(), QStringLiteral("这条记录没有分组。"));
    QPushButton* button = c.which == 0 ? dlg.btnYes : c.which == 1 ? dlg.btnNo : dlg.btnCancel;
    QTimer::singleShot(0, button, [button] { button->click(); });
    EXPECT_EQ(dlg.exec(), c.result) << c.which;
  }
}

TEST(MsgDialogPrompt, OnlyModeOneBindsTheOption) {
  struct Case {
    int mode;
    bool optionBefore;
    bool tickedOnShow;
    bool optionAfterClick;
  };
  // In mode 1 the box starts as the inverse of the option and a click writes the inverse back:
  // true gives unticked, then ticked and false. In modes 0 and 2 the box starts unticked and the
  // option keeps its value whatever is clicked.
  const QList<Case> cases = {
      {1, true, false, false}, {1, false, true, true}, {0, true, false, true}, {2, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    bool isShowMsgSort = c.optionBefore;
    SelfClosingQuestion dlg(nullptr, QStringLiteral("提示"),
                    QStringLiteral("当前记录没有指定分组，是否直接保存？\n选择\"否\"为记录选择分组。"), c.mode,
                    &isShowMsgSort);
    dlg.show();
    EXPECT_EQ(dlg.chkNotAsk->isChecked(), c.tickedOnShow);
    if (c.mode == 1 && c.optionBefore) saveGrab(&dlg, "msg-dialog");
    QTest::mouseClick(dlg.chkNotAsk, Qt::LeftButton, {}, QPoint(5, dlg.chkNotAsk->height() / 2));
    EXPECT_NE(dlg.chkNotAsk->isChecked(), c.tickedOnShow);  // the box itself always ticks
    EXPECT_EQ(isShowMsgSort, c.optionAfterClick);
    dlg.close();
  }
}

}  // namespace
