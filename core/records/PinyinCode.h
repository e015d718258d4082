#pragma once
// Pinyin of a text through the voyin library.

#include <QString>

namespace vm {

// get_pywb of the text's GBK form, copied at once; kind 3 gives the upper-case
// initials, 1 the whole syllables.
QString GetPinyinCode(const QString& text, int kind);

}  // namespace vm
