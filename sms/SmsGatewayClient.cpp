#include "sms/SmsGatewayClient.h"

#include <QUrl>
#include <QXmlStreamReader>

#include "core/app/ConfigFile.h"
#include "platform/files/IniFile.h"
#include "platform/net/HttpClient.h"
#include "platform/text/Gbk.h"
#include "platform/xml/XmlTree.h"

namespace vm {

namespace {

QString MakerHost() { return QUrl(MakerWebSite).host(); }

// Characters XML cannot carry are dropped: one of them makes the whole
// request unreadable to the gateway. What GBK cannot hold goes as a
// character reference.
QString EscapeText(const QString& raw) {
  return XmlEscaped(raw, false, [](char32_t code) { return code >= 0x80 && !IsGbkText(QString::fromUcs4(&code, 1)); });
}

// POST of a SOAP envelope; the reply body is kept whatever its type.
class SoapSocket : public HttpClient {
 public:
  SoapSocket(const QString& host, int port, const QByteArray& envelope)
      : HttpClient(host, QString::fromLatin1(SmsGatewayClient::Path).mid(1), port), FEnvelope(envelope) {
    SetPost(true);
    SetOnData([this](const char* piece, int length) { FBody.append(piece, length); });
  }

  void BuildHeader() override {
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    text += QStringLiteral("POST ") + QString::fromLatin1(SmsGatewayClient::Path) + QStringLiteral(" HTTP/1.1") + crlf;
    text +=
        QStringLiteral("SOAPAction: \"") + QString::fromLatin1(SmsGatewayClient::SoapAction) + QStringLiteral("\"") + crlf;
    text += QStringLiteral("Content-Type: text/xml; charset=\"utf-8\"") + crlf;
    text += QStringLiteral("User-Agent: vomarkcrm SOAP") + crlf;
    text += QStringLiteral("Host: ") + FHost +
            (FPort != 80 ? QStringLiteral(":") + QString::number(FPort) : QString()) + crlf;
    text += QStringLiteral("Content-Length: ") + QString::number(FEnvelope.size()) + crlf;
    text += QStringLiteral("Connection: Close") + crlf;
    text += QStringLiteral("Cache-Control: no-cache") + crlf;
    FRequestText = text;
  }

  void PrepareRequest() override {
    BuildHeader();
    FRequestBytes = ToGbk(FRequestText + QStringLiteral("\r\n")) + FEnvelope;
  }

  qint64 GetBodySize() override { return FEnvelope.size(); }

  // The body: raw bytes for an XML reply, the decoded text for a text one.
  // Both are kept behind the reply's header.
  QByteArray Body() const {
    const QByteArray reply = FBody.isEmpty() ? GetResponseText().toUtf8() : FBody;
    const qsizetype end = reply.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : reply.mid(end + 4);
  }

  // Fewer body bytes came than the header announced (counted on the raw
  // bytes of an XML reply; a text reply is kept decoded).
  bool BodyCutShort() const {
    const qint64 announced = Header().ContentLength();
    return !FBody.isEmpty() && announced >= 0 && Body().size() < announced;
  }

 private:
  QByteArray FEnvelope;
  QByteArray FBody;
};

}  // namespace

SmsGatewayAddress ReadSmsGatewayAddress(const IniFile& config) {
  SmsGatewayAddress address;
  address.host = config.readString(QStringLiteral("SMS"), QStringLiteral("GatewayHost"), MakerHost()).trimmed();
  address.port = config.readInteger(QStringLiteral("SMS"), QStringLiteral("GatewayPort"), 80);
  return address;
}

QString SmsRechargeAddress(const IniFile& config) {
  const QString host = config.readString(QStringLiteral("SMS"), QStringLiteral("RechargeHost"), MakerHost()).trimmed();
  return QStringLiteral("http://") + host + QStringLiteral("/pay/order.php?LocalNumber=10");
}

SmsGatewayClient::SmsGatewayClient(const SmsGatewayAddress& address) : FAddress(address) {}

void SmsGatewayClient::SetTimeouts(int connectMs, int readMs, int totalMs) {
  FConnectMs = connectMs;
  FReadMs = readMs;
  FTotalMs = totalMs;
}

QByteArray SmsGatewayClient::BuildEnvelope(const QString& operation, const QList<Param>& params) {
  QString text = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"GB2312\"?>"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
      "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">");
  text += QStringLiteral("<NS1:%1 xmlns:NS1=\"%2\">").arg(operation, QString::fromLatin1(Namespace));
  for (const Param& param : params)
    text += QStringLiteral("<%1 xsi:type=\"xsd:%2\">%3</%1>").arg(param.name, param.type, EscapeText(param.value));
  text += QStringLiteral("</NS1:%1></SOAP-ENV:Body></SOAP-ENV:Envelope>").arg(operation);
  return ToGbk(text);
}

int SmsGatewayClient::ParseReply(const QByteArray& body) {
  // The result is the first child of the first element of the Body.
  QXmlStreamReader reader(body);
  int depthInBody = -1;  // elements open inside Body; -1 before Body
  QString faultString;
  bool inFault = false;
  QString resultText;
  bool haveResult = false;
  while (!reader.atEnd()) {
    const auto token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      const QStringView name = reader.name();
      if (depthInBody < 0) {
        if (name == QLatin1String("Body")) depthInBody = 0;
        continue;
      }
      ++depthInBody;
      if (depthInBody == 1 && name == QLatin1String("Fault")) inFault = true;
      if (inFault && name == QLatin1String("faultstring"))
        faultString = reader.readElementText(), --depthInBody;
      else if (!inFault && depthInBody == 2 && !haveResult) {
        resultText = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        haveResult = true;
        --depthInBody;
      }
    } else if (token == QXmlStreamReader::EndElement && depthInBody >= 0) {
      if (depthInBody == 0) break;
      --depthInBody;
    }
  }
  if (inFault)
    throw SmsGatewayError(
        QStringLiteral("SOAP fault: %1").arg(faultString.isEmpty() ? QStringLiteral("?") : faultString));
  if (reader.hasError()) throw SmsGatewayError(QStringLiteral("malformed reply: %1").arg(reader.errorString()));
  if (!haveResult) throw SmsGatewayError(QStringLiteral("reply without a result"));
  bool ok = false;
  const int value = resultText.trimmed().toInt(&ok);
  if (!ok) throw SmsGatewayError(QStringLiteral("result is not an integer: %1").arg(resultText.left(80)));
  return value;
}

int SmsGatewayClient::Call(const QString& operation, const QList<Param>& params) {
  SoapSocket socket(FAddress.host, FAddress.port, BuildEnvelope(operation, params));
  if (FConnectMs > 0 && FReadMs > 0) socket.SetTimeouts(FConnectMs, FReadMs);
  if (FTotalMs > 0) socket.SetRequestTimeout(FTotalMs);
  const bool ok = socket.DoRequest();
  FLastRequest = socket.RequestBytes();
  const QString where = QStringLiteral("%1:%2").arg(FAddress.host).arg(FAddress.port);
  if (!ok) {
    if (socket.RequestSent())
      throw SmsNoAnswerError(QStringLiteral("请求已发出，但短信网关 %1 没有在时限内给出完整的回答").arg(where));
    throw SmsGatewayError(QStringLiteral("no answer from %1").arg(where));
  }
  const QString status = socket.Header().StatusCode();
  const QByteArray body = socket.Body();
  // The connection closed before the header, or before the body it announced.
  if (status.isEmpty())
    throw SmsNoAnswerError(QStringLiteral("请求已发出，但短信网关 %1 没有回答就断开了连接").arg(where));
  if (socket.BodyCutShort())
    throw SmsNoAnswerError(QStringLiteral("请求已发出，但短信网关 %1 的回答不完整").arg(where));
  // A fault comes with status 500; its text is worth more than the status.
  if (!status.startsWith(QLatin1Char('2')) && !body.contains("Fault"))
    throw SmsGatewayError(QStringLiteral("HTTP status %1").arg(status));
  return ParseReply(body);
}

int SmsGatewayClient::check_user(const QString& auser, const QString& apword) {
  return Call(QStringLiteral("check_user"), {{QStringLiteral("auser"), auser, QStringLiteral("string")},
                                             {QStringLiteral("apword"), apword, QStringLiteral("string")}});
}

int SmsGatewayClient::send(const QString& user, const QString& password, const QString& phonenumber, const QString& text,
                      int amount, int serverid) {
  return Call(QStringLiteral("send"), {{QStringLiteral("user"), user, QStringLiteral("string")},
                                       {QStringLiteral("password"), password, QStringLiteral("string")},
                                       {QStringLiteral("phonenumber"), phonenumber, QStringLiteral("string")},
                                       {QStringLiteral("text"), text, QStringLiteral("string")},
                                       {QStringLiteral("amount"), QString::number(amount), QStringLiteral("int")},
                                       {QStringLiteral("serverid"), QString::number(serverid), QStringLiteral("int")}});
}

}  // namespace vm
