// The HTTP client: exact request bytes, reading replies piece by piece, and
// whole exchanges against a scripted server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringEncoder>

#include "platform/net/HttpClient.h"
#include "tests/support/LocalHttpServer.h"

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// gtest parameter names may only hold letters, digits and underscores, so other characters become
// '_'.
std::string TestName(std::string name) {
  for (char& ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

// Turns a QByteArray into a std::string, so gtest prints both sides of a comparison as text.
std::string Bytes(const QByteArray& bytes) { return bytes.toStdString(); }

// The fixed User-Agent line that every request carries.
const char kAgent[] = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.00; Windows NT 5.0; MyIE 3.01)\r\n";

// ---- request bytes ----

struct RequestCase {
  const char* name;
  bool post;
  int port;
  const char* body;
  QStringList cookies;
  std::string expected;
  friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

class RequestBytes : public ::testing::TestWithParam<RequestCase> {};

// PrepareRequest builds the request without connecting, and RequestBytes returns those bytes for
// an exact comparison.
TEST_P(RequestBytes, AreExactlyTheFixedHeaderLines) {
  const RequestCase& c = GetParam();
  HttpClient socket(QStringLiteral("up.example.com"), QStringLiteral("update/check.php"), c.port);
  socket.SetPost(c.post);
  socket.SetPostData(QString::fromLatin1(c.body));
  socket.SetCookies(c.cookies);
  socket.PrepareRequest();
  EXPECT_EQ(Bytes(socket.RequestBytes()), c.expected);
}

// Port 80 is left out of Referer and Host; other ports are appended. A GET has no Content-Length
// and no body, even with post data set. Each cookie gets its own Cookie line after Cache-Control,
// in list order. Content-Length 8 is the length of "&a=1&b=2".
INSTANTIATE_TEST_SUITE_P(Cases, RequestBytes,
                         ::testing::Values(RequestCase{"post port 80",
                                                       true,
                                                       80,
                                                       "&a=1&b=2",
                                                       {},
                                                       std::string("POST /update/check.php HTTP/1.1\r\n"
                                                                   "Referer: http://up.example.com/\r\n"
                                                                   "Accept-Language: zh-cn\r\n"
                                                                   "Content-Type: application/x-www-form-urlencoded\r\n"
                                                                   "Accept-Encoding: gzip, deflate\r\n") +
                                                           kAgent +
                                                           "Host: up.example.com\r\n"
                                                           "Connection: Close\r\n"
                                                           "Content-Length: 8\r\n"
                                                           "Cache-Control: no-cache\r\n"
                                                           "\r\n"
                                                           "&a=1&b=2"},
                                           RequestCase{"get port 8080 ignores body",
                                                       false,
                                                       8080,
                                                       "&a=1",
                                                       {},
                                                       std::string("GET /update/check.php HTTP/1.1\r\n"
                                                                   "Referer: http://up.example.com:8080/\r\n"
                                                                   "Accept-Language: zh-cn\r\n"
                                                                   "Content-Type: application/x-www-form-urlencoded\r\n"
                                                                   "Accept-Encoding: gzip, deflate\r\n") +
                                                           kAgent +
                                                           "Host: up.example.com:8080\r\n"
                                                           "Connection: Close\r\n"
                                                           "Cache-Control: no-cache\r\n"
                                                           "\r\n"},
                                           RequestCase{"post empty body with cookies",
                                                       true,
                                                       80,
                                                       "",
                                                       {QStringLiteral("SID=abc;"), QStringLiteral("LANG=zh;")},
                                                       std::string("POST /update/check.php HTTP/1.1\r\n"
                                                                   "Referer: http://up.example.com/\r\n"
                                                                   "Accept-Language: zh-cn\r\n"
                                                                   "Content-Type: application/x-www-form-urlencoded\r\n"
                                                                   "Accept-Encoding: gzip, deflate\r\n") +
                                                           kAgent +
                                                           "Host: up.example.com\r\n"
                                                           "Connection: Close\r\n"
                                                           "Content-Length: 0\r\n"
                                                           "Cache-Control: no-cache\r\n"
                                                           "Cookie: SID=abc;\r\n"
                                                           "Cookie: LANG=zh;\r\n"
                                                           "\r\n"},
                                           // A cookie entry with a line break would inject header lines.
                                           RequestCase{"cookie with line break skipped",
                                                       false,
                                                       80,
                                                       "",
                                                       {QStringLiteral("A=1;\r\nX-Evil: 1"), QStringLiteral("B=2;")},
                                                       std::string("GET /update/check.php HTTP/1.1\r\n"
                                                                   "Referer: http://up.example.com/\r\n"
                                                                   "Accept-Language: zh-cn\r\n"
                                                                   "Content-Type: application/x-www-form-urlencoded\r\n"
                                                                   "Accept-Encoding: gzip, deflate\r\n") +
                                                           kAgent +
                                                           "Host: up.example.com\r\n"
                                                           "Connection: Close\r\n"
                                                           "Cache-Control: no-cache\r\n"
                                                           "Cookie: B=2;\r\n"
                                                           "\r\n"}),
                         [](const auto& info) { return TestName(info.param.name); });

// The body is encoded before it is counted. 6 bytes of "&name=" and 4 bytes for the two characters
// give Content-Length 10.
TEST(HttpSocket, PostBodyIsSentInTheAnsiCodePage) {
  HttpClient socket(QStringLiteral("h"), QString(), 80);
  socket.SetPost(true);
  socket.SetPostData(QStringLiteral("&name=\u5f20\u4e09"));  // 张三
  socket.PrepareRequest();
  EXPECT_TRUE(socket.RequestText().contains(QStringLiteral("Content-Length: 10\r\n")));
  EXPECT_TRUE(socket.RequestBytes().endsWith(QByteArray("&name=\xd5\xc5\xc8\xfd")));
}

// ---- reading a reply piece by piece ----

struct PiecesCase {
  const char* name;
  std::vector<std::string> pieces;
  std::string expectedText;
  bool doneAfterLast;
  bool doneEarlier;  // some piece before the last already reported done
  friend void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.name; }
};

class ReplyPieces : public ::testing::TestWithParam<PiecesCase> {};

// Feeds the pieces through ReceiveData with one shared done flag. It records whether any piece
// before the last already set the flag, then compares the collected response text.
TEST_P(ReplyPieces, CollectTheTextReply) {
  const PiecesCase& c = GetParam();
  HttpClient socket(QStringLiteral("h"), QString(), 80);
  bool done = false;
  bool doneEarlier = false;
  for (size_t i = 0; i < c.pieces.size(); ++i) {
    socket.ReceiveData(c.pieces[i].data(), static_cast<int>(c.pieces[i].size()), done);
    if (done && i + 1 < c.pieces.size()) doneEarlier = true;
  }
  EXPECT_EQ(socket.GetResponseText().toStdString(), c.expectedText);
  EXPECT_EQ(done, c.doneAfterLast);
  EXPECT_EQ(doneEarlier, c.doneEarlier);
}

// A reply header that declares 5 body bytes, which "hello" completes.
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\n";

// Done comes only when a numeric Content-Length is reached. With no length, or one that is not a
// number, the reply reads on. A 100 Continue reply is dropped whole, whether it arrives alone or
// in the same piece. An image/png reply completes but yields no text. The split cases cut the
// blank line after each of its bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyPieces,
    ::testing::Values(
        PiecesCase{"length fits in first piece", {kOk + "hello"}, kOk + "hello", true, false},
        PiecesCase{"length spans pieces", {kOk + "he", "ll", "o"}, kOk + "hello", true, false},
        PiecesCase{"no length reads on",
                   {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<a>", "</a>"},
                   "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<a></a>",
                   false,
                   false},
        PiecesCase{"header split over pieces",
                   {"HTTP/1.1 200 OK\r\nContent-Ty", "pe: text/plain\r\nContent-Length: 5\r", "\n\r\nhel", "lo"},
                   kOk + "hello",
                   true,
                   false},
        // The blank line ending the header split at each of its bytes.
        PiecesCase{
            "blank line split after CR", {kOk.substr(0, kOk.size() - 3), "\n\r\nhello"}, kOk + "hello", true, false},
        PiecesCase{
            "blank line split after CR LF", {kOk.substr(0, kOk.size() - 2), "\r\nhello"}, kOk + "hello", true, false},
        PiecesCase{
            "blank line split after CR LF CR", {kOk.substr(0, kOk.size() - 1), "\nhello"}, kOk + "hello", true, false},
        PiecesCase{"blank line one byte a piece",
                   {kOk.substr(0, kOk.size() - 4), "\r", "\n", "\r", "\n", "hello"},
                   kOk + "hello",
                   true,
                   false},
        PiecesCase{"continue in a piece of its own",
                   {"HTTP/1.1 100 Continue\r\n\r\n", kOk + "hello"},
                   kOk + "hello",
                   true,
                   false},
        PiecesCase{"continue in the same piece",
                   {"HTTP/1.1 100 Continue\r\n\r\n" + kOk + "hello"},
                   kOk + "hello",
                   true,
                   false},
        PiecesCase{"charset parameter",
                   {"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n\r\nok"},
                   "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n\r\nok",
                   false,
                   false},
        PiecesCase{"other content type is not text",
                   {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 3\r\n\r\nPNG"},
                   "",
                   true,
                   false},
        PiecesCase{"length not a number reads on",
                   {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: x\r\n\r\nab", "cd"},
                   "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: x\r\n\r\nabcd",
                   false,
                   false}),
    [](const auto& info) { return TestName(info.param.name); });

// The result keeps the CR LF that ends the last header line but not the second CR LF of the blank
// line. It stays empty while no blank line has come.
TEST(HttpSocket, ExtractHeaderEndsAfterTheFirstLineBreakOfTheBlankLine) {
  EXPECT_EQ(HttpClient::ExtractHeader("HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody\r\n\r\n"),
            QByteArray("HTTP/1.1 200 OK\r\nA: b\r\n"));
  EXPECT_TRUE(HttpClient::ExtractHeader("HTTP/1.1 200 OK\r\nA: b\r\n").isEmpty());
}

// The 100 Continue reply reaches neither event. The header event fires once, with the final
// header. The data event gets the final reply's bytes, header included, and then later pieces. No
// text is kept for an octet-stream reply.
TEST(HttpSocket, HeaderEventGetsTheFinalHeaderOnceAndDataEventTheOtherContent) {
  HttpClient socket(QStringLiteral("h"), QString(), 80);
  QStringList headers;
  std::string data;
  socket.SetOnHeader([&](const QString& header) { headers << header; });
  socket.SetOnData([&](const char* piece, int length) { data.append(piece, static_cast<size_t>(length)); });
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n\x01\x02";
  bool done = false;
  const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
  socket.ReceiveData(interim.data(), static_cast<int>(interim.size()), done);
  socket.ReceiveData(reply.data(), static_cast<int>(reply.size()), done);
  socket.ReceiveData("\x03", 1, done);
  EXPECT_EQ(headers, QStringList{QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n")});
  EXPECT_EQ(data, reply + "\x03");
  EXPECT_TRUE(socket.GetResponseText().isEmpty());
}

// ---- whole exchanges against a local server ----

std::string Repeat(char ch, size_t count) { return std::string(count, ch); }

// The bytes of a UTF-8 literal, for building expected text through QString::fromUtf8.
QByteArray Utf8(const char* text) { return QByteArray(text); }

struct ExchangeCase {
  const char* name;
  ServerScript script;
  bool ok;
  QString expectedText;
  // Read time-out for the case; only the stalling server shortens it.
  int readTimeoutMs = 3000;
  qint64 maxReplySize = HttpConnection::DefaultMaxReplySize;
  friend void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }
};

// A body longer than one piece, sent over two script pieces.
const std::string kBigBody = Repeat('x', 3000);
// A header of more than 1500 bytes, sent split at byte 700.
const std::string kLongHeader =
    "HTTP/1.1 200 OK\r\nX-Filler: " + Repeat('f', 1500) + "\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\n";

std::vector<ExchangeCase> ExchangeCases() {
  const std::string utf8Reply =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: 6\r\n\r\n"
      "\xe6\x9b\xb4\xe6\x96\xb0";  // 更新 in UTF-8
  const std::string gbkReply =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4\r\n\r\n\xb8\xfc\xd0\xc2";  // 更新 in GBK
  const QString update = QStringLiteral("\u66f4\u65b0");
  // The expected text is header and body decoded together. UTF-8 is used when charset=UTF-8 is
  // given, otherwise the ANSI code page. Non-text replies, and input with no header at all,
  // succeed with no text. A stall short of the declared length fails with empty text, as does a
  // body past the 4096 limit (6000 bytes).
  return {
      // The server keeps the connection open: the declared length alone must
      // end the exchange before the client's read time-out.
      {"length fits first piece server holds open",
       {{kOk + "hello"}, 30, false, true},
       true,
       QString::fromStdString(kOk + "hello")},
      {"length spans pieces server holds open",
       {{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 3000\r\n\r\n", kBigBody.substr(0, 1000),
         kBigBody.substr(1000)},
        30,
        false,
        true},
       true,
       QString::fromStdString("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 3000\r\n\r\n" +
                              kBigBody)},
      {"no length read until close",
       {{"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<a>", "1", "</a>"}},
       true,
       QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<a>1</a>")},
      {"header longer than a piece",
       {{kLongHeader.substr(0, 700), kLongHeader.substr(700) + "ok"}},
       true,
       QString::fromStdString(kLongHeader + "ok")},
      {"continue before the reply",
       {{"HTTP/1.1 100 Continue\r\n\r\n", kOk + "hello"}},
       true,
       QString::fromStdString(kOk + "hello")},
      {"utf8 charset parameter",
       {{utf8Reply}},
       true,
       QString::fromUtf8(
           Utf8("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: 6\r\n\r\n")) +
           update},
      {"ansi body without charset",
       {{gbkReply}},
       true,
       QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4\r\n\r\n") + update},
      {"length not a number",
       {{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: many\r\n\r\nab", "c"}},
       true,
       QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: many\r\n\r\nabc")},
      {"not text", {{"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{}"}}, true, QString()},
      {"no header at all", {{"garbage"}}, true, QString()},
      {"server stalls",
       {{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n\r\npart"}, 30, false, true},
       false,
       QString(),
       300},
      {"reply over the size limit",
       {{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", Repeat('y', 3000), Repeat('y', 3000)}},
       false,
       QString(),
       3000,
       4096},
  };
}

class Exchange : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(Exchange, AgainstLocalServer) {
  const ExchangeCase& c = GetParam();
  LocalHttpServer server(c.script);
  HttpClient socket(QStringLiteral("127.0.0.1"), QStringLiteral("q.php"), server.Port());
  // The connect time-out stays at 3000 ms; the read time-out comes from the case.
  socket.SetTimeouts(3000, c.readTimeoutMs);
  socket.SetMaxReplySize(c.maxReplySize);
  EXPECT_EQ(socket.DoRequest(), c.ok);
  EXPECT_EQ(socket.GetResponseText(), c.expectedText);
}

INSTANTIATE_TEST_SUITE_P(Cases, Exchange, ::testing::ValuesIn(ExchangeCases()),
                         [](const auto& info) { return TestName(info.param.name); });

// The request that reaches the server is compared byte for byte. The port appears in Referer and
// Host because it is not 80. Content-Length is 15 for "&sname=x&snum=3", and the one cookie comes
// last.
TEST(HttpSocket, ServerReceivesTheExactPostRequest) {
  LocalHttpServer server(ServerScript{{kOk + "hello"}});
  HttpClient socket(QStringLiteral("127.0.0.1"), QStringLiteral("update/up.php"), server.Port());
  socket.SetPost(true);
  socket.SetPostData(QStringLiteral("&sname=x&snum=3"));
  socket.SetCookies({QStringLiteral("SID=1;")});
  ASSERT_TRUE(socket.DoRequest());
  // WaitDone comes before Request, so the server has taken the whole request.
  ASSERT_TRUE(server.WaitDone());
  const std::string port = std::to_string(server.Port());
  EXPECT_EQ(server.Request(),
            "POST /update/up.php HTTP/1.1\r\n"
            "Referer: http://127.0.0.1:" +
                port +
                "/\r\n"
                "Accept-Language: zh-cn\r\n"
                "Content-Type: application/x-www-form-urlencoded\r\n"
                "Accept-Encoding: gzip, deflate\r\n" +
                kAgent + "Host: 127.0.0.1:" + port +
                "\r\n"
                "Connection: Close\r\n"
                "Content-Length: 15\r\n"
                "Cache-Control: no-cache\r\n"
                "Cookie: SID=1;\r\n"
                "\r\n"
                "&sname=x&snum=3");
}

// A GET never sends its post data, however large, and an empty path becomes "/". A POST sends all
// 5000 bytes at the end of the request.
TEST(HttpSocket, ServerReceivesTheExactGetRequestAndLargeBodiesInWhole) {
  const std::string body = Repeat('b', 5000);
  LocalHttpServer server(ServerScript{{kOk + "hello"}});
  HttpClient socket(QStringLiteral("127.0.0.1"), QString(), server.Port());
  socket.SetPost(false);
  socket.SetPostData(QString::fromStdString(body));
  ASSERT_TRUE(socket.DoRequest());
  ASSERT_TRUE(server.WaitDone());
  EXPECT_EQ(server.Request(), socket.RequestBytes().toStdString());
  // rfind from position 0 can only match at the start, so this checks that the request line comes
  // first.
  EXPECT_EQ(server.Request().rfind("GET / HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(server.Request().find(body), std::string::npos);

  LocalHttpServer postServer(ServerScript{{kOk + "hello"}});
  HttpClient post(QStringLiteral("127.0.0.1"), QString(), postServer.Port());
  post.SetPost(true);
  post.SetPostData(QString::fromStdString(body));
  ASSERT_TRUE(post.DoRequest());
  ASSERT_TRUE(postServer.WaitDone());
  EXPECT_EQ(postServer.Request(), post.RequestBytes().toStdString());
  EXPECT_EQ(postServer.Request().substr(postServer.Request().size() - body.size()), body);
}

// A 5000-byte body sent as one script piece still reaches the data event in order, in pieces of at
// most PieceSize, header included.
TEST(HttpSocket, DataEventPiecesAreAtMost1024Bytes) {
  const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\n\r\n";
  const std::string body = Repeat('z', 5000);
  LocalHttpServer server(ServerScript{{header + body}});
  HttpClient socket(QStringLiteral("127.0.0.1"), QString(), server.Port());
  std::string data;
  int largest = 0;
  socket.SetOnData([&](const char* piece, int length) {
    data.append(piece, static_cast<size_t>(length));
    largest = std::max(largest, length);
  });
  ASSERT_TRUE(socket.DoRequest());
  EXPECT_EQ(data, header + body);
  EXPECT_LE(largest, HttpConnection::PieceSize);
}

// A server that sends one byte at a time, never pausing as long as the read
// time-out, is cut off by the time-out of the whole request; given time
// enough, the same reply is read whole.
TEST(HttpSocket, RequestTimeoutEndsASlowDripThatReadTimeoutsNeverCatch) {
  // 25 body bytes, one per piece with 60 ms pauses, take about 1.5 s. That is far past the 400 ms
  // deadline, yet no gap comes near the 3000 ms read time-out.
  const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 25\r\n\r\n";
  const std::string body = Repeat('d', 25);
  const struct {
    const char* name;
    int requestTimeoutMs;
    bool ok;
  } cases[] = {{"deadline before the reply ends", 400, false}, {"deadline after the reply ends", 20000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServerScript script;
    script.pieces.push_back(header);
    for (char ch : body) script.pieces.emplace_back(1, ch);
    script.pauseMs = 60;
    LocalHttpServer server(script);
    HttpClient socket(QStringLiteral("127.0.0.1"), QString(), server.Port());
    socket.SetTimeouts(3000, 3000);
    socket.SetRequestTimeout(c.requestTimeoutMs);
    EXPECT_EQ(socket.DoRequest(), c.ok);
    EXPECT_EQ(socket.GetResponseText(), c.ok ? QString::fromStdString(header + body) : QString());
  }
}

// A header of several MiB, thousands of cookies among it, read 1 KiB at a
// time, is found and parsed whole.
TEST(HttpSocket, HeaderOfSeveralMegabytesIsTakenWhole) {
  constexpr int kCookies = 30000;
  std::string header = "HTTP/1.1 200 OK\r\nServer: big\r\n";
  // Filler lines of over 100 bytes each are added until the header passes 4 MiB (4u << 20 bytes).
  for (int n = 0; header.size() < (4u << 20); ++n)
    header += "X-Filler-" + std::to_string(n) + ": " + Repeat('f', 100) + "\r\n";
  for (int n = 0; n < kCookies; ++n)
    header += "Set-Cookie: c" + std::to_string(n) + "=" + std::to_string(n) + "; path=/\r\n";
  // This last Set-Cookie has the name C0, the upper-case form of the first cookie's name c0.
  header += "Set-Cookie: C0=last;\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\n";
  LocalHttpServer server(ServerScript{{header + "hello"}, 30, false, true});
  HttpClient socket(QStringLiteral("127.0.0.1"), QString(), server.Port());
  // A 16 MiB limit, above the header's size, so the size limit does not end this exchange.
  socket.SetMaxReplySize(16 << 20);
  QString headerSeen;
  socket.SetOnHeader([&](const QString& text) { headerSeen = text; });

  ASSERT_TRUE(socket.DoRequest());
  EXPECT_EQ(socket.Header().StatusCode(), QStringLiteral("200"));
  // The expected server value keeps the blank after the colon.
  EXPECT_EQ(socket.Header().Server(), QStringLiteral(" big"));
  EXPECT_EQ(socket.Header().ContentLength(), 5);
  // 30001 Set-Cookie lines are expected to give 30000 entries. C0=last; stands first, in the place
  // of c0, and the last entry reads C29999=29999; with upper-case C and the path attribute gone.
  ASSERT_EQ(socket.Header().Cookies().size(), kCookies);
  EXPECT_EQ(socket.Header().Cookies().first(), QStringLiteral("C0=last;"));
  EXPECT_EQ(socket.Header().Cookies().last(), QStringLiteral("C%1=%1;").arg(kCookies - 1));
  // The header event's text lacks only the final CR LF of the blank line, as ExtractHeader does.
  EXPECT_EQ(headerSeen.size(), static_cast<qsizetype>(header.size() - 2));
  EXPECT_EQ(socket.GetResponseText(), QString::fromStdString(header + "hello"));
}

TEST(HttpSocket, HeaderPastTheSizeLimitFails) {
  // A header of more than 6000 bytes against a 4096-byte limit must fail, with no text kept.
  const std::string header = "HTTP/1.1 200 OK\r\nX-Filler: " + Repeat('f', 6000) + "\r\n\r\nok";
  LocalHttpServer server(ServerScript{{header}, 30, false, true});
  HttpClient socket(QStringLiteral("127.0.0.1"), QString(), server.Port());
  socket.SetMaxReplySize(4096);
  EXPECT_FALSE(socket.DoRequest());
  EXPECT_TRUE(socket.GetResponseText().isEmpty());
}

TEST(HttpSocket, RefusedConnectionFailsWithEmptyText) {
  // RefusingPort supplies a port where connections are refused.
  RefusingPort port;
  HttpClient socket(QStringLiteral("127.0.0.1"), QString(), port.Port());
  EXPECT_FALSE(socket.DoRequest());
  EXPECT_TRUE(socket.GetResponseText().isEmpty());
}

TEST(HttpSocket, UnresolvableHostFailsWithEmptyText) {
  // The .invalid top-level domain is reserved and never resolves.
  HttpClient socket(QStringLiteral("update.vomark.invalid"), QStringLiteral("x"), 80);
  EXPECT_FALSE(socket.DoRequest());
  EXPECT_TRUE(socket.GetResponseText().isEmpty());
}

TEST(HttpSocket, InvalidPortFails) {
  // 70000 is above 65535, the highest TCP port.
  HttpClient socket(QStringLiteral("127.0.0.1"), QString(), 70000);
  EXPECT_FALSE(socket.DoRequest());
}

}  // namespace
