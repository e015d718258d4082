#pragma once
// Text files made by other programs, decoded as they were written: a
// byte-order mark decides (UTF-8, UTF-16 LE or BE); without one, a file
// that is valid UTF-8 and holds non-ASCII text is UTF-8 (many programs
// write it without a mark, and GBK text is almost never valid UTF-8);
// anything else is GB18030, a superset of GBK that reads every GBK file
// the same and also its four-byte characters, with the lone byte 0x80 as
// the euro sign as the Chinese code page has it.
//
// What still names no character becomes U+FFFD, and where that happened is
// kept, so a reader can say which fields it could not read rather than
// store the replacement silently.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace vm {

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Gb18030 };

// "UTF-8", "UTF-16 LE", "UTF-16 BE", "GB18030".
QString EncodingName(TextEncoding encoding);

struct DecodedText {
  QString text;
  TextEncoding encoding = TextEncoding::Gb18030;
  bool byteOrderMark = false;
  // Positions in `text` of each U+FFFD put for bytes that were no
  // character, in order.
  QList<qsizetype> undecodable;
};

// The encoding the bytes declare or show (the rules above).
TextEncoding DetectEncoding(QByteArrayView bytes, bool* byteOrderMark = nullptr);
// The bytes as text by those rules, without the mark.
DecodedText DecodeText(QByteArrayView bytes);

// GB18030 (so GBK) bytes as text; `undecodable` as above.
QString FromGb18030(QByteArrayView bytes, QList<qsizetype>* undecodable = nullptr);

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing beyond U+10FFFF).
bool IsValidUtf8(QByteArrayView bytes);

}  // namespace vm
