#pragma once
// Display form of field captions and person names in lists and reports.

#include <QString>

namespace vm {

// Chinese names of one to three characters spread to a common width, Latin
// names padded with blanks to seven characters; anything else (mixed, empty,
// longer) unchanged. Widths are counted in GBK bytes.
QString PadPersonName(const QString& name);

}  // namespace vm
