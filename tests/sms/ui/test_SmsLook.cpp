// The SMS page and its dialogs at their usual sizes: no button or label is
// squeezed below the room its text needs. With VOMARK_SCREENSHOT_DIR set it
// also saves screenshots there (run under a virtual X display by
// scripts/screenshots-sms.sh).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "sms/SmsHistory.h"
#include "sms/ui/AddNumberDialog.h"
#include "sms/ui/CarrierPrefixDialog.h"
#include "sms/ui/PrefixRulesDialog.h"
#include "sms/ui/SmsAccountDialog.h"
#include "sms/ui/SmsWindow.h"
#include "tests/sms/SmsWindowFixture.h"
#include "tests/support/StateWaits.h"

using namespace vm;

namespace {

// Only writes a picture when VOMARK_SCREENSHOT_DIR is set, so plain runs skip the wait. The
// ASSERT_TRUE leaves only this helper on failure, but gtest still records the failed save against
// the calling test.
void Save(QWidget* window, const QString& name) {
  const QString dir = qEnvironmentVariable("VOMARK_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QTest::qWait(100);  // for a person's eyes: whatever still moves settles
  ASSERT_TRUE(window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

// Checks that every visible, captioned button and every visible, captioned, non-wrapping label is
// at least as wide as its minimumSizeHint. Word-wrapped labels are skipped because they can break
// their text over lines instead of needing its full width.
void ExpectRoomForTexts(QWidget* window) {
  // Layouts settle after captions change: each layout's request, and those
  // its new sizes set off in the layouts around it.
  for (int round = 0; round < 10; ++round) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (!button->isVisible() || button->text().isEmpty()) continue;
    // The caption is streamed into the failure message so a squeezed widget can be found by its
    // text.
    EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->text().toStdString();
  }
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty() || label->wordWrap()) continue;
    EXPECT_GE(label->width(), label->minimumSizeHint().width()) << label->text().toStdString();
  }
}

// Members are built in declaration order, and files takes gateway.Port(), so gateway must stay
// declared before files.
class SmsLookTest : public ::testing::Test {
 protected:
  FakeSmsGateway gateway;
  smstest::SmsFolder files{gateway.Port()};
  vmtest::SessionScope session{smstest::Administrator()};
  vmtest::FakeMainWindowServices services;
  MessageBoxHook hook;
};

// The history is written in its own block, so that SmsHistory is gone before the window reads the
// file.
TEST_F(SmsLookTest, Page) {
  {
    SmsHistory history(SmsHistoryFileName());
    history.Append(QDateTime(QDate(2026, 3, 1), QTime(9, 15)), 2, QStringLiteral("13300000001,15300000002"),
                   QStringLiteral("【蓝栎】周五下午三点开会"), 0, QStringLiteral("管理员"));
    history.Append(QDateTime(QDate(2026, 3, 2), QTime(18, 0)), 1, QStringLiteral("18900000003"),
                   QStringLiteral("【蓝栎】样品已寄出"), 0, QStringLiteral("张三"));
  }
  SmsWindow window(services);
  window.resize(1180, 720);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // A positive check_user result connects the page and shows 320 as the balance.
  gateway.SetResult("check_user", 320);
  window.actConnect->trigger();
  ASSERT_TRUE(vmtest::WaitForState([&] { return !window.GatewayBusy(); }));
  // The typed list holds a duplicate, a non-number and a number outside the prefix list, so the
  // recipient tree shows both marks in the picture.
  window.mmoNumber->setPlainText(QStringLiteral("13300000001,13300000001,18900000003,15300000002,abc,13312345678"));
  window.btnNumAddText->click();
  window.edtSign->setText(QStringLiteral("【蓝栎】"));
  window.mmoText->setPlainText(QStringLiteral("周五下午三点开会，请准时参加。"));
  ExpectRoomForTexts(&window);
  Save(&window, QStringLiteral("sms-page"));
}

TEST_F(SmsLookTest, Dialogs) {
  // Seeds the first carrier filter with the default prefixes and marks it checked, so the rule and
  // carrier dialogs open with content.
  XmlSettings(SmsConfigFileName())
      .WriteString(QStringLiteral("sms_filter1"), smskeys::FilterNumber, DefaultCarrierPrefixes(1));
  XmlSettings(SmsConfigFileName()).WriteString(QStringLiteral("sms_filter1"), smskeys::FilterChecked, QStringLiteral("1"));
  // Shows a dialog, waits until it is exposed, checks its captions and saves it under the given
  // name.
  const auto look = [](QWidget* dialog, const QString& name) {
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    ExpectRoomForTexts(dialog);
    Save(dialog, name);
  };
  SmsAccountDialog config;
  config.edtName->setText(QStringLiteral("demo"));
  look(&config, QStringLiteral("sms-account"));
  PrefixRulesDialog rule;
  look(&rule, QStringLiteral("sms-rule"));
  CarrierPrefixDialog numbers(3);
  look(&numbers, QStringLiteral("sms-carrier"));
  numbers.btnDefault->click();
  AddNumberDialog single;
  look(&single, QStringLiteral("sms-single-number"));
  // The number edit must be wide enough for a full grouped number of 13 characters in its own
  // font.
  EXPECT_LE(single.edtNumber->fontMetrics().horizontalAdvance(QStringLiteral("188_8888_8888")),
            single.edtNumber->contentsRect().width());
  // Saves again under the same name, so the stored picture shows the dialog with digits typed in.
  QTest::keyClicks(single.edtNumber, QStringLiteral("33123"));
  Save(&single, QStringLiteral("sms-single-number"));
}

}  // namespace
