#include "sms/SmsSend.h"

#include "sms/BannedWords.h"

namespace vm {

QString ComposeSmsMessage(const QString& text, const QString& sign, bool addSign, bool signFirst) {
  if (!addSign) return text;
  return signFirst ? sign + text : text + sign;
}

SmsSendCheck CheckSmsSend(bool connected, const QString& message, const QStringList& bannedWords, int validCount,
                          int balance) {
  if (!connected) return {SmsSendStop::NotConnected, QStringLiteral("当前没有连接到服务器，请点连接按钮。")};
  if (message.size() > SmsMaxLength)
    return {SmsSendStop::TooLong, QStringLiteral("字数超过最大发送数，请删除部分内容")};
  QString word;
  if (FindBannedWord(bannedWords, message, &word))
    return {SmsSendStop::BannedWord, QStringLiteral("当前发送内容含有非法字符 \"%1\"，请修改。").arg(word)};
  if (validCount == 0) return {SmsSendStop::NoRecipients, QStringLiteral("没有发送对象，请添加发送手机号码。")};
  if (balance < validCount)
    return {SmsSendStop::OverBalance, QStringLiteral("当前发送条数超过余额条数。请删除部分发送记录，或者再充值。")};
  if (validCount > SmsMaxBatch)
    return {
        SmsSendStop::OverBatch,
        QStringLiteral("一次最大发送数为%1，现在已经超过最大发送条数，请分批发送，删除部分记录。").arg(SmsMaxBatch)};
  return {};
}

QString SmsSendQuestion(int count, const QString& message) {
  return QStringLiteral("当前操作即将发送 %1 条记录,总 %2 个字符，是否确定发送？").arg(count).arg(message.size());
}

}  // namespace vm
