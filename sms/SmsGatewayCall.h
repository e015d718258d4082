#pragma once
// One gateway call as the SMS page runs it on the transfer thread: every
// outcome, exceptions included, comes back as a value the page can act on.

#include <QString>

#include "sms/SmsGatewayClient.h"

namespace vm {

struct SmsGatewayTimeouts {
  int connectMs;
  int readMs;
  int totalMs;
};

// check_user answers at once or not at all.
inline constexpr SmsGatewayTimeouts SmsCheckTimeouts{10000, 10000, 30000};
// A large batch may keep the gateway busy a while before it answers; the
// page goes on meanwhile, so waiting long costs nothing and spares a batch
// whose answer was only slow being taken for lost.
inline constexpr SmsGatewayTimeouts SmsSendTimeouts{10000, 60000, 120000};

struct SmsCallOutcome {
  enum class Kind {
    Answered,  // `result` is the gateway's answer
    Failed,    // nothing was sent, or the gateway refused (a fault, no integer)
    NoAnswer,  // the request went out, its answer never came: the result is unknown
  };
  Kind kind = Kind::Failed;
  int result = 0;
  QString detail;  // the reason of a failure or a missing answer
};

SmsCallOutcome CallCheckUser(const SmsGatewayAddress& address, const SmsGatewayTimeouts& timeouts, const QString& user,
                             const QString& password);
SmsCallOutcome CallSend(const SmsGatewayAddress& address, const SmsGatewayTimeouts& timeouts, const QString& user,
                        const QString& password, const QString& numbers, const QString& text, int amount);

// The history's State of a send whose answer never came.
inline const QString SmsStateUnknown = QStringLiteral("结果未知");

}  // namespace vm
