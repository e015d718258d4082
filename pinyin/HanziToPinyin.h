#pragma once
// The conversion routine of voyin: GBK text to upper-case pinyin.

#include <cstddef>
#include <string>
#include <string_view>

namespace voyin {

// Option bits of HanziToPinyin.
enum PinyinOption : int {
  kFullSyllable = 1,  // whole syllables, else initials
  kUnknownMark = 2,   // a double-byte character without a reading gives "?"
  kKeepAll = 4,       // keep every single-byte character, else only digits and letters
};

// Bytes one character may write past the current end: a syllable is copied
// as its whole eight-byte table entry, of which only its letters are kept.
inline constexpr std::size_t kPieceSpare = 8;

// Converts the zero-terminated GBK text and cuts the result to its first
// maxLength bytes. A null text counts as empty; negative options give "".
void HanziToPinyin(const char* text, int options, std::size_t maxLength, std::string& out);
std::string HanziToPinyin(const char* text, int options, std::size_t maxLength);

// The same into a caller's buffer of maxLength + kPieceSpare bytes; returns
// the length of the result (not zero-terminated).
std::size_t HanziToPinyin(const char* text, int options, char* buffer, std::size_t maxLength);

// The text without its leading and trailing bytes 0x00..0x20.
std::string_view TrimLowBytes(std::string_view text);

}  // namespace voyin
