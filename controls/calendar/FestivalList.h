#pragma once
// The festivals and marked days of the month calendar: three festival lists
// keyed by Gregorian date (MMDD), lunar date (MMDD; day 00 = the last day of
// the lunar month before month MM) and n-th weekday of a month (MMNW: N 1-4,
// 5 = the last; W 0 = Sunday .. 6 = Saturday), and three lists of marked days
// with a highlight colour under the same keys.

#include "controls/calendar/ColorStringList.h"
#include "controls/calendar/MonthCalendarLunar.h"

#include <QColor>
#include <QDate>
#include <QString>

namespace vm {

class FestivalList {
 public:
  enum Kind { Solar = 0, Lunar = 1, Week = 2 };

  struct Festival {
    QString name;  // empty when there is none
    QColor color;  // invalid when there is none
  };

  // The three default festival lists; the marks lists start empty.
  FestivalList();

  ColorStringList& SolarFestivals() { return m_solar; }
  ColorStringList& LunarFestivals() { return m_lunar; }
  ColorStringList& WeekFestivals() { return m_week; }
  ColorStringList& SolarMarks() { return m_solarMarks; }
  ColorStringList& LunarMarks() { return m_lunarMarks; }
  ColorStringList& WeekMarks() { return m_weekMarks; }
  const ColorStringList& SolarFestivals() const { return m_solar; }
  const ColorStringList& LunarFestivals() const { return m_lunar; }
  const ColorStringList& WeekFestivals() const { return m_week; }
  const ColorStringList& SolarMarks() const { return m_solarMarks; }
  const ColorStringList& LunarMarks() const { return m_lunarMarks; }
  const ColorStringList& WeekMarks() const { return m_weekMarks; }

  // Replace a list with plain texts (as stored with a form): entries in black.
  void SetSolarFestivals(const QStringList& texts) { m_solar.SetTexts(texts); }
  void SetLunarFestivals(const QStringList& texts) { m_lunar.SetTexts(texts); }
  void SetWeekFestivals(const QStringList& texts) { m_week.SetTexts(texts); }
  void SetSolarMarks(const QStringList& texts) { m_solarMarks.SetTexts(texts); }
  void SetLunarMarks(const QStringList& texts) { m_lunarMarks.SetTexts(texts); }
  void SetWeekMarks(const QStringList& texts) { m_weekMarks.SetTexts(texts); }

  // False for an unknown kind or an empty key or name. An entry with the same
  // key is replaced.
  bool AddFestival(int kind, const QString& key, const QColor& color, const QString& name);

  Festival SolarFestival(const QDate& date) const;
  Festival LunarFestival(const MonthCalendarLunarDate& lunar) const;
  Festival LunarFestival(const QString& key) const;
  Festival WeekFestival(const QDate& date) const;

  // Colour of the bare key in the marks list; invalid when not marked.
  QColor SolarMark(const QDate& date) const;
  QColor LunarMark(const MonthCalendarLunarDate& lunar) const;
  QColor WeekMark(const QDate& date) const;

  void Assign(const FestivalList& source);

 private:
  void LoadDefaults();

  ColorStringList m_solar;
  ColorStringList m_lunar;
  ColorStringList m_week;
  ColorStringList m_solarMarks;
  ColorStringList m_lunarMarks;
  ColorStringList m_weekMarks;
};

}  // namespace vm
