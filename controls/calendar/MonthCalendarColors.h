/*
 * Holds the colours, font-and-colour pairs and gradient fill direction the calendar paints with.
 * Every setter routes through Set or SetFillDirction, and these run the single callback installed
 * by SetOnChange; with no callback, changes are only stored. Assign copies only a subset of the
 * fields and fires the callback once for the batch.
 */
#pragma once
// Colours and fonts of the month calendar MonthCalendar. Every change tells the
// owning calendar, which repaints.

#include "controls/calendar/CalendarDrawing.h"

#include <QColor>
#include <QFont>
#include <functional>

namespace vm {

// A font with its colour, as the calendar's fonts carry one.
struct CalendarFont {
  QFont font;
  QColor color;
  // Defaulted equality compares both the font and its colour.
  bool operator==(const CalendarFont&) const = default;
};

class MonthCalendar;

class MonthCalendarColors {
 public:
  MonthCalendarColors();

  // Called after every change (the calendar repaints).
  void SetOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

  // Colours are returned as copies, so changing a returned value does not touch the calendar;
  // changes must go through the setters.
  QColor TitleBackColor() const { return m_titleBack; }
  QColor WeekBackColor() const { return m_weekBack; }
  QColor DayBackColor() const { return m_dayBack; }
  QColor TrailingTextColor() const { return m_trailingText; }
  QColor LunarTermColor() const { return m_lunarTerm; }
  QColor SundayColor() const { return m_sunday; }
  QColor SaturdayColor() const { return m_saturday; }
  QColor HightlightBackColor() const { return m_highlightBack; }
  QColor HightlightTextColor() const { return m_highlightText; }
  QColor BorderColor() const { return m_border; }
  QColor GridColor() const { return m_grid; }
  QColor ArrowColor() const { return m_arrow; }
  QColor WeekBackGroupColorStart() const { return m_weekGroupStart; }
  QColor WeekBackGroupColorEnd() const { return m_weekGroupEnd; }
  QColor SelDateFillColorStart() const { return m_selFillStart; }
  QColor SelDateFillColorEnd() const { return m_selFillEnd; }

  // Each setter notifies even when the new value equals the old one, so repeated sets cause
  // repeated repaints.
  void SetTitleBackColor(const QColor& c) { Set(m_titleBack, c); }
  void SetWeekBackColor(const QColor& c) { Set(m_weekBack, c); }
  void SetDayBackColor(const QColor& c) { Set(m_dayBack, c); }
  void SetTrailingTextColor(const QColor& c) { Set(m_trailingText, c); }
  void SetLunarTermColor(const QColor& c) { Set(m_lunarTerm, c); }
  void SetSundayColor(const QColor& c) { Set(m_sunday, c); }
  void SetSaturdayColor(const QColor& c) { Set(m_saturday, c); }
  void SetHightlightBackColor(const QColor& c) { Set(m_highlightBack, c); }
  void SetHightlightTextColor(const QColor& c) { Set(m_highlightText, c); }
  void SetBorderColor(const QColor& c) { Set(m_border, c); }
  void SetGridColor(const QColor& c) { Set(m_grid, c); }
  void SetArrowColor(const QColor& c) { Set(m_arrow, c); }
  void SetWeekBackGroupColorStart(const QColor& c) { Set(m_weekGroupStart, c); }
  void SetWeekBackGroupColorEnd(const QColor& c) { Set(m_weekGroupEnd, c); }
  void SetSelDateFillColorStart(const QColor& c) { Set(m_selFillStart, c); }
  void SetSelDateFillColorEnd(const QColor& c) { Set(m_selFillEnd, c); }

  // The font getters return references into this object, valid as long as it lives; changes go
  // through the setters so the owner is told.
  const CalendarFont& TitleTextFont() const { return m_titleFont; }
  const CalendarFont& WeekTextFont() const { return m_weekFont; }
  const CalendarFont& DayTextFont() const { return m_dayFont; }
  const CalendarFont& LunarTextFont() const { return m_lunarFont; }
  const CalendarFont& FtvTextFont() const { return m_ftvFont; }
  const CalendarFont& BackMonthTextFont() const { return m_backMonthFont; }
  void SetTitleTextFont(const CalendarFont& f) { Set(m_titleFont, f); }
  void SetWeekTextFont(const CalendarFont& f) { Set(m_weekFont, f); }
  void SetDayTextFont(const CalendarFont& f) { Set(m_dayFont, f); }
  void SetLunarTextFont(const CalendarFont& f) { Set(m_lunarFont, f); }
  void SetFtvTextFont(const CalendarFont& f) { Set(m_ftvFont, f); }
  void SetBackMonthTextFont(const CalendarFont& f) { Set(m_backMonthFont, f); }
  // The direction applies to the mark and selection gradients of the day cells; the week-row
  // gradient always runs top to bottom.
  TFillDirection FillDirction() const { return m_fillDirection; }
  void SetFillDirction(TFillDirection direction);

  // Copies the day, title, trailing, term, Sunday, Saturday, highlight,
  // border and grid colours and the day, title and back-month fonts.
  void Assign(const MonthCalendarColors& source);

 private:
  // Assignment and notification are unconditional, in contrast to SetFillDirction, which skips an
  // equal value.
  template <typename T>
  void Set(T& member, const T& value) {
    member = value;
    Changed();
  }
  void Changed() {
    // Checks for an empty callback first, since calling an empty std::function throws
    // bad_function_call.
    if (m_onChange) m_onChange();
  }

  friend class MonthCalendar;  // its layout fits the font sizes without counting a change

  // Empty until SetOnChange is called; Assign leaves it untouched.
  std::function<void()> m_onChange;
  QColor m_titleBack, m_weekBack, m_dayBack, m_trailingText, m_lunarTerm, m_sunday, m_saturday;
  QColor m_highlightBack, m_highlightText, m_border, m_grid, m_arrow;
  QColor m_weekGroupStart, m_weekGroupEnd, m_selFillStart, m_selFillEnd;
  CalendarFont m_titleFont, m_weekFont, m_dayFont, m_lunarFont, m_ftvFont, m_backMonthFont;
  TFillDirection m_fillDirection = fdTopToBottom;
};

}  // namespace vm
