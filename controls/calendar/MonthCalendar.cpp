/*
 * A month calendar widget with a title row, a weekday row and a 6 by 7 day grid. m_date is the
 * selected day and m_firstDay the date shown in the first cell; ComputeFirstDay recomputes
 * m_firstDay whenever the month or the week start changes. Layout splits the widget into sevenths
 * and eighths and places the day number, lunar and festival bands inside a cell according to the
 * two styles. Layout also sizes fonts when asked and places the arrow rects; setters that change
 * geometry call Layout, and the rest only repaint. Mouse presses, drags and keys all end in
 * SetDate, which enforces the year range and emits OnChange. Hovering fills a CalendarHint with
 * date, lunar, stem-branch and festival text.
 */
#include "controls/calendar/MonthCalendar.h"

#include "controls/SystemColors.h"
#include "controls/calendar/CalendarFonts.h"
#include "platform/system/Clock.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QScreen>

namespace vm {
namespace {

const QLocale& Chinese() {
  // Built once on first use and shared by FitFonts and DayHintText.
  static const QLocale locale(QLocale::Chinese, QLocale::China);
  return locale;
}

}  // namespace

// m_date is set in the initializer list because ComputeFirstDay reads it.
MonthCalendar::MonthCalendar(QWidget* parent) : QWidget(parent), m_date(Clock::currentDate()) {
  setFont(UiFont(QStringLiteral("SimSun")));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  m_hint = new CalendarHint(this);
  m_hint->hide();
  m_colors.SetOnChange([this] { ColorsChanged(); });
  // The size is set before Layout so the first layout sees it: 300/7 = 42 by 210/8 = 26 per cell.
  resize(300, 210);
  ComputeFirstDay();
  Layout();
}

MonthCalendar::~MonthCalendar() = default;

void MonthCalendar::SetDate(const QDate& value) {
  // Invalid dates and years outside 1900–2100 are dropped silently, so arrows and keys stop at the
  // range ends.
  if (!value.isValid() || value.year() < 1900 || value.year() > 2100) return;
  // Setting the same date emits no OnChange.
  if (value == m_date) return;
  m_date = value;
  // The month may have changed, so the first grid cell is recomputed.
  ComputeFirstDay();
  emit OnChange();
  update();
}

void MonthCalendar::SetFtvList(const FestivalList& list) {
  // Guards against assigning the list to itself.
  if (&list == &m_ftvList) return;
  m_ftvList.Assign(list);
  update();
}

void MonthCalendar::SetLunarCalStyle(TmbCalStyle style) {
  if (style == m_lunarStyle) return;
  m_lunarStyle = style;
  Layout();
  update();
}

void MonthCalendar::SetFtvCalStyle(TmbCalStyle style) {
  if (style == m_ftvStyle) return;
  m_ftvStyle = style;
  Layout();
  update();
}

void MonthCalendar::SetVerticalScale(double scale) {
  // Near-zero scales are refused because Layout divides the cell size by them.
  if (scale == m_verticalScale || std::abs(scale) < 0.001) return;
  m_verticalScale = scale;
  Layout();
  update();
}

void MonthCalendar::SetHorizonScale(double scale) {
  if (scale == m_horizonScale || std::abs(scale) < 0.001) return;
  m_horizonScale = scale;
  Layout();
  update();
}

void MonthCalendar::SetAutoFontSize(bool on) {
  if (on == m_autoFontSize) return;
  m_autoFontSize = on;
  Layout();
  update();
}

void MonthCalendar::SetUseISO8601(bool on) {
  if (on == m_useIso8601) return;
  m_useIso8601 = on;
  ComputeFirstDay();
  update();
}

void MonthCalendar::SetShowArrow(bool on) {
  if (on == m_showArrow) return;
  m_showArrow = on;
  Layout();
  update();
}

void MonthCalendar::SetShowHint(bool on) {
  m_showHint = on;
  // Layout is unaffected; turning hints off hides any visible hint at once.
  if (!on) m_hint->hide();
}

void MonthCalendar::SetBackImage(const QPixmap& image) {
  m_backImage = image;
  update();
}

// A shared helper for flags that only need a repaint.
void MonthCalendar::SetFlag(bool& member, bool value) {
  if (member == value) return;
  member = value;
  update();
}

void MonthCalendar::ColorsChanged() {
  QPalette palette = this->palette();
  // Mirrors the day background into the palette's Window role and the day font into the widget
  // font.
  palette.setColor(QPalette::Window, m_colors.DayBackColor());
  setPalette(palette);
  setFont(m_colors.DayTextFont().font);
  update();
}

void MonthCalendar::SetSkinStyle(TmbSkinStyle skin) {
  if (skin == m_skin) return;
  m_skin = skin;
  ApplySkin();
  Layout();
  update();
}

// Writes colours and style fields directly rather than through the setters, so SetSkinStyle runs
// Layout afterwards. lsWindows changes only colours.
void MonthCalendar::ApplySkin() {
  MonthCalendarColors& c = m_colors;
  CalendarFont day = c.DayTextFont();
  switch (m_skin) {
    case lsOffice:
      c.m_weekGroupStart = syscolor::BtnFace();
      c.m_weekGroupEnd = syscolor::Window();
      c.m_selFillStart = QColor(0xC7, 0xDA, 0xEB);  // $EBDAC7, blue in the high byte
      c.m_selFillEnd = QColor(0xF2, 0xF7, 0xFB);
      m_showGrid = true;
      c.m_titleBack = syscolor::BtnShadow();
      m_ftvStyle = m_lunarStyle = csNone;
      m_oneWeekName = m_showBorder = true;
      m_showBackMonth = false;
      day.font.setFamilies(UiFont(QStringLiteral("Arial")).families());
      day.font.setBold(false);
      break;
    case lsClassic:
      c.m_titleBack = syscolor::BtnShadow();
      m_showGrid = false;
      m_ftvStyle = m_lunarStyle = csNone;
      m_oneWeekName = m_showBorder = true;
      m_showBackMonth = false;
      day.font.setFamilies(UiFont(QStringLiteral("MS Sans Serif")).families());
      day.font.setBold(false);
      c.m_highlightBack = syscolor::ScrollBar();
      c.m_highlightText = Qt::black;
      break;
    case lsWindows:
      c.m_weekGroupStart = c.m_selFillStart = syscolor::BtnFace();
      c.m_weekGroupEnd = c.m_selFillEnd = syscolor::Window();
      break;
    case lsNone:
      m_showGrid = false;
      c.m_titleBack = syscolor::BtnShadow();
      m_ftvStyle = csBottom;
      m_lunarStyle = csRight;
      m_oneWeekName = m_showBorder = false;
      m_showBackMonth = true;
      day.font.setFamilies(UiFont(QStringLiteral("Arial Black")).families());
      day.font.setBold(true);
      c.m_highlightBack = syscolor::ActiveCaption();
      c.m_highlightText = Qt::white;
      break;
  }
  // The edited copy of the day font is written back once, after the switch.
  c.m_dayFont = day;
  ColorsChanged();
}

void MonthCalendar::ComputeFirstDay() {
  const QDate first(m_date.year(), m_date.month(), 1);
  // Qt::Monday is 1 and Qt::Sunday is 7, the same numbering that dayOfWeek uses.
  const int weekStart = m_useIso8601 ? Qt::Monday : Qt::Sunday;
  // For example, a month starting on Wednesday (3) with a Sunday week start gives (3 - 7 + 7) % 7
  // = 3, so the grid begins 3 days earlier.
  int back = (first.dayOfWeek() - weekStart + 7) % 7;
  if (back == 0) back = 7;  // a whole week of the previous month comes first
  m_firstDay = first.addDays(-back);
}

void MonthCalendar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

void MonthCalendar::Layout() {
  // Integer division leaves up to 6 px on the right and 7 px at the bottom that no cell covers.
  m_cellW = width() / 7;
  // There are eight rows: the title, the weekdays and six rows of days.
  m_cellH = height() / 8;
  const int W = m_cellW, H = m_cellH;
  m_titleRect = QRect(0, 0, width(), H);
  m_weekRect = QRect(0, H, width(), H);
  m_dayRect = QRect(0, 2 * H, width(), height() - 2 * H);

  // R is the width of the right band and B the height of the bottom band inside one cell. For
  // example, W = 42 with a horizontal scale of 3 gives R = 14.
  const int R = int(std::lround(W / m_horizonScale));
  const int B = int(std::lround(H / m_verticalScale));
  const QRect bottomBand(0, H - B, W, B);
  const QRect rightBandShort(W - R, 0, R, H - B);
  const QRect rightBandFull(W - R, 0, R, H);
  // Both rects are reset, so an unused band stays empty; FitFonts and the festival sampling test
  // for that.
  m_lunarRect = m_ftvRect = QRect();
  switch (m_lunarStyle) {
    case csBottom:
      m_lunarRect = bottomBand;
      if (m_ftvStyle == csBottom) {
        m_dayNumberRect = QRect(0, 0, W, H - B);
        m_ftvRect = bottomBand;
      } else if (m_ftvStyle == csRight) {
        m_dayNumberRect = QRect(0, 0, W - R, H - B);
        m_ftvRect = rightBandShort;
      } else {
        m_dayNumberRect = QRect(0, 0, W, H - B);
      }
      break;
    case csRight:
      if (m_ftvStyle == csBottom) {
        m_dayNumberRect = QRect(0, 0, W - R, H - B);
        m_lunarRect = rightBandShort;
        m_ftvRect = bottomBand;
      } else {
        // When the lunar and festival texts are both on the right, they share the same full-height
        // band.
        m_dayNumberRect = QRect(0, 0, W - R, H);
        m_lunarRect = rightBandFull;
        if (m_ftvStyle == csRight) m_ftvRect = rightBandFull;
      }
      break;
    case csNone:
      if (m_ftvStyle == csBottom) {
        m_dayNumberRect = QRect(0, 0, W, H - B);
        m_ftvRect = bottomBand;
      } else if (m_ftvStyle == csRight) {
        m_dayNumberRect = QRect(0, 0, W - R, H);
        m_ftvRect = rightBandFull;
      } else {
        m_dayNumberRect = QRect(0, 0, W, H);
      }
      break;
  }

  if (m_autoFontSize) FitFonts();

  // The default byte budget applies when there is no horizontal festival band.
  m_longestFtvBytes = 6;
  const bool ftvVertical = m_ftvStyle == csRight && m_showVertical;
  if (!m_ftvRect.isEmpty() && !ftvVertical) {
    const QFontMetrics metrics(m_colors.m_ftvFont.font, this);
    QString sample = QStringLiteral("九九九");
    // The sample grows until it overflows the band, so it ends one character too long, and 2 is
    // taken off its byte length. If even three characters don't fit the height, the loop never
    // runs.
    while (metrics.horizontalAdvance(sample) <= m_ftvRect.width() && metrics.height() <= m_ftvRect.height())
      sample += QStringLiteral("九");
    m_longestFtvBytes = GbkByteLength(sample) - 2;
  }

  for (QRect& r : m_arrowRects) r = QRect();
  if (m_showArrow) {
    QFont arrowFont = m_colors.m_titleFont.font;
    // The arrows use 3/5 of the title point size, never below 1.
    arrowFont.setPointSize(std::max(1, arrowFont.pointSize() * 3 / 5));
    const QFontMetrics metrics(arrowFont, this);
    const QSize size(metrics.horizontalAdvance(QStringLiteral("《")), metrics.height());
    const int top = (m_titleRect.height() - size.height()) / 2;
    // The previous-year and previous-month arrows start 5 px from the left with a 1 px gap. The
    // next arrows mirror them from the right edge, with NextYear outermost.
    m_arrowRects[PrevYear] = QRect(QPoint(5, top), size);
    m_arrowRects[PrevMonth] = QRect(QPoint(5 + size.width() + 1, top), size);
    m_arrowRects[NextYear] = QRect(QPoint(width() - 5 - size.width(), top), size);
    m_arrowRects[NextMonth] = QRect(QPoint(width() - 5 - 2 * size.width() - 1, top), size);
  }
}

void MonthCalendar::FitFonts() {
  const int W = m_cellW, H = m_cellH;
  MonthCalendarColors& c = m_colors;
  const auto fit = [this](CalendarFont& f, const QString& sample, double w, double h) {
    // Each font gets the point size that makes its sample fit the given width and height, rounded
    // to whole pixels.
    f.font.setPointSize(FitFontPointSize(f.font, sample, int(std::lround(w)), int(std::lround(h)), this));
  };
  fit(c.m_backMonthFont, QStringLiteral("9"), m_dayRect.width(), m_dayRect.height() * 0.9);
  fit(c.m_titleFont, m_date.toString(QStringLiteral("yyyy年MM月")), m_titleRect.width(), m_titleRect.height() * 0.8);
  if (m_oneWeekName)
    fit(c.m_weekFont, QString::number(m_date.day()), 0.8 * W, 0.8 * H);
  else
    // The locale's weekday form, 星期三, as the names are drawn.
    fit(c.m_weekFont, Chinese().dayName(m_date.dayOfWeek(), QLocale::LongFormat), 0.9 * W, H);
  fit(c.m_dayFont, m_date.toString(QStringLiteral("dd")), m_dayNumberRect.width(), m_dayNumberRect.height());
  const bool lunarRight = m_lunarStyle == csRight;
  if (!m_lunarRect.isEmpty()) {
    // Vertical text stacks characters, so one character must fit a third of the band height.
    if (lunarRight && m_showVertical)
      fit(c.m_lunarFont, QStringLiteral("九"), m_lunarRect.width(), m_lunarRect.height() / 3.0);
    else
      fit(c.m_lunarFont, QStringLiteral("九九九"), m_lunarRect.width(), m_lunarRect.height());
  }
  if (!m_ftvRect.isEmpty()) {
    if (m_ftvStyle == csRight && m_showVertical)
      fit(c.m_ftvFont, QStringLiteral("九"), m_ftvRect.width(), m_ftvRect.height() / 3.0);
    else if (m_ftvStyle == csRight)
      fit(c.m_ftvFont, QStringLiteral("九九九"), m_ftvRect.width(), m_ftvRect.height());
    else
      fit(c.m_ftvFont, QStringLiteral("九九九九九九"), m_ftvRect.width(), m_ftvRect.height());
  }
  // The fitted day font becomes the widget font.
  setFont(c.m_dayFont.font);
}

QRect MonthCalendar::CellRect(int index) const {
  // Only the 42 grid cells exist; dates outside the grid give an empty rect through CellRectOf.
  if (index < 0 || index >= 42) return {};
  // For example, index 10 is column 3 of the second day row.
  return QRect(index % 7 * m_cellW, m_dayRect.top() + index / 7 * m_cellH, m_cellW, m_cellH);
}

QRect MonthCalendar::CellRectOf(const QDate& date) const { return CellRect(int(m_firstDay.daysTo(date))); }

QDate MonthCalendar::DayAt(const QPoint& pos) const {
  // Zero-sized cells before a real layout would divide by zero.
  if (m_cellW <= 0 || m_cellH <= 0 || pos.x() < 0 || pos.y() < m_dayRect.top()) return {};
  const int column = pos.x() / m_cellW;
  const int row = (pos.y() - m_dayRect.top()) / m_cellH;
  // The pixels left over right of and below the grid select nothing.
  if (column >= 7 || row >= 6) return {};
  // For example, column 2 in row 1 is m_firstDay plus 9 days.
  return m_firstDay.addDays(column + 7 * row);
}

int MonthCalendar::ArrowAt(const QPoint& pos) const {
  for (int i = 0; i < 4; ++i)
    if (m_arrowRects[i].contains(pos)) return i;
  return -1;
}

FestivalList::Festival MonthCalendar::GetFestivalText(const QDate& date) const {
  QStringList names;
  QColor color;
  // Names are collected in lookup order, and the colour comes from the first festival with a name.
  const auto take = [&](const FestivalList::Festival& festival) {
    if (festival.name.isEmpty()) return;
    names << festival.name;
    if (!color.isValid()) color = festival.color;
  };
  const MonthCalendarLunarDate lunar = SolarToLunar(date);
  const MonthCalendarLunarDate next = SolarToLunar(date.addDays(1));
  // On a day whose next day falls in another lunar month or leap state, the next month is also
  // looked up with "00" appended; next month 1 gives "0100".
  if (lunar.Month != next.Month || lunar.Leap != next.Leap)
    take(m_ftvList.LunarFestival(QStringLiteral("%1").arg(next.Month, 2, 10, QLatin1Char('0')) + QStringLiteral("00")));
  take(m_ftvList.LunarFestival(lunar));
  take(m_ftvList.SolarFestival(date));
  take(m_ftvList.WeekFestival(date));
  return {names.join(u' '), color};
}

QColor MonthCalendar::MarkColor(const QDate& date) const {
  // The first valid mark colour wins, in the order lunar, then solar, then week.
  QColor color = m_ftvList.LunarMark(SolarToLunar(date));
  if (!color.isValid()) color = m_ftvList.SolarMark(date);
  if (!color.isValid()) color = m_ftvList.WeekMark(date);
  return color;
}

QString MonthCalendar::DisplayedFestivalText(const QDate& date) const {
  // Cut to the byte budget that Layout computed from the festival band width.
  return TruncateByBytes(GetFestivalText(date).name, m_longestFtvBytes);
}

QString MonthCalendar::LunarTextOf(const QDate& date) const {
  // A solar term takes precedence. Otherwise m_chineseEar shows the day's stem-branch name, and
  // the rest show the lunar day, or the month name on day 1.
  const QString term = SolarTermOfDate(date);
  if (!term.isEmpty()) return term;
  if (m_chineseEar) {
    GanZhiIndex index;
    return GetGanZhiIndex(date, &index) ? GanZhiName(index.Day) : QString();
  }
  const MonthCalendarLunarDate lunar = SolarToLunar(date);
  if (lunar.IsZero()) return {};
  return lunar.Day == 1 ? LunarMonthName(lunar.Month, lunar.Leap) : LunarDayName(lunar.Day);
}

QString MonthCalendar::DayHintText(const QDate& date) const {
  QStringList lines;
  lines << QStringLiteral("公元= ") + date.toString(QStringLiteral("yyyy年M月d日 ")) +
               Chinese().dayName(date.dayOfWeek(), QLocale::LongFormat) + QStringLiteral("  第") +
               QString::number(WeekNumberOf(date)) + QStringLiteral("周");
  // Days outside the lunar table have no lunar date or stem-branch names.
  const MonthCalendarLunarDate lunar = SolarToLunar(date);
  if (!lunar.IsZero())
    lines << QStringLiteral("农历= ") + LunarYearText(lunar.Year) + LunarMonthName(lunar.Month, lunar.Leap) +
                 LunarDayName(lunar.Day);
  GanZhiIndex index;
  if (GetGanZhiIndex(date, &index))
    lines << QStringLiteral("干支= ") + GanZhiName(index.Year) + u'(' + AnimalName(index.Year) + QStringLiteral(")年") +
                 GanZhiName(index.Month) + QStringLiteral("月") + GanZhiName(index.Day) + QStringLiteral("日");
  const QString festivals = GetFestivalText(date).name;
  if (!festivals.isEmpty()) lines << QStringLiteral("节日= ") + festivals;
  return lines.join(u'\n');
}

void MonthCalendar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  m_leftDown = true;
  const QPoint pos = event->position().toPoint();
  const QDate day = DayAt(pos);
  if (day.isValid()) {
    // Only a click on a different day marks the change as user selection.
    if (day != m_date) m_selecting = true;
    SetDate(day);
    return;
  }
  // The arrows are tested only when the press missed the day grid.
  switch (ArrowAt(pos)) {
    case PrevYear:
      SetDate(m_date.addYears(-1));
      break;
    case PrevMonth:
      SetDate(m_date.addMonths(-1));
      break;
    case NextMonth:
      SetDate(m_date.addMonths(1));
      break;
    case NextYear:
      SetDate(m_date.addYears(1));
      break;
    default:
      break;
  }
}

void MonthCalendar::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // m_leftDown limits drag selection to presses that started on this widget.
  if (m_leftDown && (event->buttons() & Qt::LeftButton)) {
    const QDate day = DayAt(pos);
    if (day.isValid() && day != m_date) {
      m_selecting = true;
      SetDate(day);
    }
  }
  // Mouse tracking, enabled in the constructor, lets the hint follow the pointer even with no
  // button held.
  if (m_showHint) UpdateHint(event->globalPosition().toPoint());
  QWidget::mouseMoveEvent(event);
}

void MonthCalendar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    m_selecting = false;
    const bool wasDown = m_leftDown;
    m_leftDown = false;
    // OnClick fires only when the press began here and the release is still inside the widget.
    if (wasDown && rect().contains(event->position().toPoint())) emit OnClick();
  }
  QWidget::mouseReleaseEvent(event);
}

void MonthCalendar::keyPressEvent(QKeyEvent* event) {
  // Keys with modifiers go to the base class untouched.
  if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
    QWidget::keyPressEvent(event);
    return;
  }
  QDate target;
  switch (event->key()) {
    case Qt::Key_PageUp:
      target = m_date.addMonths(-1);
      break;
    case Qt::Key_PageDown:
      target = m_date.addMonths(1);
      break;
    case Qt::Key_Home:
      target = QDate(m_date.year(), m_date.month(), 1);
      break;
    case Qt::Key_End:
      target = QDate(m_date.year(), m_date.month(), m_date.daysInMonth());
      break;
    case Qt::Key_Left:
      target = m_date.addDays(-1);
      break;
    case Qt::Key_Right:
      target = m_date.addDays(1);
      break;
    case Qt::Key_Up:
      // Moving by a week may cross into another month; SetDate then recomputes the first cell.
      target = m_date.addDays(-7);
      break;
    case Qt::Key_Down:
      target = m_date.addDays(7);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      m_selecting = true;
      emit OnClick();
      event->accept();
      return;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  // m_selecting is set even if SetDate rejects an out-of-range target.
  m_selecting = true;
  SetDate(target);
  event->accept();
}

void MonthCalendar::UpdateHint(const QPoint& globalPos) {
  const QPoint pos = mapFromGlobal(globalPos);
  // Days are looked up only inside the day area, which excludes the title and weekday rows.
  const QDate day = m_dayRect.contains(pos) ? DayAt(pos) : QDate();
  const int arrow = day.isValid() ? -1 : ArrowAt(pos);
  if (!day.isValid() && arrow < 0) {
    m_hint->hide();
    m_hintDay = QDate();
    m_hintArrow = -1;
    return;
  }
  // The same target with a visible hint skips the rebuild and move, so the hint stays put while
  // the pointer is inside one cell.
  if (day == m_hintDay && arrow == m_hintArrow && m_hint->isVisible()) return;
  m_hintDay = day;
  m_hintArrow = arrow;
  // Indexed by the value from ArrowAt, which is the position in m_arrowRects.
  static const char16_t* const kArrowHints[4] = {u"上一年", u"上一月", u"下一月", u"下一年"};
  m_hint->SetText(day.isValid() ? DayHintText(day) : QString::fromUtf16(kArrowHints[arrow]));
  // The hint is offset 16 px from the pointer and pushed back inside the screen's right and bottom
  // edges.
  QPoint at = globalPos + QPoint(16, 16);
  if (const QScreen* screen = QGuiApplication::screenAt(globalPos)) {
    const QRect area = screen->geometry();
    if (at.x() + m_hint->width() > area.right()) at.setX(area.right() - m_hint->width());
    if (at.y() + m_hint->height() > area.bottom()) at.setY(area.bottom() - m_hint->height());
  }
  m_hint->move(at);
  m_hint->show();
  m_hint->raise();
}

void MonthCalendar::leaveEvent(QEvent* event) {
  m_hint->hide();
  // Clearing the target makes the next hover rebuild and show the hint.
  m_hintDay = QDate();
  m_hintArrow = -1;
  QWidget::leaveEvent(event);
}

void MonthCalendar::hideEvent(QHideEvent* event) {
  m_hint->hide();
  QWidget::hideEvent(event);
}

}  // namespace vm
