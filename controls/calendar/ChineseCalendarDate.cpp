/*
 * Fills a ChineseCalendarDate from a Gregorian date. SetDate converts the date to a lunar year,
 * month and day, then derives the GanZhi names, animal, era, star sign, festivals and solar term
 * through the helpers here and in the lunar library. The era table is parsed once, on first use,
 * into rows that EraNameOfYear searches by start year.
 */
#include "controls/calendar/ChineseCalendarDate.h"

#include "controls/calendar/ChineseEraTable.h"
#include "platform/lunar/GanZhi.h"
#include "platform/lunar/LunarDate.h"
#include "platform/lunar/LunarNames.h"
#include "platform/lunar/SolarTerms.h"
#include "platform/lunar/StarSign.h"

#include <QList>

namespace vm {
namespace {

const char16_t* const kLunarMonthNames[12] = {u"正", u"二", u"三", u"四", u"五", u"六",
                                              u"七", u"八", u"九", u"十", u"冬", u"腊"};

// Expects a month from 1 to 12. A leap month reads "闰" plus the name with no "月", e.g. leap 4
// gives "闰四", while month 11 gives "冬月".
QString LunarMonthText(int month, bool leap) {
  const QString name = QString::fromUtf16(kLunarMonthNames[month - 1]);
  return leap ? QStringLiteral("闰") + name : name + QStringLiteral("月");
}

struct EraRow {
  int start = 0;
  QString dynasty, ruler, personalName, era;
};

const QList<EraRow>& EraRows() {
  // As a function-local static, the table is parsed into rows on the first call only; the
  // comma-separated fields 1, 4, 5, 6 and 7 hold the start year, dynasty, ruler, personal name and
  // era.
  static const QList<EraRow> rows = [] {
    QList<EraRow> list;
    for (const QString& text : EraTable()) {
      EraRow row;
      row.start = GetDelimitedField(text, QStringLiteral(","), 1, false).toInt();
      row.dynasty = GetDelimitedField(text, QStringLiteral(","), 4, false);
      row.ruler = GetDelimitedField(text, QStringLiteral(","), 5, false);
      row.personalName = GetDelimitedField(text, QStringLiteral(","), 6, false);
      row.era = GetDelimitedField(text, QStringLiteral(","), 7, false);
      list << row;
    }
    return list;
  }();
  return rows;
}

// Resets every field to its default but keeps Date, so a failed SetDate still records the date it
// was given.
void Clear(ChineseCalendarDate& cal) {
  const QDate date = cal.Date;
  cal = ChineseCalendarDate{};
  cal.Date = date;
}

}  // namespace

bool LunarDateOf(const QDate& date, int* lunarYear, int* lunarMonth, int* lunarDay, bool* leap) {
  lunar::LunarDate lunar;
  if (!lunar::GregorianToLunar(date, &lunar)) return false;
  if (lunarYear) *lunarYear = lunar.year;
  if (lunarMonth) *lunarMonth = lunar.month;
  if (lunarDay) *lunarDay = lunar.day;
  if (leap) *leap = lunar.leap;
  return true;
}

bool SetDate(ChineseCalendarDate& cal, const QDate& date) {
  cal.Date = date;
  int year = 0, month = 0, day = 0;
  bool leap = false;
  if (!date.isValid() || !LunarDateOf(date, &year, &month, &day, &leap)) {
    Clear(cal);
    return false;
  }
  cal.CnYear = year;
  cal.CnYearText = QString::number(year);
  // The year's GanZhi name is computed from the Gregorian date, while the animal comes from the
  // lunar year number and the era from the Gregorian year.
  cal.GanZhiYear = lunar::GanZhiName(lunar::YearGanZhiIndex(date));
  cal.Animal = lunar::ZodiacName(lunar::ZodiacIndexOfLunarYear(year));
  cal.Era = EraNameOfYear(date.year());

  cal.CnMonthNo = month;
  cal.CnMonth = LunarMonthText(month, leap);
  cal.GanZhiMonth = lunar::GanZhiName(lunar::MonthGanZhiIndex(date));

  cal.CnDay = lunar::LunarDayName(day);
  cal.GanZhiDay = lunar::GanZhiName(lunar::DayGanZhiIndex(date));
  cal.Constellation = lunar::StarSignName(lunar::StarSignIndex(date.month(), date.day()));
  cal.Holiday = SolarFestivalName(date.day(), date);
  cal.CnHoliday = LunarFestivalName(month, day, date);
  cal.SolarTerm = SolarTermName(date);
  return true;
}

QString SolarTermName(const QDate& date) {
  if (!date.isValid()) return {};
  const int m = date.month();
  // Month m holds the term slots 2m - 2 and 2m - 1 of the year, and their names sit 22 places
  // further round the 24-name list; e.g. January checks slots 0 and 1 and gives names 22 and 23.
  if (lunar::SolarTermDate(date.year(), 2 * m - 2) == date) return lunar::SolarTermName((2 * m + 20) % 24);
  if (lunar::SolarTermDate(date.year(), 2 * m - 1) == date) return lunar::SolarTermName((2 * m + 21) % 24);
  return {};
}

QString SolarFestivalName(int day, const QDate& date) {
  if (!date.isValid()) return {};
  // week is the zero-based seven-day block of the month, so week 1 with Sunday is the second
  // Sunday of May (days 8 to 14), week 2 is the third Sunday of June, and week 3 with Thursday is
  // the fourth Thursday of November.
  const int week = (day - 1) / 7;
  const int weekday = date.dayOfWeek();  // 1 = Monday .. 7 = Sunday
  switch (date.month()) {
    case 1:
      if (day == 1) return QStringLiteral("元旦节");
      break;
    case 2:
      if (day == 14) return QStringLiteral("情人节");
      break;
    case 3:
      if (day == 8) return QStringLiteral("妇女节");
      break;
    case 4:
      if (day == 1) return QStringLiteral("愚人节");
      break;
    case 5:
      if (day == 1) return QStringLiteral("劳动节");
      if (day == 4) return QStringLiteral("青年节");
      if (weekday == Qt::Sunday && week == 1) return QStringLiteral("母亲节");
      break;
    case 6:
      if (day == 1) return QStringLiteral("儿童节");
      if (weekday == Qt::Sunday && week == 2) return QStringLiteral("父亲节");
      break;
    case 7:
      if (day == 1) return QStringLiteral("建党节");
      break;
    case 8:
      if (day == 1) return QStringLiteral("建军节");
      break;
    case 9:
      if (day == 10) return QStringLiteral("教师节");
      break;
    case 10:
      if (day == 1) return QStringLiteral("国庆节");
      if (day == 6) return QStringLiteral("老人节");
      if (day == 31) return QStringLiteral("万圣节");
      break;
    case 11:
      if (day == 8) return QStringLiteral("记者日");
      if (weekday == Qt::Thursday && week == 3) return QStringLiteral("感恩节");
      break;
    case 12:
      if (day == 25) return QStringLiteral("圣诞节");
      break;
  }
  return {};
}

QString LunarFestivalName(int lunarMonth, int lunarDay, const QDate& date) {
  struct Festival {
    int month, day;
    const char16_t* name;
  };
  static const Festival kFestivals[] = {{1, 1, u"春节"},    {1, 15, u"元宵节"}, {5, 5, u"端午节"}, {7, 7, u"七夕节"},
                                        {8, 15, u"中秋节"}, {9, 9, u"重阳节"},  {12, 8, u"腊八节"}};
  for (const Festival& f : kFestivals)
    if (f.month == lunarMonth && f.day == lunarDay) return QString::fromUtf16(f.name);
  switch (lunarDay) {
    case 1:
    case 5:
    case 7:
    case 8:
    case 9:
    case 15:
      return {};
  }
  // The eve is found by asking whether the next Gregorian day converts to lunar month 1, day 1.
  if (lunarMonth == 12 && date.isValid()) {
    int month = 0, day = 0;
    if (LunarDateOf(date.addDays(1), nullptr, &month, &day, nullptr) && month == 1 && day == 1)
      return QStringLiteral("除夕");
  }
  return {};
}

QString EraNameOfYear(int year) {
  if (year < -2069 || year > 1948) return {};
  const QList<EraRow>& rows = EraRows();
  // A year falls in the row whose start is at or below it and below the next row's start, so the
  // last row only bounds the one before. The first year reads "元" and later years count from 1,
  // e.g. start 1900 and year 1902 give "3年".
  for (int i = 0; i + 1 < rows.size(); ++i) {
    const EraRow& row = rows[i];
    if (row.start <= year && year < rows[i + 1].start) {
      const QString number = year == row.start ? QStringLiteral("元") : QString::number(year - row.start + 1);
      return u'[' + row.dynasty + u']' + row.ruler + u' ' + row.personalName + u' ' + row.era + number +
             QStringLiteral("年");
    }
  }
  return {};
}

QString GetDelimitedField(const QString& text, const QString& delimiter, int n, bool skipEmpty) {
  // n counts from 1 over trimmed fields, and with skipEmpty empty fields are not counted; e.g. "a,
  // ,b" with n = 2 gives "b" when skipping and an empty string otherwise.
  if (n < 1 || delimiter.isEmpty()) return {};
  int count = 0;
  for (const QString& part : text.split(delimiter)) {
    const QString field = part.trimmed();
    if (skipEmpty && field.isEmpty()) continue;
    if (++count == n) return field;
  }
  return {};
}

}  // namespace vm
