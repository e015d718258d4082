// Response-header parsing and the cookie list.
#include <gtest/gtest.h>

#include "platform/net/HttpResponseHeader.h"

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// One header text with the expected result of each accessor; empty strings and -1 stand for a
// field that is missing or was rejected.
struct HeaderCase {
  const char* name;
  const char* header;
  const char* statusCode;
  const char* statusText;
  const char* contentType;
  const char* baseType;
  const char* charset;
  qint64 contentLength;
  // Failure output then shows the case name instead of the struct's raw bytes.
  friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
};

class HeaderFields : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderFields, ParsesStatusTypeAndLength) {
  const HeaderCase& c = GetParam();
  HttpResponseHeader header;
  // fromLatin1 maps each byte to one character, so the header text reaches the parser unchanged.
  header.ParseHeader(QString::fromLatin1(c.header));
  EXPECT_EQ(header.StatusCode(), QLatin1String(c.statusCode));
  EXPECT_EQ(header.StatusText(), QLatin1String(c.statusText));
  EXPECT_EQ(header.ContentType(), QLatin1String(c.contentType));
  EXPECT_EQ(header.BaseContentType(), QLatin1String(c.baseType));
  EXPECT_EQ(header.Charset(), QLatin1String(c.charset));
  EXPECT_EQ(header.ContentLength(), c.contentLength);
}

// Status text keeps its leading space, ContentType keeps the raw value up to the first space
// (trailing ';' included), BaseContentType is lower-cased without the ';', the charset loses its
// quotes, and a bad or negative length stays -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderFields,
    ::testing::Values(
        HeaderCase{"plain", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 12\r\n", "200", " OK",
                   "text/plain", "text/plain", "", 12},
        HeaderCase{"continue", "HTTP/1.1 100 Continue\r\n", "100", " Continue", "", "", "", -1},
        HeaderCase{"charset", "HTTP/1.0 404 Not Found\r\nContent-Type: text/html; charset=UTF-8\r\n", "404",
                   " Not Found", "text/html;", "text/html", "UTF-8", -1},
        HeaderCase{"quoted charset, upper-case type",
                   "HTTP/1.1 200 OK\r\ncontent-type: TEXT/HTML;charset=\"gb2312\"\r\n", "200", " OK", "TEXT/HTML;",
                   "text/html", "gb2312", -1},
        HeaderCase{"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: lots\r\n", "200", " OK", "", "", "", -1},
        HeaderCase{"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n", "200", " OK", "", "", "", -1},
        // Only the exact forms with one space after the colon are known.
        HeaderCase{"no space after colon", "HTTP/1.1 200 OK\r\nContent-Type:text/html\r\nContent-Length:3\r\n", "200",
                   " OK", "", "", "", -1}),
    [](const auto& info) {
      // gtest allows only letters, digits and '_' in parameter names, so "quoted charset,
      // upper-case type" becomes "quoted_charset__upper_case_type".
      std::string name = info.param.name;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(HttpHeader, ServerAndLocationKeepTheirLeadingSpace) {
  HttpResponseHeader header;
  header.ParseHeader(QStringLiteral("HTTP/1.1 302 Found\r\nServer: nginx\r\nLocation: http://a.example/x\r\n"));
  // Both values are taken as everything after the colon, so the space that follows it stays.
  EXPECT_EQ(header.Server(), QStringLiteral(" nginx"));
  EXPECT_EQ(header.Location(), QStringLiteral(" http://a.example/x"));
}

TEST(HttpHeader, SecondHeaderClearsFieldsButKeepsLengthAndCookies) {
  HttpResponseHeader header;
  header.ParseHeader(
      QStringLiteral("HTTP/1.1 200 OK\r\nServer: one\r\nContent-Type: text/html\r\nContent-Length: 42\r\n"
                     "Set-Cookie: SID=abc; path=/\r\n"));
  // The second parse clears the per-header fields, while the length of 42 and the cookie list
  // survive. CookieText is empty because this header has no Set-Cookie line.
  header.ParseHeader(QStringLiteral("HTTP/1.1 204 No Content\r\n"));
  EXPECT_EQ(header.StatusCode(), QStringLiteral("204"));
  EXPECT_TRUE(header.Server().isEmpty());
  EXPECT_TRUE(header.ContentType().isEmpty());
  EXPECT_TRUE(header.CookieText().isEmpty());
  EXPECT_EQ(header.ContentLength(), 42);
  EXPECT_EQ(header.Cookies(), QStringList{QStringLiteral("SID=abc;")});
}

// The header name matches in any case and the space after its colon is optional, trailing spaces
// are cut and the value's case is kept. Separate lines are joined with ", ", and a prefixed name
// such as X-Transfer-Encoding does not count.
TEST(HttpHeader, TransferEncodingIsChunkedWhenChunkedIsTheLastCoding) {
  const struct {
    const char* header;
    const char* encoding;
    bool chunked;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", "chunked", true},
      {"HTTP/1.1 200 OK\r\ntransfer-encoding:Chunked \r\n", "Chunked", true},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n", "gzip, chunked", true},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", "gzip, chunked", true},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n", "chunked, gzip", false},
      {"HTTP/1.1 200 OK\r\nX-Transfer-Encoding: chunked\r\n", "", false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    HttpResponseHeader header;
    header.ParseHeader(QString::fromLatin1(c.header));
    EXPECT_EQ(header.TransferEncoding(), QLatin1String(c.encoding));
    EXPECT_EQ(header.IsChunked(), c.chunked);
  }
  // Each header stands alone.
  HttpResponseHeader header;
  header.ParseHeader(QStringLiteral("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"));
  // A header without Transfer-Encoding resets IsChunked, so chunking never carries over from an
  // earlier header.
  header.ParseHeader(QStringLiteral("HTTP/1.1 200 OK\r\n"));
  EXPECT_FALSE(header.IsChunked());
}

struct CookieCase {
  const char* name;
  const char* header;
  QStringList cookies;
  friend void PrintTo(const CookieCase& c, std::ostream* os) { *os << c.name; }
};

class CookieList : public ::testing::TestWithParam<CookieCase> {};

// Names are upper-cased and everything after the first ';' is dropped. A repeated name, in any
// case, replaces the earlier value in its first position, and a name that is only a prefix stays a
// separate cookie.
TEST_P(CookieList, KeepsOneEntryPerName) {
  HttpResponseHeader header;
  header.ParseHeader(QString::fromLatin1(GetParam().header));
  EXPECT_EQ(header.Cookies(), GetParam().cookies);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CookieList,
    ::testing::Values(
        CookieCase{"attributes dropped", "HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc; path=/; expires=x\r\n", {"SID=abc;"}},
        CookieCase{"later value wins",
                   "HTTP/1.1 200 OK\r\nSet-Cookie: sid=one;\r\nSet-Cookie: SID=two; path=/\r\n",
                   {"SID=two;"}},
        CookieCase{"prefix name is another cookie",
                   "HTTP/1.1 200 OK\r\nSet-Cookie: SID=one;\r\nSet-Cookie: S=x;\r\nSet-Cookie: sid=two;\r\n",
                   {"SID=two;", "S=x;"}},
        // A value without ';' is not stored, and must not run into the next.
        CookieCase{
            "value without semicolon", "HTTP/1.1 200 OK\r\nSet-Cookie: A=1\r\nSet-Cookie: B=2; path=/\r\n", {"B=2;"}},
        CookieCase{"no space after colon", "HTTP/1.1 200 OK\r\nSet-Cookie:A=1;\r\n", {}}),
    [](const auto& info) {
      // Same renaming as above, so each case name becomes a valid parameter name.
      std::string name = info.param.name;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// Many Set-Cookie lines, names repeating in between, keep first-seen order
// and the last value of each name, in one header or spread over several.
TEST(HttpHeader, ManyCookiesKeepOrderAndLastValues) {
  // 300 lines use the names k0 to k99 three times each with the values v0 to v299. k7, for
  // example, gets v7, then v107, then v207, so v207 is kept and its place stays eighth.
  QString oneHeader = QStringLiteral("HTTP/1.1 200 OK\r\n");
  HttpResponseHeader spread;
  for (int n = 0; n < 300; ++n) {
    const QString line = QStringLiteral("Set-Cookie: k%1=v%2; path=/\r\n").arg(n % 100).arg(n);
    oneHeader += line;
    // Each line is parsed as a header of its own, showing that the cookie list builds up across
    // parses.
    spread.ParseHeader(QStringLiteral("HTTP/1.1 200 OK\r\n") + line);
  }
  HttpResponseHeader whole;
  whole.ParseHeader(oneHeader);
  QStringList expected;
  // The expected names are upper-case K, since stored names are upper-cased.
  for (int n = 0; n < 100; ++n) expected << QStringLiteral("K%1=v%2;").arg(n).arg(n + 200);
  EXPECT_EQ(whole.Cookies(), expected);
  EXPECT_EQ(spread.Cookies(), expected);
}

TEST(HttpHeader, CookieTextHoldsTheSetCookieValuesOfTheLastHeader) {
  HttpResponseHeader header;
  header.ParseHeader(QStringLiteral("HTTP/1.1 200 OK\r\nSet-Cookie: A=1; path=/\r\nSet-Cookie: B=2;\r\n"));
  // Each Set-Cookie value is cut after its first ';' and ends with CRLF, in header order; the
  // names keep their case here.
  EXPECT_EQ(header.CookieText(), QStringLiteral("A=1;\r\nB=2;\r\n"));
}

TEST(HttpHeader, SetCookieTextTakesEveryPieceEndingWithSemicolon) {
  HttpResponseHeader header;
  // "c=3" does not end with ';' and is dropped; the two pieces that do are stored with their names
  // upper-cased.
  header.SetCookieText(QStringLiteral("a=1;b=2; c=3"));
  EXPECT_EQ(header.Cookies(), (QStringList{QStringLiteral("A=1;"), QStringLiteral("B=2;")}));
}

TEST(HttpHeader, SetCookieIgnoresPiecesWithoutEqualsOrWithLineBreaks) {
  HttpResponseHeader header;
  header.SetCookie(QStringLiteral("nothing;"));
  // This piece has '=' and ends with ';' but is refused for its line break, and the one before it
  // has no '='.
  header.SetCookie(QStringLiteral("X=1\r\nHost: evil;"));
  EXPECT_TRUE(header.Cookies().isEmpty());
}

}  // namespace
