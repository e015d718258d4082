// Painting of the month calendar.
#include "controls/calendar/MonthCalendar.h"
#include "platform/system/Clock.h"

#include <QLocale>
#include <QPaintEvent>
#include <QPainter>

namespace vm {
namespace {

// Filled triangles for the four arrow buttons: up (previous year), left
// (previous month), right (next month), down (next year).
void DrawArrow(QPainter& p, const QRect& rect, int arrow, const QColor& color) {
  // The triangle reaches 0.3 of the shorter side out from the centre. A 20 by 20 button gives r =
  // 6, so the up arrow is 12 wide and 6 tall.
  const QPointF c = QRectF(rect).center();
  const double r = std::min(rect.width(), rect.height()) * 0.3;
  QPolygonF triangle;
  switch (arrow) {
    case MonthCalendar::PrevYear:
      triangle << QPointF(c.x() - r, c.y() + r / 2) << QPointF(c.x() + r, c.y() + r / 2)
               << QPointF(c.x(), c.y() - r / 2);
      break;
    case MonthCalendar::PrevMonth:
      triangle << QPointF(c.x() + r / 2, c.y() - r) << QPointF(c.x() + r / 2, c.y() + r)
               << QPointF(c.x() - r / 2, c.y());
      break;
    case MonthCalendar::NextMonth:
      triangle << QPointF(c.x() - r / 2, c.y() - r) << QPointF(c.x() - r / 2, c.y() + r)
               << QPointF(c.x() + r / 2, c.y());
      break;
    default:
      triangle << QPointF(c.x() - r, c.y() - r / 2) << QPointF(c.x() + r, c.y() - r / 2)
               << QPointF(c.x(), c.y() + r / 2);
      break;
  }
  // Saved and restored so that antialiasing, pen and brush do not leak into the text drawn
  // afterwards.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPolygon(triangle);
  p.restore();
}

// Classic and none skins paint plain fills; the other two paint gradients.
bool FlatSkin(TmbSkinStyle skin) { return skin == lsClassic || skin == lsNone; }

}  // namespace

void MonthCalendar::DrawText(QPainter& p, const QRect& rect, int flags, const QString& text, const CalendarFont& font,
                           const QColor& color) {
  p.setFont(font.font);
  // The shadow is drawn only when both options are on: light grey, offset one pixel right and
  // down, with the text then drawn over it in its own colour.
  if (m_smoothText && m_shadowFont) {
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    p.drawText(rect.translated(1, 1), flags, text);
  }
  p.setPen(color);
  p.drawText(rect, flags, text);
}

void MonthCalendar::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  // A section repaints only when the dirty rectangle touches it. The rectangles come from Layout,
  // so they must be current before painting.
  const QRect dirty = event->rect();
  if (dirty.intersects(m_titleRect)) PaintTitle(p);
  if (dirty.intersects(m_weekRect)) PaintWeekRow(p);
  if (dirty.intersects(m_dayRect)) PaintDayArea(p);
}

void MonthCalendar::PaintTitle(QPainter& p) {
  p.fillRect(m_titleRect, m_colors.TitleBackColor());
  QString title;
  // Title precedence: stem-branch year and month, then English month and year, then numeric year
  // and month. Before 1900 GetGanZhiIndex fails and the stem-branch title stays empty.
  if (m_chineseEar) {
    GanZhiIndex index;
    if (GetGanZhiIndex(m_date, &index))
      title = GanZhiName(index.Year) + u'(' + AnimalName(index.Year) + QStringLiteral(")年") + GanZhiName(index.Month) +
              QStringLiteral("月");
  } else if (m_enWeekName) {
    title = EnMonthName(m_date.month(), true) + u' ' + QString::number(m_date.year());
  } else {
    title = m_date.toString(QStringLiteral("yyyy年M月"));
  }
  DrawText(p, m_titleRect, Qt::AlignCenter, title, m_colors.TitleTextFont(), m_colors.TitleTextFont().color);
  if (m_showArrow)
    for (int arrow = PrevYear; arrow <= NextYear; ++arrow)
      DrawArrow(p, m_arrowRects[arrow], arrow, m_colors.ArrowColor());
}

void MonthCalendar::PaintWeekRow(QPainter& p) {
  if (FlatSkin(m_skin))
    p.fillRect(m_weekRect, m_colors.WeekBackColor());
  else
    FillGradient(p, m_weekRect, m_colors.WeekBackGroupColorStart(), m_colors.WeekBackGroupColorEnd(), fdTopToBottom,
                 m_weekRect.height());
  const CalendarFont& font = m_colors.WeekTextFont();
  for (int i = 0; i < 7; ++i) {
    // With ISO weeks the columns run Monday (1) to Sunday (7); otherwise they run Sunday (0) to
    // Saturday (6), which is why both 0 and 7 get the Sunday colour.
    const int weekday = m_useIso8601 ? i + 1 : i;
    QColor color = font.color;
    if (weekday == 0 || weekday == 7)
      color = m_colors.SundayColor();
    else if (weekday == 6)
      color = m_colors.SaturdayColor();
    const QString name = m_enWeekName    ? EnWeekDayName(weekday, false)
                         : m_oneWeekName ? ShortWeekName(weekday)
                                         : WeekName(weekday);
    DrawText(p, QRect(i * m_cellW, m_weekRect.top(), m_cellW, m_weekRect.height()), Qt::AlignCenter, name, font, color);
  }
  if (!m_showGrid) {
    p.setPen(font.color);
    const int y = m_weekRect.bottom() - 2;
    p.drawLine(2, y, width() - 2, y);
  }
}

// Layering order: background, image stretched to the day area, large month number, border, grid,
// then the 42 cells, so cell contents sit on top of the grid.
void MonthCalendar::PaintDayArea(QPainter& p) {
  p.fillRect(m_dayRect, m_colors.DayBackColor());
  if (m_showBackImage && !m_backImage.isNull()) p.drawPixmap(m_dayRect, m_backImage);
  if (m_showBackMonth) {
    const QRect band(0, m_dayRect.top(), width(), m_dayRect.height());
    DrawText(p, band, Qt::AlignCenter, QString::number(m_date.month()), m_colors.BackMonthTextFont(),
             m_colors.BackMonthTextFont().color);
  }
  if (m_showBorder) {
    p.setPen(m_colors.BorderColor());
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  if (m_showGrid) {
    p.setPen(m_colors.GridColor());
    // Six vertical lines separate the seven columns and run up through the week row; six
    // horizontal lines start just below the week row.
    for (int i = 1; i <= 6; ++i) p.drawLine(i * m_cellW, m_weekRect.top(), i * m_cellW, m_dayRect.bottom());
    for (int i = 0; i < 6; ++i) {
      const int y = m_weekRect.bottom() + 1 + i * m_cellH;
      p.drawLine(0, y, width(), y);
    }
  }
  for (int i = 0; i < 42; ++i) PaintCell(p, i);
}

void MonthCalendar::PaintCell(QPainter& p, int index) {
  // The cells cover 42 consecutive days from m_firstDay, so days of the neighbouring months appear
  // too, in the trailing colour.
  const QDate day = m_firstDay.addDays(index);
  const QRect cell = CellRect(index);
  const bool inMonth = day.month() == m_date.month();
  // Text colour precedence: trailing days first, then Sunday, then Saturday, else the day font
  // colour. On flat skins the selected day overrides this below.
  QColor dayColor = m_colors.DayTextFont().color;
  if (!inMonth)
    dayColor = m_colors.TrailingTextColor();
  else if (day.dayOfWeek() == Qt::Sunday)
    dayColor = m_colors.SundayColor();
  else if (day.dayOfWeek() == Qt::Saturday)
    dayColor = m_colors.SaturdayColor();

  const QColor mark = MarkColor(day);
  // A mark fills the cell before the selection fill and today's frame, so both draw over it.
  // Gradient skins fade from the mark to the selection end colour.
  if (mark.isValid()) {
    if (FlatSkin(m_skin))
      p.fillRect(cell, mark);
    else
      FillGradient(p, cell.adjusted(1, 1, 0, -1), mark, m_colors.SelDateFillColorEnd(), m_colors.FillDirction(),
                   cell.height());
  }
  if (day == m_date) {
    // Set as a side effect of painting, so it holds the selected cell's rectangle as of the last
    // paint.
    m_selectedRect = cell;
    if (FlatSkin(m_skin)) {
      p.fillRect(cell, m_colors.HightlightBackColor());
      dayColor = m_colors.HightlightTextColor();
      p.save();
      QPen focus(m_colors.HightlightTextColor());
      focus.setStyle(Qt::DotLine);
      p.setPen(focus);
      p.setBrush(Qt::NoBrush);
      p.drawRect(cell.adjusted(2, 2, -3, -3));
      p.restore();
    } else {
      FillGradient(p, cell.adjusted(1, 1, 0, -1), m_colors.SelDateFillColorStart(), m_colors.SelDateFillColorEnd(),
                   m_colors.FillDirction(), cell.height());
    }
  }
  // Today comes from the application clock and gets a red frame over whatever fill the cell
  // already has.
  if (day == Clock::currentDate()) {
    p.setPen(Qt::red);
    p.setBrush(Qt::NoBrush);
    p.drawRect(cell.adjusted(0, 0, -1, -1));
  }
  DrawText(p, m_dayNumberRect.translated(cell.topLeft()), Qt::AlignCenter, QString::number(day.day()),
           m_colors.DayTextFont(), dayColor);

  // When lunar and festival texts use the same band style, only one is drawn: the festival if the
  // day has one, otherwise the lunar text.
  const bool shared = !m_ftvRect.isEmpty() && m_lunarStyle == m_ftvStyle;
  const QString festival = m_ftvRect.isEmpty() ? QString() : DisplayedFestivalText(day);
  const auto drawLunar = [&] {
    if (m_lunarRect.isEmpty()) return;
    const QString text = LunarTextOf(day);
    if (text.isEmpty()) return;
    QColor color = m_colors.LunarTextFont().color;
    // Solar-term days use the term colour, but days outside the month always fall back to the
    // trailing colour.
    if (!SolarTermOfDate(day).isEmpty()) color = m_colors.LunarTermColor();
    if (!inMonth) color = m_colors.TrailingTextColor();
    DrawCellText(p, m_lunarRect.translated(cell.topLeft()), m_lunarStyle == csRight, text, m_colors.LunarTextFont(),
                 color);
  };
  const auto drawFestival = [&] {
    if (festival.isEmpty()) return;
    QColor color = m_colors.FtvTextFont().color;
    const QColor festivalColor = GetFestivalText(day).color;
    // A festival's own valid colour replaces the festival font colour.
    if (festivalColor.isValid()) color = festivalColor;
    if (!inMonth) color = m_colors.TrailingTextColor();
    DrawCellText(p, m_ftvRect.translated(cell.topLeft()), m_ftvStyle == csRight, festival, m_colors.FtvTextFont(),
                 color);
  };
  if (!shared) {
    drawLunar();
    drawFestival();
  } else if (!festival.isEmpty()) {
    drawFestival();
  } else {
    drawLunar();
  }
}

void MonthCalendar::DrawCellText(QPainter& p, const QRect& band, bool onRight, const QString& text, const CalendarFont& font,
                               const QColor& color) {
  // Bottom style centres the text horizontally at the top of the band. Right style aligns it left
  // and centres it vertically, or, with vertical text, stacks one character per line.
  if (!onRight) {
    DrawText(p, band, Qt::AlignHCenter | Qt::AlignTop, text, font, color);
    return;
  }
  if (!m_showVertical) {
    DrawText(p, band, Qt::AlignLeft | Qt::AlignVCenter, text, font, color);
    return;
  }
  const QFontMetrics metrics(font.font, this);
  const int line = metrics.height();
  // Stacking starts a third of the way down the band, minus one line, and draws at most three
  // characters. A 60-pixel band with 12-pixel lines places them at 8, 20 and 32 from the top.
  int y = band.top() + band.height() / 3 - line;
  for (int i = 0; i < std::min<qsizetype>(3, text.size()); ++i, y += line)
    DrawText(p, QRect(band.left() + 2, y, band.width() - 2, line), Qt::AlignLeft | Qt::AlignTop, text.mid(i, 1), font,
             color);
}

}  // namespace vm
