#pragma once
// Western star signs by the usual Gregorian boundaries (白羊 from 21 March).

#include <QString>

namespace vm::lunar {

// 0 = 白羊 (21 Mar - 19 Apr) ... 11 = 双鱼 (19 Feb - 20 Mar); -1 for an
// impossible month or day.
int StarSignIndex(int month, int day);
QString StarSignName(int index);  // 白羊 金牛 双子 巨蟹 狮子 处女 天秤 天蝎 射手 摩羯 宝瓶 双鱼

}  // namespace vm::lunar
