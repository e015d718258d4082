#pragma once
// Constant tables of the pinyin conversion. All of them are read-only.

#include <cstdint>

namespace voyin {

// A toneless syllable in lower case, at most six letters.
struct Syllable {
  char text[7];
  std::uint8_t length;
};

// Syllable numbers 1..405 index kSyllables; 0 means "no reading".
inline constexpr int kSyllableCount = 405;
inline constexpr int kSyllableSlots = kSyllableCount + 1;
extern const Syllable kSyllables[kSyllableSlots];

// One syllable number per double-byte code: lead bytes 0x81..0xFE are the
// rows, trail bytes 0x40..0xFE the columns.
inline constexpr int kFirstLead = 0x81;
inline constexpr int kLastLead = 0xFE;
inline constexpr int kFirstTrail = 0x40;
inline constexpr int kLastTrail = 0xFE;
inline constexpr int kCodeRows = kLastLead - kFirstLead + 1;         // 126
inline constexpr int kCodeRowLength = kLastTrail - kFirstTrail + 1;  // 191
extern const std::uint16_t kCodeTable[kCodeRows * kCodeRowLength];

// Syllable number of a double-byte code; 0 outside the table (byte 0xFF).
inline int SyllableNumber(unsigned char lead, unsigned char trail) {
  if (lead < kFirstLead || lead > kLastLead || trail < kFirstTrail || trail > kLastTrail) return 0;
  return kCodeTable[(lead - kFirstLead) * kCodeRowLength + (trail - kFirstTrail)];
}

// Row A2: the number each symbol shows, by trail byte 0xA1..0xFE; "" where
// the place is unassigned.
inline constexpr int kRowA2First = 0xA1;
inline constexpr int kRowA2Last = 0xFE;
extern const char kRowA2Numbers[kRowA2Last - kRowA2First + 1][3];

// Latin spellings of the 24 Greek letters, alpha to omega (index 1..24).
inline constexpr int kGreekLetterCount = 24;
extern const char* const kGreekLetters[kGreekLetterCount + 1];

}  // namespace voyin
