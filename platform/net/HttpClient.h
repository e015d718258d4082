#pragma once
// A minimal blocking HTTP/1.1 client over POSIX sockets. One object serves
// one request and runs entirely on the thread that calls it.

#include <functional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/net/HttpResponseHeader.h"

// Decodes a body sent with "Transfer-Encoding: chunked" as it arrives, in
// pieces split anywhere. Chunk extensions and trailer fields are read and
// dropped; a size line or trailer line longer than MaxLineLength, a size
// that is not hexadecimal, or data not followed by its line break makes the
// body malformed.
class ChunkedBodyDecoder {
 public:
  static constexpr qsizetype MaxLineLength = 4096;

  // Appends the decoded bytes of `length` bytes at `data` to `out`. False
  // once the body is malformed; bytes after the end of the body are ignored.
  bool Feed(const char* data, qsizetype length, QByteArray* out);
  // The last chunk and the trailer have been read.
  bool IsDone() const { return FState == State::Done; }
  bool IsMalformed() const { return FState == State::Malformed; }

 private:
  enum class State { Size, Data, DataEnd, Trailer, Done, Malformed };
  // Takes one byte of a line; true when `FLine` holds a whole line (its
  // line break removed).
  bool TakeLineByte(char byte);
  bool StartChunk();

  State FState = State::Size;
  QByteArray FLine;
  bool FSawCR = false;  // after a chunk's data
  qint64 FChunkLeft = 0;
};

// Connection data and one request-response exchange; the request and the
// handling of the reply come from the derived class.
class HttpConnection {
 public:
  static constexpr int PieceSize = 1024;
  static constexpr int DefaultConnectTimeoutMs = 10000;
  static constexpr int DefaultReadTimeoutMs = 10000;
  // Longer than the update check waits for its reply, so it never cuts
  // short an answer the check would still take.
  static constexpr int DefaultRequestTimeoutMs = 30000;
  static constexpr qint64 DefaultMaxReplySize = 4 * 1024 * 1024;

  HttpConnection(const QString& host, int port);
  virtual ~HttpConnection() = default;
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Fills the request text and request bytes.
  virtual void BuildHeader() = 0;
  virtual void BeforeBuild() = 0;
  virtual void PrepareRequest() = 0;
  virtual qint64 GetBodySize() = 0;
  // Takes one received piece; sets `done` when no more is needed.
  virtual void ReceiveData(const char* piece, int length, bool& done) = 0;

  // Runs the exchange. True when it ran to its end (the server closed, a
  // receive failed, or the reply was complete); false when the host does not
  // resolve, the connection fails, a time-out expires, the derived class
  // rejects the reply (too big, malformed), or anything throws.
  bool DoRequest();

  // Connect time-out, and the longest wait for any one send or receive.
  void SetTimeouts(int connectMs, int readMs);
  // The longest the whole exchange may take from connecting to the last
  // byte, however steadily the server keeps sending. Name resolution runs
  // before it and is bounded by the system's resolver.
  void SetRequestTimeout(int totalMs) { FRequestTimeoutMs = totalMs; }
  // The most bytes the derived class keeps of a reply (see HttpClient).
  void SetMaxReplySize(qint64 bytes) { FMaxReplySize = bytes; }

  const QString& RequestText() const { return FRequestText; }
  const QByteArray& RequestBytes() const { return FRequestBytes; }
  // Every byte of the request went out: from then on the server may have
  // acted on it, whether or not its answer arrives.
  bool RequestSent() const { return FRequestSent; }

 protected:
  // Told once at the end of every exchange whether it succeeded so far;
  // returns whether it succeeded in the end (a reply cut short may fail).
  virtual bool ExchangeEnded(bool ok) { return ok; }
  // Called from ReceiveData: the reply cannot be used, the exchange fails.
  void RejectReply() { FReplyRejected = true; }
  bool IsReplyRejected() const { return FReplyRejected; }
  qint64 MaxReplySize() const { return FMaxReplySize; }

  QString FHost;
  int FPort;
  QString FRequestText;
  QByteArray FRequestBytes;

 private:
  bool RunExchange();

  int FConnectTimeoutMs = DefaultConnectTimeoutMs;
  int FReadTimeoutMs = DefaultReadTimeoutMs;
  int FRequestTimeoutMs = DefaultRequestTimeoutMs;
  qint64 FMaxReplySize = DefaultMaxReplySize;
  bool FReplyRejected = false;
  bool FRequestSent = false;
};

// GET or POST with a fixed set of header lines; collects a text reply
// (text/html or text/plain, parameters allowed) including its header.
// A chunked body is decoded as it arrives: the text and the data event get
// the body bytes without the chunk framing (the header is kept as sent). The
// size limit counts the bytes kept, header and decoded body, plus any
// interim 1xx headers; a reply past it, a malformed chunked body, or one
// cut off before its last chunk makes the exchange fail.
class HttpClient : public HttpConnection {
 public:
  using HeaderEvent = std::function<void(const QString& header)>;
  using DataEvent = std::function<void(const char* piece, int length)>;

  // `path` is given without the leading '/'.
  HttpClient(const QString& host, const QString& path, int port);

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
  const HttpResponseHeader& Header() const { return FHeader; }

  // The piece up to and including the first CR LF of its first CR LF CR LF;
  // empty when it holds none. The search starts at `from`.
  static QByteArray ExtractHeader(const QByteArray& piece, qsizetype from = 0);
  void AppendResponse(const QByteArray& bytes) { FResponse.append(bytes); }
  void DoHeader(const QString& header);
  void DoData(const char* piece, int length);

  void BuildHeader() override;
  void BeforeBuild() override {}
  void PrepareRequest() override;
  qint64 GetBodySize() override { return FBody.size(); }
  void ReceiveData(const char* piece, int length, bool& done) override;

 protected:
  bool ExchangeEnded(bool ok) override;

 private:
  bool TakeHeader();
  void TakeBody(const char* piece, qsizetype length);
  void TakePiece(const char* piece, qsizetype length);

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
  HttpResponseHeader FHeader;
  int FPieceCount = 0;
  // Bytes gathered while the header is still incomplete, and how far they
  // have been searched for its end already.
  QByteArray FPending;
  qsizetype FPendingScanned = 0;
  // Bytes kept of the reply so far, for the size limit.
  qint64 FKept = 0;
  bool FChunked = false;
  ChunkedBodyDecoder FChunks;
};
