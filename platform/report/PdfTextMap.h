#pragma once
// The text a PDF reader extracts is what was printed. A CJK font draws
// several characters with one glyph (户 and U+6236, 页 and the radical
// U+2EDA, 手 and U+2F3F), and the PDF writer names each glyph by the lowest
// code point that reaches it, which is often not the one printed: copying
// or searching "客户" in such a PDF finds nothing. The glyphs' ToUnicode maps are mended to name, for
// every glyph, the character that was drawn with it.

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QPair>
#include <QString>

namespace vm::report {

// The characters drawn, with the font each was drawn in.
using DrawnTexts = QList<QPair<QFont, QString>>;

// The PDF with each ToUnicode target that names a character not drawn
// replaced by the drawn character the fonts draw with the same glyph. The
// file's cross-reference table follows any change of length.
QByteArray NameDrawnCharactersInTextMaps(const QByteArray& pdf, const DrawnTexts& drawn);

}  // namespace vm::report
