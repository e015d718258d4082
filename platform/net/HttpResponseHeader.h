#pragma once
// Takes apart the header of an HTTP response and keeps the cookies it sets.

#include <QHash>
#include <QString>
#include <QStringList>

class HttpResponseHeader {
 public:
  HttpResponseHeader() = default;

  // Parses one response header. Clears the status, server, location,
  // content type, transfer encoding and cookie text first; the content
  // length and the cookie list carry over from earlier headers.
  void ParseHeader(const QString& header);

  // Adds or replaces one cookie ("name=value;"); pieces without '=' or
  // spanning a line break are ignored.
  void SetCookie(const QString& cookie);

  // Hands every piece of `text` that ends with ';' to SetCookie.
  void SetCookieText(const QString& text);

  const QString& StatusCode() const { return FStatusCode; }
  const QString& StatusText() const { return FStatusText; }
  const QString& Server() const { return FServer; }
  const QString& Location() const { return FLocation; }
  // Up to and including the first ';' ("text/html;").
  const QString& ContentType() const { return FContentType; }
  // The media type without parameters, lower case ("text/html").
  QString BaseContentType() const;
  // The charset parameter of the Content-Type line, empty when none.
  const QString& Charset() const { return FCharset; }
  // -1 until a header with a usable Content-Length has been parsed.
  qint64 ContentLength() const { return FContentLength; }
  // The Transfer-Encoding value, several lines joined by ", ".
  const QString& TransferEncoding() const { return FTransferEncoding; }
  // True when the last transfer coding is "chunked": the body then comes in
  // chunks and any Content-Length is to be ignored.
  bool IsChunked() const;
  const QString& CookieText() const { return FCookieText; }
  // "NAME=value;" entries, names in upper case.
  const QStringList& Cookies() const { return FCookies; }

 private:
  QString FStatusCode;
  QString FStatusText;
  QString FServer;
  QString FLocation;
  QString FContentType;
  QString FCharset;
  qint64 FContentLength = -1;
  QString FTransferEncoding;
  QString FCookieText;
  QStringList FCookies;
  // Upper-case name part ("NAME=") -> its entry in FCookies, so a header
  // with many cookies is not matched against every earlier one.
  QHash<QString, qsizetype> FCookieIndex;
};
