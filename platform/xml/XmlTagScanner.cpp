/*
 * Scans tags by walking raw bytes. next() finds the next '<', skips comments and processing
 * instructions, gathers CDATA, then reads a tag name and its quoted attributes as views into the
 * held byte array. The text before each tag is kept as a byte range plus any CDATA, and becomes a
 * QString only when text() is asked for. The views from name() and attribute() point into the
 * scanner's own data; each next() replaces them.
 */
#include "platform/xml/XmlTagScanner.h"

#include "platform/xml/XmlErrors.h"

namespace vm {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The prefix is cut at the last colon: "x:row" gives "row", and a name without a colon is returned
// whole.
QByteArrayView LocalName(QByteArrayView name) {
  const qsizetype colon = name.lastIndexOf(':');
  return colon < 0 ? name : name.sliced(colon + 1);
}

// Text with its character references resolved.
QString Decode(QByteArrayView raw) {
  QString text = QString::fromUtf8(raw);
  if (!text.contains(QLatin1Char('&'))) return text;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) {
      out += text[i];
      continue;
    }
    const qsizetype semi = text.indexOf(QLatin1Char(';'), i + 1);
    // An '&' with no ';' at all, or none within 12 characters, is kept literally, as is an unknown
    // name; e.g. "a & b" stays as written.
    if (semi < 0 || semi - i > 12) {
      out += text[i];
      continue;
    }
    const QStringView entity = QStringView(text).mid(i + 1, semi - i - 1);
    if (entity == QLatin1String("lt")) {
      out += QLatin1Char('<');
    } else if (entity == QLatin1String("gt")) {
      out += QLatin1Char('>');
    } else if (entity == QLatin1String("amp")) {
      out += QLatin1Char('&');
    } else if (entity == QLatin1String("quot")) {
      out += QLatin1Char('"');
    } else if (entity == QLatin1String("apos")) {
      out += QLatin1Char('\'');
    } else if (entity.startsWith(QLatin1Char('#'))) {
      bool ok = false;
      // "&#x41;" and "&#65;" both give 'A'. "&#X41;" with a capital X is not read as hex; its
      // decimal parse fails, so it stays literal.
      const uint code =
          entity.startsWith(QLatin1String("#x")) ? entity.mid(2).toUInt(&ok, 16) : entity.mid(1).toUInt(&ok, 10);
      if (!ok || code > 0x10FFFF) {
        out += text[i];
        continue;
      }
      const char32_t c = code;
      out += QString::fromUcs4(&c, 1);
    } else {
      out += text[i];
      continue;
    }
    // Resume after the ';', which the loop's ++i steps past.
    i = semi;
  }
  return out;
}

}  // namespace

XmlTagScanner::Token XmlTagScanner::fail(const QString& message) {
  m_error = message;
  return Error;
}

QByteArrayView XmlTagScanner::attribute(const char* localName) const {
  const QByteArrayView wanted(localName);
  for (const Attribute& a : m_attributes)
    if (LocalName(a.name) == wanted) return a.value;
  return {};
}

QString XmlTagScanner::text() const {
  const QString plain = Decode(QByteArrayView(m_data).sliced(m_textBegin, m_textEnd - m_textBegin));
  // Text before each CDATA section is already in m_cdata, and at a tag the trailing text is too.
  // So the plain part here is empty after a tag and holds only the trailing text at Done.
  return m_hasCdata ? plain + m_cdata : plain;
}

bool XmlTagScanner::rawText(QByteArrayView* out) const {
  // Either case needs conversion, so the caller falls back to text().
  if (m_hasCdata) return false;
  const QByteArrayView raw = QByteArrayView(m_data).sliced(m_textBegin, m_textEnd - m_textBegin);
  if (raw.contains('&')) return false;
  *out = raw;
  return true;
}

XmlTagScanner::Token XmlTagScanner::next() {
  const char* d = m_data.constData();
  const qsizetype n = m_data.size();
  // Each call drops the previous tag's attributes and CDATA; the new text starts where the last
  // tag ended.
  m_attributes.clear();
  m_cdata.clear();
  m_hasCdata = false;
  m_textBegin = m_pos;
  for (;;) {
    const qsizetype lt = m_data.indexOf('<', m_pos);
    // The rest of the document becomes the text. Because m_pos is now at the end, every further
    // call returns Done again.
    if (lt < 0) {
      m_textEnd = n;
      m_pos = n;
      return Done;
    }
    m_textEnd = lt;
    qsizetype p = lt + 1;
    if (p >= n) return fail(QStringLiteral("文件意外结束"));
    // "<?" ends at "?>" and "<!--" at "-->"; both are skipped without a token.
    if (d[p] == '?' || (d[p] == '!' && m_data.mid(p, 3) == "!--")) {
      const QByteArray end = d[p] == '?' ? QByteArrayLiteral("?>") : QByteArrayLiteral("-->");
      const qsizetype e = m_data.indexOf(end, p);
      if (e < 0) return fail(QStringLiteral("文件意外结束"));
      m_pos = e + end.size();
      m_textBegin = m_pos;  // text around a comment is not joined; the parts read never hold one
      continue;
    }
    // A DOCTYPE stops the scan with the shared message before its content is looked at.
    if (d[p] == '!' && m_data.mid(p, 8) == "!DOCTYPE") return fail(kDoctypeRefused);
    if (d[p] == '!' && m_data.mid(p, 8) == "![CDATA[") {
      const qsizetype e = m_data.indexOf("]]>", p);
      if (e < 0) return fail(QStringLiteral("文件意外结束"));
      // The CDATA body is taken raw, so an "&amp;" inside it stays as written, while the plain
      // text before it is decoded.
      m_cdata += Decode(QByteArrayView(m_data).sliced(m_textBegin, lt - m_textBegin)) +
                 QString::fromUtf8(QByteArrayView(m_data).sliced(p + 8, e - p - 8));
      m_hasCdata = true;
      m_pos = e + 3;
      m_textBegin = m_pos;
      continue;
    }
    if (m_hasCdata) {
      // Text before the first CDATA went into m_cdata; keep the order.
      m_cdata += Decode(QByteArrayView(m_data).sliced(m_textBegin, lt - m_textBegin));
      m_textBegin = m_textEnd = lt;
    }
    const bool closing = d[p] == '/';
    if (closing) ++p;
    const qsizetype nameBegin = p;
    while (p < n && !IsSpace(d[p]) && d[p] != '>' && d[p] != '/') ++p;
    // "<>", "</>" and a name running to the end of the data fail.
    if (p >= n || p == nameBegin) return fail(QStringLiteral("标记不完整"));
    m_name = LocalName(QByteArrayView(d + nameBegin, p - nameBegin));
    for (;;) {
      while (p < n && IsSpace(d[p])) ++p;
      if (p >= n) return fail(QStringLiteral("标记不完整"));
      if (d[p] == '>') {
        m_pos = p + 1;
        return closing ? EndTag : StartTag;
      }
      if (d[p] == '/') {
        if (p + 1 >= n || d[p + 1] != '>') return fail(QStringLiteral("标记不完整"));
        m_pos = p + 2;
        return EmptyTag;
      }
      const qsizetype attrBegin = p;
      while (p < n && d[p] != '=' && !IsSpace(d[p]) && d[p] != '>') ++p;
      const QByteArrayView attrName(d + attrBegin, p - attrBegin);
      while (p < n && IsSpace(d[p])) ++p;
      // A name without '=', as in <c r>, fails.
      if (p >= n || d[p] != '=') return fail(QStringLiteral("属性不完整"));
      ++p;
      while (p < n && IsSpace(d[p])) ++p;
      if (p >= n || (d[p] != '"' && d[p] != '\'')) return fail(QStringLiteral("属性不完整"));
      const char quote = d[p++];
      const qsizetype valueBegin = p;
      while (p < n && d[p] != quote) ++p;
      if (p >= n) return fail(QStringLiteral("属性不完整"));
      // The value is stored raw: references such as "&amp;" are not resolved, and any byte but the
      // closing quote belongs to it.
      m_attributes.append({attrName, QByteArrayView(d + valueBegin, p - valueBegin)});
      ++p;
    }
  }
}

}  // namespace vm
