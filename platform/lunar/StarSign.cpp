#include "platform/lunar/StarSign.h"

namespace vm::lunar {

int StarSignIndex(int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return -1;
  // First day of the sign that begins in each month, January to December,
  // and that sign's index (摩羯 runs from 22 December to 19 January).
  static constexpr int kStartDay[12] = {20, 19, 21, 20, 21, 22, 23, 23, 23, 24, 23, 22};
  static constexpr int kSignStarting[12] = {10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const int i = month - 1;
  return day >= kStartDay[i] ? kSignStarting[i] : kSignStarting[(i + 11) % 12];
}

QString StarSignName(int index) {
  static const char16_t* const kNames[12] = {u"白羊", u"金牛", u"双子", u"巨蟹", u"狮子", u"处女",
                                             u"天秤", u"天蝎", u"射手", u"摩羯", u"宝瓶", u"双鱼"};
  if (index < 0 || index >= 12) return {};
  return QString::fromUtf16(kNames[index]);
}

}  // namespace vm::lunar
