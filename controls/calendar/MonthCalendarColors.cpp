/*
 * Builds the calendar's default colours and fonts, several taken from the system palette. It also
 * implements the two changes that need more than the header's plain assignment: a fill direction
 * that notifies only on a real change, and a partial copy that notifies once.
 */
#include "controls/calendar/MonthCalendarColors.h"

#include "controls/SystemColors.h"
#include "controls/calendar/CalendarFonts.h"

namespace vm {
namespace {

// Bold and italic default to off, so only the title, day and back-month fonts pass them.
CalendarFont MakeFont(const QString& family, const QColor& color, int pointSize, bool bold = false, bool italic = false) {
  return {UiFont(family, pointSize, bold, italic), color};
}

}  // namespace

// The back-month font is 240 points, bold and italic, for the large month number drawn behind the
// day cells; the four gradient colours all start black.
MonthCalendarColors::MonthCalendarColors()
    : m_titleBack(syscolor::ActiveCaption()),
      m_weekBack(syscolor::Window()),
      m_dayBack(syscolor::Window()),
      m_trailingText(syscolor::InactiveCaptionText()),
      m_lunarTerm(0, 0, 128),
      m_sunday(255, 0, 0),
      m_saturday(128, 0, 0),
      m_highlightBack(syscolor::ActiveCaption()),
      m_highlightText(Qt::white),
      m_border(0x80, 0x80, 0x80),
      m_grid(0xC0, 0xC0, 0xC0),
      m_arrow(Qt::white),
      m_weekGroupStart(Qt::black),
      m_weekGroupEnd(Qt::black),
      m_selFillStart(Qt::black),
      m_selFillEnd(Qt::black),
      m_titleFont(MakeFont(QStringLiteral("Arial Black"), Qt::white, 14, true)),
      m_weekFont(MakeFont(QStringLiteral("SimSun"), syscolor::ActiveCaption(), 12)),
      m_dayFont(MakeFont(QStringLiteral("Arial Black"), syscolor::WindowText(), 10, true)),
      m_lunarFont(MakeFont(QStringLiteral("SimSun"), syscolor::WindowText(), 8)),
      m_ftvFont(MakeFont(QStringLiteral("SimSun"), QColor(255, 0, 0), 8)),
      m_backMonthFont(MakeFont(QStringLiteral("Times New Roman"), QColor(0xC0, 0xC0, 0xC0), 240, true, true)) {}

void MonthCalendarColors::SetFillDirction(TFillDirection direction) {
  // Unlike the header's Set, an equal value returns before Changed, so no repaint is requested.
  if (m_fillDirection == direction) return;
  m_fillDirection = direction;
  Changed();
}

void MonthCalendarColors::Assign(const MonthCalendarColors& source) {
  // Copying onto itself returns without notifying.
  if (&source == this) return;
  m_dayBack = source.m_dayBack;
  m_titleBack = source.m_titleBack;
  m_trailingText = source.m_trailingText;
  m_lunarTerm = source.m_lunarTerm;
  m_sunday = source.m_sunday;
  m_saturday = source.m_saturday;
  m_highlightBack = source.m_highlightBack;
  m_highlightText = source.m_highlightText;
  m_border = source.m_border;
  m_grid = source.m_grid;
  m_dayFont = source.m_dayFont;
  m_titleFont = source.m_titleFont;
  m_backMonthFont = source.m_backMonthFont;
  // One notification covers the whole batch. The callback itself is not copied, so the target
  // keeps its own owner.
  Changed();
}

}  // namespace vm
