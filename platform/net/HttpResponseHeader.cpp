#include "platform/net/HttpResponseHeader.h"

namespace {

// Lines end with CR LF, LF or CR alone.
QStringList SplitLines(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text.split(QLatin1Char('\n'));
}

// The header's lines, each further cut after every ';' (the ';' stays with
// the part before it), as if every ';' were followed by a line break.
// Built in one pass: inserting the breaks into the text would move its tail
// once per batch of ';' and cost quadratic time on a long header.
QStringList HeaderLines(const QString& header) {
  QStringList lines;
  for (const QString& line : SplitLines(header)) {
    qsizetype start = 0;
    for (qsizetype semicolon = line.indexOf(QLatin1Char(';')); semicolon >= 0;
         semicolon = line.indexOf(QLatin1Char(';'), start)) {
      lines.append(line.mid(start, semicolon + 1 - start));
      start = semicolon + 1;
    }
    lines.append(line.mid(start));
  }
  return lines;
}

// A length that is not a non-negative whole number is treated as unknown,
// so the body is read until the server closes the connection.
qint64 ParseContentLength(const QString& value) {
  bool ok = false;
  const qint64 length = value.trimmed().toLongLong(&ok);
  return ok && length >= 0 ? length : -1;
}

// The parameters of the Content-Type line are cut off by the line split in
// ParseHeader, so the charset is read from the unsplit header.
QString FindCharset(const QString& header) {
  for (const QString& line : SplitLines(header)) {
    if (!line.toUpper().startsWith(QLatin1String("CONTENT-TYPE: "))) continue;
    const QStringList parts = line.mid(14).split(QLatin1Char(';'));
    for (int i = 1; i < parts.size(); ++i) {
      const QString parameter = parts[i].trimmed();
      if (!parameter.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) continue;
      QString value = parameter.mid(8).trimmed();
      if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
      return value;
    }
    return QString();
  }
  return QString();
}

}  // namespace

void HttpResponseHeader::ParseHeader(const QString& header) {
  FStatusCode.clear();
  FStatusText.clear();
  FServer.clear();
  FLocation.clear();
  FContentType.clear();
  FTransferEncoding.clear();
  FCookieText.clear();
  FCharset = FindCharset(header);

  // Cookie attributes and content-type parameters land on lines of their own
  // and are ignored.
  for (const QString& line : HeaderLines(header)) {
    const QString upper = line.toUpper();
    if (upper.startsWith(QLatin1String("HTTP/1."))) {
      const QString rest = line.mid(9).trimmed();
      FStatusCode = rest.left(3);
      FStatusText = rest.mid(3);
    } else if (upper.startsWith(QLatin1String("SERVER:"))) {
      FServer = line.mid(7);
    } else if (upper.startsWith(QLatin1String("LOCATION"))) {
      FLocation = line.mid(9);
    } else if (upper.startsWith(QLatin1String("SET-COOKIE: "))) {
      // Handing the new line alone gives the same list as handing the whole
      // cookie text again: pieces never span lines, and the earlier pieces
      // would only set their names to values the later ones overwrite. The
      // whole text again would cost quadratic time in the number of lines.
      const QString cookieLine = line.mid(12) + QStringLiteral("\r\n");
      FCookieText += cookieLine;
      SetCookieText(cookieLine);
    } else if (upper.startsWith(QLatin1String("TRANSFER-ENCODING:"))) {
      if (!FTransferEncoding.isEmpty()) FTransferEncoding += QStringLiteral(", ");
      FTransferEncoding += line.mid(18).trimmed();
    } else if (upper.startsWith(QLatin1String("CONTENT-TYPE: "))) {
      FContentType = line.mid(14);
    } else if (upper.startsWith(QLatin1String("CONTENT-LENGTH: "))) {
      FContentLength = ParseContentLength(line.mid(16));
    }
  }
}

void HttpResponseHeader::SetCookieText(const QString& text) {
  qsizetype start = 0;
  for (qsizetype semicolon = text.indexOf(QLatin1Char(';')); semicolon >= 0;
       semicolon = text.indexOf(QLatin1Char(';'), start)) {
    QString piece = text.mid(start, semicolon + 1 - start);
    start = semicolon + 1;
    // A cookie value without ';' of its own must not run into the next one.
    const qsizetype lineBreak = qMax(piece.lastIndexOf(QLatin1Char('\r')), piece.lastIndexOf(QLatin1Char('\n')));
    if (lineBreak >= 0) piece = piece.mid(lineBreak + 1);
    SetCookie(piece);
  }
}

void HttpResponseHeader::SetCookie(const QString& cookie) {
  const QString piece = cookie.trimmed();
  const qsizetype equals = piece.indexOf(QLatin1Char('='));
  if (equals < 0) return;
  // Entries become request header lines: a line break would inject headers.
  if (piece.contains(QLatin1Char('\r')) || piece.contains(QLatin1Char('\n'))) return;

  const QString name = piece.left(equals + 1).toUpper();
  QString value = piece.mid(equals + 1);
  value.chop(1);  // the closing ';'
  const QString entry = name + value + QLatin1Char(';');

  // An entry begins with the name part exactly when its own name (up to its
  // first '=') is that name, so each name has at most one entry.
  const auto found = FCookieIndex.constFind(name);
  if (found != FCookieIndex.constEnd()) {
    FCookies[*found] = entry;
  } else {
    FCookieIndex.insert(name, FCookies.size());
    FCookies.append(entry);
  }
}

bool HttpResponseHeader::IsChunked() const {
  const QString last = FTransferEncoding.section(QLatin1Char(','), -1).trimmed();
  return last.compare(QLatin1String("chunked"), Qt::CaseInsensitive) == 0;
}

QString HttpResponseHeader::BaseContentType() const {
  return FContentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
}
