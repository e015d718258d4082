#include "sms/SmsGatewayCall.h"

namespace vm {

namespace {

template <class Call>
SmsCallOutcome Run(const SmsGatewayAddress& address, const SmsGatewayTimeouts& timeouts, Call call) {
  SmsCallOutcome outcome;
  try {
    SmsGatewayClient gateway(address);
    gateway.SetTimeouts(timeouts.connectMs, timeouts.readMs, timeouts.totalMs);
    outcome.result = call(gateway);
    outcome.kind = SmsCallOutcome::Kind::Answered;
  } catch (const SmsNoAnswerError& error) {
    outcome.kind = SmsCallOutcome::Kind::NoAnswer;
    outcome.detail = error.message();
  } catch (const SmsGatewayError& error) {
    outcome.kind = SmsCallOutcome::Kind::Failed;
    outcome.detail = error.message();
  } catch (const std::exception& error) {
    outcome.kind = SmsCallOutcome::Kind::Failed;
    outcome.detail = QString::fromLocal8Bit(error.what());
  }
  return outcome;
}

}  // namespace

SmsCallOutcome CallCheckUser(const SmsGatewayAddress& address, const SmsGatewayTimeouts& timeouts, const QString& user,
                             const QString& password) {
  return Run(address, timeouts, [&](SmsGatewayClient& gateway) { return gateway.check_user(user, password); });
}

SmsCallOutcome CallSend(const SmsGatewayAddress& address, const SmsGatewayTimeouts& timeouts, const QString& user,
                        const QString& password, const QString& numbers, const QString& text, int amount) {
  return Run(address, timeouts,
             [&](SmsGatewayClient& gateway) { return gateway.send(user, password, numbers, text, amount, 1); });
}

}  // namespace vm
