#include "platform/net/HttpClient.h"

#include <cerrno>
#include <climits>
#include <limits>
#include <utility>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>

#include "platform/text/AnsiText.h"
#include "platform/text/Gbk.h"

namespace {

class SocketHandle {
 public:
  explicit SocketHandle(int fd) : fd_(fd) {}
  ~SocketHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Milliseconds left until the earlier of two deadlines, -1 for none.
int RemainingMs(const QDeadlineTimer& a, const QDeadlineTimer& b) {
  if (a.isForever()) return b.isForever() ? -1 : static_cast<int>(qMin<qint64>(b.remainingTime(), INT_MAX));
  if (b.isForever()) return static_cast<int>(qMin<qint64>(a.remainingTime(), INT_MAX));
  return static_cast<int>(qMin<qint64>(qMin(a.remainingTime(), b.remainingTime()), INT_MAX));
}

// Waits until the socket is ready for `events` (or has hung up or failed),
// at most `stepMs` and never past `overall`. False on time-out or a poll
// error; always false once `overall` has passed, so a server that never
// stops sending cannot keep the exchange alive.
bool WaitFor(int fd, short events, int stepMs, const QDeadlineTimer& overall) {
  if (overall.hasExpired()) return false;
  const QDeadlineTimer step(stepMs);
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, RemainingMs(step, overall));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

bool ResolveIPv4(const QString& host, in_addr* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0 || !found) return false;
  *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return true;
}

bool IsTextContent(const HttpResponseHeader& header) {
  const QString type = header.BaseContentType();
  return type == QLatin1String("text/html") || type == QLatin1String("text/plain");
}

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

bool ChunkedBodyDecoder::Feed(const char* data, qsizetype length, QByteArray* out) {
  qsizetype at = 0;
  while (at < length) {
    switch (FState) {
      case State::Size:
        if (TakeLineByte(data[at++]) && !StartChunk()) FState = State::Malformed;
        break;
      case State::Data: {
        const qsizetype take = static_cast<qsizetype>(qMin<qint64>(FChunkLeft, length - at));
        out->append(data + at, take);
        at += take;
        FChunkLeft -= take;
        if (FChunkLeft == 0) FState = State::DataEnd;
        break;
      }
      case State::DataEnd: {
        const char ch = data[at++];
        if (ch == '\r' && !FSawCR) {
          FSawCR = true;
        } else if (ch == '\n') {
          FSawCR = false;
          FState = State::Size;
        } else {
          FState = State::Malformed;
        }
        break;
      }
      case State::Trailer:
        // Trailer fields are dropped; an empty line ends the body.
        if (TakeLineByte(data[at++])) {
          if (FLine.isEmpty()) FState = State::Done;
          FLine.clear();
        }
        break;
      case State::Done:
        return true;
      case State::Malformed:
        return false;
    }
  }
  return FState != State::Malformed;
}

// Lines end with CR LF or LF alone.
bool ChunkedBodyDecoder::TakeLineByte(char byte) {
  if (byte == '\n') {
    if (FLine.endsWith('\r')) FLine.chop(1);
    return true;
  }
  if (FLine.size() >= MaxLineLength) {
    FState = State::Malformed;
    return false;
  }
  FLine.append(byte);
  return false;
}

// A size line is hexadecimal digits, optionally followed by blanks and
// extensions after ';'.
bool ChunkedBodyDecoder::StartChunk() {
  const QByteArray line = std::exchange(FLine, QByteArray());
  qsizetype at = 0;
  qint64 size = 0;
  for (int digit; at < line.size() && (digit = HexValue(line[at])) >= 0; ++at) {
    if (size > (std::numeric_limits<qint64>::max() >> 4)) return false;
    size = size * 16 + digit;
  }
  if (at == 0) return false;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  if (at < line.size() && line[at] != ';') return false;
  if (size == 0) {
    FState = State::Trailer;
  } else {
    FChunkLeft = size;
    FState = State::Data;
  }
  return true;
}

HttpConnection::HttpConnection(const QString& host, int port) : FHost(host), FPort(port) {}

void HttpConnection::SetTimeouts(int connectMs, int readMs) {
  FConnectTimeoutMs = connectMs;
  FReadTimeoutMs = readMs;
}

bool HttpConnection::DoRequest() {
  bool ok = false;
  try {
    ok = RunExchange();
  } catch (...) {  // a request reports failure through its result, whatever went wrong
    ok = false;
  }
  try {
    ok = ExchangeEnded(ok);
  } catch (...) {  // the same for what a subclass does at the end of the exchange
    ok = false;
  }
  return ok;
}

bool HttpConnection::RunExchange() {
  FRequestSent = false;
  const QDeadlineTimer deadline(FRequestTimeoutMs);
  PrepareRequest();
  if (FPort <= 0 || FPort > 65535) return false;

  in_addr hostAddress{};
  if (!ResolveIPv4(FHost, &hostAddress)) return false;
  if (deadline.hasExpired()) return false;
  SocketHandle socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket.fd() < 0) return false;

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(FPort));
  address.sin_addr = hostAddress;
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return false;
    if (!WaitFor(socket.fd(), POLLOUT, FConnectTimeoutMs, deadline)) return false;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return false;
  }

  for (qsizetype sent = 0; sent < FRequestBytes.size();) {
    if (!WaitFor(socket.fd(), POLLOUT, FReadTimeoutMs, deadline)) return false;
    const size_t piece = static_cast<size_t>(qMin<qsizetype>(PieceSize, FRequestBytes.size() - sent));
    const ssize_t written = ::send(socket.fd(), FRequestBytes.constData() + sent, piece, MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    sent += written;
  }
  FRequestSent = true;

  char buffer[PieceSize];
  for (;;) {
    if (!WaitFor(socket.fd(), POLLIN, FReadTimeoutMs, deadline)) return false;
    const ssize_t received = ::recv(socket.fd(), buffer, sizeof buffer, 0);
    if (received < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (received <= 0) break;  // closed by the server, or a failed receive
    bool done = false;
    ReceiveData(buffer, static_cast<int>(received), done);
    if (FReplyRejected) return false;
    if (done) break;
  }
  return true;
}

HttpClient::HttpClient(const QString& host, const QString& path, int port)
    : HttpConnection(host, port), FPath(path) {
  FReferer = QStringLiteral("http://") + host + (port != 80 ? QStringLiteral(":") + QString::number(port) : QString()) +
             QStringLiteral("/");
}

void HttpClient::SetPostData(const QString& text) { FBody = vm::ToGbk(text); }

void HttpClient::BuildHeader() {
  const QString crlf = QStringLiteral("\r\n");
  QString text;
  text += (FPost ? QStringLiteral("POST /") : QStringLiteral("GET /")) + FPath + QStringLiteral(" HTTP/1.1") + crlf;
  text += QStringLiteral("Referer: ") + FReferer + crlf;
  text += QStringLiteral("Accept-Language: zh-cn") + crlf;
  text += QStringLiteral("Content-Type: application/x-www-form-urlencoded") + crlf;
  text += QStringLiteral("Accept-Encoding: gzip, deflate") + crlf;
  text += QStringLiteral("User-Agent: Mozilla/4.0 (compatible; MSIE 6.00; Windows NT 5.0; MyIE 3.01)") + crlf;
  text += QStringLiteral("Host: ") + FHost + (FPort != 80 ? QStringLiteral(":") + QString::number(FPort) : QString()) +
          crlf;
  text += QStringLiteral("Connection: Close") + crlf;
  if (FPost) text += QStringLiteral("Content-Length: ") + QString::number(GetBodySize()) + crlf;
  text += QStringLiteral("Cache-Control: no-cache") + crlf;
  for (const QString& cookie : FCookies) {
    // A line break inside an entry would start a header line of its own.
    if (cookie.contains(QLatin1Char('\r')) || cookie.contains(QLatin1Char('\n'))) continue;
    text += QStringLiteral("Cookie: ") + cookie + crlf;
  }
  FRequestText = text;
}

void HttpClient::PrepareRequest() {
  BeforeBuild();
  BuildHeader();
  FRequestBytes = vm::ToGbk(FRequestText + QStringLiteral("\r\n"));
  if (FPost) FRequestBytes.append(FBody);
}

QByteArray HttpClient::ExtractHeader(const QByteArray& piece, qsizetype from) {
  const qsizetype end = piece.indexOf("\r\n\r\n", from);
  return end < 0 ? QByteArray() : piece.left(end + 2);
}

void HttpClient::DoHeader(const QString& header) {
  if (FOnHeader) FOnHeader(header);
}

void HttpClient::DoData(const char* piece, int length) {
  if (FOnData) FOnData(piece, length);
}

QString HttpClient::GetResponseText() const { return DecodeWithCharset(FResponse, FHeader.Charset()); }

void HttpClient::ReceiveData(const char* piece, int length, bool& done) {
  if (FPieceCount == 0) {
    FPending.append(piece, length);
    if (!TakeHeader()) {
      if (FKept + FPending.size() > MaxReplySize()) RejectReply();
      done = IsReplyRejected();
      return;
    }
  } else {
    // Every piece counts towards the declared length, so a long body ends
    // the exchange without waiting for the server to close.
    FReceived += length;
    TakeBody(piece, length);
  }
  if (IsReplyRejected()) {
    done = true;
    return;
  }
  const bool complete = FChunked ? FChunks.IsDone() : FContentLength != -1 && FReceived >= FContentLength;
  if (complete) {
    done = true;
  } else {
    ++FPieceCount;
    done = false;
  }
}

// Looks for the response header in the bytes gathered so far, which may
// span several pieces; interim 1xx replies are dropped. True once the final
// header is taken, the bytes after it then being handled as the first piece
// of the body.
bool HttpClient::TakeHeader() {
  for (;;) {
    // Bytes searched before are not searched again (the blank line may
    // straddle two pieces, hence the three bytes back), so a long header
    // costs linear time however many pieces it comes in.
    const QByteArray header = ExtractHeader(FPending, qMax<qsizetype>(0, FPendingScanned - 3));
    if (header.isEmpty()) {
      FPendingScanned = FPending.size();
      return false;
    }
    const qsizetype headerSize = header.size() + 2;  // with the blank line
    const QString headerText = vm::FromGbk(header);
    FHeader.ParseHeader(headerText);
    if (FHeader.StatusCode().startsWith(QLatin1Char('1'))) {
      FKept += headerSize;
      FPending.remove(0, headerSize);
      FPendingScanned = 0;
      continue;
    }
    FChunked = FHeader.IsChunked();
    FContentLength = FChunked ? -1 : FHeader.ContentLength();
    FReceived = FPending.size() - headerSize;
    FHeaderText = headerText;
    DoHeader(FHeaderText);
    const QByteArray first = std::exchange(FPending, QByteArray());
    FPendingScanned = 0;
    TakePiece(first.constData(), headerSize);
    TakeBody(first.constData() + headerSize, first.size() - headerSize);
    return true;
  }
}

void HttpClient::TakeBody(const char* piece, qsizetype length) {
  if (!FChunked) {
    TakePiece(piece, length);
    return;
  }
  QByteArray decoded;
  const bool wellFormed = FChunks.Feed(piece, length, &decoded);
  TakePiece(decoded.constData(), decoded.size());
  if (!wellFormed) RejectReply();
}

void HttpClient::TakePiece(const char* piece, qsizetype length) {
  if (length <= 0 || IsReplyRejected()) return;
  FKept += length;
  if (FKept > MaxReplySize()) {
    RejectReply();
    return;
  }
  if (IsTextContent(FHeader)) {
    AppendResponse(QByteArray(piece, length));
    return;
  }
  for (qsizetype at = 0; at < length; at += PieceSize)
    DoData(piece + at, static_cast<int>(qMin<qsizetype>(PieceSize, length - at)));
}

bool HttpClient::ExchangeEnded(bool ok) {
  // A chunked body that stops before its last chunk is incomplete.
  if (ok && FChunked && !FChunks.IsDone()) ok = false;
  if (!ok) {
    FResponse.clear();
    FPending.clear();
    return false;
  }
  // A reply that never held a header is handed on as it came.
  if (FPieceCount == 0 && !FPending.isEmpty()) {
    const QByteArray rest = std::exchange(FPending, QByteArray());
    TakePiece(rest.constData(), rest.size());
  }
  return true;
}
