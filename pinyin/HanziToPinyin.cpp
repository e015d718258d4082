#include "pinyin/HanziToPinyin.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pinyin/PinyinTables.h"

namespace voyin {
namespace {

constexpr std::size_t kFirstRoom = 256;

constexpr bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr char ToUpperAscii(unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c); }

char* AppendUpper(char* dst, const char* text) {
  for (; *text; ++text) *dst++ = ToUpperAscii(static_cast<unsigned char>(*text));
  return dst;
}

// Syllables hold only the letters a..z, so clearing bit 5 of each byte
// upper-cases them and leaves the zero padding alone.
constexpr std::uint64_t kUpperMask = 0xDFDFDFDFDFDFDFDFull;

char* AppendSyllable(char* dst, int number, bool fullSyllable) {
  const Syllable& syllable = kSyllables[number];
  if (!fullSyllable) {
    *dst++ = static_cast<char>(syllable.text[0] & 0xDF);
    return dst;
  }
  // Copy the whole eight-byte entry and keep only `length` bytes of it;
  // the buffer always has kPieceSpare bytes of room.
  static_assert(sizeof(Syllable) == kPieceSpare);
  std::uint64_t block;
  std::memcpy(&block, &syllable, sizeof block);
  block &= kUpperMask;
  std::memcpy(dst, &block, sizeof block);
  return dst + syllable.length;
}

char* AppendUnknown(char* dst, int options) {
  if (options & kUnknownMark) *dst++ = '?';
  return dst;
}

// Rows A2 (numbers), A3 (full-width ASCII) and A6 (Greek) have pieces of
// their own; their other codes fall back to the code table.
char* AppendSymbol(char* dst, unsigned char lead, unsigned char trail, int options) {
  switch (lead) {
    case 0xA2:
      if (trail < kRowA2First) return AppendUnknown(dst, options);
      return trail <= kRowA2Last ? AppendUpper(dst, kRowA2Numbers[trail - kRowA2First]) : dst;
    case 0xA3: {
      const auto c = static_cast<unsigned char>(trail - 0x80);
      if (IsAsciiAlnum(c) || (options & kKeepAll)) *dst++ = static_cast<char>(c);
      return dst;
    }
    case 0xA6:
      if (trail >= 0xA1 && trail <= 0xB8) return AppendUpper(dst, kGreekLetters[trail - 0xA0]);
      if (trail >= 0xC1 && trail <= 0xD8) return AppendUpper(dst, kGreekLetters[trail - 0xC0]);
      break;
  }
  if (const int number = SyllableNumber(lead, trail)) return AppendSyllable(dst, number, options & kFullSyllable);
  return AppendUnknown(dst, options);
}

// Appends the piece of one double-byte character.
inline char* AppendDoubleByte(char* dst, unsigned char lead, unsigned char trail, int options) {
  if (lead == 0xA2 || lead == 0xA3 || lead == 0xA6) return AppendSymbol(dst, lead, trail, options);
  if (const int number = SyllableNumber(lead, trail)) return AppendSyllable(dst, number, options & kFullSyllable);
  return AppendUnknown(dst, options);
}

struct Position {
  const unsigned char* src;
  char* dst;
};

// Converts from src until the text ends or `limit` is reached; `limit` must
// have kPieceSpare writable bytes after it. Output is only ever appended to,
// so stopping once the limit is reached gives the same text as converting
// everything and cutting. (Positions travel by value: written bytes may not
// alias them, so they stay in registers.)
Position Convert(const unsigned char* src, char* dst, const char* limit, int options) {
  while (*src && dst < limit) {
    const unsigned char b = src[0];
    const unsigned char t = src[1];  // the terminating zero after the last byte
    if (b >= 0x81 && t >= 0x40) {
      dst = AppendDoubleByte(dst, b, t, options);
      src += 2;
    } else {
      if (IsAsciiAlnum(b) || (options & kKeepAll)) *dst++ = ToUpperAscii(b);
      ++src;
    }
  }
  return {src, dst};
}

}  // namespace

std::size_t HanziToPinyin(const char* text, int options, char* buffer, std::size_t maxLength) {
  if (options < 0 || text == nullptr || maxLength == 0) return 0;
  const Position end = Convert(reinterpret_cast<const unsigned char*>(text), buffer, buffer + maxLength, options);
  return std::min(static_cast<std::size_t>(end.dst - buffer), maxLength);
}

void HanziToPinyin(const char* text, int options, std::size_t maxLength, std::string& out) {
  out.clear();
  if (options < 0 || text == nullptr || maxLength == 0) return;

  // The buffer grows in steps, so a long text costs no up-front fill.
  std::size_t room = std::min(maxLength, kFirstRoom);
  std::size_t written = 0;
  const auto* src = reinterpret_cast<const unsigned char*>(text);
  for (;;) {
    out.resize(room + kPieceSpare);
    const Position end = Convert(src, out.data() + written, out.data() + room, options);
    src = end.src;
    written = end.dst - out.data();
    if (!*src || room == maxLength) break;
    room = maxLength - room > room ? room * 2 : maxLength;
  }
  out.resize(std::min(written, maxLength));
}

std::string HanziToPinyin(const char* text, int options, std::size_t maxLength) {
  std::string out;
  HanziToPinyin(text, options, maxLength, out);
  return out;
}

std::string_view TrimLowBytes(std::string_view text) {
  const auto isLow = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && isLow(text.back())) text.remove_suffix(1);
  while (!text.empty() && isLow(text.front())) text.remove_prefix(1);
  return text;
}

}  // namespace voyin
