// Replies sent with "Transfer-Encoding: chunked": the decoder on its own,
// fed in every split, and whole exchanges against a scripted server on
// 127.0.0.1.
#include <gtest/gtest.h>

#include <QByteArray>

#include "platform/net/HttpClient.h"
#include "tests/support/LocalHttpServer.h"

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// gtest parameter names may hold only letters, digits and underscores, so every other character of
// a case name becomes '_'.
std::string TestName(std::string name) {
  for (char& ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

// ---- the decoder ----

enum class End { Done, Open, Malformed };

// One decoder input: the encoded body, the state the decoder must end in, and the bytes it must
// put out.
struct DecodeCase {
  const char* name;
  std::string encoded;
  End end;
  std::string decoded;  // checked unless malformed
  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

struct Decoded {
  std::string text;
  End end;
};

// Feeds every piece to one fresh decoder, appending all output to one buffer. The end state is
// Malformed before Done before Open, so a body that finished and then broke counts as malformed.
Decoded Decode(const std::vector<std::string>& pieces) {
  ChunkedBodyDecoder decoder;
  QByteArray out;
  bool wellFormed = true;
  for (const std::string& piece : pieces)
    wellFormed = decoder.Feed(piece.data(), static_cast<qsizetype>(piece.size()), &out) && wellFormed;
  EXPECT_EQ(wellFormed, !decoder.IsMalformed());
  return {out.toStdString(), decoder.IsMalformed() ? End::Malformed : decoder.IsDone() ? End::Done : End::Open};
}

class ChunkDecoding : public ::testing::TestWithParam<DecodeCase> {};

// The same outcome whether the body comes whole, in two pieces split at any
// byte, or one byte a piece.
TEST_P(ChunkDecoding, GivesTheSameResultInEverySplit) {
  const DecodeCase& c = GetParam();
  // The splits are the whole body, every two-piece cut from 1 to size − 1, and one byte per piece.
  // For the 6-byte "5\r\nhel" that gives 1 + 5 + 1 = 7 splits.
  std::vector<std::vector<std::string>> splits = {{c.encoded}};
  for (size_t at = 1; at < c.encoded.size(); ++at) splits.push_back({c.encoded.substr(0, at), c.encoded.substr(at)});
  std::vector<std::string> bytes;
  for (char ch : c.encoded) bytes.emplace_back(1, ch);
  splits.push_back(bytes);

  for (size_t i = 0; i < splits.size(); ++i) {
    SCOPED_TRACE("split " + std::to_string(i));
    const Decoded result = Decode(splits[i]);
    EXPECT_EQ(result.end, c.end);
    // The output of a malformed body is not compared, because these cases fix only that it fails,
    // not how much came out before.
    if (c.end != End::Malformed) {
      EXPECT_EQ(result.text, c.decoded);
    }
  }
}

// Sizes are hexadecimal ("A" is 10, "b" is 11), and a zero-size chunk ends the body. Trailer lines
// then run to a blank line, and later bytes are ignored. A body cut short stays Open with the data
// so far. "size past 64 bits" has 17 hex digits. "data longer than its size" fails where a CR LF
// should follow 3 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkDecoding,
    ::testing::Values(
        DecodeCase{"one chunk", "5\r\nhello\r\n0\r\n\r\n", End::Done, "hello"},
        DecodeCase{"several chunks", "3\r\nhel\r\n1\r\nl\r\n1\r\no\r\n0\r\n\r\n", End::Done, "hello"},
        DecodeCase{"hex sizes either case", "A\r\n0123456789\r\nb\r\nabcdefghijk\r\n0\r\n\r\n", End::Done,
                   "0123456789abcdefghijk"},
        DecodeCase{"leading zeros", "005\r\nhello\r\n000\r\n\r\n", End::Done, "hello"},
        DecodeCase{"extensions", "5;name=value\r\nhello\r\n2 ; a=\"b;c\";d\r\n!!\r\n0;last\r\n\r\n", End::Done,
                   "hello!!"},
        DecodeCase{"trailer fields", "5\r\nhello\r\n0\r\nExpires: never\r\nX-Sum: 12\r\n\r\n", End::Done, "hello"},
        DecodeCase{"lines ended by LF alone", "5\nhello\n0\nX-T: 1\n\n", End::Done, "hello"},
        DecodeCase{"data holding line breaks", "7\r\na\r\n\r\nbc\r\n0\r\n\r\n", End::Done, "a\r\n\r\nbc"},
        DecodeCase{"bytes after the end ignored", "5\r\nhello\r\n0\r\n\r\n5\r\nxxxxx\r\n", End::Done, "hello"},
        DecodeCase{"cut in the data", "5\r\nhel", End::Open, "hel"},
        DecodeCase{"cut before the last chunk", "5\r\nhello\r\n", End::Open, "hello"},
        DecodeCase{"cut in the trailer", "5\r\nhello\r\n0\r\nX-T: 1\r\n", End::Open, "hello"},
        DecodeCase{"size not hexadecimal", "xyz\r\nhello\r\n0\r\n\r\n", End::Malformed, ""},
        DecodeCase{"empty size line", "\r\nhello\r\n0\r\n\r\n", End::Malformed, ""},
        DecodeCase{"blank before the size", " 5\r\nhello\r\n0\r\n\r\n", End::Malformed, ""},
        DecodeCase{"negative size", "-5\r\nhello\r\n0\r\n\r\n", End::Malformed, ""},
        DecodeCase{"junk after the size", "5x\r\nhello\r\n0\r\n\r\n", End::Malformed, ""},
        DecodeCase{"size past 64 bits", "10000000000000000\r\nhello\r\n", End::Malformed, ""},
        DecodeCase{"data longer than its size", "3\r\nhello\r\n0\r\n\r\n", End::Malformed, ""},
        DecodeCase{"CR alone after the data", "5\r\nhello\rX0\r\n\r\n", End::Malformed, ""},
        DecodeCase{"size line too long", "5;" + std::string(5000, 'e') + "\r\nhello\r\n0\r\n\r\n", End::Malformed, ""},
        DecodeCase{"trailer line too long", "0\r\nX-T: " + std::string(5000, 't') + "\r\n\r\n", End::Malformed, ""}),
    [](const auto& info) { return TestName(info.param.name); });

// ---- whole exchanges ----

const std::string kChunkedHeader = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n";

// One exchange: the server's script, whether DoRequest succeeds, the expected response text and
// the reply size limit.
struct ExchangeCase {
  const char* name;
  ServerScript script;
  bool ok;
  std::string expectedText;
  qint64 maxReplySize = HttpConnection::DefaultMaxReplySize;
  friend void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<ExchangeCase> ExchangeCases() {
  const std::string reply = "<HaveUpgrade>1<Version>5.4</Version>";
  std::string tinyChunks;  // 1000 one-byte chunks with extensions: framing far past the limit
  // Each chunk is "1;ext=" plus 12 'e', CR LF, "x", CR LF. That is 23 bytes for one decoded byte,
  // so 23005 body bytes go over the wire for 1000 decoded ones.
  for (int i = 0; i < 1000; ++i) tinyChunks += "1;ext=" + std::string(12, 'e') + "\r\nx\r\n";
  tinyChunks += "0\r\n\r\n";
  std::string bigChunks;  // 5000 bytes of body
  // 0x3e8 is 1000, so five chunks decode to 5000 bytes, past the 4096 limit of the last case.
  for (int i = 0; i < 5; ++i) bigChunks += "3e8\r\n" + std::string(1000, 'y') + "\r\n";
  bigChunks += "0\r\n\r\n";
  // The expected text is the header as received followed by the decoded body, and it is empty when
  // the exchange fails. With "chunked, identity" the body is kept raw and the exchange still
  // succeeds. A Content-Length beside chunked is disregarded.
  return {
      // The server keeps the connection open: the last chunk alone must end
      // the exchange before the client's read time-out.
      {"split across pieces with extensions and trailer",
       {{kChunkedHeader + "e\r\n<HaveUp", "grade>1\r\n16;x=1\r\n<Version>5.4</", "Version>\r\n0\r\nX-Check: 1\r\n",
         "\r\n"},
        30,
        false,
        true},
       true,
       kChunkedHeader + reply},
      {"header and first chunk split",
       {{kChunkedHeader.substr(0, 40), kChunkedHeader.substr(40) + "5\r\nhello\r\n0\r\n\r\n"}},
       true,
       kChunkedHeader + "hello"},
      {"content length ignored",
       {{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n"
         "5\r\nhello\r\n0\r\n\r\n"}},
       true,
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\nhello"},
      {"continue before a chunked reply",
       {{"HTTP/1.1 100 Continue\r\n\r\n", kChunkedHeader + "5\r\nhello\r\n0\r\n\r\n"}},
       true,
       kChunkedHeader + "hello"},
      {"not chunked when another coding comes last",
       {{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked, identity\r\n\r\n5\r\nhi"}},
       true,
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked, identity\r\n\r\n5\r\nhi"},
      {"malformed chunk size",
       {{kChunkedHeader + "5\r\nhello\r\nzz\r\nmore\r\n0\r\n\r\n"}, 30, false, true},
       false,
       ""},
      {"cut off before the last chunk", {{kChunkedHeader + "5\r\nhello\r\n"}}, false, ""},
      {"limit counts decoded bytes, not framing",
       {{kChunkedHeader + tinyChunks}},
       true,
       kChunkedHeader + std::string(1000, 'x'),
       4096},
      {"decoded body past the limit", {{kChunkedHeader, bigChunks}, 30, false, true}, false, "", 4096},
  };
}

class ChunkedExchange : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(ChunkedExchange, AgainstLocalServer) {
  const ExchangeCase& c = GetParam();
  LocalHttpServer server(c.script);
  HttpClient socket(QStringLiteral("127.0.0.1"), QStringLiteral("q.php"), server.Port());
  // Both time-outs are 3000 ms. A case that passes has ended on its framing, not on a time-out.
  socket.SetTimeouts(3000, 3000);
  socket.SetMaxReplySize(c.maxReplySize);
  EXPECT_EQ(socket.DoRequest(), c.ok);
  EXPECT_EQ(socket.GetResponseText(), QString::fromStdString(c.expectedText));
}

INSTANTIATE_TEST_SUITE_P(Cases, ChunkedExchange, ::testing::ValuesIn(ExchangeCases()),
                         [](const auto& info) { return TestName(info.param.name); });

// Three chunks of 1500 bytes (0x5dc) are sent in two pieces split at byte 2000, inside the second
// chunk. The data event must get the header and then the 4500 decoded bytes, in pieces no larger
// than PieceSize. An octet-stream reply leaves no response text.
TEST(HttpChunked, DataEventGetsTheDecodedBody) {
  const std::string header =
      "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string body;
  std::string encoded;
  for (int i = 0; i < 3; ++i) {
    const std::string chunk(1500, static_cast<char>('a' + i));
    body += chunk;
    encoded += "5dc\r\n" + chunk + "\r\n";
  }
  LocalHttpServer server(ServerScript{{header + encoded.substr(0, 2000), encoded.substr(2000) + "0\r\n\r\n"}});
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
  EXPECT_TRUE(socket.GetResponseText().isEmpty());
}

}  // namespace
