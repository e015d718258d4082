// The Chinese explanations of a server's connection failures, for the
// words libpq and the server use (taken from real failures).
#include "core/database/ConnectionErrors.h"

#include <gtest/gtest.h>

namespace {

// Each row pairs failure words from libpq or the server with the start of the expected
// explanation; a timeout and "No route to host" share one explanation.
TEST(ConnectionErrors, CommonFailuresAreExplainedAndTheServersWordsKept) {
  const struct {
    const char* words;
    const char* explanation;  // how it starts; nullptr: not one of the common cases
  } cases[] = {
      {"connection to server at \"127.0.0.1\", port 55432 failed: FATAL:  password authentication failed for user "
       "\"vmtest\" QPSQL: Unable to connect",
       "密码不对"},
      {"connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n\tIs the server running on that "
       "host and accepting TCP/IP connections?",
       "服务器拒绝连接"},
      {"could not translate host name \"nohost.invalid\" to address: Name or service not known", "找不到这台服务器"},
      {"connection to server at \"127.0.0.1\", port 55432 failed: FATAL:  database \"crm\" does not exist",
       "服务器上没有这个数据库"},
      {"FATAL:  role \"nobody\" does not exist", "服务器上没有这个登录名"},
      {"FATAL:  no pg_hba.conf entry for host \"192.168.1.9\", user \"vomark\", database \"vomark\", no encryption",
       "服务器不允许这台电脑"},
      {"connection to server at \"10.0.0.9\", port 5432 failed: timeout expired", "连接超时"},
      {"connection to server at \"10.0.0.9\", port 5432 failed: No route to host", "连接超时"},
      {"fe_sendauth: no password supplied", "服务器要求密码"},
      {"ERROR:  permission denied to create database", "这个登录名无权建立数据库"},
      {"ERROR:  relation \"class\" does not exist", nullptr},
      {"disk full", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const QString words = QString::fromUtf8(c.words);
    const QString explained = vm::ExplainedConnectionFailure(words);
    // Words that match no common case get an empty explanation and come back from
    // ExplainedConnectionFailure unchanged.
    if (!c.explanation) {
      EXPECT_TRUE(vm::ConnectionFailureExplanation(words).isEmpty());
      EXPECT_EQ(explained, words);
      continue;
    }
    EXPECT_TRUE(explained.startsWith(QString::fromUtf8(c.explanation))) << explained.toStdString();
    // An explained failure ends with a fixed label followed by the trimmed server words, so the
    // original text stays after the Chinese explanation.
    EXPECT_TRUE(explained.endsWith(QStringLiteral("服务器的原话：") + words.trimmed())) << explained.toStdString();
  }
}

}  // namespace
