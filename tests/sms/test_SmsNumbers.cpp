// Number checks, prefix lists, typed numbers, the recipient list's
// cleaning commands and the send checks with their order.

#include <gtest/gtest.h>

#include "../support/QtPrinters.h"

#include "sms/SmsNumbers.h"
#include "sms/SmsSend.h"

using namespace vm;

namespace {

// Prefix list shared by the recipient fixture: with it, the 134 numbers and "bad" come out
// invalid, while the 133 and 153 numbers stay valid.
const QString kPrefixes = QStringLiteral("133,153,180,189");

// True means bad. Per the table, a good number is exactly 11 ASCII digits starting with 1, and its
// first three digits must equal one whole trimmed item of the comma list. A listed 233 or 313
// still fails, because the number must begin with 1.
TEST(SmsNumbers, IsBadMobileNumberTable) {
  const struct {
    const char* number;
    const char* prefixes;
    bool bad;
  } cases[] = {
      {"13312345678", "133,153,180,189", false},
      {"18912345678", "133,153,180,189", false},
      {"13412345678", "133,153,180,189", true},   // prefix not listed
      {"1331234567", "133,153,180,189", true},    // 10 characters
      {"133123456789", "133,153,180,189", true},  // 12 characters
      {"23312345678", "233,133", true},           // does not start with 1
      {"13312345678", "", true},                  // empty list
      {"1331234567x", "133", true},               // not all digits
      {"133-2345678", "133", true},
      {"１３３12345678", "133", true},  // wide digits are no ASCII digits
      {"13312345678", "133", false},
      {"13312345678", " 133 ,153", false},  // items are trimmed
      {"13312345678", "1331", true},        // only whole items count
      {"31312345678", "133,313", true},
      {"13112345678", "13,311", true},  // no substring match across items
  };
  // Streaming the inputs after the check names the failing row when a case breaks.
  for (const auto& c : cases)
    EXPECT_EQ(IsBadMobileNumber(QString::fromUtf8(c.number), QString::fromUtf8(c.prefixes)), c.bad)
        << c.number << " / " << c.prefixes;
}

// The table pins exact outputs, including the odd ones for short or comma-only text. Results come
// back sorted, as the 189 row shows. A short trailing piece is dropped.
TEST(SmsNumbers, CommaTextToStringListTable) {
  const struct {
    const char* text;
    QStringList items;
  } cases[] = {
      {"", {}},
      {"133", {"133"}},
      {"133,153", {"133", "153"}},
      {"189,133,153", {"133", "153", "189"}},
      {"13", {}},
      {"1333", {}},
      {"13,153", {"13,"}},  // a two-digit first piece ends reading after it
      {"133,", {"133"}},
      {",,,,,,,", {",,,", ",,,", ",,,"}},  // by position, and it ends
      {"133,153,1", {"133", "153"}},
  };
  for (const auto& c : cases) EXPECT_EQ(CommaTextToStringList(QString::fromUtf8(c.text)), c.items) << c.text;
  // The reverse direction joins with commas. An empty list gives an empty string.
  EXPECT_EQ(StringListToCommaText({"133", "153"}), QStringLiteral("133,153"));
  EXPECT_EQ(StringListToCommaText({}), QString());
}

// Per the table, each piece before a comma is kept trimmed, whatever its content, even when empty.
// The last piece is kept only when its trimmed text is 11 characters, which is why 123, 133 and 2
// vanish but abcdefghijk stays.
TEST(SmsNumbers, SplitTypedNumbersTable) {
  const struct {
    const char* text;
    QStringList numbers;
  } cases[] = {
      {"13312345678,15312345678,123", {"13312345678", "15312345678"}},
      {" 13312345678 , 15312345678 ", {"13312345678", "15312345678"}},
      {"13312345678", {"13312345678"}},
      {"133", {}},
      {"", {}},
      {"abc,13312345678", {"abc", "13312345678"}},  // before a comma whatever its form
      {"1,,2", {"1", ""}},
      {"133,abcdefghijk", {"133", "abcdefghijk"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitTypedNumbers(QString::fromUtf8(c.text)), c.numbers) << c.text;
}

// Six rows in a fixed order: valid, unlisted prefix, duplicate of row 0, valid, malformed,
// duplicate of row 1. This gives the cleaning commands both duplicates and invalid rows.
RecipientList Fixture() {
  RecipientList list;
  for (const char* number : {"13312345678", "13412345678", "13312345678", "15300000000", "bad", "13412345678"})
    list.AddNumberNode(QString::fromUtf8(number), kPrefixes, QStringLiteral("名"));
  return list;
}

QStringList Numbers(const RecipientList& list) {
  QStringList numbers;
  for (const RecipientRow& row : list.rows()) numbers << row.Number;
  return numbers;
}

TEST(SmsRecipients, RowsAreFlaggedWhenAdded) {
  const RecipientList list = Fixture();
  std::vector<bool> flags;
  for (const RecipientRow& row : list.rows()) flags.push_back(row.Invalid);
  // Each row is flagged as it is added, against the prefixes passed in that call.
  EXPECT_EQ(flags, (std::vector<bool>{false, true, false, false, true, true}));
  // Valid numbers keep row order and duplicates.
  EXPECT_EQ(list.ValidNumbers(), (QStringList{"13312345678", "13312345678", "15300000000"}));
}

TEST(SmsRecipients, DeleteErrorsThenSame) {
  RecipientList list = Fixture();
  // Returns the count removed: rows 1, 4 and 5.
  EXPECT_EQ(list.DeleteErrors(), 3);
  EXPECT_EQ(Numbers(list), (QStringList{"13312345678", "13312345678", "15300000000"}));
  // With errors gone, only the second 133 number is a duplicate.
  EXPECT_EQ(list.DeleteSame(), 1);
  EXPECT_EQ(Numbers(list), (QStringList{"13312345678", "15300000000"}));
}

TEST(SmsRecipients, DeleteSameKeepsTheFirstOfEachNumberInvalidOnesToo) {
  RecipientList list = Fixture();
  // Duplicates are matched on the number alone, regardless of the flag. The first 134 row survives
  // although invalid, and only later copies go.
  EXPECT_EQ(list.DeleteSame(), 2);
  EXPECT_EQ(Numbers(list), (QStringList{"13312345678", "13412345678", "15300000000", "bad"}));
}

TEST(SmsRecipients, RecheckAndRemoveRows) {
  RecipientList list = Fixture();
  // Flags are recomputed against the new list. In both calls the returned count equals the rows
  // now valid: the two 134 rows here, none for an empty list.
  EXPECT_EQ(list.Recheck(QStringLiteral("134")), 2);
  EXPECT_EQ(list.ValidNumbers(), (QStringList{"13412345678", "13412345678"}));
  EXPECT_EQ(list.Recheck(QString()), 0);
  // Indexes refer to the positions before removal. Repeats and out-of-range values are ignored, so
  // only rows 5 and 0 go.
  list.removeRows({5, 0, 0, 99, -1});
  EXPECT_EQ(Numbers(list), (QStringList{"13412345678", "13312345678", "15300000000", "bad"}));
}

TEST(SmsSend, ComposeMessage) {
  // The body is not trimmed. The third flag puts the sign before the body, and with the second
  // flag false no sign is added.
  EXPECT_EQ(ComposeSmsMessage(QStringLiteral(" 正文 "), QStringLiteral("【蓝栎】"), true, true),
            QStringLiteral("【蓝栎】 正文 "));
  EXPECT_EQ(ComposeSmsMessage(QStringLiteral("正文"), QStringLiteral("【蓝栎】"), true, false),
            QStringLiteral("正文【蓝栎】"));
  EXPECT_EQ(ComposeSmsMessage(QStringLiteral("正文"), QStringLiteral("【蓝栎】"), false, true), QStringLiteral("正文"));
}

TEST(SmsSend, ChecksRunInOrder) {
  const QStringList banned{QString(), QStringLiteral("赌博"), QStringLiteral("发票")};
  const QString ok = QStringLiteral("你好");
  // 69 CJK characters plus one ASCII letter make 70, so length is counted in characters, not
  // bytes. The 70 case passes and the 71 case stops.
  const QString seventy = QString(69, QChar(0x4E2D)) + QLatin1Char('a');
  const struct {
    const char* label;
    bool connected;
    QString message;
    int valid;
    int balance;
    // The expected stop shows the check order: connection, length, banned word, recipients,
    // balance, batch size. Each row trips two rules to prove which one wins.
    SmsSendStop stop;
  } cases[] = {
      {"not connected beats all", false, QString(80, 'x') + QStringLiteral("赌博"), 0, 0, SmsSendStop::NotConnected},
      {"71 characters", true, seventy + QLatin1Char('b'), 1, 10, SmsSendStop::TooLong},
      {"70 characters", true, seventy, 1, 10, SmsSendStop::None},
      {"too long before banned", true, QString(71, 'x') + QStringLiteral("赌博"), 1, 10, SmsSendStop::TooLong},
      {"banned word", true, QStringLiteral("开发票找我"), 1, 10, SmsSendStop::BannedWord},
      {"banned before recipients", true, QStringLiteral("赌博"), 0, 0, SmsSendStop::BannedWord},
      {"no recipients", true, ok, 0, 10, SmsSendStop::NoRecipients},
      {"balance before the batch rule", true, ok, 2000, 100, SmsSendStop::OverBalance},
      {"balance exactly enough", true, ok, 10, 10, SmsSendStop::None},
      {"1500 numbers", true, ok, 1500, 5000, SmsSendStop::None},
      {"1501 numbers", true, ok, 1501, 5000, SmsSendStop::OverBatch},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckSmsSend(c.connected, c.message, banned, c.valid, c.balance).stop, c.stop) << c.label;
}

TEST(SmsSend, StopTexts) {
  const QStringList banned{QStringLiteral("发票"), QStringLiteral("开发票")};
  // The message holds both banned entries. The reported word is the first matching entry in list
  // order, not the longer one.
  EXPECT_EQ(CheckSmsSend(true, QStringLiteral("开发票"), banned, 1, 1).text,
            QStringLiteral("当前发送内容含有非法字符 \"发票\"，请修改。"));
  EXPECT_EQ(CheckSmsSend(true, QStringLiteral("a"), {}, 1501, 2000).text,
            QStringLiteral("一次最大发送数为1500，现在已经超过最大发送条数，请分批发送，删除部分记录。"));
  EXPECT_EQ(CheckSmsSend(false, {}, {}, 0, 0).text, QStringLiteral("当前没有连接到服务器，请点连接按钮。"));
  // The character total is the message length: four characters for 中文ab.
  EXPECT_EQ(SmsSendQuestion(3, QStringLiteral("中文ab")),
            QStringLiteral("当前操作即将发送 3 条记录,总 4 个字符，是否确定发送？"));
}

}  // namespace
