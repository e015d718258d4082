// The export get_pywb: conversion cases, the 20-character cut, kinds,
// null and empty texts, and per-thread results.

#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "pinyin/voyin.h"
#include "tests/pinyin/GbkText.h"

namespace {

struct Case {
  const char* what;
  std::string text;  // GBK bytes
  int kind;
  std::string expected;
};

std::vector<Case> Cases() {
  // 25 surnames; the initials of the first 20 survive the cut.
  const std::string longName = Gbk("张王李赵刘陈杨黄吴周徐孙马朱胡林郭何高罗郑梁谢宋唐");
  return {
      {"initials", Gbk("中国"), 3, "ZG"},
      {"whole syllables", Gbk("中国"), 1, "ZHONGGUO"},
      {"kind 0 gives initials", Gbk("中国"), 0, "ZG"},
      {"kind 2 gives initials", Gbk("中国"), 2, "ZG"},
      {"kind -1 gives initials", Gbk("中国"), -1, "ZG"},
      {"23 letters cut to 20", Gbk("中华人民共和国"), 1, "ZHONGHUARENMINGONGHE"},
      {"cut inside a syllable", Gbk("双双双双"), 1, "SHUANGSHUANGSHUANGSH"},
      {"25 characters give 20 initials", longName, 3, "ZWLZLCYHWZXSMZHLGHGL"},
      {"ASCII letters upper-cased, digits kept", Gbk("张三abc12"), 3, "ZSABC12"},
      {"blank, hyphen dropped", Gbk("王 小-明"), 3, "WXM"},
      {"full stop dropped", Gbk("王.小明"), 1, "WANGXIAOMING"},
      {"full-width capital X", Gbk("Ｘ"), 3, "X"},
      {"full-width small x stays small", Gbk("ｘ"), 3, "x"},
      {"full-width letters in whole-syllable mode", Gbk("Ａｂ9"), 1, "Ab9"},
      {"full-width comma gives nothing", Gbk("，"), 3, ""},
      {"circled one then a character", Gbk("①号"), 3, "1H"},
      {"circled ten, initials", Gbk("⑩"), 3, "10"},
      {"circled ten, syllables", Gbk("⑩"), 1, "10"},
      {"bracketed ten", Gbk("⑽"), 3, "10"},
      {"number twenty with full stop", Gbk("⒛"), 3, "20"},
      {"small Roman one", Gbk("ⅰ"), 3, "1"},
      {"Roman twelve", Gbk("Ⅻ"), 3, "12"},
      {"bracketed ideographic ten", Gbk("㈩"), 3, "10"},
      {"unassigned place of row A2", "\xA2\xAB", 3, ""},
      {"row A2 below A1 is unknown", "\xA2\x50", 3, ""},
      {"capital theta", Gbk("Θ"), 3, "TH"},
      {"small theta", Gbk("θ"), 3, "TH"},
      {"small psi", Gbk("ψ"), 1, "PS"},
      {"capital omega", Gbk("Ω"), 3, "O"},
      {"small alpha", Gbk("α"), 3, "A"},
      {"other row A6 symbol", "\xA6\xE0", 3, ""},
      {"ideographic comma and full stop", Gbk("、。"), 3, ""},
      {"trail byte 7F has no entry", "\x81\x7F", 3, ""},
      {"lead byte FF is outside the table", "\xFF\x41", 3, ""},
      {"trail byte FF is outside the table", "\xB0\xFF", 3, ""},
      {"lone lead byte at the end is lost", Gbk("张") + "\x81", 3, "Z"},
      {"lead byte before a low byte is dropped", Gbk("张") + "\xD6" + "1", 3, "Z1"},
      {"GBK extension character", Gbk("丂"), 1, "KAO"},
      {"empty text", "", 3, ""},
      {"empty text, syllables", "", 1, ""},
      // Entries the table promises.
      {"first GB2312 character", Gbk("啊"), 1, "A"},
      {"zhong", Gbk("中"), 1, "ZHONG"},
      {"guo", Gbk("国"), 1, "GUO"},
      {"zhang, not chang", Gbk("长"), 1, "ZHANG"},
      {"hang, not xing", Gbk("行"), 1, "HANG"},
      {"v after l", Gbk("吕"), 1, "LV"},
      {"v after n", Gbk("女"), 1, "NV"},
      {"rare syllable ei", Gbk("诶"), 1, "EI"},
      {"u in lue", Gbk("略"), 1, "LUE"},
      {"u in nue", Gbk("虐"), 1, "NUE"},
      {"u after j", Gbk("居"), 1, "JU"},
      // Surname readings: the initials sort customer names.
      {"surname zeng", Gbk("曾"), 1, "ZENG"},
      {"surname shan", Gbk("单"), 1, "SHAN"},
      {"surname xie", Gbk("解"), 1, "XIE"},
      {"surname qiu", Gbk("仇"), 1, "QIU"},
      {"surname piao", Gbk("朴"), 1, "PIAO"},
      {"surname initials", Gbk("曾单解仇朴"), 3, "ZSXQP"},
  };
}

TEST(GetPywb, ConvertsTheCases) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(std::string(get_pywb(c.text.c_str(), c.kind)), c.expected);
  }
}

TEST(GetPywb, NullTextGivesEmptyText) {
  const char* result = get_pywb(nullptr, 3);
  ASSERT_NE(result, nullptr);
  EXPECT_STREQ(result, "");
  EXPECT_STREQ(get_pywb(nullptr, 1), "");
}

TEST(GetPywb, ResultOfOneThreadSurvivesCallsOnAnother) {
  const std::string first = Gbk("中华人民共和国");
  const std::string second = Gbk("张三");
  std::barrier step(2);
  const char* firstResult = nullptr;
  std::string firstSeenLater;
  std::string secondSeen;

  std::thread a([&] {
    firstResult = get_pywb(first.c_str(), 1);
    step.arrive_and_wait();  // b converts now
    step.arrive_and_wait();
    firstSeenLater = firstResult;
  });
  std::thread b([&] {
    step.arrive_and_wait();
    secondSeen = get_pywb(second.c_str(), 1);
    step.arrive_and_wait();
  });
  a.join();
  b.join();
  EXPECT_EQ(firstSeenLater, "ZHONGHUARENMINGONGHE");
  EXPECT_EQ(secondSeen, "ZHANGSAN");
}

TEST(GetPywb, ThreadsConvertingAtOnceKeepTheirOwnResults) {
  const std::vector<std::pair<std::string, std::string>> work = {
      {Gbk("中国"), "ZHONGGUO"},
      {Gbk("张三abc12"), "ZHANGSANABC12"},
      {Gbk("王 小-明"), "WANGXIAOMING"},
      {Gbk("①号"), "1HAO"},
  };
  std::vector<int> failures(work.size(), 0);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < work.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 20000; ++round) {
        const char* result = get_pywb(work[i].first.c_str(), 1);
        std::this_thread::yield();
        if (work[i].second != result) ++failures[i];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < work.size(); ++i) EXPECT_EQ(failures[i], 0) << work[i].second;
}

}  // namespace
