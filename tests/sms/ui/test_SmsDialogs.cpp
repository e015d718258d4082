// The four SMS dialogs driven through their widgets, prompts answered by
// the message-box hook, settings checked in the settings file.

#include <gtest/gtest.h>

#include "tests/support/QtPrinters.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "platform/ui/MessageBox.h"
#include "platform/xml/XmlSettings.h"
#include "sms/ui/AddNumberDialog.h"
#include "sms/ui/CarrierPrefixDialog.h"
#include "sms/ui/PrefixRulesDialog.h"
#include "sms/ui/SmsAccountDialog.h"
#include "tests/support/FailingWrites.h"
#include "tests/support/ProgramFolder.h"

using namespace vm;

namespace {

QStringList Items(const QListWidget* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->item(i)->text();
  return items;
}

// The hook records message boxes instead of showing them, and the folder holds the settings file
// each test reads.
class SmsDialogTest : public ::testing::Test {
 protected:
  QString Read(const QString& section, const QString& key, const QString& defaultValue = QStringLiteral("<none>")) {
    return XmlSettings(SmsConfigFileName()).ReadString(section, key, defaultValue);
  }
  void Write(const QString& section, const QString& key, const QString& value) {
    XmlSettings(SmsConfigFileName()).WriteString(section, key, value);
  }
  QStringList BoxTexts() const {
    QStringList texts;
    for (const MessageBoxRecord& record : hook.records()) texts << record.text;
    return texts;
  }
  vmtest::TempProgramFolder folder;
  MessageBoxHook hook;
};

TEST_F(SmsDialogTest, AccountDialogHandsBackWhatWasTypedAndStoresNothing) {
  QPointer<SmsAccountDialog> dialog = new SmsAccountDialog;
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("用户名及密码"));
  EXPECT_EQ(dialog->edtPword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dialog->chk1->text(), QStringLiteral("记住密码"));
  dialog->show();
  QTest::keyClicks(dialog->edtName, QStringLiteral("user1"));
  QTest::keyClicks(dialog->edtPword, QStringLiteral("secret"));
  dialog->chk1->click();
  dialog->btn1->click();
  // QPointer turns to null if the dialog deleted itself on accept. This assertion guards the reads
  // that follow.
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->edtPword->text(), QStringLiteral("secret"));
  // Even with "remember password" ticked, the dialog itself writes no settings file.
  EXPECT_FALSE(QFile::exists(SmsConfigFileName()));
  delete dialog.data();
}

TEST_F(SmsDialogTest, CarrierEditorRefusesBadAndRepeatedPrefixes) {
  QPointer<CarrierPrefixDialog> dialog = new CarrierPrefixDialog(2);
  dialog->show();
  EXPECT_EQ(dialog->edtNum->text(), QStringLiteral("1"));
  EXPECT_EQ(dialog->lblCount->text(), QStringLiteral("共有 0 段"));
  // Every rejected entry shows exactly one information box with an empty title, and adds nothing.
  // Entries include letters, two digits, a first digit other than 1, empty text, and a trailing
  // space that leaves only two digits.
  for (const char* text : {"1a3", "13", "230", "", "13 ", "1\xef\xbc\x93\xef\xbc\x93"}) {
    hook.clear();
    dialog->edtNum->setText(QString::fromUtf8(text));
    dialog->btnAdd->click();
    ASSERT_EQ(hook.records().size(), 1) << text;
    EXPECT_EQ(hook.records()[0].text, QStringLiteral("请填写三个数字 如130(第一位为1)")) << text;
    EXPECT_EQ(hook.records()[0].title, QString());
    EXPECT_EQ(hook.records()[0].icon, QMessageBox::Information);
  }
  EXPECT_EQ(dialog->lstNumber->count(), 0);
  // Added out of order, with spaces around 145. The list shows trimmed items in sorted order.
  for (const char* text : {"177", "130", " 145 "}) {
    dialog->edtNum->setText(QString::fromUtf8(text));
    dialog->btnAdd->click();
  }
  EXPECT_EQ(Items(dialog->lstNumber), (QStringList{"130", "145", "177"}));
  hook.clear();
  dialog->edtNum->setText(QStringLiteral("145"));
  dialog->btnAdd->click();
  // A repeated prefix gets its own message and leaves the count at 3.
  EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("当前号码已经存在")});
  EXPECT_EQ(dialog->lblCount->text(), QStringLiteral("共有 3 段"));
  // Nothing is stored before "保存".
  EXPECT_EQ(Read(QStringLiteral("sms_filter2"), QStringLiteral("sms_filter_number")), QStringLiteral("<none>"));
  delete dialog.data();
}

TEST_F(SmsDialogTest, CarrierDefaultsReplaceTheListAndSaveStoresIt) {
  QPointer<CarrierPrefixDialog> dialog = new CarrierPrefixDialog(2);
  dialog->show();
  dialog->edtNum->setText(QStringLiteral("177"));
  dialog->btnAdd->click();
  // Defaults replace the whole list, so the hand-added 177 is gone.
  dialog->btnDefault->click();
  EXPECT_EQ(Items(dialog->lstNumber), (QStringList{"130", "131", "132", "145", "155", "156", "186"}));
  EXPECT_EQ(dialog->lblCount->text(), QStringLiteral("共有 7 段"));
  dialog->lstNumber->item(0)->setSelected(true);
  dialog->lstNumber->item(6)->setSelected(true);
  // Both selected items are removed in one click, the first and the last.
  dialog->btnDel->click();
  EXPECT_EQ(dialog->lblCount->text(), QStringLiteral("共有 5 段"));
  dialog->btnOK->click();
  // Saving writes the sorted list as comma text under the carrier's own section.
  EXPECT_EQ(Read(QStringLiteral("sms_filter2"), QStringLiteral("sms_filter_number")),
            QStringLiteral("131,132,145,155,156"));
  delete dialog.data();

  // Showing again reads the stored list; carrier 4 has no defaults.
  Write(QStringLiteral("sms_filter4"), QStringLiteral("sms_filter_number"), QStringLiteral("199,166"));
  QPointer<CarrierPrefixDialog> other = new CarrierPrefixDialog(4);
  other->show();
  EXPECT_EQ(Items(other->lstNumber), (QStringList{"166", "199"}));
  other->btnDefault->click();
  EXPECT_EQ(Items(other->lstNumber), (QStringList{"166", "199"}));
  other->btnClear->click();
  EXPECT_EQ(other->lblCount->text(), QStringLiteral("共有 0 段"));
  other->btnOK->click();
  EXPECT_EQ(Read(QStringLiteral("sms_filter4"), QStringLiteral("sms_filter_number")), QString());
  delete other.data();
}

TEST_F(SmsDialogTest, CarrierEditorCloseStoresNothing) {
  Write(QStringLiteral("sms_filter1"), QStringLiteral("sms_filter_number"), QStringLiteral("134"));
  QPointer<CarrierPrefixDialog> dialog = new CarrierPrefixDialog(1);
  dialog->show();
  dialog->btnDefault->click();
  // Close discards the defaults that were loaded, leaving the stored 134 untouched.
  dialog->btnClose->click();
  EXPECT_EQ(Read(QStringLiteral("sms_filter1"), QStringLiteral("sms_filter_number")), QStringLiteral("134"));
  delete dialog.data();
}

TEST_F(SmsDialogTest, RuleDialogMergesStoredTickedCarriersAndCloseKeepsTheActiveList) {
  Write(QStringLiteral("sms_filter_all"), QStringLiteral("sms_filter_number"), QStringLiteral("199"));
  Write(QStringLiteral("sms_filter1"), QStringLiteral("sms_filter_number"), QStringLiteral("134,135"));
  Write(QStringLiteral("sms_filter1"), QStringLiteral("sms_filter_checked"), QStringLiteral("1"));
  Write(QStringLiteral("sms_filter3"), QStringLiteral("sms_filter_number"), QStringLiteral("133,153"));
  QPointer<PrefixRulesDialog> dialog = new PrefixRulesDialog;
  dialog->show();
  // chk[0] is carrier 1, whose stored ticked flag is "1". Carrier 3 has a list but no flag, so its
  // prefixes are not merged into the shown list.
  EXPECT_TRUE(dialog->chk[0]->isChecked());
  EXPECT_FALSE(dialog->chk[2]->isChecked());
  EXPECT_EQ(Items(dialog->lstNumber), (QStringList{"134", "135", "199"}));
  EXPECT_EQ(dialog->lblCount->text(), QStringLiteral("共有 3 段"));
  dialog->btnClose->click();
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  // Close stores neither the active list nor any ticked flag.
  EXPECT_EQ(Read(QStringLiteral("sms_filter_all"), QStringLiteral("sms_filter_number")), QStringLiteral("199"));
  EXPECT_EQ(Read(QStringLiteral("sms_filter1"), QStringLiteral("sms_filter_checked")), QStringLiteral("1"));
  delete dialog.data();
}

TEST_F(SmsDialogTest, RuleDialogTickingAndUntickingAndApply) {
  // 133 was typed by hand into the active list; unticking carrier 3 still removes it.
  Write(QStringLiteral("sms_filter_all"), QStringLiteral("sms_filter_number"), QStringLiteral("133,199"));
  Write(QStringLiteral("sms_filter3"), QStringLiteral("sms_filter_number"), QStringLiteral("133,153"));
  QPointer<PrefixRulesDialog> dialog = new PrefixRulesDialog;
  dialog->show();
  dialog->chk[2]->click();
  EXPECT_EQ(Items(dialog->lstNumber), (QStringList{"133", "153", "199"}));
  // Ticking writes the carrier's flag at once, without waiting for OK.
  EXPECT_EQ(Read(QStringLiteral("sms_filter3"), QStringLiteral("sms_filter_checked")), QStringLiteral("1"));
  dialog->chk[2]->click();
  // Unticking removes every prefix of that carrier from the shown list, even one already in the
  // stored active list.
  EXPECT_EQ(Items(dialog->lstNumber), (QStringList{"199"}));
  EXPECT_EQ(Read(QStringLiteral("sms_filter3"), QStringLiteral("sms_filter_checked")), QStringLiteral("0"));
  dialog->chk[2]->click();
  dialog->lstNumber->findItems(QStringLiteral("153"), Qt::MatchExactly).first()->setSelected(true);
  dialog->btnDelete->click();
  EXPECT_EQ(dialog->lblCount->text(), QStringLiteral("共有 2 段"));
  dialog->btnOK->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // Result() returns the saved list, the same text as the stored sms_filter_all value.
  EXPECT_EQ(dialog->Result(), QStringLiteral("133,199"));
  EXPECT_EQ(Read(QStringLiteral("sms_filter_all"), QStringLiteral("sms_filter_number")), QStringLiteral("133,199"));
  delete dialog.data();
}

TEST_F(SmsDialogTest, RuleDialogClearUnticksEveryCarrier) {
  for (int carrier : {1, 2}) {
    // The section name for carrier n is sms_filter followed by n, matching the names read
    // elsewhere.
    Write(smskeys::FilterSection(carrier), QStringLiteral("sms_filter_number"), QStringLiteral("13%1").arg(carrier));
    Write(smskeys::FilterSection(carrier), QStringLiteral("sms_filter_checked"), QStringLiteral("1"));
  }
  QPointer<PrefixRulesDialog> dialog = new PrefixRulesDialog;
  dialog->show();
  EXPECT_EQ(Items(dialog->lstNumber), (QStringList{"131", "132"}));
  dialog->btnClearNum->click();
  EXPECT_EQ(dialog->lstNumber->count(), 0);
  // Clearing also unticks every carrier and writes each flag as "0" straight away.
  for (QCheckBox* box : dialog->chk) EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(Read(QStringLiteral("sms_filter1"), QStringLiteral("sms_filter_checked")), QStringLiteral("0"));
  EXPECT_EQ(Read(QStringLiteral("sms_filter2"), QStringLiteral("sms_filter_checked")), QStringLiteral("0"));
  dialog->btnOK->click();
  EXPECT_EQ(Read(QStringLiteral("sms_filter_all"), QStringLiteral("sms_filter_number")), QString());
  delete dialog.data();
}

TEST_F(SmsDialogTest, AFailedSaveIsToldAndKeepsTheDialogOpen) {
  Write(QStringLiteral("sms_filter_all"), QStringLiteral("sms_filter_number"), QStringLiteral("133"));
  QPointer<PrefixRulesDialog> rule = new PrefixRulesDialog;
  rule->show();
  QPointer<CarrierPrefixDialog> carrier = new CarrierPrefixDialog(3);
  carrier->show();
  rule->lstNumber->clear();
  carrier->btnDefault->click();
  {
    vmtest::FailingWrites full;
    // Without failing writes in effect the test could not show a failed save, so it stops here.
    ASSERT_TRUE(full.active());
    rule->btnOK->click();
    carrier->btnOK->click();
  }
  // One critical box per dialog, each starting with the save-failure text. Neither dialog closes.
  ASSERT_EQ(hook.records().size(), 2);
  for (const MessageBoxRecord& record : hook.records()) {
    EXPECT_TRUE(record.text.startsWith(QStringLiteral("短信设置无法保存："))) << record.text.toStdString();
    EXPECT_EQ(record.icon, QMessageBox::Critical);
  }
  ASSERT_TRUE(rule && carrier);
  EXPECT_TRUE(rule->isVisible());
  EXPECT_TRUE(carrier->isVisible());
  // After a failed save Result() stays empty and the stored active list keeps its earlier value.
  EXPECT_EQ(rule->Result(), QString());
  EXPECT_EQ(Read(QStringLiteral("sms_filter_all"), QStringLiteral("sms_filter_number")), QStringLiteral("133"));
  delete rule.data();
  delete carrier.data();
}

TEST_F(SmsDialogTest, SingleNumberDialogWantsACompleteNumber) {
  AddNumberDialog dialog;
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("输入号码"));
  // Pins the field's position and size in the dialog.
  EXPECT_EQ(dialog.edtNumber->geometry(), QRect(19, 64, 177, 35));
  QTest::keyClicks(dialog.edtNumber, QStringLiteral("3312345"));
  dialog.btn1->click();
  // An incomplete number gets one box and leaves the dialog open and not accepted.
  EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("请正确输入手机号码!")});
  EXPECT_EQ(dialog.result(), 0);
  EXPECT_TRUE(dialog.isVisible());
  QTest::keyClicks(dialog.edtNumber, QStringLiteral("6789x"));
  // The expected text pins the field's format with separators. The extra keys, including x, are
  // not taken.
  EXPECT_EQ(dialog.edtNumber->text(), QStringLiteral("133_1234_5678"));
  dialog.btn1->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The completed number is accepted without a second box.
  EXPECT_EQ(hook.records().size(), 1);
}

}  // namespace
