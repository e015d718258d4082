#include "pinyin/voyin.h"

#include <cstring>

#include "pinyin/HanziToPinyin.h"

namespace {

constexpr std::size_t kResultLength = 20;

// One result per thread, so callers on different threads never see each
// other's text. A plain array needs no construction or destruction per
// thread; the initial-exec model keeps access cheap (the program links the
// library, it is not loaded later).
[[gnu::tls_model("initial-exec")]] thread_local char tResult[kResultLength + voyin::kPieceSpare + 1];

}  // namespace

extern "C" VOYIN_API const char* VOYIN_CALL get_pywb(const char* text, int kind) {
  const std::size_t length = voyin::HanziToPinyin(text, kind == 1 ? voyin::kFullSyllable : 0, tResult, kResultLength);
  const std::string_view trimmed = voyin::TrimLowBytes({tResult, length});
  std::memmove(tResult, trimmed.data(), trimmed.size());
  tResult[trimmed.size()] = '\0';
  return tResult;
}
