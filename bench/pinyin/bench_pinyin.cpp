// Throughput of the pinyin conversion over a few MB of GBK customer names,
// beside a plain byte loop over the same text.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "pinyin/HanziToPinyin.h"
#include "pinyin/voyin.h"

namespace {

constexpr std::size_t kTextBytes = 4 << 20;

// Names of two to four GB2312 characters, now and then with ASCII letters or
// digits, each ended by a zero byte so every name is a C string.
struct NameText {
  std::string bytes;
  std::vector<std::size_t> starts;

  NameText() {
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    while (bytes.size() < kTextBytes) {
      starts.push_back(bytes.size());
      const int characters = 2 + next() % 3;
      for (int i = 0; i < characters; ++i) {
        bytes += static_cast<char>(0xB0 + next() % (0xF7 - 0xB0 + 1));
        bytes += static_cast<char>(0xA1 + next() % (0xFE - 0xA1 + 1));
      }
      if (next() % 8 == 0) bytes += "Ab12";
      bytes += '\0';
    }
  }
};

const NameText& Names() {
  static const NameText names;
  return names;
}

// One get_pywb call per name, as the program fills the initials of records.
void BM_GetPywbPerName(benchmark::State& state) {
  const NameText& names = Names();
  const int kind = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::size_t produced = 0;
    for (std::size_t start : names.starts) produced += *get_pywb(names.bytes.data() + start, kind) != '\0';
    benchmark::DoNotOptimize(produced);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * names.bytes.size()));
}
BENCHMARK(BM_GetPywbPerName)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole text as one string, without the 20-byte cut.
std::string WholeText() {
  std::string text = Names().bytes;
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  return text;
}

void BM_ConvertWholeText(benchmark::State& state) {
  const std::string text = WholeText();
  const int options = state.range(0) == 1 ? voyin::kFullSyllable : 0;
  std::string out;
  for (auto _ : state) {
    voyin::HanziToPinyin(text.c_str(), options, std::numeric_limits<std::size_t>::max(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ConvertWholeText)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor: walk the same text byte by byte, pairing double bytes and
// copying ASCII letters and digits upper-cased, without any table.
void BM_PlainByteLoop(benchmark::State& state) {
  const std::string text = WholeText();
  std::string out(text.size(), '\0');
  for (auto _ : state) {
    const auto* src = reinterpret_cast<const unsigned char*>(text.c_str());
    char* dst = out.data();
    while (*src) {
      const unsigned char b = src[0];
      if (b >= 0x81 && src[1] >= 0x40) {
        *dst++ = static_cast<char>(b);
        src += 2;
        continue;
      }
      if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))
        *dst++ = static_cast<char>(b >= 'a' ? b - 32 : b);
      ++src;
    }
    benchmark::DoNotOptimize(dst);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainByteLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
