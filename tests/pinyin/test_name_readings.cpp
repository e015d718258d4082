// Given names take the readings names use, not the first reading the
// character table lists (晟 is sheng in names, not cheng); the surname
// readings still come first, and the characters around them keep theirs.

#include <gtest/gtest.h>

#include <string>

#include "pinyin/voyin.h"
#include "tests/pinyin/GbkText.h"

namespace {

struct NameCase {
  const char* name;       // UTF-8
  const char* syllables;  // kind 1
  const char* initials;   // kind 3
};

constexpr NameCase kNames[] = {
    {"李晟", "LISHENG", "LS"},
    {"王珩", "WANGHENG", "WH"},
    {"陈靓", "CHENLIANG", "CL"},
    {"张隽", "ZHANGJUN", "ZJ"},
    {"刘焘", "LIUTAO", "LT"},
    {"赵婼", "ZHAORUO", "ZR"},
    {"孙峤", "SUNQIAO", "SQ"},
    {"周偲偲", "ZHOUSISI", "ZSS"},
    {"郑莞", "ZHENGWAN", "ZW"},
    {"甄嬛", "ZHENXUAN", "ZX"},
    {"魏徵", "WEIZHENG", "WZ"},
    // A surname reading and a given-name reading in one name.
    {"曾晟", "ZENGSHENG", "ZS"},
    {"单珩", "SHANHENG", "SH"},
    // Characters left alone: the first reading is the names' one.
    {"黄婧", "HUANGJING", "HJ"},
    {"林茜", "LINQIAN", "LQ"},
    {"杨筠", "YANGYUN", "YY"},
};

TEST(NameReadings, GivenNamesReadAsNamesDo) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.name);
    const std::string gbk = Gbk(c.name);
    EXPECT_EQ(std::string(get_pywb(gbk.c_str(), 1)), c.syllables);
    EXPECT_EQ(std::string(get_pywb(gbk.c_str(), 3)), c.initials);
  }
}

}  // namespace
