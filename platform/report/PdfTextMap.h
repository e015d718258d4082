#pragma once
// The text a PDF reader extracts is what was printed. The CJK fonts draw an
// ideograph and its Kangxi radical (手 and ⼿, 隶 and ⾪) with one glyph, and
// the PDF writer names each glyph by the lowest code point that reaches it:
// the radical. Copying or searching "手机" in such a PDF finds nothing. The
// glyphs' ToUnicode maps are mended to name the ideograph instead.

#include <QByteArray>
#include <QString>

namespace vm::report {

// The PDF with every radical in its ToUnicode maps (bfchar and bfrange
// targets) replaced by the ideograph it stands for; byte for byte the same
// length, so offsets and stream lengths stay right.
QByteArray UnifyRadicalsInTextMaps(QByteArray pdf);

}  // namespace vm::report
