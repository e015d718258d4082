/*
 * Detects and decodes text files as UTF-8, UTF-16 or GB18030, and records where malformed input
 * became U+FFFD. DetectEncoding decides by a byte-order mark or, without one, by whether the
 * non-ASCII bytes form valid UTF-8. DecodeText then removes the mark and passes the body to the
 * matching decoder. Each decoder walks the bytes itself to find malformed spots and hands
 * well-formed runs to Qt in one piece. The recorded places are indexes into the output string, not
 * byte offsets.
 */
#include "platform/text/TextDecoding.h"

#include <QStringDecoder>

namespace vm {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The length of the UTF-8 sequence starting at `i`, or 0 when it is none.
qsizetype Utf8Sequence(QByteArrayView b, qsizetype i) {
  const auto at = [&b](qsizetype k) { return static_cast<unsigned char>(b[k]); };
  const unsigned char c = at(i);
  // Lead bytes 0x80–0xC1 and 0xF5 and above match none of the ranges below and give 0.
  if (c < 0x80) return 1;
  const qsizetype n = b.size();
  // Bounding k by the size makes a sequence cut off at the end give 0 instead of reading past the
  // bytes.
  const auto trail = [&](qsizetype k) { return k < n && (at(k) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return trail(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!trail(i + 1) || !trail(i + 2)) return 0;
    const unsigned char c1 = at(i + 1);
    if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
    if (c == 0xED && c1 >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!trail(i + 1) || !trail(i + 2) || !trail(i + 3)) return 0;
    const unsigned char c1 = at(i + 1);
    if (c == 0xF0 && c1 < 0x90) return 0;   // overlong
    if (c == 0xF4 && c1 >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

// UTF-8 with each malformed sequence a replacement, its place kept.
QString Utf8WithPlaces(QByteArrayView b, QList<qsizetype>* undecodable) {
  QString out;
  out.reserve(b.size());
  // The start of the valid bytes not yet appended to out.
  qsizetype run = 0;
  qsizetype i = 0;
  const auto flush = [&](qsizetype to) {
    if (to > run) out += QString::fromUtf8(b.sliced(run, to - run));
  };
  while (i < b.size()) {
    const qsizetype len = Utf8Sequence(b, i);
    if (len > 0) {
      i += len;
      continue;
    }
    flush(i);
    if (undecodable) undecodable->append(out.size());
    out += QChar(kReplacement);
    // One replacement for the lead and the trail bytes that follow it.
    ++i;
    while (i < b.size() && (static_cast<unsigned char>(b[i]) & 0xC0) == 0x80) ++i;
    run = i;
  }
  flush(i);
  return out;
}

QString Utf16WithPlaces(QByteArrayView b, bool bigEndian, QList<qsizetype>* undecodable) {
  // An odd final byte is left out here and reported at the end.
  const qsizetype units = b.size() / 2;
  QString out;
  out.reserve(units);
  const auto unit = [&](qsizetype k) -> char16_t {
    const auto lo = static_cast<unsigned char>(b[2 * k + (bigEndian ? 1 : 0)]);
    const auto hi = static_cast<unsigned char>(b[2 * k + (bigEndian ? 0 : 1)]);
    return char16_t(hi << 8 | lo);
  };
  const auto bad = [&] {
    if (undecodable) undecodable->append(out.size());
    out += QChar(kReplacement);
  };
  for (qsizetype k = 0; k < units; ++k) {
    const char16_t u = unit(k);
    // A high surrogate is kept only together with the low one that follows. Otherwise it alone is
    // replaced, and the next unit is read on its own.
    if (QChar::isHighSurrogate(u)) {
      if (k + 1 < units && QChar::isLowSurrogate(unit(k + 1))) {
        out += QChar(u);
        out += QChar(unit(++k));
      } else {
        bad();
      }
    } else if (QChar::isLowSurrogate(u)) {
      bad();
    } else {
      out += QChar(u);
    }
  }
  if (b.size() % 2 != 0) bad();  // half a character at the end
  return out;
}

bool IsGbLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool IsGbTrail2(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE); }
bool IsGbDigit(unsigned char c) { return c >= 0x30 && c <= 0x39; }

}  // namespace

QString EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return QStringLiteral("UTF-8");
    case TextEncoding::Utf16LE:
      return QStringLiteral("UTF-16 LE");
    case TextEncoding::Utf16BE:
      return QStringLiteral("UTF-16 BE");
    case TextEncoding::Gb18030:
      // The break sends Gb18030 to the common return below, so every path returns a name.
      break;
  }
  return QStringLiteral("GB18030");
}

bool IsValidUtf8(QByteArrayView bytes) {
  for (qsizetype i = 0; i < bytes.size();) {
    // ASCII in long stretches: most of a file.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const qsizetype len = Utf8Sequence(bytes, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

TextEncoding DetectEncoding(QByteArrayView bytes, bool* byteOrderMark) {
  const auto starts = [&bytes](const char* mark, qsizetype n) {
    return bytes.size() >= n && QByteArrayView(bytes.data(), n) == QByteArrayView(mark, n);
  };
  bool mark = true;
  TextEncoding encoding = TextEncoding::Gb18030;
  if (starts("\xEF\xBB\xBF", 3)) {
    encoding = TextEncoding::Utf8;
  } else if (starts("\xFF\xFE", 2)) {
    encoding = TextEncoding::Utf16LE;
  } else if (starts("\xFE\xFF", 2)) {
    encoding = TextEncoding::Utf16BE;
  } else {
    // Without a mark the default is GB18030, and empty input lands here too. UTF-8 is chosen only
    // when some byte is 0x80 or higher and the whole buffer is valid.
    mark = false;
    bool ascii = true;
    for (const char c : bytes) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        ascii = false;
        break;
      }
    }
    // Plain ASCII reads the same either way.
    if (!ascii && IsValidUtf8(bytes)) encoding = TextEncoding::Utf8;
  }
  if (byteOrderMark) *byteOrderMark = mark;
  return encoding;
}

QString FromGb18030(QByteArrayView b, QList<qsizetype>* undecodable) {
  // The decoder takes runs of whole characters; what is no character in
  // GB18030 (a lead without its trail) is replaced here, where its place
  // is known, and 0x80 is the euro as in the Chinese code page.
  QString out;
  out.reserve(b.size());
  // Stateless is enough because every flushed run ends on a whole character, so nothing carries
  // over between decode calls.
  QStringDecoder decoder("GB18030", QStringDecoder::Flag::Stateless);
  const auto at = [&b](qsizetype k) { return static_cast<unsigned char>(b[k]); };
  qsizetype run = 0;
  const auto flush = [&](qsizetype to) {
    if (to <= run) return;
    const qsizetype from = out.size();
    out += decoder.decode(b.sliced(run, to - run));
    // A well-formed sequence the table does not know comes back replaced.
    if (undecodable) {
      for (qsizetype k = from; k < out.size(); ++k)
        if (out[k].unicode() == kReplacement) undecodable->append(k);
    }
  };
  const qsizetype n = b.size();
  qsizetype i = 0;
  while (i < n) {
    const unsigned char c = at(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The two-byte form of GB18030: a lead byte followed by a trail in 0x40–0x7E or 0x80–0xFE.
    if (IsGbLead(c) && i + 1 < n && IsGbTrail2(at(i + 1))) {
      i += 2;
      continue;
    }
    // The four-byte form: lead, digit, lead, digit.
    if (IsGbLead(c) && i + 3 < n && IsGbDigit(at(i + 1)) && IsGbLead(at(i + 2)) && IsGbDigit(at(i + 3))) {
      i += 4;
      continue;
    }
    flush(i);
    if (c == 0x80) {
      out += QChar(0x20AC);
    } else {
      // For example, "A\x81" at the end: "A" is flushed, 1 is recorded, and U+FFFD is appended.
      if (undecodable) undecodable->append(out.size());
      out += QChar(kReplacement);
    }
    ++i;
    // Only the bad byte is skipped, so the next byte is examined as a possible lead. In the UTF-8
    // path, following continuation bytes are swallowed as well.
    run = i;
  }
  flush(i);
  return out;
}

DecodedText DecodeText(QByteArrayView bytes) {
  DecodedText d;
  d.encoding = DetectEncoding(bytes, &d.byteOrderMark);
  switch (d.encoding) {
    case TextEncoding::Utf8: {
      const QByteArrayView body = d.byteOrderMark ? bytes.sliced(3) : bytes;
      // An unmarked file reaches Utf8 only after passing IsValidUtf8, so the slower path runs just
      // for files with a mark.
      d.text = IsValidUtf8(body) ? QString::fromUtf8(body) : Utf8WithPlaces(body, &d.undecodable);
      break;
    }
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
      // UTF-16 is chosen only from a mark, so slicing two bytes always removes that mark.
      d.text = Utf16WithPlaces(bytes.sliced(2), d.encoding == TextEncoding::Utf16BE, &d.undecodable);
      break;
    case TextEncoding::Gb18030:
      d.text = FromGb18030(bytes, &d.undecodable);
      break;
  }
  return d;
}

}  // namespace vm
