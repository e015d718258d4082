#pragma once
// A minimal blocking HTTP/1.1 client over POSIX sockets. One object serves
// one request and runs entirely on the thread that calls it.

#include <functional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "sms/UHttpHeader.h"

// Connection data and one request-response exchange; the request and the
// handling of the reply come from the derived class.
class THTTPCustomSocket {
 public:
  static constexpr int PieceSize = 1024;
  static constexpr int DefaultConnectTimeoutMs = 10000;
  static constexpr int DefaultReadTimeoutMs = 10000;
  static constexpr qint64 DefaultMaxReplySize = 4 * 1024 * 1024;

  THTTPCustomSocket(const QString& host, int port);
  virtual ~THTTPCustomSocket() = default;
  THTTPCustomSocket(const THTTPCustomSocket&) = delete;
  THTTPCustomSocket& operator=(const THTTPCustomSocket&) = delete;

  // Fills the request text and request bytes.
  virtual void BuildHeader() = 0;
  virtual void BeforeBuild() = 0;
  virtual void PrepareRequest() = 0;
  virtual qint64 GetBodySize() = 0;
  // Takes one received piece; sets `done` when no more is needed.
  virtual void ReceiveData(const char* piece, int length, bool& done) = 0;

  // Runs the exchange. True when it ran to its end (the server closed, a
  // receive failed, or the reply was complete); false when the host does not
  // resolve, the connection fails, a time-out expires, the reply exceeds the
  // size limit, or anything throws.
  bool DoRequest();

  // Connect time-out, and the longest wait for any one send or receive.
  void SetTimeouts(int connectMs, int readMs);
  void SetMaxReplySize(qint64 bytes) { FMaxReplySize = bytes; }

  const QString& RequestText() const { return FRequestText; }
  const QByteArray& RequestBytes() const { return FRequestBytes; }

 protected:
  // Told once at the end of every exchange whether it succeeded.
  virtual void ExchangeEnded(bool ok) { Q_UNUSED(ok); }

  QString FHost;
  int FPort;
  QString FRequestText;
  QByteArray FRequestBytes;

 private:
  bool RunExchange();

  int FConnectTimeoutMs = DefaultConnectTimeoutMs;
  int FReadTimeoutMs = DefaultReadTimeoutMs;
  qint64 FMaxReplySize = DefaultMaxReplySize;
};

// GET or POST with a fixed set of header lines; collects a text reply
// (text/html or text/plain, parameters allowed) including its header.
class THTTPSocket : public THTTPCustomSocket {
 public:
  using HeaderEvent = std::function<void(const QString& header)>;
  using DataEvent = std::function<void(const char* piece, int length)>;

  // `path` is given without the leading '/'.
  THTTPSocket(const QString& host, const QString& path, int port);

  void SetPost(bool post) { FPost = post; }
  void SetPostData(const QString& text);
  // Sent as one "Cookie:" line per entry, in order.
  void SetCookies(const QStringList& cookies) { FCookies = cookies; }
  void SetOnHeader(HeaderEvent handler) { FOnHeader = std::move(handler); }
  void SetOnData(DataEvent handler) { FOnData = std::move(handler); }

  // The collected reply, status line and header included; empty after a
  // failed exchange.
  QString GetResponseText() const;
  const QString& HeaderText() const { return FHeaderText; }
  const QString& Referer() const { return FReferer; }
  const TMyHttpHeaderObj& Header() const { return FHeader; }

  // The piece up to and including the first CR LF of its first CR LF CR LF;
  // empty when it holds none.
  static QByteArray ExtractHeader(const QByteArray& piece);
  void AppendResponse(const QByteArray& bytes) { FResponse.append(bytes); }
  void DoHeader(const QString& header);
  void DoData(const char* piece, int length);

  void BuildHeader() override;
  void BeforeBuild() override {}
  void PrepareRequest() override;
  qint64 GetBodySize() override { return FBody.size(); }
  void ReceiveData(const char* piece, int length, bool& done) override;

 protected:
  void ExchangeEnded(bool ok) override;

 private:
  bool TakeHeader();
  void TakePiece(const char* piece, int length);

  QString FPath;
  bool FPost = false;
  QStringList FCookies;
  QString FReferer;
  QByteArray FBody;
  QByteArray FResponse;
  QString FHeaderText;
  qint64 FReceived = 0;
  qint64 FContentLength = -1;
  HeaderEvent FOnHeader;
  DataEvent FOnData;
  TMyHttpHeaderObj FHeader;
  int FPieceCount = 0;
  // Bytes gathered while the header is still incomplete.
  QByteArray FPending;
};
