#include "platform/lunar/GanZhi.h"

#include "platform/lunar/SolarTerms.h"

namespace vm::lunar {
namespace {

int Mod(int value, int divisor) {
  const int r = value % divisor;
  return r < 0 ? r + divisor : r;
}

bool InTermRange(const QDate& date) { return date.isValid() && date.year() >= 1900 && date.year() <= 2100; }

const char16_t kStems[] = u"甲乙丙丁戊己庚辛壬癸";
const char16_t kBranches[] = u"子丑寅卯辰巳午未申酉戌亥";
const char16_t kAnimals[] = u"鼠牛虎兔龙蛇马羊猴鸡狗猪";

}  // namespace

int YearGanZhiIndex(const QDate& date) {
  if (!InTermRange(date)) return -1;
  const bool afterSpring = date >= SolarTermDate(date.year(), 2);  // 立春
  return Mod(date.year() - (afterSpring ? 4 : 5), 60);
}

int MonthGanZhiIndex(const QDate& date) {
  if (!InTermRange(date)) return -1;
  const bool afterTerm = date >= SolarTermDate(date.year(), 2 * date.month() - 2);
  // January 1900 from 小寒 on is 丁丑 (13).
  return Mod((date.year() - 1900) * 12 + date.month() + 12 - (afterTerm ? 0 : 1), 60);
}

int DayGanZhiIndex(const QDate& date) {
  if (!date.isValid()) return -1;
  // 1900-01-01 was 甲戌 (10).
  return int((date.toJulianDay() - QDate(1900, 1, 1).toJulianDay() + 10) % 60 + 60) % 60;
}

QString GanZhiName(int index) {
  if (index < 0 || index >= 60) return {};
  return QString(QChar(kStems[index % 10])) + QChar(kBranches[index % 12]);
}

int ZodiacIndexOfLunarYear(int lunarYear) { return Mod(lunarYear - 4, 12); }

QString ZodiacName(int index) {
  if (index < 0 || index >= 12) return {};
  return QString(QChar(kAnimals[index]));
}

}  // namespace vm::lunar
