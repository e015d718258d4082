// The SOAP client of the SMS gateway: the envelope bytes of both calls, the
// HTTP request around them, and every kind of answer against a fake
// gateway on 127.0.0.1.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "FakeSmsGateway.h"
#include "tests/support/LocalHttpServer.h"
#include "core/app/ConfigFile.h"
#include "platform/files/IniFile.h"
#include "sms/SmsGatewayClient.h"

using vm::SmsGatewayError;
using vm::SmsGatewayClient;

namespace {

QByteArray Golden(const QString& name) {
  QFile file(qEnvironmentVariable("VM_SOURCE_DIR") + QStringLiteral("/tests/sms/data/") + name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  return file.readAll();
}

SmsGatewayClient Client(int port) {
  SmsGatewayClient client({QStringLiteral("127.0.0.1"), port});
  client.SetTimeouts(2000, 2000, 4000);
  return client;
}

TEST(SmsEnvelope, CheckUserBytesAreGolden) {
  EXPECT_EQ(SmsGatewayClient::BuildEnvelope(QStringLiteral("check_user"),
                                       {{QStringLiteral("auser"), QStringLiteral("蓝栎&"), QStringLiteral("string")},
                                        {QStringLiteral("apword"), QStringLiteral("p<w"), QStringLiteral("string")}}),
            Golden(QStringLiteral("check_user-envelope.xml")));
}

TEST(SmsEnvelope, SendBytesAreGoldenAndTheRequestCarriesTheBinding) {
  FakeSmsGateway gateway;
  gateway.SetResult("send", 0);
  SmsGatewayClient client = Client(gateway.Port());
  // 😀 is not in GB2312 and goes as a character reference.
  EXPECT_EQ(client.send(QStringLiteral("u"), QStringLiteral("pw"), QStringLiteral("13300000000,15300000001"),
                        QStringLiteral("【蓝栎】会议改到周五😀"), 2, 1),
            0);
  const QByteArray envelope = Golden(QStringLiteral("send-envelope.xml"));
  ASSERT_EQ(gateway.Requests().size(), 1u);
  const QByteArray request = QByteArray::fromStdString(gateway.Requests().front());
  EXPECT_TRUE(request.endsWith("\r\n\r\n" + envelope)) << request.toStdString();
  EXPECT_TRUE(request.startsWith("POST /sms/sms_server.php HTTP/1.1\r\n"));
  EXPECT_TRUE(request.contains("\r\nSOAPAction: \"urn:smsAction\"\r\n"));
  EXPECT_TRUE(request.contains("\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"));
  EXPECT_TRUE(request.contains("\r\nContent-Length: " + QByteArray::number(envelope.size()) + "\r\n"));
  EXPECT_EQ(client.LastRequest(), request);
}

struct AnswerCase {
  const char* label;
  FakeSmsGateway::Answer answer;
  bool throws;
  int result;
};

const AnswerCase kAnswers[] = {
    {"balance 5", {FakeSmsGateway::Kind::Result, "5"}, false, 5},
    {"no such user", {FakeSmsGateway::Kind::Result, "-1"}, false, -1},
    {"wrong password", {FakeSmsGateway::Kind::Result, "-2"}, false, -2},
    {"zero", {FakeSmsGateway::Kind::Result, "0"}, false, 0},
    {"spaces around", {FakeSmsGateway::Kind::Result, " 12 "}, false, 12},
    {"not an integer", {FakeSmsGateway::Kind::Result, "abc"}, true, 0},
    {"a fraction", {FakeSmsGateway::Kind::Result, "1.5"}, true, 0},
    {"empty result", {FakeSmsGateway::Kind::Result, ""}, true, 0},
    {"fault", {FakeSmsGateway::Kind::Fault, "user locked"}, true, 0},
    {"garbage", {FakeSmsGateway::Kind::Garbage, "<html>oops"}, true, 0},
    {"xml without body", {FakeSmsGateway::Kind::Garbage, "<a><b>5</b></a>"}, true, 0},
    {"no answer", {FakeSmsGateway::Kind::NoAnswer, ""}, true, 0},
};

TEST(SmsGateway, CheckUserAndSendAnswerTable) {
  for (const char* operation : {"check_user", "send"}) {
    for (const AnswerCase& c : kAnswers) {
      SCOPED_TRACE(std::string(operation) + ": " + c.label);
      FakeSmsGateway gateway;
      gateway.Set(operation, c.answer);
      SmsGatewayClient client = Client(gateway.Port());
      const auto call = [&] {
        return std::string(operation) == "send" ? client.send(QStringLiteral("u"), QStringLiteral("p"),
                                                              QStringLiteral("13300000000"), QStringLiteral("hi"), 1, 1)
                                                : client.check_user(QStringLiteral("u"), QStringLiteral("p"));
      };
      if (c.throws) {
        EXPECT_THROW(call(), SmsGatewayError);
      } else {
        EXPECT_EQ(call(), c.result);
      }
      EXPECT_EQ(gateway.Operations(), std::vector<std::string>{operation});
    }
  }
}

TEST(SmsGateway, FaultTextIsInTheError) {
  FakeSmsGateway gateway;
  gateway.Set("check_user", {FakeSmsGateway::Kind::Fault, "user locked"});
  SmsGatewayClient client = Client(gateway.Port());
  try {
    client.check_user(QStringLiteral("u"), QStringLiteral("p"));
    FAIL() << "no exception";
  } catch (const SmsGatewayError& error) {
    EXPECT_TRUE(error.message().contains(QStringLiteral("user locked"))) << error.what();
  }
}

TEST(SmsGateway, RefusedPortAndUnknownHostThrow) {
  RefusingPort refusing;
  SmsGatewayClient refused = Client(refusing.Port());
  EXPECT_THROW(refused.check_user(QStringLiteral("u"), QStringLiteral("p")), SmsGatewayError);
  SmsGatewayClient nowhere({QStringLiteral("host.invalid"), 80});
  EXPECT_THROW(nowhere.send({}, {}, {}, {}, 0, 1), SmsGatewayError);
}

TEST(SmsGateway, ParseReplyReadsTheFirstResultOfTheBody) {
  EXPECT_EQ(SmsGatewayClient::ParseReply(
                QByteArray::fromStdString(FakeSmsGateway::Envelope("send", "<return>7</return><other>9</other>"))),
            7);
  // Another namespace prefix and a reply without type attributes.
  EXPECT_EQ(SmsGatewayClient::ParseReply("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
                                    "<r:x xmlns:r=\"urn:server\"><r>-2</r></r:x></e:Body></e:Envelope>"),
            -2);
  EXPECT_THROW(SmsGatewayClient::ParseReply(QByteArray::fromStdString(FakeSmsGateway::Envelope("send", ""))),
               SmsGatewayError);
}

TEST(SmsGatewaySettings, ConfigIniNamesTheHostsWithTheMakersSiteAsDefault) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Config.ini"));
  {
    const vm::IniFile empty(path);
    const vm::SmsGatewayAddress address = vm::ReadSmsGatewayAddress(empty);
    EXPECT_EQ(address.host, QUrl(vm::MakerWebSite).host());
    EXPECT_EQ(address.port, 80);
    EXPECT_EQ(vm::SmsRechargeAddress(empty), QStringLiteral("http://") + QUrl(vm::MakerWebSite).host() +
                                                 QStringLiteral("/pay/order.php?LocalNumber=10"));
  }
  vm::IniFile ini(path);
  ASSERT_TRUE(ini.writeString(QStringLiteral("SMS"), QStringLiteral("GatewayHost"), QStringLiteral("sms.vomark.test")));
  ASSERT_TRUE(ini.writeInteger(QStringLiteral("SMS"), QStringLiteral("GatewayPort"), 8080));
  ASSERT_TRUE(
      ini.writeString(QStringLiteral("SMS"), QStringLiteral("RechargeHost"), QStringLiteral("pay.vomark.test")));
  const vm::SmsGatewayAddress address = vm::ReadSmsGatewayAddress(ini);
  EXPECT_EQ(address.host, QStringLiteral("sms.vomark.test"));
  EXPECT_EQ(address.port, 8080);
  EXPECT_EQ(vm::SmsRechargeAddress(ini), QStringLiteral("http://pay.vomark.test/pay/order.php?LocalNumber=10"));
}

}  // namespace
