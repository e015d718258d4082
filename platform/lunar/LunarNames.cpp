#include "platform/lunar/LunarNames.h"

namespace vm::lunar {

QString LunarDayName(int day) {
  static const char16_t kDigits[] = u"十一二三四五六七八九";
  if (day < 1 || day > 30) return {};
  if (day == 10) return QStringLiteral("初十");
  if (day == 20) return QStringLiteral("二十");
  if (day == 30) return QStringLiteral("三十");
  static const char16_t* const kTens[3] = {u"初", u"十", u"廿"};
  return QString::fromUtf16(kTens[day / 10]) + QChar(kDigits[day % 10]);
}

}  // namespace vm::lunar
