#pragma once
// What the send command checks before it asks and calls the gateway, in
// this order: the connection, the length, banned words, valid numbers, the
// balance, the batch limit.

#include <QString>
#include <QStringList>

namespace vm {

constexpr int SmsMaxLength = 70;   // wide characters, signature included
constexpr int SmsMaxBatch = 1500;  // numbers in one gateway call

// The message as sent: the signature before or after the text, or the text
// alone; nothing trimmed.
QString ComposeSmsMessage(const QString& text, const QString& sign, bool addSign, bool signFirst);

enum class SmsSendStop { None, NotConnected, TooLong, BannedWord, NoRecipients, OverBalance, OverBatch };

struct SmsSendCheck {
  SmsSendStop stop = SmsSendStop::None;
  QString text;  // the box's text for a stop
};

SmsSendCheck CheckSmsSend(bool connected, const QString& message, const QStringList& bannedWords, int validCount,
                          int balance);

// The question before the call and the history row's time.
QString SmsSendQuestion(int count, const QString& message);

}  // namespace vm
