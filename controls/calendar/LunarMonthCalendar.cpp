/*
 * Builds and drives the lunar month view. SetDateTime is the hub: it moves the steppers, asks
 * ChineseCalendarDate for the lunar texts of the date and of every day of its month, fills the
 * cell records and week numbers, updates the title labels, redraws and emits OnChange. The
 * steppers, jump menus, title links and grid selection all end in SetDateTime, the steppers and
 * menus through GoTo, which first finds a valid date. Setters either repaint the grid, re-render
 * the background, or refill the cells by replaying the current date. The grid calls back through
 * its CanSelect and DrawCell callbacks.
 */
#include "controls/calendar/LunarMonthCalendar.h"

#include "controls/UpDownButton.h"
#include "controls/calendar/CalendarFonts.h"
#include "controls/calendar/LunarMonthGrid.h"
#include "platform/system/Clock.h"

#include <QActionGroup>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vm {
namespace {

// One shared Chinese (China) locale, built on first use, for the month names of the month menu.
const QLocale& Chinese() {
  static const QLocale locale(QLocale::Chinese, QLocale::China);
  return locale;
}

// A label at `at`, sized to its text, drawn in `color` through the WindowText palette role; `link`
// only adds the hand cursor, since clicks are handled by this widget's event filter.
QLabel* MakeLabel(QWidget* parent, const QString& text, const QPoint& at, const QFont& font, const QColor& color,
                  bool link) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  label->move(at);
  label->adjustSize();
  if (link) label->setCursor(Qt::PointingHandCursor);
  return label;
}

// UiFont with the underline flag added on top, for the link labels.
QFont Font(const QString& family, int pointSize, bool bold = false, bool underline = false) {
  QFont font = UiFont(family, pointSize, bold);
  font.setUnderline(underline);
  return font;
}

}  // namespace

LunarMonthCalendar::LunarMonthCalendar(QWidget* parent) : QWidget(parent) {
  // The two cell fonts; the widget's own font is SimSun 9, like the plain labels.
  m_fontDate = Font(QStringLiteral("SimHei"), 9, true);
  m_fontCnDate = Font(QStringLiteral("SimSun"), 9);
  setFont(Font(QStringLiteral("SimSun"), 9));
  resize(313, 253);
  setAttribute(Qt::WA_OpaquePaintEvent);

  // The grid geometry here is the title layout at the 313 x 253 design size; ApplyTitle sets it
  // again from the real size.
  m_grid = new LunarMonthGrid(this);
  m_grid->setGeometry(8, 40, 298, 186);
  m_grid->CanSelect = [this](int column, int row) { return CanSelectCell(column, row); };
  m_grid->DrawCell = [this](QPainter& p, int column, int row, const QRect& rect, bool current) {
    DrawCell(p, column, row, rect, current);
  };
  connect(m_grid, &LunarMonthGrid::CellSelected, this, &LunarMonthCalendar::CellSelected);
  connect(m_grid, &LunarMonthGrid::CellClicked, this, &LunarMonthCalendar::CellClicked);
  // Marks that a press reached the grid since the pointer last left; CellSelected emits
  // OnDateClick only while this holds.
  connect(m_grid, &LunarMonthGrid::Pressed, this, [this] { m_pressedSinceLeave = true; });
  // The grid only asks for this menu when the title is hidden, since ApplyTitle gives it a custom
  // context menu policy only then.
  connect(m_grid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { m_yearMenu->popup(m_grid->mapToGlobal(pos)); });

  m_lblToday = MakeLabel(this, QStringLiteral("今天"), {272, 18}, Font(QStringLiteral("SimSun"), 9, false, true),
                         Qt::blue, true);
  m_lblMonth = new QLabel(this);
  m_lblMonth->setFont(Font(QStringLiteral("Arial"), 24, true));
  m_lblMonth->setAlignment(Qt::AlignRight | Qt::AlignBottom);
  // Bottom at 39 as designed; taller where the font's line needs it (Arial's
  // stand-ins are), so the digit's bottom is not cut.
  const int monthHeight = std::max(36, m_lblMonth->fontMetrics().height());
  m_lblMonth->setGeometry(2, 39 - monthHeight, 42, monthHeight);
  m_lblMonth->setCursor(Qt::PointingHandCursor);
  SetLabelColor(m_lblMonth, QColor(0x80, 0x80, 0xC0));
  m_lblMonthUnit = MakeLabel(this, QStringLiteral("月"), {45, 20}, Font(QStringLiteral("SimSun"), 9), Qt::black, true);
  m_lblYear = MakeLabel(this, QString(), {120, 0}, Font(QStringLiteral("Arial Black"), 22, true), Qt::blue, true);
  m_lblYearUnit = MakeLabel(this, QStringLiteral("年"), {205, 18}, Font(QStringLiteral("SimSun"), 9), Qt::black, true);
  m_lblInfo = MakeLabel(this, QString(), {10, 236}, Font(QStringLiteral("SimSun"), 9), QColor(0x80, 0x80, 0x80), false);
  m_lblClear =
      MakeLabel(this, QStringLiteral("清空"), {272, 236}, Font(QStringLiteral("SimSun"), 9, true, true), Qt::red, true);
  m_lblClear->setVisible(false);
  // Left-button releases on these labels are caught in eventFilter; the info label is not a link
  // and is left out.
  for (QLabel* label : {m_lblToday, m_lblMonth, m_lblMonthUnit, m_lblYear, m_lblYearUnit, m_lblClear})
    label->installEventFilter(this);
  // A right click on the month number or its unit opens the month menu, on the year or its unit
  // the year menu.
  for (QLabel* label : {m_lblMonth, m_lblMonthUnit, m_lblYear, m_lblYearUnit}) {
    label->setContextMenuPolicy(Qt::CustomContextMenu);
    const bool month = label == m_lblMonth || label == m_lblMonthUnit;
    connect(label, &QWidget::customContextMenuRequested, this, [this, label, month](const QPoint& pos) {
      (month ? m_monthMenu : m_yearMenu)->popup(label->mapToGlobal(pos));
    });
  }

  m_monthUpDown = new UpDownButton(this);
  m_monthUpDown->move(60, 10);
  // 0 and 13 are one step past December and January; MonthStep turns them into a year change.
  m_monthUpDown->SetRange(0, 13);
  connect(m_monthUpDown, &UpDownButton::Clicked, this, [this] { MonthStep(); });
  m_yearUpDown = new UpDownButton(this);
  m_yearUpDown->move(220, 10);
  // These bounds also decide which years SetDateTime and GoTo accept.
  m_yearUpDown->SetRange(1, 2100);
  connect(m_yearUpDown, &UpDownButton::Clicked, this, [this] { YearStep(); });

  m_monthMenu = new QMenu(this);
  m_yearMenu = new QMenu(this);
  BuildMenus();
  // Needs the steppers, labels and grid made above, since SetDateTime moves and fills all of them.
  SetDateTime(Clock::currentDate());
  // Last, because it lays out every part for the current size and allocates the background image.
  SetShowTitle(true);
}

LunarMonthCalendar::~LunarMonthCalendar() = default;

// Cells run row by row from 1, seven to a row, Sunday first: k = 1 is (1, 1), k = 7 is (7, 1), k =
// 8 is (1, 2), k = 42 is (7, 6).
QPoint LunarMonthCalendar::CellPosition(int k) { return k % 7 == 0 ? QPoint(7, k / 7) : QPoint(k % 7, k / 7 + 1); }

int LunarMonthCalendar::CellNumber(int column, int row) {
  // Column 0 (week numbers), row 0 (weekday header) and column 8 (the filler) hold no day cell.
  if (column < 1 || column > 7 || row < 1 || row > 6) return 0;
  return column + 7 * (row - 1);
}

void LunarMonthCalendar::SetDateTime(const QDate& value) {
  // A null date clears the selection only: the cells and labels keep the last month, and OnChange
  // fires even if there was no date already.
  if (value.isNull()) {
    m_dateTime = QDate();
    emit OnChange();
    return;
  }
  if (value == m_dateTime) return;
  // Out-of-range or invalid dates are dropped without a signal, leaving the steppers where the
  // caller put them.
  if (!value.isValid() || value.year() < m_yearUpDown->Min() || value.year() > m_yearUpDown->Max()) return;
  m_dateTime = value;
  m_yearUpDown->SetPosition(value.year());
  m_monthUpDown->SetPosition(value.month());
  SetDate(m_cal, value);
  m_cnMonth = m_cal.CnMonth;
  m_cnDay = m_cal.CnDay;
  m_cnDate = m_cnMonth + m_cnDay;
  m_lblYear->setText(QString::number(value.year()));
  m_lblYear->adjustSize();
  m_lblMonth->setText(QString::number(value.month()));

  // Cells 40 to 42 are the extra cells of the last row: star sign (filled in FillCells),
  // stem-branch year and animal year; reset so nothing of the old year stays.
  m_cells[40] = TcnDateInf{};
  m_cells[41] = TcnDateInf{};
  m_cells[42] = TcnDateInf{};
  for (int k = 40; k <= 42; ++k) m_cells[k].inUse = true;
  m_cells[41].lunarText = m_cal.GanZhiYear;
  // Outside the lunar range the year texts stay empty rather than a bare "年".
  m_cells[42].lunarText = m_cal.Animal.isEmpty() ? QString() : m_cal.Animal + QStringLiteral("年");

  // Before 1949 the era; the lunar helper knows it only within its range, so
  // the era comes from the table itself.
  const QString era = EraNameOfYear(value.year());
  m_lblInfo->setText((value.year() < 1949 ? era : value.toString(QStringLiteral("yyyy-MM-dd"))) +
                     QStringLiteral(" 农历") + m_cnDate);
  m_lblInfo->adjustSize();

  FillCells(value);
  // Rendered after FillCells so the background sees the new year and month.
  RenderBackground();
  m_grid->update();
  update();
  emit OnChange();
}

void LunarMonthCalendar::FillCells(const QDate& date) {
  // Cells 1 to 37 are reset each time; 37 is the furthest a day can land (first weekday 7 plus 31
  // days minus 1).
  for (QString& text : m_weekTexts) text.clear();
  for (int k = 1; k <= 37; ++k) {
    TcnDateInf& cell = m_cells[k];
    // The day number text is carried over, so a cell outside the new month keeps the old text but
    // has inUse false and day 0.
    const QString dayText = cell.dayText;
    cell = TcnDateInf{};
    cell.dayText = dayText;
    const int column = CellPosition(k).x();
    cell.dayColor = column == 1 || column == 7 ? QColor(255, 0, 0) : m_colorDate;
  }
  const QDate first(date.year(), date.month(), 1);
  // Qt counts Monday 1 to Sunday 7, so Sunday gives 1 and Saturday 7, matching the Sunday-first
  // columns; a month starting on Wednesday puts day 1 in cell 4.
  const int firstWeekday = first.dayOfWeek() % 7 + 1;  // 1 = Sunday
  const int days = first.daysInMonth();
  ChineseCalendarDate dayCal;
  for (int d = 1; d <= days; ++d) {
    const QDate day(date.year(), date.month(), d);
    const int k = firstWeekday + d - 1;
    TcnDateInf& cell = m_cells[k];
    SetDate(dayCal, day);
    cell.day = d;
    cell.dayText = QString::number(d);
    cell.lunarMonth = dayCal.CnMonth;
    cell.lunarDay = dayCal.CnDay;
    // Later rules override earlier ones: the lunar day, then the lunar month name in red on its
    // first day, then a holiday, a solar term and a lunar festival, the last non-empty one
    // winning.
    cell.lunarText = dayCal.CnDay;
    cell.lunarColor = m_colorCnDate;
    if (dayCal.CnDay == QStringLiteral("初一")) {
      cell.lunarText = dayCal.CnMonth;
      cell.lunarColor = QColor(255, 0, 0);
    }
    if (!dayCal.Holiday.isEmpty()) {
      cell.lunarText = dayCal.Holiday;
      cell.lunarColor = m_colorHoliday;
    }
    if (!dayCal.SolarTerm.isEmpty()) {
      cell.lunarText = dayCal.SolarTerm;
      cell.lunarColor = m_colorLunarHolDay;
    }
    if (!dayCal.CnHoliday.isEmpty()) {
      cell.lunarText = dayCal.CnHoliday;
      cell.lunarColor = m_colorCnHolDay;
    }
    // The selected day also supplies the star-sign text of cell 40 and becomes the grid's current
    // cell.
    if (d == date.day()) {
      m_cells[40].lunarText = dayCal.Constellation;
      const QPoint position = CellPosition(k);
      m_grid->SetCurrent(position.x(), position.y());
    }
    cell.inUse = true;
  }
  FillWeekNumbers(firstWeekday, days, first);
}

// Each row shows the ISO week of its days: the week of its Monday to
// Saturday when any of them is in the month, else that of its Sunday.
void LunarMonthCalendar::FillWeekNumbers(int firstWeekday, int days, const QDate& first) {
  // Rows with no day of the month keep the empty text set by FillCells.
  for (int row = 1; row <= 6; ++row) {
    int chosen = 0;
    for (int column = 1; column <= 7; ++column) {
      const int k = CellNumber(column, row);
      // The day number this cell would hold; outside 1 to days the cell is not in the month.
      const int d = k - firstWeekday + 1;
      if (d < 1 || d > days) continue;
      // A Sunday is taken only when no later day of the row is; the first in-month day from Monday
      // on ends the search, since the ISO week starts on Monday and the Sunday before it belongs
      // to the previous week.
      if (column > 1 || chosen == 0) chosen = d;
      if (column > 1) break;
    }
    if (chosen > 0) m_weekTexts[row - 1] = QString::number(first.addDays(chosen - 1).weekNumber());
  }
}

void LunarMonthCalendar::RefillForColours() {
  // Without a date there is nothing to refill; the new colour shows with the next date set.
  if (!m_dateTime.isValid()) return;
  const QDate date = m_dateTime;
  // Clearing the date defeats SetDateTime's same-date check, so the cells are rebuilt with the new
  // colours; this also emits OnChange.
  m_dateTime = QDate();  // filled again exactly as for a new date
  SetDateTime(date);
}

void LunarMonthCalendar::SetColorDate(const QColor& c) {
  m_colorDate = c;
  RefillForColours();
}
void LunarMonthCalendar::SetColorCnDate(const QColor& c) {
  m_colorCnDate = c;
  RefillForColours();
}
void LunarMonthCalendar::SetColorHoliday(const QColor& c) {
  m_colorHoliday = c;
  RefillForColours();
}
void LunarMonthCalendar::SetColorLunarHolDay(const QColor& c) {
  m_colorLunarHolDay = c;
  RefillForColours();
}
void LunarMonthCalendar::SetColorCnHolDay(const QColor& c) {
  m_colorCnHolDay = c;
  RefillForColours();
}

// For colours read only while drawing the grid: a repaint is enough.
void LunarMonthCalendar::SetGridColor(QColor& member, const QColor& value) {
  member = value;
  m_grid->update();
}

// For the faded year and month colours, which are baked into the background image.
void LunarMonthCalendar::SetBackgroundColor(QColor& member, const QColor& value) {
  member = value;
  RenderBackground();
  update();
  m_grid->update();
}

void LunarMonthCalendar::SetColorShowFrame(const QColor& c) {
  m_colorShowFrame = c;
  // The frame colour only shows in the background when the frame is drawn.
  if (m_showFrame) {
    RenderBackground();
    update();
    m_grid->update();
  }
}

void LunarMonthCalendar::SetLabelColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

// The title colours live only in the labels' palettes, so getters read them back from there.
QColor LunarMonthCalendar::ColorTitleToday() const { return m_lblToday->palette().color(QPalette::WindowText); }
void LunarMonthCalendar::SetColorTitleToday(const QColor& c) { SetLabelColor(m_lblToday, c); }
QColor LunarMonthCalendar::ColorTitleMonth() const { return m_lblMonth->palette().color(QPalette::WindowText); }
void LunarMonthCalendar::SetColorTitleMonth(const QColor& c) { SetLabelColor(m_lblMonth, c); }
QColor LunarMonthCalendar::ColorTitleYear() const { return m_lblYear->palette().color(QPalette::WindowText); }
void LunarMonthCalendar::SetColorTitleYear(const QColor& c) { SetLabelColor(m_lblYear, c); }
QColor LunarMonthCalendar::ColorTitleSelected() const { return m_lblInfo->palette().color(QPalette::WindowText); }
void LunarMonthCalendar::SetColorTitleSelected(const QColor& c) { SetLabelColor(m_lblInfo, c); }

void LunarMonthCalendar::SetFontDate(const QFont& font) {
  m_fontDate = font;
  m_grid->update();
}

void LunarMonthCalendar::SetFontCnDate(const QFont& font) {
  m_fontCnDate = font;
  m_grid->update();
}

void LunarMonthCalendar::SetShowWeekNum(bool on) {
  if (on == m_showWeekNum) return;
  m_showWeekNum = on;
  // 18 pixels for week numbers, 6 as a narrow margin; the day columns then share out what is left.
  m_grid->SetColWidth(0, on ? 18 : 6);
  LayoutGrid();
}

void LunarMonthCalendar::SetShowWeekNumLine(bool on) {
  m_showWeekNumLine = on;
  m_grid->update();
}

void LunarMonthCalendar::SetHideSelection(bool on) {
  m_hideSelection = on;
  m_grid->update();
}

void LunarMonthCalendar::SetShowClearCaption(bool on) {
  m_showClearCaption = on;
  // The clear link is part of the title line and stays hidden while the title is.
  m_lblClear->setVisible(on && m_showTitle);
}

void LunarMonthCalendar::SetShowFrame(bool on) {
  m_showFrame = on;
  RenderBackground();
  update();
  m_grid->update();
}

void LunarMonthCalendar::SetShowBackYearMonth(bool on) {
  m_showBackYearMonth = on;
  RenderBackground();
  update();
  m_grid->update();
}

void LunarMonthCalendar::SetBackGround(const QPixmap& picture) {
  m_backGround = picture;
  RenderBackground();
  update();
  m_grid->update();
}

void LunarMonthCalendar::SetCenter(bool on) {
  m_center = on;
  RenderBackground();
  update();
  m_grid->update();
}

void LunarMonthCalendar::SetStretch(bool on) {
  m_stretch = on;
  RenderBackground();
  update();
  m_grid->update();
}

void LunarMonthCalendar::SetTransparent(bool on) {
  m_transparent = on;
  RenderBackground();
  update();
  m_grid->update();
}

void LunarMonthCalendar::SetAlphaBlend(int percent) {
  // Kept within 0 to 255 whatever is passed.
  m_alphaBlend = std::clamp(percent, 0, 255);
  RenderBackground();
  update();
  m_grid->update();
}

void LunarMonthCalendar::SetShowTitle(bool on) {
  m_showTitle = on;
  ApplyTitle();
}

// Runs on every resize as well as on title changes, so all positions follow the current size.
void LunarMonthCalendar::ApplyTitle() {
  m_monthUpDown->setVisible(m_showTitle);
  m_yearUpDown->setVisible(m_showTitle);
  // The labels belong to the title and the line under the grid; without the
  // title the grid covers the whole control.
  for (QLabel* label : {m_lblToday, m_lblMonth, m_lblMonthUnit, m_lblYear, m_lblYearUnit, m_lblInfo})
    label->setVisible(m_showTitle);
  m_lblClear->setVisible(m_showTitle && m_showClearCaption);
  // Design positions at 313 x 253, kept against the right and bottom edges.
  m_lblToday->move(width() - 41, 18);
  // The line under the grid sits 17 pixels above the bottom, or higher where
  // the font's line is taller, so that it is not cut.
  m_lblInfo->move(10, height() - std::max(17, m_lblInfo->height()));
  m_lblClear->move(width() - 41, height() - std::max(17, m_lblClear->height()));
  if (m_showTitle) {
    // At 313 x 253 this is 298 x 186, the design grid under the title and above the info line.
    m_grid->setGeometry(8, 40, width() - 15, height() - 67);
    m_grid->setContextMenuPolicy(Qt::NoContextMenu);
  } else {
    // Without the title the grid fills the control with a 2 pixel margin and takes right clicks
    // for the year menu.
    m_grid->setGeometry(2, 2, width() - 4, height() - 4);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
  }
  LayoutGrid();
  // A fresh image at the new size for RenderBackground to draw into.
  m_background = QImage(size(), QImage::Format_RGB32);
  RenderBackground();
  update();
  m_grid->update();
}

void LunarMonthCalendar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplyTitle();
}

// Row 0 and column 0 keep their sizes; the other rows and columns share the rest, with the last
// row and column 8 taking the remainder. For a 298 x 186 grid with row 0 of 18 and column 0 of 6:
// rows 1 to 5 are 168 / 6 - 1 = 27, row 6 is 33; columns 1 to 7 are 292 / 7 - 1 = 40, column 8 is
// 12.
void LunarMonthCalendar::LayoutGrid() {
  const int row0 = m_grid->RowHeight(0);
  const int rowHeight = (m_grid->height() - row0) / 6 - 1;
  for (int row = 1; row <= 5; ++row) m_grid->SetRowHeight(row, rowHeight);
  m_grid->SetRowHeight(6, m_grid->height() - row0 - 5 * rowHeight);
  const int col0 = m_grid->ColWidth(0);
  const int colWidth = (m_grid->width() - col0) / 7 - 1;
  for (int column = 1; column <= 7; ++column) m_grid->SetColWidth(column, colWidth);
  m_grid->SetColWidth(8, m_grid->width() - col0 - 7 * colWidth);
}

void LunarMonthCalendar::BuildMenus() {
  // Rebuilds from scratch, so calling it again leaves no duplicate entries.
  m_monthMenu->clear();
  m_yearMenu->clear();
  const auto addAction = [](QMenu* menu, const QString& caption, const QString& name, int tag) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    // The action data is the month or year it jumps to, 0 for the today entries.
    action->setData(tag);
    return action;
  };
  QAction* monthToday = addAction(m_monthMenu, QStringLiteral("今日"), QStringLiteral("MenuMonth_ToDay"), 0);
  m_monthMenu->setDefaultAction(monthToday);
  connect(monthToday, &QAction::triggered, this, [this] { SetDateTime(Clock::currentDate()); });
  m_monthMenu->addSeparator()->setObjectName(QStringLiteral("MenuMonth_ToDay_"));
  for (int i = 0; i < 12; ++i) {
    // Month items only set the stepper and step; MonthStep keeps the shown year and day.
    QAction* item = addAction(m_monthMenu, Chinese().monthName(i + 1, QLocale::LongFormat),
                              QStringLiteral("MenuMonth_%1").arg(i), i + 1);
    connect(item, &QAction::triggered, this, [this, i] {
      m_monthUpDown->SetPosition(i + 1);
      MonthStep();
    });
  }

  QAction* yearToday = addAction(m_yearMenu, QStringLiteral("今日"), QStringLiteral("MenuYear_ToDay"), 0);
  m_yearMenu->setDefaultAction(yearToday);
  connect(yearToday, &QAction::triggered, this, [this] { SetDateTime(Clock::currentDate()); });
  m_yearMenu->addSeparator()->setObjectName(QStringLiteral("MenuYear_ToDay_1"));
  const auto addYear = [this, &addAction](QMenu* menu, int year, const QString& name) {
    QAction* item = addAction(menu, QString::number(year), name, year);
    connect(item, &QAction::triggered, this, [this, year] {
      m_yearUpDown->SetPosition(year);
      YearStep();
    });
  };
  QMenu* history = m_yearMenu->addMenu(QStringLiteral("历史日期"));
  history->setObjectName(QStringLiteral("MenuYear_History"));
  // Centuries 0 to 1800, each listing its ten decade years: the 0 menu holds 10 to 100, the 1800
  // menu 1810 to 1900.
  for (int start = 0; start <= 1800; start += 100) {
    QMenu* century = history->addMenu(QString::number(start));
    century->setObjectName(QStringLiteral("MenuYear_History_%1").arg(start + 10));
    for (int year = start + 10; year <= start + 100; year += 10)
      addYear(century, year, QStringLiteral("MenuYear_History_%1").arg(year));
  }
  m_yearMenu->addSeparator()->setObjectName(QStringLiteral("MenuYear_ToDay_2"));
  // Twenty decade menus from 1900, each with its ten years, up to 2099.
  for (int decade = 1900; decade <= 2090; decade += 10) {
    QMenu* menu = m_yearMenu->addMenu(QString::number(decade));
    menu->setObjectName(QStringLiteral("MenuYear_%1").arg(decade));
    for (int year = decade; year < decade + 10; ++year) addYear(menu, year, QStringLiteral("MenuYear_%1").arg(year));
  }
  // Header row and week column sizes for a grid without week numbers, then the rest shared out.
  m_grid->SetColWidth(0, 6);
  m_grid->SetRowHeight(0, 18);
  LayoutGrid();
}

void LunarMonthCalendar::GoTo(int year, int month, int day) {
  QDate target;
  if (year >= m_yearUpDown->Min() && year <= m_yearUpDown->Max()) {
    // Steps the day back until the date exists: 31 February becomes 28 or 29. An impossible month
    // leaves the target invalid for every day.
    for (int d = day; d >= 1 && !target.isValid(); --d) target = QDate(year, month, d);
  }
  // An unusable year or month falls back to today rather than doing nothing.
  if (!target.isValid()) target = Clock::currentDate();
  SetDateTime(target);
  // Keep the steppers on the date shown when the step was refused.
  if (m_dateTime.isValid()) {
    m_yearUpDown->SetPosition(m_dateTime.year());
    m_monthUpDown->SetPosition(m_dateTime.month());
  }
}

void LunarMonthCalendar::MonthStep() {
  const bool dated = m_dateTime.isValid();
  // Without a date the year comes from the year stepper and the day is the 1st.
  int year = dated ? m_dateTime.year() : m_yearUpDown->Position();
  const int day = dated ? m_dateTime.day() : 1;
  int month = m_monthUpDown->Position();
  // Stepping up from December gives 13: December 2025 becomes January 2026; 0 from January gives
  // December of the year before.
  if (month == 13) {
    ++year;
    month = 1;
  } else if (month == 0) {
    --year;
    month = 12;
  }
  // Past year 1 or 2100 the step is refused and the month stepper is put back on the shown month.
  if (year > m_yearUpDown->Max() || year < m_yearUpDown->Min()) {
    if (dated) m_monthUpDown->SetPosition(m_dateTime.month());
    return;
  }
  GoTo(year, month, day);
}

void LunarMonthCalendar::YearStep() {
  const bool dated = m_dateTime.isValid();
  const int month = dated ? m_dateTime.month() : m_monthUpDown->Position();
  const int day = dated ? m_dateTime.day() : 1;
  // Undated, the month stepper may sit on 0 or 13, hence the clamp.
  GoTo(m_yearUpDown->Position(), std::clamp(month, 1, 12), day);
}

bool LunarMonthCalendar::CanSelectCell(int column, int row) const {
  const int k = CellNumber(column, row);
  // Only day cells: the star-sign and year cells of the last row hold no day.
  return k >= 1 && k <= 37 && m_cells[k].inUse;
}

void LunarMonthCalendar::CellSelected(int column, int row) {
  if (!m_dateTime.isValid()) return;
  const int k = CellNumber(column, row);
  // A cell without a day has day 0, which makes an invalid date and falls back to today.
  QDate day(m_dateTime.year(), m_dateTime.month(), m_cells[k].day);
  if (!day.isValid()) day = Clock::currentDate();
  SetDateTime(day);
  // OnDateClick fires only when a grid press came since the pointer last left this widget;
  // otherwise the date changes without it.
  if (m_pressedSinceLeave) emit OnDateClick();
}

void LunarMonthCalendar::CellClicked(int column, int row) {
  // Only a click on the grid's current cell counts as choosing the date.
  if (column == m_grid->Col() && row == m_grid->Row()) emit OnDateSelect();
}

void LunarMonthCalendar::leaveEvent(QEvent* event) {
  m_pressedSinceLeave = false;
  QWidget::leaveEvent(event);
}

bool LunarMonthCalendar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      const QPoint global = mouse->globalPosition().toPoint();
      // The today link moves to today without OnDateSelect; the clear link empties the date and
      // does emit it.
      if (watched == m_lblToday) {
        SetDateTime(Clock::currentDate());
        // Returning true consumes the release so the label does nothing more with it.
        return true;
      }
      if (watched == m_lblClear) {
        SetDateTime(QDate());
        emit OnDateSelect();
        return true;
      }
      if (watched == m_lblMonth || watched == m_lblMonthUnit) {
        // Menus open at the pointer, not at the label.
        m_monthMenu->popup(global);
        return true;
      }
      if (watched == m_lblYear || watched == m_lblYearUnit) {
        m_yearMenu->popup(global);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vm
