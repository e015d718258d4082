#pragma once
// The Chinese calendar description of one Gregorian date: lunar year, month
// and day in Chinese, stem-branch names, zodiac, star sign, festivals, solar
// term and the historical era. The lunar arithmetic is the vm_lunar stand-in,
// which covers the Gregorian years 1900-2100.

#include <QDate>
#include <QString>

namespace vm {

// Carries the texts of the date last set. A new object holds no date, zero
// numbers and empty texts.
struct ChineseCalendarDate {
  QDate Date;  // the date last passed to SetDate; null = no date
  int CnYear = 0;
  int CnMonthNo = 0;
  QString CnYearText;  // lunar year in digits
  QString CnMonth;     // 正月 .. 腊月; a leap month 闰 + name without 月 (闰六)
  QString CnDay;       // 初一 .. 三十
  QString GanZhiYear;  // the year counted from 立春
  QString GanZhiMonth;
  QString GanZhiDay;
  QString Animal;
  QString Constellation;
  QString Holiday;    // Gregorian festival
  QString CnHoliday;  // lunar festival
  QString SolarTerm;
  QString Era;
};

// Fills `cal` for `date`. Returns false when there is no date or the date lies
// outside 1900-2100: the numbers and texts are then cleared, never left from
// the date set before (a batch fill must not carry one date's texts over to
// the next).
bool SetDate(ChineseCalendarDate& cal, const QDate& date);

// The lunar date of a Gregorian date; false outside 1900-2100.
bool LunarDateOf(const QDate& date, int* lunarYear, int* lunarMonth, int* lunarDay, bool* leap);

// Name of the solar term that falls on `date`, else empty.
QString SolarTermName(const QDate& date);
// The Gregorian festival of day `day` in the month of `date` (the weekday is
// that of `date`), else empty.
QString SolarFestivalName(int day, const QDate& date);
// The lunar festival of a lunar month and day; `date` decides 除夕.
QString LunarFestivalName(int lunarMonth, int lunarDay, const QDate& date);
// "[dynasty]ruler personal-name eraN年" for -2069..1948, else empty.
QString EraNameOfYear(int year);

// The n-th field (from 1) of `text` split at `delimiter`, trimmed; with
// skipEmpty, fields empty after trimming are not counted. Empty when missing.
QString GetDelimitedField(const QString& text, const QString& delimiter, int n, bool skipEmpty);
inline QString IfThenStr(bool condition, const QString& a, const QString& b) { return condition ? a : b; }

}  // namespace vm
