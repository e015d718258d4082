#pragma once
// The SMS gateway: an RPC-style SOAP 1.1 service in the namespace
// "urn:server" at "/sms/sms_server.php", SOAP action "urn:smsAction". Only
// check_user and send are called. The envelope goes out in GB2312 while the
// content type says UTF-8, which is what the gateway expects.
//
// A call that fails in transport, answers with a SOAP fault, or answers with
// a result that is no integer throws SmsGatewayError; one whose request went
// out whole but whose answer never came complete (a time-out, an endless or
// cut reply, a connection closed without one) throws SmsNoAnswerError, as
// the gateway may have acted on it. Calls block for at most the HTTP
// client's time-outs: run them off the GUI thread.

#include <stdexcept>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace vm {

class IniFile;

class SmsGatewayError : public std::runtime_error {
 public:
  explicit SmsGatewayError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

class SmsNoAnswerError : public SmsGatewayError {
 public:
  using SmsGatewayError::SmsGatewayError;
};

struct SmsGatewayAddress {
  QString host;
  int port = 80;
};

// Config.ini [SMS]: GatewayHost, GatewayPort (default 80) and RechargeHost;
// both hosts default to the maker's web site's host.
SmsGatewayAddress ReadSmsGatewayAddress(const IniFile& config);
// The recharge page, "http://<host>/pay/order.php?LocalNumber=10".
QString SmsRechargeAddress(const IniFile& config);

// check_user results below 1.
enum : int { SmsNoSuchUser = -1, SmsWrongPassword = -2 };

class SmsGatewayClient {
 public:
  static constexpr const char* Path = "/sms/sms_server.php";
  static constexpr const char* Namespace = "urn:server";
  static constexpr const char* SoapAction = "urn:smsAction";

  explicit SmsGatewayClient(const SmsGatewayAddress& address);

  // ≥ 1 the balance in messages; -1 no such user; -2 wrong password; other
  // values below 1 are other errors.
  int check_user(const QString& auser, const QString& apword);
  // 0 when the batch was accepted; any other value is the gateway's error.
  int send(const QString& user, const QString& password, const QString& phonenumber, const QString& text, int amount,
           int serverid);

  // The time-outs of each call (the HTTP client's defaults unless set).
  void SetTimeouts(int connectMs, int readMs, int totalMs);

  // One parameter: name, value and its xsd type ("string", "int").
  struct Param {
    QString name;
    QString value;
    QString type;
  };
  // The envelope of a call, GB2312 bytes; characters that GB2312 lacks are
  // written as character references.
  static QByteArray BuildEnvelope(const QString& operation, const QList<Param>& params);
  // The integer result of a reply body; throws SmsGatewayError for a fault
  // or anything that is no integer result.
  static int ParseReply(const QByteArray& body);

  // The bytes of the last request sent (header and body), for checks.
  const QByteArray& LastRequest() const { return FLastRequest; }

 private:
  int Call(const QString& operation, const QList<Param>& params);

  SmsGatewayAddress FAddress;
  int FConnectMs = -1;
  int FReadMs = -1;
  int FTotalMs = -1;
  QByteArray FLastRequest;
};

}  // namespace vm
