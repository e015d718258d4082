// The conversion routine behind get_pywb: its option bits, the length cut
// and the trimming of the export's result.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "pinyin/HanziToPinyin.h"
#include "tests/pinyin/GbkText.h"

namespace {

using voyin::HanziToPinyin;
using voyin::kFullSyllable;
using voyin::kKeepAll;
using voyin::kUnknownMark;

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

struct Case {
  const char* what;
  std::string text;
  int options;
  std::string expected;
};

TEST(HanziToPinyin, OptionBits) {
  const std::vector<Case> cases = {
      {"negative options give nothing", Gbk("中国"), -1, ""},
      {"negative options with every bit", Gbk("中国"), -1 & ~7, ""},
      {"unknown mark on a row A1 symbol", Gbk("中、国"), kUnknownMark, "Z?G"},
      {"unknown mark on row A2 below A1", "\xA2\x50", kUnknownMark, "?"},
      {"no mark on an unassigned row A2 place", "\xA2\xAB", kUnknownMark, ""},
      {"no mark on full-width punctuation", Gbk("，"), kUnknownMark, ""},
      {"unknown mark on other row A6 symbols", "\xA6\xE0", kUnknownMark, "?"},
      {"unknown mark on trail byte 7F", "\x81\x7F", kUnknownMark, "?"},
      {"unknown mark on lead byte FF", "\xFF\x41", kUnknownMark, "?"},
      {"unknown mark on trail byte FF", "\xB0\xFF", kUnknownMark | kFullSyllable, "?"},
      {"no mark on dropped single bytes", "a-b", kUnknownMark, "AB"},
      {"keep-all keeps punctuation and blanks", "a b-c.", kKeepAll, "A B-C."},
      {"keep-all keeps full-width punctuation", Gbk("ａ，"), kKeepAll, "a,"},
      {"keep-all keeps a lone lead byte", Gbk("中") + "\xB0", kKeepAll, "Z\xB0"},
      {"full-width piece wraps modulo 256", "\xA3\x40", kKeepAll, "\xC0"},
      {"full-width piece outside ASCII dropped", "\xA3\x40", 0, ""},
      {"all bits together", Gbk("中 、a"), kFullSyllable | kUnknownMark | kKeepAll, "ZHONG ?A"},
      {"initials of rare syllables", Gbk("嗯呣"), 0, "NM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HanziToPinyin(c.text.c_str(), c.options, kNoLimit), c.expected);
  }
}

TEST(HanziToPinyin, NullTextIsEmpty) {
  EXPECT_EQ(HanziToPinyin(nullptr, kFullSyllable | kUnknownMark | kKeepAll, kNoLimit), "");
}

// The routine stops once the limit is reached; that must give exactly the
// first maxLength bytes of the whole conversion, for every limit.
TEST(HanziToPinyin, CutEqualsPrefixOfWholeConversion) {
  const std::vector<std::string> texts = {
      Gbk("中华人民共和国双双"),
      Gbk("张三abc12①号Θψ，ｘ王 小-明") + "\xA2\x50\xFF\x41",
  };
  for (const std::string& text : texts) {
    for (int options : {0, int(kFullSyllable), kFullSyllable | kUnknownMark | kKeepAll}) {
      const std::string whole = HanziToPinyin(text.c_str(), options, kNoLimit);
      ASSERT_FALSE(whole.empty());
      for (std::size_t limit = 0; limit <= whole.size() + 2; ++limit) {
        SCOPED_TRACE("options " + std::to_string(options) + ", limit " + std::to_string(limit));
        EXPECT_EQ(HanziToPinyin(text.c_str(), options, limit), whole.substr(0, limit));
        std::string buffer(limit + voyin::kPieceSpare, '#');
        const std::size_t length = HanziToPinyin(text.c_str(), options, buffer.data(), limit);
        EXPECT_EQ(buffer.substr(0, length), whole.substr(0, limit));
      }
    }
  }
}

// Long texts go past the routine's first output buffer; the result must be
// the same as piece by piece, wherever the limit falls.
TEST(HanziToPinyin, LongTextMatchesItsParts) {
  const std::string unit = Gbk("中华人民共和国abc①，");
  for (int options : {0, int(kFullSyllable)}) {
    const std::string unitResult = HanziToPinyin(unit.c_str(), options, kNoLimit);
    std::string text;
    std::string expected;
    for (int i = 0; i < 300; ++i) {
      text += unit;
      expected += unitResult;
    }
    EXPECT_EQ(HanziToPinyin(text.c_str(), options, kNoLimit), expected);
    for (std::size_t limit : {255, 256, 257, 511, 512, 513, 1000, 4099}) {
      SCOPED_TRACE(limit);
      EXPECT_EQ(HanziToPinyin(text.c_str(), options, limit), expected.substr(0, limit));
    }
  }
}

TEST(HanziToPinyin, ReusedOutputIsReplaced) {
  std::string out = "left over from before";
  voyin::HanziToPinyin(Gbk("中国").c_str(), 0, 20, out);
  EXPECT_EQ(out, "ZG");
  voyin::HanziToPinyin("", 0, 20, out);
  EXPECT_EQ(out, "");
}

TEST(TrimLowBytes, RemovesBytesUpToBlankAtBothEnds) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},       {"   ", ""},    {std::string("\x01 AB \x1F\x20", 6), "AB"},
      {"A B", "A B"}, {"!A!", "!A!"}, {"\xB0 ", "\xB0"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(voyin::TrimLowBytes(input), expected) << '"' << input << '"';
}

}  // namespace
