#include "sms/UHttpSocket.h"

#include <cerrno>
#include <utility>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/Gbk.h"
#include "sms/AnsiText.h"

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

// Waits until the socket is ready for `events` (or has hung up or failed).
// False on time-out or a poll error.
bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

bool ResolveIPv4(const QString& host, in_addr* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0 || !found)
    return false;
  *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return true;
}

bool IsTextContent(const TMyHttpHeaderObj& header) {
  const QString type = header.BaseContentType();
  return type == QLatin1String("text/html") || type == QLatin1String("text/plain");
}

}  // namespace

THTTPCustomSocket::THTTPCustomSocket(const QString& host, int port) : FHost(host), FPort(port) {}

void THTTPCustomSocket::SetTimeouts(int connectMs, int readMs) {
  FConnectTimeoutMs = connectMs;
  FReadTimeoutMs = readMs;
}

bool THTTPCustomSocket::DoRequest() {
  bool ok = false;
  try {
    ok = RunExchange();
  } catch (...) {
    ok = false;
  }
  try {
    ExchangeEnded(ok);
  } catch (...) {
    ok = false;
  }
  return ok;
}

bool THTTPCustomSocket::RunExchange() {
  PrepareRequest();
  if (FPort <= 0 || FPort > 65535) return false;

  in_addr hostAddress{};
  if (!ResolveIPv4(FHost, &hostAddress)) return false;
  SocketHandle socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket.fd() < 0) return false;

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(FPort));
  address.sin_addr = hostAddress;
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return false;
    if (!WaitFor(socket.fd(), POLLOUT, FConnectTimeoutMs)) return false;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
      return false;
  }

  for (qsizetype sent = 0; sent < FRequestBytes.size();) {
    if (!WaitFor(socket.fd(), POLLOUT, FReadTimeoutMs)) return false;
    const size_t piece = static_cast<size_t>(qMin<qsizetype>(PieceSize, FRequestBytes.size() - sent));
    const ssize_t written = ::send(socket.fd(), FRequestBytes.constData() + sent, piece, MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    sent += written;
  }

  char buffer[PieceSize];
  qint64 total = 0;
  for (;;) {
    if (!WaitFor(socket.fd(), POLLIN, FReadTimeoutMs)) return false;
    const ssize_t received = ::recv(socket.fd(), buffer, sizeof buffer, 0);
    if (received < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (received <= 0) break;  // closed by the server, or a failed receive
    total += received;
    if (total > FMaxReplySize) return false;
    bool done = false;
    ReceiveData(buffer, static_cast<int>(received), done);
    if (done) break;
  }
  return true;
}

THTTPSocket::THTTPSocket(const QString& host, const QString& path, int port)
    : THTTPCustomSocket(host, port), FPath(path) {
  FReferer = QStringLiteral("http://") + host +
             (port != 80 ? QStringLiteral(":") + QString::number(port) : QString()) +
             QStringLiteral("/");
}

void THTTPSocket::SetPostData(const QString& text) { FBody = vm::ToGbk(text); }

void THTTPSocket::BuildHeader() {
  const QString crlf = QStringLiteral("\r\n");
  QString text;
  text += (FPost ? QStringLiteral("POST /") : QStringLiteral("GET /")) + FPath +
          QStringLiteral(" HTTP/1.1") + crlf;
  text += QStringLiteral("Referer: ") + FReferer + crlf;
  text += QStringLiteral("Accept-Language: zh-cn") + crlf;
  text += QStringLiteral("Content-Type: application/x-www-form-urlencoded") + crlf;
  text += QStringLiteral("Accept-Encoding: gzip, deflate") + crlf;
  text += QStringLiteral("User-Agent: Mozilla/4.0 (compatible; MSIE 6.00; Windows NT 5.0; MyIE 3.01)") + crlf;
  text += QStringLiteral("Host: ") + FHost +
          (FPort != 80 ? QStringLiteral(":") + QString::number(FPort) : QString()) + crlf;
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

void THTTPSocket::PrepareRequest() {
  BeforeBuild();
  BuildHeader();
  FRequestBytes = vm::ToGbk(FRequestText + QStringLiteral("\r\n"));
  if (FPost) FRequestBytes.append(FBody);
}

QByteArray THTTPSocket::ExtractHeader(const QByteArray& piece) {
  const qsizetype end = piece.indexOf("\r\n\r\n");
  return end < 0 ? QByteArray() : piece.left(end + 2);
}

void THTTPSocket::DoHeader(const QString& header) {
  if (FOnHeader) FOnHeader(header);
}

void THTTPSocket::DoData(const char* piece, int length) {
  if (FOnData) FOnData(piece, length);
}

QString THTTPSocket::GetResponseText() const {
  return DecodeWithCharset(FResponse, FHeader.Charset());
}

void THTTPSocket::ReceiveData(const char* piece, int length, bool& done) {
  if (FPieceCount == 0) {
    FPending.append(piece, length);
    if (!TakeHeader()) {
      done = false;
      return;
    }
  } else {
    // Every piece counts towards the declared length, so a long body ends
    // the exchange without waiting for the server to close.
    FReceived += length;
    TakePiece(piece, length);
  }
  if (FContentLength == -1 || FReceived < FContentLength) {
    ++FPieceCount;
    done = false;
  } else {
    done = true;
  }
}

// Looks for the response header in the bytes gathered so far, which may
// span several pieces; interim 1xx replies are dropped. True once the final
// header is taken, the gathered bytes then being handled as the first piece.
bool THTTPSocket::TakeHeader() {
  for (;;) {
    const QByteArray header = ExtractHeader(FPending);
    if (header.isEmpty()) return false;
    const QString headerText = vm::FromGbk(header);
    FHeader.ParseHeader(headerText);
    if (FHeader.StatusCode().startsWith(QLatin1Char('1'))) {
      FPending.remove(0, header.size() + 2);
      continue;
    }
    FContentLength = FHeader.ContentLength();
    FReceived = FPending.size() - header.size() - 2;
    FHeaderText = headerText;
    DoHeader(FHeaderText);
    const QByteArray first = std::exchange(FPending, QByteArray());
    TakePiece(first.constData(), static_cast<int>(first.size()));
    return true;
  }
}

void THTTPSocket::TakePiece(const char* piece, int length) {
  if (IsTextContent(FHeader))
    AppendResponse(QByteArray(piece, length));
  else
    DoData(piece, length);
}

void THTTPSocket::ExchangeEnded(bool ok) {
  if (!ok) {
    FResponse.clear();
    FPending.clear();
    return;
  }
  // A reply that never held a header is handed on as it came.
  if (FPieceCount == 0 && !FPending.isEmpty()) {
    const QByteArray rest = std::exchange(FPending, QByteArray());
    TakePiece(rest.constData(), static_cast<int>(rest.size()));
  }
}
