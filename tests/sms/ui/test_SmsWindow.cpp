// The SMS page driven through its widgets against a fake gateway: showing,
// connecting, typed recipients and their cleaning, the send checks and the
// send itself, the history and the signature settings.

#include <gtest/gtest.h>

#include "tests/support/QtPrinters.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <sys/stat.h>

#include "controls/Splitter.h"
#include "dialogs/common/PromptTimeout.h"
#include "platform/system/Shell.h"
#include "platform/text/Gbk.h"
#include "sms/SmsHistory.h"
#include "sms/ui/AddNumberDialog.h"
#include "sms/ui/PrefixRulesDialog.h"
#include "sms/ui/SmsAccountDialog.h"
#include "sms/ui/SmsRecipientModel.h"
#include "sms/ui/SmsWindow.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/sms/SmsWindowFixture.h"
#include "tests/support/FailingWrites.h"
#include "tests/support/StateWaits.h"

using namespace vm;
using smstest::WhenModal;

namespace {

class SmsWindowTest : public ::testing::Test {
 protected:
  // files needs the fake gateway's port, which is why gateway is declared before files.
  SmsWindowTest() : files(gateway.Port()), session(smstest::Administrator()) {}

  // Each test builds a fresh window and waits until it is active. The signature test relies on
  // moving focus between edits, which an inactive window would not do.
  void Open() {
    window = std::make_unique<SmsWindow>(services);
    window->resize(1100, 700);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  // Sets the check_user answer to the given balance first, because the connect action sends
  // check_user and waits for its end.
  void Connect(int balance) {
    gateway.SetResult("check_user", balance);
    window->actConnect->trigger();
    EXPECT_TRUE(WaitGateway());
  }
  // Gateway calls run on a transfer thread; their end comes through the
  // event loop.
  bool WaitGateway(int timeoutMs = vmtest::kStateBoundMs) {
    // Polls every 5 ms. It returns false only if the gateway is still busy when the deadline
    // passes.
    QDeadlineTimer deadline(timeoutMs);
    while (window->GatewayBusy() && !deadline.hasExpired()) QTest::qWait(5);
    return !window->GatewayBusy();
  }
  // The text stays in mmoNumber after the add; TypedNumbersAndTheRecipientCaption checks this.
  void Type(const QString& numbers) {
    window->mmoNumber->setPlainText(numbers);
    window->btnNumAddText->click();
  }
  QStringList BoxTexts() const {
    QStringList texts;
    for (const MessageBoxRecord& record : hook.records()) texts << record.text;
    return texts;
  }
  QStringList RowNumbers() const {
    QStringList numbers;
    for (const RecipientRow& row : window->Recipients().rows()) numbers << row.Number;
    return numbers;
  }
  std::vector<FieldRecord> History() const { return SmsHistory(SmsHistoryFileName()).Rows(); }
  // Operations and Requests are parallel lists. The backward scan finds the request of the newest
  // send and yields an empty string if nothing was sent.
  std::string LastSend() {
    for (size_t i = gateway.Operations().size(); i-- > 0;)
      if (gateway.Operations()[i] == "send") return gateway.Requests()[i];
    return {};
  }

  FakeSmsGateway gateway;
  smstest::SmsFolder files;
  vmtest::SessionScope session;
  // The fixed clock is why a send's history row carries the time 2026-03-01 09:15:00.
  vmtest::TestClock clock{QDateTime(QDate(2026, 3, 1), QTime(9, 15, 0))};
  vmtest::FakeMainWindowServices services;
  // The hook records every message box shown and answers them with queued buttons, in queue order.
  MessageBoxHook hook;
  std::unique_ptr<SmsWindow> window;
};

TEST_F(SmsWindowTest, ShowingReadsTheSettingsAndTheWordFile) {
  {
    // The block ends the settings object before Open, so the window reads what was written.
    XmlSettings ini(SmsConfigFileName());
    ini.WriteString(smskeys::Config, smskeys::Sign, QStringLiteral("【蓝栎】"));
    ini.WriteBool(smskeys::Config, smskeys::SignPos, false);
    ini.WriteBool(smskeys::Config, smskeys::IsSign, true);
  }
  Open();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("蓝栎短信发送平台"));
  EXPECT_TRUE(hook.records().isEmpty());
  EXPECT_EQ(window->edtuser->text(), QStringLiteral("demo"));
  EXPECT_EQ(window->rsmsData().Password, QStringLiteral("pw 1"));
  EXPECT_EQ(window->edtbalance->text(), QStringLiteral("0"));
  EXPECT_EQ(window->edtSign->text(), QStringLiteral("【蓝栎】"));
  // SignPos false shows as the second radio button checked.
  EXPECT_TRUE(window->rb2->isChecked());
  EXPECT_TRUE(window->chksign->isChecked());
  EXPECT_EQ(window->PrefixList(), QStringLiteral("133,153"));
  EXPECT_TRUE(window->BannedWords().contains(QStringLiteral("赌博")));
  EXPECT_TRUE(window->actSendSMS->isEnabled());
  // With an empty text and the signature switched on, the current length is the 4 characters of
  // 【蓝栎】, so the signature counts toward the length.
  EXPECT_EQ(window->lblView->text(), QStringLiteral("当前0个发送对象。总长度70字，当前长度4字。"));
  EXPECT_TRUE(window->redt1->toPlainText().contains(QStringLiteral("用户须知:")));
  EXPECT_FALSE(window->btnAdd->isVisible());
  EXPECT_FALSE(window->actNumAddSelect->isVisible());
}

TEST_F(SmsWindowTest, MissingWordFileDisablesSending) {
  // Removing the banned-word file before showing gives exactly one critical box and disables the
  // send button.
  QFile::remove(files.folder.filePath(QStringLiteral("sms/smsfile.dat")));
  Open();
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text,
            QStringLiteral("短信发送配置文件丢失,文件名为\"smsfile.dat\"\r\n\r\n请重新下载覆盖安装,"
                           "或者下载此文件放到sms文件夹下"));
  EXPECT_EQ(hook.records()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(hook.records()[0].title, QStringLiteral("提示"));
  EXPECT_FALSE(window->btnSendSMS->isEnabled());
  EXPECT_EQ(window->btnSendSMS->toolTip(), QStringLiteral("当前缺少配置文件,不能进行发送操作"));
  // Connecting and typing numbers still work; sending stays off.
  Connect(9);
  Type(QStringLiteral("13300000001"));
  window->actSendSMS->trigger();
  // Connecting still reached the gateway, but the send trigger added no send operation.
  EXPECT_EQ(gateway.Operations(), std::vector<std::string>{"check_user"});
  EXPECT_FALSE(window->btnSendSMS->isEnabled());
}

TEST_F(SmsWindowTest, ConnectAnswersTable) {
  Open();
  // Each row pairs one gateway answer with the connection state, balance text and box expected
  // after a second connect. A null balance leaves the balance text unchecked. A null box means no
  // box is expected.
  const struct {
    const char* label;
    FakeSmsGateway::Answer answer;
    bool connected;
    const char* balance;
    const char* box;
  } cases[] = {
      {"balance", {FakeSmsGateway::Kind::Result, "5"}, true, "5", nullptr},
      {"no such user", {FakeSmsGateway::Kind::Result, "-1"}, false, "0", "无此用户"},
      {"balance again", {FakeSmsGateway::Kind::Result, "12"}, true, "12", nullptr},
      {"wrong password", {FakeSmsGateway::Kind::Result, "-2"}, false, "0", "密码错误"},
      {"zero", {FakeSmsGateway::Kind::Result, "0"}, false, "0", "其它错误"},
      {"fault",
       {FakeSmsGateway::Kind::Fault, "down"},
       false,
       nullptr,
       "连接数据库有误，请检查网络正常。或者是远程服务器没有响应。"},
      {"garbage",
       {FakeSmsGateway::Kind::Garbage, "???"},
       false,
       nullptr,
       "连接数据库有误，请检查网络正常。或者是远程服务器没有响应。"},
      {"no answer",
       {FakeSmsGateway::Kind::NoAnswer, ""},
       false,
       nullptr,
       "连接数据库有误，请检查网络正常。或者是远程服务器没有响应。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Start each case connected, so a failure has something to undo.
    Connect(3);
    ASSERT_TRUE(window->Connected());
    hook.clear();
    gateway.Set("check_user", c.answer);
    window->btnConnect->click();
    EXPECT_TRUE(WaitGateway());
    EXPECT_EQ(window->Connected(), c.connected);
    EXPECT_EQ(window->btnConnect->text(), c.connected ? QStringLiteral("查余额") : QStringLiteral("连接"));
    if (c.balance) {
      EXPECT_EQ(window->edtbalance->text(), QString::fromUtf8(c.balance));
    }
    if (!c.connected) {
      EXPECT_EQ(window->Balance(), 0);
    }
    if (c.box) {
      ASSERT_EQ(hook.records().size(), 1);
      EXPECT_EQ(hook.records()[0].text, QString::fromUtf8(c.box));
      EXPECT_EQ(hook.records()[0].icon, QMessageBox::Information);
    } else {
      EXPECT_TRUE(hook.records().isEmpty());
    }
  }
  // The account went out as stored, the password unscrambled.
  const std::string request = gateway.Requests().back();
  EXPECT_NE(request.find(">demo</auser>"), std::string::npos);
  EXPECT_NE(request.find(">pw 1</apword>"), std::string::npos);
}

TEST_F(SmsWindowTest, RefusedPortFailsTheConnection) {
  // Pointing Config.ini at a port that refuses connections makes connecting fail with the same
  // network box as a gateway fault.
  RefusingPort refusing;
  files.folder.write(
      QStringLiteral("Config.ini"),
      QStringLiteral("[SMS]\r\nGatewayHost=127.0.0.1\r\nGatewayPort=%1\r\n").arg(refusing.Port()).toUtf8());
  Open();
  window->actConnect->trigger();
  EXPECT_TRUE(WaitGateway());
  EXPECT_FALSE(window->Connected());
  EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("连接数据库有误，请检查网络正常。或者是远程服务器没有响应。")});
}

TEST_F(SmsWindowTest, DisconnectKeepsTheBalanceText) {
  Open();
  Connect(8);
  window->btnDisConnect->click();
  // Disconnecting resets the button caption to 连接, but the balance field keeps its last value of
  // 8.
  EXPECT_FALSE(window->Connected());
  EXPECT_EQ(window->btnConnect->text(), QStringLiteral("连接"));
  EXPECT_EQ(window->edtbalance->text(), QStringLiteral("8"));
}

TEST_F(SmsWindowTest, AccountDialogStoresTheRememberedAccountScrambled) {
  {
    XmlSettings ini(SmsConfigFileName());
    // With Remember off, the page shows no user name, and connecting first opens the account
    // dialog.
    ini.WriteBool(smskeys::Config, smskeys::Remember, false);
  }
  Open();
  EXPECT_EQ(window->edtuser->text(), QString());
  gateway.SetResult("check_user", 4);
  // Not remembered: connecting asks for the account first.
  WhenModal<SmsAccountDialog>([](SmsAccountDialog* dialog) {
    EXPECT_EQ(dialog->edtName->text(), QStringLiteral("demo"));
    dialog->edtName->setText(QStringLiteral(" other "));
    dialog->edtPword->setText(QStringLiteral(" s3cret "));
    dialog->chk1->setChecked(true);
    dialog->btn1->click();
  });
  window->actConnect->trigger();
  EXPECT_TRUE(WaitGateway());
  EXPECT_TRUE(window->Connected());
  EXPECT_EQ(window->edtuser->text(), QStringLiteral("other"));
  EXPECT_NE(gateway.Requests().back().find(">s3cret</apword>"), std::string::npos);
  QFile file(SmsConfigFileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray stored = file.readAll();
  // The raw file must not hold the plain password. DecodePassword must turn the stored value back
  // into s3cret.
  EXPECT_FALSE(stored.contains("s3cret"));
  XmlSettings ini(SmsConfigFileName());
  EXPECT_EQ(DecodePassword(ini.ReadString(smskeys::Config, smskeys::Password, {})), QStringLiteral("s3cret"));
  EXPECT_EQ(ini.ReadString(smskeys::Config, smskeys::Name, {}), QStringLiteral("other"));
  EXPECT_EQ(ini.ReadString(smskeys::Config, smskeys::Remember, {}), QStringLiteral("1"));
}

TEST_F(SmsWindowTest, AccountDialogWithoutRememberingClearsTheStoredAccount) {
  Open();
  // Confirming without Remember keeps the new password in memory for this session only.
  WhenModal<SmsAccountDialog>([](SmsAccountDialog* dialog) {
    dialog->edtPword->setText(QStringLiteral("x"));
    dialog->btn1->click();
  });
  window->btnSMSConfig->click();
  EXPECT_EQ(window->rsmsData().Password, QStringLiteral("x"));
  XmlSettings ini(SmsConfigFileName());
  // The default "d" tells an absent key apart from a stored empty value. Both name and password
  // are written back as empty.
  EXPECT_EQ(ini.ReadString(smskeys::Config, smskeys::Name, QStringLiteral("d")), QString());
  EXPECT_EQ(ini.ReadString(smskeys::Config, smskeys::Password, QStringLiteral("d")), QString());
  EXPECT_EQ(ini.ReadString(smskeys::Config, smskeys::Remember, {}), QStringLiteral("0"));
  // Cancel changes nothing.
  WhenModal<SmsAccountDialog>([](SmsAccountDialog* dialog) {
    dialog->edtName->setText(QStringLiteral("zzz"));
    dialog->btn2->click();
  });
  window->btnSMSConfig->click();
  EXPECT_EQ(window->rsmsData().User, QStringLiteral("demo"));
}

TEST_F(SmsWindowTest, TypedNumbersAndTheRecipientCaption) {
  Open();
  // The trailing "133" adds no row, so two rows result and the caption counts 2.
  Type(QStringLiteral("13300000001, 15300000002,133"));
  EXPECT_EQ(RowNumbers(), (QStringList{"13300000001", "15300000002"}));
  EXPECT_EQ(window->grp1->title(), QStringLiteral(" 短信接收者 (2) "));
  EXPECT_EQ(window->mmoNumber->toPlainText(), QStringLiteral("13300000001, 15300000002,133"));
  // abc and 18900000003 are still added, but both are marked invalid: the first is not a number
  // and 189 is not in the active 133,153 list.
  Type(QStringLiteral("abc,18900000003"));
  EXPECT_EQ(RowNumbers(), (QStringList{"13300000001", "15300000002", "abc", "18900000003"}));
  std::vector<bool> invalid;
  for (const RecipientRow& row : window->Recipients().rows()) invalid.push_back(row.Invalid);
  EXPECT_EQ(invalid, (std::vector<bool>{false, false, true, true}));
  EXPECT_EQ(window->VSTreeNumber->model()->rowCount(), 4);
}

TEST_F(SmsWindowTest, RecipientTreeShowsMarksFocusAndTint) {
  Open();
  QAbstractItemModel* model = window->VSTreeNumber->model();
  // The tester checks the model's consistency on every change and aborts the test at the first
  // broken rule.
  QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Type(QStringLiteral("13300000001,bad,15300000002"));
  ASSERT_EQ(model->rowCount(), 3);
  EXPECT_EQ(model->headerData(SmsRecipientModel::NumberColumn, Qt::Horizontal), QStringLiteral("号码"));
  EXPECT_EQ(model->headerData(SmsRecipientModel::NameColumn, Qt::Horizontal), QStringLiteral("姓名"));
  EXPECT_EQ(window->VSTreeNumber->columnWidth(SmsRecipientModel::MarkerColumn), 22);
  const auto icon = [&](int row, int column) {
    return model->data(model->index(row, column), Qt::DecorationRole).value<QIcon>().cacheKey();
  };
  // Valid and invalid rows carry different icons in the number column. Only invalid rows get the
  // EEEEFF background.
  EXPECT_EQ(icon(0, SmsRecipientModel::NumberColumn), SmsRecipientModel::ValidIcon().cacheKey());
  EXPECT_EQ(icon(1, SmsRecipientModel::NumberColumn), SmsRecipientModel::InvalidIcon().cacheKey());
  EXPECT_FALSE(model->data(model->index(0, 0), Qt::BackgroundRole).isValid());
  EXPECT_EQ(model->data(model->index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(0xEE, 0xEE, 0xFF));
  EXPECT_FALSE(model->data(model->index(2, SmsRecipientModel::MarkerColumn), Qt::DecorationRole).isValid());
  // The marker column shows the focus icon only on the current row; other rows have no decoration
  // there.
  window->VSTreeNumber->setCurrentIndex(model->index(2, SmsRecipientModel::NumberColumn));
  EXPECT_EQ(icon(2, SmsRecipientModel::MarkerColumn), SmsRecipientModel::FocusIcon().cacheKey());
  EXPECT_FALSE(model->data(model->index(0, SmsRecipientModel::MarkerColumn), Qt::DecorationRole).isValid());
  window->btnNumClear->click();
  EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(SmsWindowTest, CleaningCommandsAndTheirMessages) {
  Open();
  // The seven rows hold 13300000001 three times, 15300000002 twice, the out-of-list 18900000003
  // and x.
  Type(QStringLiteral("13300000001,13300000001,18900000003,15300000002,13300000001,x,15300000002"));
  window->actDelErrorAndSame->trigger();
  // Removing the 2 invalid rows leaves 5. Then 3 duplicates go (two extra 13300000001, one extra
  // 15300000002), which leaves 2. Each step reports its own box.
  EXPECT_EQ(BoxTexts(), (QStringList{QStringLiteral("原有 7 条记录,现删除 2 条无效记录,有效记录 5 条."),
                                     QStringLiteral("原有 5 条记录,现删除 3 条重复记录,有效记录 2 条.")}));
  EXPECT_EQ(RowNumbers(), (QStringList{"13300000001", "15300000002"}));
  EXPECT_EQ(window->grp1->title(), QStringLiteral(" 短信接收者 (2) "));
  hook.clear();
  // Rechecking reports without a title and counts all rows as correct here.
  window->actLoadAgain->trigger();
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text, QStringLiteral("检查完成。共计 2 条记录，\r\n\r\n   正确 2 条\r\n   错误 0 条 "));
  EXPECT_EQ(hook.records()[0].title, QString());
  // Delete the selected row, then clear.
  window->VSTreeNumber->selectionModel()->select(window->VSTreeNumber->model()->index(0, 1),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Selecting the first row makes btnNumDel remove only that row.
  window->btnNumDel->click();
  EXPECT_EQ(RowNumbers(), QStringList{"15300000002"});
  window->btnNumClear->click();
  EXPECT_EQ(RowNumbers(), QStringList{});
  EXPECT_EQ(window->grp1->title(), QStringLiteral(" 短信接收者 (0) "));
}

TEST_F(SmsWindowTest, PrefixRuleDialogSetsTheActiveListWithoutRecheckingRows) {
  Open();
  Type(QStringLiteral("18900000003"));
  // The third filter is given 180,189 in the file before the dialog is opened, so ticking its box
  // adds those prefixes.
  XmlSettings(SmsConfigFileName())
      .WriteString(QStringLiteral("sms_filter3"), smskeys::FilterNumber, QStringLiteral("180,189"));
  WhenModal<PrefixRulesDialog>([](PrefixRulesDialog* dialog) {
    dialog->chk[2]->click();
    dialog->btnOK->click();
  });
  window->btnSetCheck->click();
  EXPECT_EQ(window->PrefixList(), QStringLiteral("133,153,180,189"));
  // Changing the rules does not recheck existing rows. The 189 number stays invalid until
  // actLoadAgain runs the check again.
  EXPECT_TRUE(window->Recipients().rows()[0].Invalid);
  window->actLoadAgain->trigger();
  EXPECT_FALSE(window->Recipients().rows()[0].Invalid);
}

TEST_F(SmsWindowTest, SingleNumberCommand) {
  Open();
  WhenModal<AddNumberDialog>([](AddNumberDialog* dialog) {
    // Ten typed digits come out as 13312345678, a valid 133 number.
    QTest::keyClicks(dialog->edtNumber, QStringLiteral("3312345678"));
    dialog->btn1->click();
  });
  window->actNumAdd->trigger();
  EXPECT_EQ(RowNumbers(), QStringList{"13312345678"});
  WhenModal<AddNumberDialog>([](AddNumberDialog* dialog) {
    // The same entry makes 18912345678, which falls outside the prefix list and is refused with a
    // critical box, leaving the rows unchanged.
    QTest::keyClicks(dialog->edtNumber, QStringLiteral("8912345678"));
    dialog->btn1->click();
  });
  window->actNumAdd->trigger();
  EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("输入的号码不正确")});
  EXPECT_EQ(hook.records()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(RowNumbers(), QStringList{"13312345678"});
}

TEST_F(SmsWindowTest, NonAdministratorCannotAddAllRecords) {
  // A copy of the administrator session with IsSystem cleared stands for an ordinary user.
  Session user = smstest::Administrator();
  user.IsSystem = false;
  vmtest::SessionScope scope(user);
  Open();
  Type(QStringLiteral("13300000001"));
  window->btnAddAll->click();
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].text, QStringLiteral("非管理员不能添加全部记录"));
  // The refusal box carries a timeout, so it closes by itself.
  EXPECT_GT(hook.records()[0].timeoutSeconds, 0);
  EXPECT_EQ(RowNumbers(), QStringList{"13300000001"});
}

TEST_F(SmsWindowTest, SignatureSettingsAreStoredAndCounted) {
  Open();
  // Toggling the check box stores IsSign at once, with no focus change needed.
  window->chksign->click();  // on
  EXPECT_EQ(XmlSettings(SmsConfigFileName()).ReadString(smskeys::Config, smskeys::IsSign, {}), QStringLiteral("1"));
  window->edtSign->setFocus();
  window->edtSign->insert(QStringLiteral("【甲】"));
  window->mmoText->setPlainText(QStringLiteral("  你好ab  "));
  // The text is trimmed to 你好ab, 4 characters. With 【甲】 added the count is 7.
  EXPECT_EQ(window->lblView->text(), QStringLiteral("当前0个发送对象。总长度70字，当前长度7字。"));
  window->rb2->click();
  // The signature is written to the file only when focus leaves its edit, so the focus move must
  // come before the reads.
  window->mmoText->setFocus();  // leaving the signature edit stores it
  EXPECT_EQ(XmlSettings(SmsConfigFileName()).ReadString(smskeys::Config, smskeys::Sign, {}), QStringLiteral("【甲】"));
  EXPECT_EQ(XmlSettings(SmsConfigFileName()).ReadString(smskeys::Config, smskeys::SignPos, {}), QStringLiteral("0"));
  window->chksign->click();  // off
  // With the signature off, only the 4 text characters count.
  EXPECT_EQ(window->lblView->text(), QStringLiteral("当前0个发送对象。总长度70字，当前长度4字。"));
  EXPECT_EQ(XmlSettings(SmsConfigFileName()).ReadString(smskeys::Config, smskeys::IsSign, {}), QStringLiteral("0"));
}

TEST_F(SmsWindowTest, SendingABatch) {
  Open();
  Connect(5);
  // 18900000009 is outside the prefix list, so only 2 of the 3 numbers are sent.
  Type(QStringLiteral("13300000001,18900000009,15300000002"));
  window->edtSign->setText(QStringLiteral("【蓝栎】"));
  window->chksign->setChecked(true);
  window->rb2->setChecked(true);
  window->mmoText->setPlainText(QStringLiteral("周五开会"));
  // The first box is the confirmation, answered Yes from the queue. It counts 2 recipients and 8
  // characters: 周五开会 plus 【蓝栎】 placed after it, because rb2 is checked.
  gateway.SetResult("send", 0);
  hook.queueAnswer(QMessageBox::Yes);
  window->btnSendSMS->click();
  EXPECT_TRUE(WaitGateway());
  EXPECT_EQ(BoxTexts(), (QStringList{QStringLiteral("当前操作即将发送 2 条记录,总 8 个字符，是否确定发送？"),
                                     QStringLiteral("发送成功")}));
  const std::string request = LastSend();
  EXPECT_NE(request.find(">13300000001,15300000002</phonenumber>"), std::string::npos);
  // The message text goes out GBK-encoded, so the search string is encoded the same way.
  EXPECT_NE(request.find(vm::ToGbk(QStringLiteral(">周五开会【蓝栎】</text>")).toStdString()), std::string::npos);
  EXPECT_NE(request.find(">2</amount>"), std::string::npos);
  EXPECT_NE(request.find(">1</serverid>"), std::string::npos);
  // Each recipient costs one from the balance: 5 minus 2 leaves 3.
  EXPECT_EQ(window->Balance(), 3);
  EXPECT_EQ(window->edtbalance->text(), QStringLiteral("3"));
  EXPECT_TRUE(window->btnSendSMS->isEnabled());
  EXPECT_EQ(window->btnSendSMS->text(), QStringLiteral("立即发送"));
  // The history row takes its time from the fixed test clock and its user from the session.
  const auto history = History();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].Time, QStringLiteral("2026-03-01 09:15:00"));
  EXPECT_EQ(history[0].Amount, QStringLiteral("2"));
  EXPECT_EQ(history[0].Phone, QStringLiteral("13300000001,15300000002"));
  EXPECT_EQ(history[0].Content, QStringLiteral("周五开会【蓝栎】"));
  EXPECT_EQ(history[0].User, QStringLiteral("管理员"));
  EXPECT_EQ(window->VSTreeRecord->topLevelItemCount(), 1);
  EXPECT_EQ(window->grp3->title(), QStringLiteral("共有 1 条发送记录"));
}

TEST_F(SmsWindowTest, AHistoryThatCannotBeSavedIsTold) {
  Open();
  Connect(5);
  Type(QStringLiteral("13300000001"));
  window->mmoText->setPlainText(QStringLiteral("hi"));
  gateway.SetResult("send", 0);
  hook.queueAnswer(QMessageBox::Yes);
  {
    // While writes fail, the gateway send still succeeds but the history cannot be saved. A third
    // box tells this after the success box, and the history file stays empty.
    vmtest::FailingWrites full;
    ASSERT_TRUE(full.active());
    window->btnSendSMS->click();
    EXPECT_TRUE(WaitGateway());
  }
  ASSERT_EQ(hook.records().size(), 3);
  EXPECT_EQ(hook.records()[1].text, QStringLiteral("发送成功"));
  EXPECT_TRUE(hook.records()[2].text.startsWith(QStringLiteral("发送记录无法保存：")))
      << hook.records()[2].text.toStdString();
  EXPECT_TRUE(History().empty());
}

// A pasted U+000B or U+0001 once made the history and the gateway request
// unreadable; it is dropped, and the user is told the text changed.
TEST_F(SmsWindowTest, ControlCharactersTypedAreDroppedAndTold) {
  // Two control characters are typed, one in the signature and one in the text. The first box
  // reports the 2 removed characters and is answered Ok. The confirmation is then answered Yes.
  Open();
  Connect(5);
  Type(QStringLiteral("13300000001"));
  window->chksign->setChecked(true);
  window->edtSign->setText(QStringLiteral("【甲\x01】"));
  window->mmoText->setPlainText(QStringLiteral("周五\x0B开会"));
  gateway.SetResult("send", 0);
  hook.queueAnswer(QMessageBox::Ok);
  hook.queueAnswer(QMessageBox::Yes);
  window->btnSendSMS->click();
  EXPECT_TRUE(WaitGateway());
  const QStringList boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 3) << boxes.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(boxes[0].contains(QStringLiteral("2 个控制字符"))) << boxes[0].toStdString();
  EXPECT_EQ(boxes[2], QStringLiteral("发送成功"));
  // Both edits are shown cleaned, and the cleaned signature is what gets stored.
  EXPECT_EQ(window->mmoText->toPlainText(), QStringLiteral("周五开会"));
  EXPECT_EQ(window->edtSign->text(), QStringLiteral("【甲】"));
  const std::string request = LastSend();
  // No control byte reaches the request. The signature comes before the text here because the
  // position was left at its default.
  EXPECT_EQ(request.find('\x0B'), std::string::npos);
  EXPECT_EQ(request.find('\x01'), std::string::npos);
  EXPECT_NE(request.find(vm::ToGbk(QStringLiteral(">【甲】周五开会</text>")).toStdString()), std::string::npos);
  SmsHistory history(SmsHistoryFileName());
  // The history loads without a notice and holds the cleaned content.
  EXPECT_TRUE(history.TakeNotice().isEmpty());
  ASSERT_EQ(history.count(), 1);
  EXPECT_EQ(history.Rows()[0].Content, QStringLiteral("【甲】周五开会"));
  EXPECT_EQ(XmlSettings(SmsConfigFileName()).ReadString(smskeys::Config, smskeys::Sign, {}), QStringLiteral("【甲】"));
}

// A stray "&" typed into smsConfig.xml by hand: the page opens with the
// defaults, the file is kept beside under another name, and the user is told.
TEST_F(SmsWindowTest, ADamagedSettingsFileIsKeptAsideAndTold) {
  // Replacing demo with de&mo makes the XML unreadable while keeping the rest of the file.
  QFile store(SmsConfigFileName());
  ASSERT_TRUE(store.open(QIODevice::ReadOnly));
  const QByteArray damaged = store.readAll().replace("demo", "de&mo");
  store.close();
  files.folder.write(QStringLiteral("sms/smsConfig.xml"), damaged);
  Open();
  ASSERT_EQ(hook.records().size(), 1);
  // The box names the file it kept, and that file holds the damaged bytes unchanged. The page
  // falls back to defaults, so no user name is shown.
  EXPECT_TRUE(hook.records()[0].text.contains(QStringLiteral("已损坏"))) << hook.records()[0].text.toStdString();
  EXPECT_EQ(window->edtuser->text(), QString());
  const QStringList kept =
      QDir(files.folder.filePath(QStringLiteral("sms"))).entryList({QStringLiteral("smsConfig.xml.damaged-*")});
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(hook.records()[0].text.contains(kept[0]));
  QFile keptFile(files.folder.filePath(QStringLiteral("sms/")) + kept[0]);
  ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(keptFile.readAll(), damaged);
}

// A history cut short showed "共有 0 条发送记录" and the next send wrote
// over it: now it is kept aside, the user is told, and nothing is lost.
TEST_F(SmsWindowTest, ACutHistoryIsToldAndNotOverwrittenByTheNextSend) {
  {
    // Three rows are written and closed before the last 40 bytes are chopped off, which leaves a
    // truncated document.
    SmsHistory history(SmsHistoryFileName());
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(history.Append(QDateTime(QDate(2026, 2, 1), QTime(8, i)), 1, QStringLiteral("13300000001"),
                                 QStringLiteral("第%1条").arg(i), 0, QStringLiteral("管理员")));
  }
  QFile file(SmsHistoryFileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray cut = file.readAll().chopped(40);
  file.close();
  files.folder.write(QStringLiteral("sms/smsRecord.xml"), cut);
  Open();
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_TRUE(hook.records()[0].text.contains(QStringLiteral("已损坏"))) << hook.records()[0].text.toStdString();
  EXPECT_EQ(window->grp3->title(), QStringLiteral("共有 0 条发送记录"));
  Connect(5);
  Type(QStringLiteral("13300000001"));
  window->mmoText->setPlainText(QStringLiteral("新"));
  gateway.SetResult("send", 0);
  hook.queueAnswer(QMessageBox::Yes);
  window->btnSendSMS->click();
  EXPECT_TRUE(WaitGateway());
  // After the send the history holds only the new row. The cut file stays aside with its bytes, so
  // the send did not write over it.
  EXPECT_EQ(History().size(), 1u);
  const QStringList kept =
      QDir(files.folder.filePath(QStringLiteral("sms"))).entryList({QStringLiteral("smsRecord.xml.damaged-*")});
  ASSERT_EQ(kept.size(), 1);
  QFile keptFile(files.folder.filePath(QStringLiteral("sms/")) + kept[0]);
  ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(keptFile.readAll(), cut);
}

// The settings file holds the gateway password and the history customers'
// numbers: both are made for their owner alone.
TEST_F(SmsWindowTest, TheSmsFilesAreCreatedOwnerOnly) {
  // Under umask 022 a newly created file would normally be 0644, so a 0600 mode can only come from
  // the code that creates it.
  const mode_t oldMask = ::umask(022);
  // The settings are copied out and written back as a new file with mode 0644, so the config
  // exists before the window opens and was not created by the settings code.
  const QByteArray settings = [] {
    QFile file(SmsConfigFileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  QFile::remove(SmsConfigFileName());
  files.folder.write(QStringLiteral("sms/smsConfig.xml.in"), settings);
  QFile::rename(SmsConfigFileName() + QStringLiteral(".in"), SmsConfigFileName());  // a copy, 0644
  QFile::setPermissions(SmsConfigFileName(),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  Open();
  Connect(5);
  Type(QStringLiteral("13300000001"));
  window->mmoText->setPlainText(QStringLiteral("hi"));
  gateway.SetResult("send", 0);
  hook.queueAnswer(QMessageBox::Yes);
  window->btnSendSMS->click();
  EXPECT_TRUE(WaitGateway());
  const auto mode = [](const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
  };
  EXPECT_EQ(mode(SmsHistoryFileName()), 0600);
  // An existing settings file keeps its 0644 mode, while the history file created by the send is
  // 0600.
  EXPECT_EQ(mode(SmsConfigFileName()), 0644);  // there before: keeps its mode
  QFile::remove(SmsConfigFileName());
  { XmlSettings ini(SmsConfigFileName()); }
  EXPECT_EQ(mode(SmsConfigFileName()), 0600);
  ::umask(oldMask);
}

TEST_F(SmsWindowTest, FailedSendsAreReportedAndStored) {
  Open();
  Connect(50);
  Type(QStringLiteral("13300000001"));
  window->mmoText->setPlainText(QStringLiteral("hi"));
  // Each answer maps to a box text and to the State stored with the history row. Faults and
  // garbage store -1, and a missing answer stores the unknown-result marker.
  const struct {
    FakeSmsGateway::Answer answer;
    const char* box;
    const char* state;
  } cases[] = {
      {{FakeSmsGateway::Kind::Result, "7"}, "未知错误,错误返回码 7", "7"},
      {{FakeSmsGateway::Kind::Result, "-3"}, "未知错误,错误返回码 -3", "-3"},
      {{FakeSmsGateway::Kind::Fault, "x"}, "未知错误。", "-1"},
      {{FakeSmsGateway::Kind::Garbage, "???"}, "未知错误。", "-1"},
      // The request went out and the connection closed without an answer:
      // the batch may have been sent.
      {{FakeSmsGateway::Kind::NoAnswer, ""}, "发送结果未知：", "结果未知"},
  };
  int rows = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    hook.clear();
    gateway.Set("send", c.answer);
    hook.queueAnswer(QMessageBox::Yes);
    window->btnSendSMS->click();
    EXPECT_TRUE(WaitGateway());
    ASSERT_EQ(hook.records().size(), 2);
    // The unknown-result box only starts with the expected text, and it shows a warning rather
    // than an error.
    const bool unknown = QString::fromUtf8(c.state) == SmsStateUnknown;
    if (unknown)
      EXPECT_TRUE(hook.records()[1].text.startsWith(QString::fromUtf8(c.box))) << hook.records()[1].text.toStdString();
    else
      EXPECT_EQ(hook.records()[1].text, QString::fromUtf8(c.box));
    EXPECT_EQ(hook.records()[1].icon, unknown ? QMessageBox::Warning : QMessageBox::Critical);
    // Failed sends leave the balance at 50 and the send button restored, but each one still
    // appends a history row, so the count grows by one per case.
    EXPECT_EQ(window->Balance(), 50);
    EXPECT_TRUE(window->btnSendSMS->isEnabled());
    EXPECT_EQ(window->btnSendSMS->text(), QStringLiteral("立即发送"));
    ++rows;
    SmsHistory history(SmsHistoryFileName());
    ASSERT_EQ(history.count(), rows);
    const XmlElement& newest = history.Document().root().children.back();
    EXPECT_EQ(newest.childText(QStringLiteral("State")), QString::fromUtf8(c.state));
  }
}

TEST_F(SmsWindowTest, SendStopsInOrderWithoutCallingTheGateway) {
  Open();
  // Seventy copies of one CJK character reach the length limit exactly. One more character goes
  // over it.
  const QString seventy = QString(70, QChar(0x4E2D));
  struct Case {
    const char* label;
    std::function<void()> arrange;
    const char* box;
    QMessageBox::Icon icon;
  };
  // The cases build on each other and follow the order of the checks: not connected, length over
  // 70, banned word, no valid number, then more recipients than the balance. Each arrange fixes
  // the previous failure and sets up the next one.
  const std::vector<Case> cases = {
      {"not connected", [] {}, "当前没有连接到服务器，请点连接按钮。", QMessageBox::Information},
      {"71 characters",
       [&] {
         Connect(10);
         Type(QStringLiteral("13300000001"));
         window->mmoText->setPlainText(seventy + QLatin1Char('a'));
       },
       "字数超过最大发送数，请删除部分内容", QMessageBox::Critical},
      {"banned word", [&] { window->mmoText->setPlainText(QStringLiteral("来玩六合彩")); },
       "当前发送内容含有非法字符 \"六合彩\"，请修改。", QMessageBox::Critical},
      {"no valid number",
       [&] {
         window->mmoText->setPlainText(QStringLiteral("hi"));
         window->btnNumClear->click();
         // After clearing, the only row is a 189 number outside the prefix list, so no valid
         // recipient is left.
         Type(QStringLiteral("18900000001"));
       },
       "没有发送对象，请添加发送手机号码。", QMessageBox::Information},
      {"over the balance",
       [&] {
         window->btnNumClear->click();
         QStringList many;
         // The numbers run from 13300000000 to 13300000010: 11 recipients against a balance of 10.
         for (int i = 0; i < 11; ++i) many << QStringLiteral("133000000%1").arg(i, 2, 10, QLatin1Char('0'));
         Type(many.join(QLatin1Char(',')));
       },
       "当前发送条数超过余额条数。请删除部分发送记录，或者再充值。", QMessageBox::Warning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.arrange();
    hook.clear();
    window->btnSendSMS->click();
    EXPECT_TRUE(WaitGateway());
    ASSERT_EQ(hook.records().size(), 1);
    EXPECT_EQ(hook.records()[0].text, QString::fromUtf8(c.box));
    EXPECT_EQ(hook.records()[0].icon, c.icon);
  }
  // 70 characters and enough balance reach the question; No sends nothing.
  Connect(100);
  window->mmoText->setPlainText(seventy);
  hook.clear();
  hook.queueAnswer(QMessageBox::No);
  window->btnSendSMS->click();
  EXPECT_TRUE(WaitGateway());
  ASSERT_EQ(hook.records().size(), 1);
  EXPECT_EQ(hook.records()[0].buttons, QMessageBox::Yes | QMessageBox::No);
  for (const std::string& operation : gateway.Operations()) EXPECT_EQ(operation, "check_user");
  EXPECT_TRUE(History().empty());
}

TEST_F(SmsWindowTest, BatchLimitAndEmptyPrefixList) {
  Open();
  Connect(5000);
  window->mmoText->setPlainText(QStringLiteral("hi"));
  QStringList numbers;
  // The numbers run from 13300000000 to 13301501500, 1501 of them. That is one over the batch
  // limit, while a balance of 5000 leaves the balance check out of play.
  for (int i = 0; i < 1501; ++i) numbers << QStringLiteral("1330%1").arg(i, 7, 10, QLatin1Char('0'));
  Type(numbers.join(QLatin1Char(',')));
  window->btnSendSMS->click();
  EXPECT_TRUE(WaitGateway());
  EXPECT_EQ(BoxTexts(),
            QStringList{QStringLiteral("一次最大发送数为1500，现在已经超过最大发送条数，请分批发送，删除部分记录。")});
  EXPECT_EQ(hook.records()[0].title, QString());
  // 1500 go in one call.
  window->VSTreeNumber->selectionModel()->select(window->VSTreeNumber->model()->index(0, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Deleting one row leaves exactly 1500, which go out in a single request with amount 1500.
  window->btnNumDel->click();
  hook.clear();
  hook.queueAnswer(QMessageBox::Yes);
  gateway.SetResult("send", 0);
  window->btnSendSMS->click();
  EXPECT_TRUE(WaitGateway());
  EXPECT_EQ(BoxTexts().value(1), QStringLiteral("发送成功"));
  EXPECT_NE(LastSend().find(">1500</amount>"), std::string::npos);

  // A fresh installation has no prefixes: every number is invalid.
  XmlSettings(SmsConfigFileName()).WriteString(smskeys::FilterAll, smskeys::FilterNumber, QString());
  window->hide();
  window->show();
  window->btnNumClear->click();
  Type(QStringLiteral("13300000001"));
  hook.clear();
  window->btnSendSMS->click();
  EXPECT_TRUE(WaitGateway());
  EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("没有发送对象，请添加发送手机号码。")});
}

TEST_F(SmsWindowTest, HistoryCommands) {
  Open();
  Connect(100);
  Type(QStringLiteral("13300000001"));
  gateway.SetResult("send", 0);
  for (const char* text : {"一", "二", "三"}) {
    window->mmoText->setPlainText(QString::fromUtf8(text));
    hook.queueAnswer(QMessageBox::Yes);
    window->btnSendSMS->click();
    EXPECT_TRUE(WaitGateway());
  }
  // The newest send is shown first, so row 0 holds 三.
  ASSERT_EQ(window->VSTreeRecord->topLevelItemCount(), 3);
  EXPECT_EQ(window->VSTreeRecord->topLevelItem(0)->text(2), QStringLiteral("三"));
  // Nothing focused: reading does nothing.
  window->mmoText->clear();
  window->btnRecReadContent->click();
  EXPECT_EQ(window->mmoText->toPlainText(), QString());
  // Row 1 is 二. Reading fills the text edit from it and fills the number edit with its recipients.
  window->VSTreeRecord->setCurrentItem(window->VSTreeRecord->topLevelItem(1));
  window->btnRecReadContent->click();
  window->btnRecReadNumber->click();
  EXPECT_EQ(window->mmoText->toPlainText(), QStringLiteral("二"));
  EXPECT_EQ(window->mmoNumber->toPlainText(), QStringLiteral("13300000001"));
  // Deleting the current row removes 二 from the file, which leaves 三 and 一, newest first.
  window->actHistroyDelete->trigger();
  auto rows = History();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Content, QStringLiteral("三"));
  EXPECT_EQ(rows[1].Content, QStringLiteral("一"));
  EXPECT_EQ(window->grp3->title(), QStringLiteral("共有 2 条发送记录"));
  // Refresh reads the file again.
  SmsHistory(SmsHistoryFileName()).RemoveRow(0);
  window->btnRecRefresh->click();
  EXPECT_EQ(window->VSTreeRecord->topLevelItemCount(), 1);
  // Delete all asks first.
  hook.clear();
  // The first confirmation is answered No and keeps the row. A second run answered Yes empties
  // both the tree and the file.
  hook.queueAnswer(QMessageBox::No);
  window->actHistroyDelAll->trigger();
  EXPECT_EQ(window->VSTreeRecord->topLevelItemCount(), 1);
  EXPECT_EQ(hook.records()[0].text, QStringLiteral("当前操作会删除全部发送记录，是否要确认操作？"));
  EXPECT_EQ(hook.records()[0].icon, QMessageBox::Question);
  hook.queueAnswer(QMessageBox::Yes);
  window->actHistroyDelAll->trigger();
  EXPECT_EQ(window->VSTreeRecord->topLevelItemCount(), 0);
  EXPECT_EQ(window->grp3->title(), QStringLiteral("共有 0 条发送记录"));
  EXPECT_EQ(History().size(), 0u);
}

TEST_F(SmsWindowTest, WideWindowsGiveTheLeftColumnPartOfTheExtraWidth) {
  Open();
  const int least = window->pnlLeft->minimumSizeHint().width();
  for (const int width : {1100, 1500, 1900}) {
    window->resize(width, 700);
    QCoreApplication::processEvents();
    // The left pane gets at least its minimum width. For example, at width 1500, half is 339, so
    // the expected left size is the larger of the minimum and 289. Below half 51 nothing is
    // checked.
    const int half = (width - 822) / 2;
    if (half > 50) EXPECT_EQ(window->spl1->sizes().value(0), qMax(least, half - 50)) << width;
  }
  EXPECT_GT(window->spl1->sizes().value(0), least);
}

TEST_F(SmsWindowTest, ShowingAgainReadsTheSettingsAndHistoryAgain) {
  Open();
  EXPECT_EQ(window->VSTreeRecord->topLevelItemCount(), 0);
  SmsHistory(SmsHistoryFileName())
      .Append(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)), 1, QStringLiteral("13300000001"), QStringLiteral("c"), 0,
              QStringLiteral("u"));
  XmlSettings(SmsConfigFileName()).WriteString(smskeys::FilterAll, smskeys::FilterNumber, QStringLiteral("189"));
  // Hiding and showing again rereads both the history file and the prefix list written after Open.
  window->hide();
  window->show();
  EXPECT_EQ(window->VSTreeRecord->topLevelItemCount(), 1);
  EXPECT_EQ(window->PrefixList(), QStringLiteral("189"));
}

TEST_F(SmsWindowTest, RechargeOpensTheWebPage) {
  // The recharge host comes from Config.ini. The ShellHook records the opened address instead of
  // opening it.
  files.folder.write(QStringLiteral("Config.ini"), QByteArray("[SMS]\r\nRechargeHost=pay.vomark.test\r\n"));
  ShellHook shell;
  Open();
  window->btnSMSFull->click();
  ASSERT_EQ(shell.calls().size(), 1);
  EXPECT_EQ(shell.calls()[0].target, QStringLiteral("http://pay.vomark.test/pay/order.php?LocalNumber=10"));
}

}  // namespace
