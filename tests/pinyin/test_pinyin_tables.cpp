// Shape and content of the constant tables: the syllable list, the code
// table and the symbol tables.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "pinyin/PinyinTables.h"

namespace {

using namespace voyin;

std::string SyllableText(int number) { return kSyllables[number].text; }

TEST(SyllableList, NumberingAndSpelling) {
  EXPECT_EQ(SyllableText(0), "");
  EXPECT_EQ(SyllableText(1), "a");
  EXPECT_EQ(SyllableText(2), "ai");
  EXPECT_EQ(SyllableText(3), "an");
  EXPECT_EQ(SyllableText(393), "zuo");
  EXPECT_EQ(SyllableText(394), "");
  const char* rare[] = {"ei", "m", "n", "dia", "cen", "nou", "jv", "qv", "xv", "lv", "nv"};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(SyllableText(395 + i), rare[i]);

  std::set<std::string> seen;
  for (int n = 0; n <= kSyllableCount; ++n) {
    SCOPED_TRACE(n);
    const std::string text = SyllableText(n);
    EXPECT_EQ(kSyllables[n].length, text.size());
    EXPECT_LE(text.size(), 6u);
    for (char c : text) {
      EXPECT_TRUE(c >= 'a' && c <= 'z');
    }
    if (n >= 1 && n <= 393) {
      EXPECT_FALSE(text.empty());
      if (n > 1) {
        EXPECT_LT(SyllableText(n - 1), text);
      }
    }
    if (!text.empty()) {
      EXPECT_TRUE(seen.insert(text).second) << text << " twice";
    }
  }
  // The rarer spellings stand only at the end of the list.
  for (const char* spelling : {"lve", "nve", "ju", "qu", "xu", "lue", "nue"})
    EXPECT_EQ(seen.count(spelling), std::string(spelling).find('v') == std::string::npos ? 1u : 0u) << spelling;
}

int Entry(int lead, int trail) {
  return SyllableNumber(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
}

TEST(CodeTable, SymbolRowsAndTrail7FHoldNothing) {
  for (int trail = kFirstTrail; trail <= kLastTrail; ++trail) {
    for (int lead = 0xA1; lead <= 0xA9; ++lead) EXPECT_EQ(Entry(lead, trail), 0) << std::hex << lead << trail;
  }
  for (int lead = kFirstLead; lead <= kLastLead; ++lead) EXPECT_EQ(Entry(lead, 0x7F), 0) << std::hex << lead;
}

TEST(CodeTable, OutsideBytesHoldNothing) {
  EXPECT_EQ(Entry(0xFF, 0xA1), 0);
  EXPECT_EQ(Entry(0xB0, 0xFF), 0);
  EXPECT_EQ(Entry(0x80, 0xA1), 0);
  EXPECT_EQ(Entry(0xB0, 0x3F), 0);
}

TEST(CodeTable, EveryEntryIsASyllableOrNothing) {
  int withReading = 0;
  for (int i = 0; i < kCodeRows * kCodeRowLength; ++i) {
    const int number = kCodeTable[i];
    ASSERT_LE(number, kSyllableCount) << i;
    ASSERT_NE(number, 394) << i;
    if (number) ++withReading;
  }
  // GBK has 21,003 Chinese characters; a few odd ones have no reading.
  EXPECT_GT(withReading, 20900);
  EXPECT_LE(withReading, 21003);
}

TEST(CodeTable, EveryGb2312CharacterHasAReading) {
  for (int lead = 0xB0; lead <= 0xF7; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      const bool unassigned = lead == 0xD7 && trail >= 0xFA;
      EXPECT_EQ(Entry(lead, trail) != 0, !unassigned) << std::hex << lead << trail;
    }
  }
}

TEST(CodeTable, UserDefinedAreasHoldNothing) {
  for (int trail = 0xA1; trail <= 0xFE; ++trail) {
    for (int lead = 0xAA; lead <= 0xAF; ++lead) EXPECT_EQ(Entry(lead, trail), 0) << std::hex << lead << trail;
    for (int lead = 0xF8; lead <= 0xFE; ++lead) EXPECT_EQ(Entry(lead, trail), 0) << std::hex << lead << trail;
  }
}

// GB2312's first level is ordered by pinyin, so each character's initial is
// the letter of the block it stands in. The exceptions are characters whose
// chosen reading is another of their readings.
TEST(CodeTable, FirstLevelInitialsFollowTheBlockOrder) {
  struct Block {
    int firstCode;
    char letter;
  };
  const Block blocks[] = {
      {0xB0A1, 'a'}, {0xB0C5, 'b'}, {0xB2C1, 'c'}, {0xB4EE, 'd'}, {0xB6EA, 'e'}, {0xB7A2, 'f'},
      {0xB8C1, 'g'}, {0xB9FE, 'h'}, {0xBBF7, 'j'}, {0xBFA6, 'k'}, {0xC0AC, 'l'}, {0xC2E8, 'm'},
      {0xC4C3, 'n'}, {0xC5B6, 'o'}, {0xC5BE, 'p'}, {0xC6DA, 'q'}, {0xC8BB, 'r'}, {0xC8F6, 's'},
      {0xCBFA, 't'}, {0xCDDA, 'w'}, {0xCEF4, 'x'}, {0xD1B9, 'y'}, {0xD4D1, 'z'}, {0xD7FA, 0},
  };
  const std::set<int> otherReading = {
      0xB1D9 /* 辟 */, 0xB2B4 /* 泊 */, 0xB2E9 /* 查 */, 0xB3A4 /* 长 */, 0xB3D7 /* 匙 */, 0xB3F0 /* 仇 */,
      0xB5A5 /* 单 */, 0xB5D4 /* 翟 */, 0xB8AC /* 脯 */, 0xB8F2 /* 蛤 */, 0xBCF7 /* 槛 */, 0xBDE2 /* 解 */,
      0xBFA9 /* 咯 */, 0xBFC8 /* 咳 */, 0xBFFE /* 傀 */, 0xC6D2 /* 埔 */, 0xC7D1 /* 茄 */, 0xC7F8 /* 区 */,
      0xC8B2 /* 炔 */, 0xCBC5 /* 伺 */, 0xCFC3 /* 厦 */, 0xD0D0 /* 行 */, 0xD0F3 /* 畜 */, 0xD3F5 /* 吁 */,
      0xD4FE /* 轧 */, 0xD5B7 /* 辗 */, 0xD7B5 /* 椎 */,
  };
  int checked = 0;
  for (std::size_t b = 0; b + 1 < std::size(blocks); ++b) {
    for (int code = blocks[b].firstCode; code < blocks[b + 1].firstCode; ++code) {
      const int trail = code & 0xFF;
      if (trail < 0xA1 || trail > 0xFE) continue;
      const int number = Entry(code >> 8, trail);
      ASSERT_NE(number, 0) << std::hex << code;
      const bool follows = kSyllables[number].text[0] == blocks[b].letter;
      EXPECT_EQ(follows, otherReading.count(code) == 0) << std::hex << code << " reads " << kSyllables[number].text;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 3755);  // the whole first level
}

TEST(SymbolTables, RowA2AndGreek) {
  EXPECT_STREQ(kRowA2Numbers[0xA1 - kRowA2First], "1");
  EXPECT_STREQ(kRowA2Numbers[0xAA - kRowA2First], "10");
  EXPECT_STREQ(kRowA2Numbers[0xAB - kRowA2First], "");
  EXPECT_STREQ(kRowA2Numbers[0xB1 - kRowA2First], "1");
  EXPECT_STREQ(kRowA2Numbers[0xC4 - kRowA2First], "20");
  EXPECT_STREQ(kRowA2Numbers[0xC5 - kRowA2First], "1");
  EXPECT_STREQ(kRowA2Numbers[0xD8 - kRowA2First], "20");
  EXPECT_STREQ(kRowA2Numbers[0xE2 - kRowA2First], "10");
  EXPECT_STREQ(kRowA2Numbers[0xE3 - kRowA2First], "");
  EXPECT_STREQ(kRowA2Numbers[0xEE - kRowA2First], "10");
  EXPECT_STREQ(kRowA2Numbers[0xF1 - kRowA2First], "1");
  EXPECT_STREQ(kRowA2Numbers[0xFC - kRowA2First], "12");
  EXPECT_STREQ(kRowA2Numbers[0xFE - kRowA2First], "");
  for (int trail = kRowA2First; trail <= kRowA2Last; ++trail)
    EXPECT_LE(std::strlen(kRowA2Numbers[trail - kRowA2First]), 2u);

  EXPECT_STREQ(kGreekLetters[1], "a");
  EXPECT_STREQ(kGreekLetters[8], "th");
  EXPECT_STREQ(kGreekLetters[23], "ps");
  EXPECT_STREQ(kGreekLetters[24], "o");
}

}  // namespace
