/*
 * Rewrites the character maps of a PDF held in memory (the text between begincmap and endcmap) so
 * that a mapped character which was not drawn is replaced by a drawn character that some font
 * draws with the same glyph. DrawnGlyphs lays out each font's drawn characters once to learn the
 * glyph each character gets in every raw font used, including fonts that stand in for it; nameFor
 * looks targets up there. ReadEntries parses bfchar and bfrange lines and WriteEntries writes them
 * back. Each changed map yields two edits, its body and its stream's /Length number, and Applied
 * splices them in and shifts startxref and the cross-reference offsets.
 */
#include "platform/report/PdfTextMap.h"

#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

#include <algorithm>

namespace vm::report {

namespace {

// ---- which drawn character each glyph stands for -----------------------

QString FontKey(const QRawFont& font) {
  // The four fields are joined with line breaks so they cannot run together; raw fonts equal in
  // all four share one entry in m_raw and m_owners.
  return font.familyName() + QLatin1Char('\n') + font.styleName() + QLatin1Char('\n') + QString::number(font.weight()) +
         QLatin1Char('\n') + QString::number(int(font.style()));
}

// The glyph `text` (one character) has in `font`; 0 for none.
quint32 GlyphOf(const QRawFont& font, const QString& text) {
  const QList<quint32> glyphs = font.glyphIndexesForString(text);
  // A character that takes several glyphs counts as having none; callers skip 0 in both cases.
  return glyphs.size() == 1 ? glyphs.first() : 0;
}

// A valid surrogate pair stays together as one two-unit string; a lone surrogate becomes a string
// of its own. "a" followed by a pair gives two strings.
QStringList CodePoints(const QString& text) {
  QStringList points;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      points << text.mid(i, 2);
      ++i;
    } else {
      points << QString(text[i]);
    }
  }
  return points;
}

// Built once per call: the set of drawn characters, each font's characters to lay out, and for
// each raw font which drawn character first claimed each glyph index.
class DrawnGlyphs {
 public:
  explicit DrawnGlyphs(const DrawnTexts& drawn) {
    for (const auto& [font, text] : drawn) {
      QString unique;
      for (const QString& c : CodePoints(text)) {
        // Single whitespace units are neither recorded as drawn nor laid out.
        if (c.size() == 1 && c[0].isSpace()) continue;
        if (!m_drawn.contains(c)) unique += c;
        m_drawn.insert(c);
        // Keyed by QFont::toString(); a character repeated in the text is appended again, and only
        // its first glyph claim counts.
        m_pending[FontText(font)] += c;
      }
      m_fonts.insert(FontText(font), font);
    }
    // Each font, with the fonts that stand in for it, as its text is laid
    // out: the glyphs the writer embedded come from these.
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
      QTextLayout layout(it.value(), m_fonts.value(it.key()));
      layout.beginLayout();
      // Lines are created with no width until the layout is used up; only the resulting glyph runs
      // are needed.
      while (layout.createLine().isValid()) {
      }
      layout.endLayout();
      const QList<QGlyphRun> runs = layout.glyphRuns();
      for (const QGlyphRun& run : runs) {
        const QRawFont raw = run.rawFont();
        const QString key = FontKey(raw);
        if (!m_raw.contains(key)) m_raw.insert(key, raw);
        QHash<quint32, QString>& owners = m_owners[key];
        // Every character of the font's text is looked up in each run's raw font, not only the
        // characters that run drew; the first character to claim a glyph keeps it.
        for (const QString& c : CodePoints(it.value())) {
          const quint32 g = GlyphOf(raw, c);
          if (g != 0 && !owners.contains(g)) owners.insert(g, c);
        }
      }
    }
  }

  // The drawn character a target stands for: itself when drawn, else the
  // drawn one a font draws with the same glyph, else itself.
  QString nameFor(const QString& target) const {
    if (target.isEmpty() || m_drawn.contains(target)) return target;
    // Raw fonts are tried in hash order; the first that gives the target a glyph owned by a drawn
    // character decides.
    for (auto it = m_raw.cbegin(); it != m_raw.cend(); ++it) {
      const quint32 g = GlyphOf(it.value(), target);
      if (g == 0) continue;
      const QHash<quint32, QString>& owners = m_owners[it.key()];
      if (const auto owner = owners.constFind(g); owner != owners.cend()) return owner.value();
    }
    return target;
  }

 private:
  static QString FontText(const QFont& font) { return font.toString(); }

  QSet<QString> m_drawn;
  QHash<QString, QFont> m_fonts;
  QHash<QString, QString> m_pending;  // font -> its characters
  QHash<QString, QRawFont> m_raw;
  QHash<QString, QHash<quint32, QString>> m_owners;
};

// ---- the maps in the file ----------------------------------------------

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The hex string tokens of a line: "<0001> <000A> [<5BA2> <6237>]".
QList<QByteArray> HexTokens(QByteArrayView line) {
  // An unclosed '<' ends the scan; text between tokens, brackets included, is skipped. The example
  // line gives four tokens.
  QList<QByteArray> tokens;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] != '<') continue;
    const qsizetype close = line.indexOf('>', i);
    if (close < 0) break;
    tokens << line.sliced(i + 1, close - i - 1).toByteArray();
    i = close;
  }
  return tokens;
}

bool HexNumber(const QByteArray& hex, quint32* out) {
  // At most 8 digits, so the value fits in quint32; "00FF" gives 255, and an empty or non-hex
  // token fails.
  if (hex.isEmpty() || hex.size() > 8) return false;
  quint32 n = 0;
  for (const char c : hex) {
    const int d = HexValue(c);
    if (d < 0) return false;
    n = n * 16 + quint32(d);
  }
  *out = n;
  return true;
}

// A target's UTF-16 units.
bool HexText(const QByteArray& hex, QString* out) {
  // Four digits per UTF-16 unit: "D83DDE00" gives a surrogate pair, while "41" is rejected.
  if (hex.isEmpty() || hex.size() % 4 != 0) return false;
  QString text;
  for (qsizetype i = 0; i < hex.size(); i += 4) {
    quint32 unit = 0;
    if (!HexNumber(hex.mid(i, 4), &unit)) return false;
    text += QChar(char16_t(unit));
  }
  *out = text;
  return true;
}

// Each UTF-16 unit becomes four upper-case digits, so 'a' gives "0061"; this is the reverse of
// HexText.
QByteArray TextHex(const QString& text) {
  QByteArray hex;
  for (const QChar c : text) hex += QByteArray::number(c.unicode(), 16).toUpper().rightJustified(4, '0');
  return hex;
}

struct MapEntry {
  quint32 code;
  QString target;
};

// The entries of the bfchar and bfrange sections in `body`; false when a
// line cannot be read (the map is then left as it is).
bool ReadEntries(QByteArrayView body, QList<MapEntry>* entries) {
  // Begin lines are matched by their ending because a count comes first ("2 beginbfchar"); outside
  // these sections only '%' comment lines are accepted.
  enum { None, Chars, Ranges } section = None;
  for (const QByteArray& raw : body.toByteArray().split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty()) continue;
    if (line.endsWith("beginbfchar")) {
      section = Chars;
    } else if (line.endsWith("beginbfrange")) {
      section = Ranges;
    } else if (line == "endbfchar" || line == "endbfrange") {
      section = None;
    } else if (section == Chars) {
      const QList<QByteArray> t = HexTokens(line);
      quint32 code = 0;
      QString target;
      if (t.size() != 2 || !HexNumber(t[0], &code) || !HexText(t[1], &target)) return false;
      entries->append({code, target});
    } else if (section == Ranges) {
      const QList<QByteArray> t = HexTokens(line);
      quint32 first = 0, last = 0;
      // A range must run forward and cover at most 65536 codes.
      if (t.size() < 3 || !HexNumber(t[0], &first) || !HexNumber(t[1], &last) || last < first || last - first > 0xFFFF)
        return false;
      if (line.contains('[')) {
        // The array form needs one target per code: "<01> <03> [<0041> <0042> <0043>]" has 3 + 2 =
        // 5 tokens.
        if (t.size() != int(last - first) + 3) return false;
        for (quint32 k = 0; k <= last - first; ++k) {
          QString target;
          if (!HexText(t[2 + k], &target)) return false;
          entries->append({first + k, target});
        }
      } else {
        QString start;
        if (t.size() != 3 || !HexText(t[2], &start)) return false;
        for (quint32 k = 0; k <= last - first; ++k) {
          QString target = start;
          // The start target's last UTF-16 unit is raised by k: "<01> <03> <0041>" gives 01 to A,
          // 02 to B and 03 to C.
          target[target.size() - 1] = QChar(char16_t(target.back().unicode() + k));
          entries->append({first + k, target});
        }
      }
    } else if (!line.startsWith("%")) {
      return false;  // something this reader does not know
    }
  }
  return true;
}

QByteArray WriteEntries(const QList<MapEntry>& entries) {
  QByteArray out;
  // Every entry is written as bfchar, ranges expanded, in blocks of at most 100: 250 entries give
  // blocks of 100, 100 and 50.
  for (qsizetype from = 0; from < entries.size(); from += 100) {
    const qsizetype n = std::min<qsizetype>(100, entries.size() - from);
    out += QByteArray::number(n) + " beginbfchar\n";
    for (qsizetype i = from; i < from + n; ++i)
      out += '<' + QByteArray::number(entries[i].code, 16).toUpper().rightJustified(4, '0') + "> <" +
             TextHex(entries[i].target) + ">\n";
    out += "endbfchar\n";
  }
  return out;
}

// ---- edits that keep the cross-reference table right --------------------

struct Edit {
  qsizetype start;
  qsizetype end;
  QByteArray bytes;
};

// The stream a position lies in: the number of its /Length (start and end
// of the digits) when it is given there; false when it is not.
bool StreamLength(const QByteArray& pdf, qsizetype inside, qsizetype* digitsStart, qsizetype* digitsEnd, qint64* value,
                  bool* indirect) {
  // Matches that are the tail of "endstream" are skipped, so this finds the stream keyword before
  // `inside`; its /Length must follow that object's last " obj".
  qsizetype keyword = pdf.lastIndexOf("stream", inside);
  while (keyword >= 3 && pdf.mid(keyword - 3, 3) == "end") keyword = pdf.lastIndexOf("stream", keyword - 1);
  if (keyword < 0) return false;
  const qsizetype object = pdf.lastIndexOf(" obj", keyword);
  qsizetype at = pdf.lastIndexOf("/Length", keyword);
  if (at < 0 || at < object) return false;
  at += 7;
  // Whitespace must follow "/Length", so a longer key such as /Length1 does not match.
  if (at >= pdf.size() || (pdf[at] != ' ' && pdf[at] != '\n' && pdf[at] != '\r')) return false;
  while (at < pdf.size() && (pdf[at] == ' ' || pdf[at] == '\n' || pdf[at] == '\r')) ++at;
  qsizetype end = at;
  while (end < pdf.size() && pdf[end] >= '0' && pdf[end] <= '9') ++end;
  if (end == at) return false;
  bool ok = false;
  const qint64 n = pdf.mid(at, end - at).toLongLong(&ok);
  if (!ok) return false;
  qsizetype after = end;
  while (after < pdf.size() && pdf[after] == ' ') ++after;
  *indirect = pdf.mid(after, 3) == "0 R";
  if (*indirect) {
    // "/Length 10 0 R": the number is object 10's.
    const QByteArray head = "\n" + QByteArray::number(n) + " 0 obj";
    qsizetype def = pdf.indexOf(head);
    if (def < 0) return false;
    def += head.size();
    while (def < pdf.size() && (pdf[def] == ' ' || pdf[def] == '\n' || pdf[def] == '\r')) ++def;
    qsizetype defEnd = def;
    while (defEnd < pdf.size() && pdf[defEnd] >= '0' && pdf[defEnd] <= '9') ++defEnd;
    if (defEnd == def) return false;
    *digitsStart = def;
    *digitsEnd = defEnd;
    *value = pdf.mid(def, defEnd - def).toLongLong();
    return true;
  }
  *digitsStart = at;
  *digitsEnd = end;
  *value = n;
  return true;
}

QByteArray Applied(const QByteArray& pdf, QList<Edit> edits) {
  // Sorted by start so the pieces between edits are copied in order; edits must not overlap.
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
  // Where an old offset lands after the edits before it.
  const auto moved = [&edits](qint64 old) {
    qint64 shift = 0;
    for (const Edit& e : edits)
      if (e.end <= old) shift += e.bytes.size() - (e.end - e.start);
    return old + shift;
  };
  QByteArray out;
  out.reserve(pdf.size() + 4096);
  qsizetype at = 0;
  for (const Edit& e : edits) {
    out += pdf.mid(at, e.start - at);
    out += e.bytes;
    at = e.end;
  }
  out += pdf.mid(at);
  // The cross-reference table and the pointer to it, by the same shifts.
  const qsizetype start = out.lastIndexOf("startxref");
  if (start < 0) return out;
  qsizetype num = start + 9;
  while (num < out.size() && (out[num] == '\n' || out[num] == '\r' || out[num] == ' ')) ++num;
  qsizetype numEnd = num;
  while (numEnd < out.size() && out[numEnd] >= '0' && out[numEnd] <= '9') ++numEnd;
  const qint64 oldXref = out.mid(num, numEnd - num).toLongLong();
  const qint64 xref = moved(oldXref);
  out.replace(num, numEnd - num, QByteArray::number(xref));
  // Without a classic "xref" table at the new offset, only startxref is updated.
  if (out.mid(xref, 4) != "xref") return out;
  qsizetype line = out.indexOf('\n', xref) + 1;
  // "0 N" then N entries of 20 bytes.
  const qsizetype headEnd = out.indexOf('\n', line);
  // Only the first subsection is read, and its header must have exactly two fields.
  const QList<QByteArray> head = out.mid(line, headEnd - line).trimmed().split(' ');
  if (head.size() != 2) return out;
  const int count = head[1].toInt();
  line = headEnd + 1;
  for (int i = 0; i < count && line + 20 <= out.size(); ++i, line += 20) {
    // In each 20-byte entry the 10-digit offset comes first and byte 17 is 'n' or 'f'; free
    // entries are left alone.
    if (out[line + 17] != 'n') continue;
    const qint64 offset = out.mid(line, 10).toLongLong();
    out.replace(line, 10, QByteArray::number(moved(offset)).rightJustified(10, '0'));
  }
  return out;
}

}  // namespace

QByteArray NameDrawnCharactersInTextMaps(const QByteArray& pdf, const DrawnTexts& drawn) {
  // With nothing drawn the input is returned as it is.
  if (drawn.isEmpty()) return pdf;
  const DrawnGlyphs glyphs(drawn);
  QList<Edit> edits;
  // The map body runs from the line after endcodespacerange up to endcmap; a map whose parts are
  // missing or out of order is skipped.
  for (qsizetype begin = pdf.indexOf("begincmap"); begin >= 0; begin = pdf.indexOf("begincmap", begin + 9)) {
    const qsizetype spaceEnd = pdf.indexOf("endcodespacerange", begin);
    const qsizetype end = pdf.indexOf("endcmap", begin);
    if (spaceEnd < 0 || end < 0 || spaceEnd > end) continue;
    const qsizetype bodyStart = pdf.indexOf('\n', spaceEnd) + 1;
    if (bodyStart <= 0 || bodyStart > end) continue;
    QList<MapEntry> entries;
    if (!ReadEntries(QByteArrayView(pdf).sliced(bodyStart, end - bodyStart), &entries)) continue;
    bool changed = false;
    for (MapEntry& e : entries) {
      const QString named = glyphs.nameFor(e.target);
      if (named != e.target) {
        e.target = named;
        changed = true;
      }
    }
    // A map with no target changed is left byte for byte.
    if (!changed) continue;
    const QByteArray body = WriteEntries(entries);
    qsizetype lengthStart = 0, lengthEnd = 0;
    qint64 length = 0;
    bool indirect = false;
    // Without a /Length that can be found, the map is skipped, so edits are always added in pairs.
    if (!StreamLength(pdf, begin, &lengthStart, &lengthEnd, &length, &indirect)) continue;
    edits.append({bodyStart, end, body});
    // The length grows by the change in body size: length 500 with a body going from 300 to 420
    // bytes becomes 620.
    const qint64 newLength = length + body.size() - (end - bodyStart);
    edits.append({lengthStart, lengthEnd, QByteArray::number(newLength)});
  }
  return edits.isEmpty() ? pdf : Applied(pdf, edits);
}

}  // namespace vm::report
