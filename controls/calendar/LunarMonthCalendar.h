/*
 * Declares the lunar month view and the cell record it fills. SetDateTime rebuilds a table of cell
 * records (days in 1 to 37, the star-sign and two year texts in 40 to 42) plus week-number texts,
 * which the grid draws through callbacks; the title labels, steppers and menus all steer back into
 * SetDateTime. Most setters come in three kinds: grid-only colours repaint, background options
 * re-render an image, and day colours refill the cells. The parts are exposed read-only for an
 * owner such as the date picker and for tests.
 */
#pragma once
// The lunar month view: one Gregorian month as a grid of days, each with its
// lunar day, lunar month start, festival or solar term, optional week
// numbers, a title with year and month steppers and jump menus, a "今天"
// link, an optional "清空" link, a faded year and month behind the grid and
// an optional blended background picture. Its lunar texts come from ChineseCalendarDate.

#include "controls/calendar/ChineseCalendarDate.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;

namespace vm {

class LunarMonthGrid;
class UpDownButton;

// A handler may change `text`, or draw itself and clear `defaultDraw`.
using TDrawDateCellEvent =
    std::function<void(int day, QPainter& painter, const QRect& rect, bool selected, QString& text, bool& defaultDraw)>;

// The cell table, labels, steppers and menus are children or members built once in the
// constructor; setters assume they exist.
class LunarMonthCalendar : public QWidget {
  Q_OBJECT
 public:
  // Starts on today's date with the title shown.
  explicit LunarMonthCalendar(QWidget* parent = nullptr);
  ~LunarMonthCalendar() override;

  // The selected date; a null date means none. Years outside 1-2100 are
  // refused; the same date again changes nothing.
  QDate DateTime() const { return m_dateTime; }
  // A null date always emits OnChange, even when already none, and keeps the last month's cells
  // and labels; an accepted new date refills everything before emitting.
  void SetDateTime(const QDate& value);

  // The lunar month followed by the lunar day of the last real date set; a null date leaves these
  // texts as they were.
  QString CnDate() const { return m_cnDate; }
  QString CnMonth() const { return m_cnMonth; }
  QString CnDay() const { return m_cnDay; }

  // False until the constructor turns it on; with it off the grid fills the control and takes
  // right clicks for the year menu.
  bool ShowTitle() const { return m_showTitle; }
  void SetShowTitle(bool on);
  bool ShowWeekNum() const { return m_showWeekNum; }
  // Widens column 0 for the numbers and shares the rest among the day columns again.
  void SetShowWeekNum(bool on);
  bool ShowWeekNumLine() const { return m_showWeekNumLine; }
  void SetShowWeekNumLine(bool on);
  bool ShowFrame() const { return m_showFrame; }
  void SetShowFrame(bool on);
  bool ShowBackYearMonth() const { return m_showBackYearMonth; }
  void SetShowBackYearMonth(bool on);
  bool HideSelection() const { return m_hideSelection; }
  void SetHideSelection(bool on);
  bool ShowClearCaption() const { return m_showClearCaption; }
  // The clear link is visible only while the title is too.
  void SetShowClearCaption(bool on);

  QFont FontDate() const { return m_fontDate; }
  void SetFontDate(const QFont& font);
  QFont FontCnDate() const { return m_fontCnDate; }
  void SetFontCnDate(const QFont& font);

  QColor ColorDate() const { return m_colorDate; }
  // The five day colours reach the cells only through a refill of the current date, which also
  // emits OnChange.
  void SetColorDate(const QColor& c);
  QColor ColorCnDate() const { return m_colorCnDate; }
  void SetColorCnDate(const QColor& c);
  QColor ColorHoliday() const { return m_colorHoliday; }
  void SetColorHoliday(const QColor& c);
  QColor ColorLunarHolDay() const { return m_colorLunarHolDay; }
  void SetColorLunarHolDay(const QColor& c);
  QColor ColorCnHolDay() const { return m_colorCnHolDay; }
  void SetColorCnHolDay(const QColor& c);
  QColor ColorTitleWeek() const { return m_colorTitleWeek; }
  // Colours of this kind are read while drawing the grid, so setting one only repaints it.
  void SetColorTitleWeek(const QColor& c) { SetGridColor(m_colorTitleWeek, c); }
  QColor ColorTitleWeekEnd() const { return m_colorTitleWeekEnd; }
  void SetColorTitleWeekEnd(const QColor& c) { SetGridColor(m_colorTitleWeekEnd, c); }
  QColor ColorTitleWeekLine() const { return m_colorTitleWeekLine; }
  void SetColorTitleWeekLine(const QColor& c) { SetGridColor(m_colorTitleWeekLine, c); }
  QColor ColorWeekNum() const { return m_colorWeekNum; }
  void SetColorWeekNum(const QColor& c) { SetGridColor(m_colorWeekNum, c); }
  QColor ColorSelectedStart() const { return m_colorSelectedStart; }
  void SetColorSelectedStart(const QColor& c) { SetGridColor(m_colorSelectedStart, c); }
  QColor ColorSelectedEnd() const { return m_colorSelectedEnd; }
  void SetColorSelectedEnd(const QColor& c) { SetGridColor(m_colorSelectedEnd, c); }
  QColor ColorSelectedFrame() const { return m_colorSelectedFrame; }
  void SetColorSelectedFrame(const QColor& c) { SetGridColor(m_colorSelectedFrame, c); }
  QColor ColorShowFrame() const { return m_colorShowFrame; }
  // Re-renders the background only while the frame is shown.
  void SetColorShowFrame(const QColor& c);
  QColor ColorBackYear() const { return m_colorBackYear; }
  // The faded year and month colours are drawn into the background image, so setting them
  // re-renders it.
  void SetColorBackYear(const QColor& c) { SetBackgroundColor(m_colorBackYear, c); }
  QColor ColorBackMonth() const { return m_colorBackMonth; }
  void SetColorBackMonth(const QColor& c) { SetBackgroundColor(m_colorBackMonth, c); }
  // Stored in the labels' palettes rather than in members.
  QColor ColorTitleToday() const;
  void SetColorTitleToday(const QColor& c);
  QColor ColorTitleMonth() const;
  void SetColorTitleMonth(const QColor& c);
  QColor ColorTitleYear() const;
  void SetColorTitleYear(const QColor& c);
  QColor ColorTitleSelected() const;
  void SetColorTitleSelected(const QColor& c);
  QColor ColorTitleConstellation() const { return m_colorConstellation; }
  void SetColorTitleConstellation(const QColor& c) { SetGridColor(m_colorConstellation, c); }
  QColor ColorTitleAnimalsYear() const { return m_colorAnimalsYear; }
  void SetColorTitleAnimalsYear(const QColor& c) { SetGridColor(m_colorAnimalsYear, c); }

  QPixmap BackGround() const { return m_backGround; }
  void SetBackGround(const QPixmap& picture);
  bool Center() const { return m_center; }
  void SetCenter(bool on);
  bool Stretch() const { return m_stretch; }
  void SetStretch(bool on);
  bool Transparent() const { return m_transparent; }
  void SetTransparent(bool on);  // kept; nothing depends on it
  int AlphaBlend() const { return m_alphaBlend; }
  // Clamped to 0 to 255; 50 until set.
  void SetAlphaBlend(int percent);

  // Empty until the owner assigns a handler; the handler's signature comment above says what it
  // may do.
  TDrawDateCellEvent OnDrawDateCell;
  TDrawDateCellEvent OnDrawCnDateCell;

  // Parts and state for the owner and for tests.
  struct TcnDateInf {
    // The day of the month; 0 for cells outside the shown month and for the extra cells 40 to 42.
    int day = 0;
    // True for the days of the month and for cells 40 to 42; only day cells may be selected.
    bool inUse = false;
    // Survives refills, so a cell outside the month may still hold a day number from an earlier
    // month.
    QString dayText;
    QString lunarMonth;
    QString lunarDay;
    // The text shown under the day: festival, solar term, month start or lunar day, chosen in that
    // order of priority from last to first.
    QString lunarText;
    QColor dayColor;
    QColor lunarColor;
  };
  // k is not checked; cell 0 is unused and cells 38 and 39 stay empty.
  const TcnDateInf& Cell(int k) const { return m_cells[k]; }              // k = 1..42
  // Empty for rows with no day of the shown month.
  QString WeekNumberText(int row) const { return m_weekTexts[row - 1]; }  // row 1..6
  LunarMonthGrid* Grid() const { return m_grid; }
  UpDownButton* MonthUpDown() const { return m_monthUpDown; }
  UpDownButton* YearUpDown() const { return m_yearUpDown; }
  QMenu* MonthMenu() const { return m_monthMenu; }
  QMenu* YearMenu() const { return m_yearMenu; }
  QLabel* TodayLabel() const { return m_lblToday; }
  QLabel* ClearLabel() const { return m_lblClear; }
  QLabel* MonthLabel() const { return m_lblMonth; }
  QLabel* YearLabel() const { return m_lblYear; }
  QLabel* InfoLabel() const { return m_lblInfo; }
  // Reallocated at the widget's size whenever the layout is applied.
  const QImage& BackgroundImage() const { return m_background; }
  // The grid cell (column, row) of cell k.
  static QPoint CellPosition(int k);
  // Inverse of CellPosition: (3, 2) gives 10.
  static int CellNumber(int column, int row);  // 0 outside the day cells

  void RenderBackground();
  // Sizes rows 1 to 6 and columns 1 to 8 from the grid size, keeping row 0 and column 0.
  void LayoutGrid();
  // Also resets the header row and week column sizes and lays the grid out again.
  void BuildMenus();

 signals:
  // Emitted for every accepted date, every null date and every colour refill.
  void OnChange();
  // Emitted for a click on the grid's current cell and for the clear link.
  void OnDateSelect();
  // Emitted after a grid selection that followed a press on the grid.
  void OnDateClick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // Catches left-button releases on the title links and opens menus or changes the date.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillCells(const QDate& date);
  void FillWeekNumbers(int firstWeekday, int days, const QDate& first);
  void RefillForColours();
  void ApplyTitle();
  void MonthStep();
  void YearStep();
  void GoTo(int year, int month, int day);
  bool CanSelectCell(int column, int row) const;
  void CellSelected(int column, int row);
  void CellClicked(int column, int row);
  void DrawCell(QPainter& painter, int column, int row, const QRect& rect, bool current);
  void SetGridColor(QColor& member, const QColor& value);
  void SetBackgroundColor(QColor& member, const QColor& value);
  void SetLabelColor(QLabel* label, const QColor& color);

  // Null means no date; otherwise its year lies within the year stepper's range.
  QDate m_dateTime;
  QString m_cnDate, m_cnMonth, m_cnDay;
  // Only false before the constructor's SetShowTitle(true).
  bool m_showTitle = false;
  bool m_showWeekNum = false;
  bool m_showWeekNumLine = true;
  bool m_showFrame = true;
  bool m_showBackYearMonth = true;
  bool m_hideSelection = false;
  bool m_showClearCaption = false;
  QFont m_fontDate;
  QFont m_fontCnDate;
  QColor m_colorDate{0x4F, 0x4F, 0x4F};
  QColor m_colorCnDate{0, 128, 0};
  QColor m_colorHoliday{0xFF, 0x80, 0x00};
  QColor m_colorLunarHolDay{0x53, 0x53, 0xFF};
  QColor m_colorCnHolDay{0xFF, 0x80, 0x00};
  QColor m_colorTitleWeek{0x4F, 0x4F, 0x4F};
  QColor m_colorTitleWeekEnd{255, 0, 0};
  QColor m_colorTitleWeekLine{0xC5, 0xC5, 0xC5};
  QColor m_colorWeekNum{0x80, 0x80, 0x80};
  QColor m_colorSelectedStart{0x00, 0xAE, 0x53};
  QColor m_colorSelectedEnd{0x00, 0xD5, 0x65};
  QColor m_colorSelectedFrame{0x00, 0x93, 0x46};
  QColor m_colorShowFrame{0x80, 0x80, 0x80};
  QColor m_colorBackYear{0xFF, 0xE8, 0xDD};
  QColor m_colorBackMonth{0xEB, 0xEB, 0xEB};
  QColor m_colorConstellation{Qt::black};
  QColor m_colorAnimalsYear{Qt::black};
  QPixmap m_backGround;
  bool m_center = false;
  bool m_stretch = false;
  bool m_transparent = false;
  int m_alphaBlend = 50;

  ChineseCalendarDate m_cal;
  // Indexed from 1 so that cell numbers match CellPosition and CellNumber directly.
  TcnDateInf m_cells[43];  // 1..42
  // One text per grid row 1 to 6, at index row - 1.
  QString m_weekTexts[6];
  QImage m_background;
  // Cleared by leaveEvent, set by a press on the grid.
  bool m_pressedSinceLeave = false;

  LunarMonthGrid* m_grid = nullptr;
  QLabel* m_lblToday = nullptr;
  QLabel* m_lblMonth = nullptr;
  QLabel* m_lblMonthUnit = nullptr;
  QLabel* m_lblYear = nullptr;
  QLabel* m_lblYearUnit = nullptr;
  QLabel* m_lblInfo = nullptr;
  QLabel* m_lblClear = nullptr;
  // The month stepper runs 0 to 13, one past each end for year wrapping; the year stepper 1 to
  // 2100.
  UpDownButton* m_monthUpDown = nullptr;
  UpDownButton* m_yearUpDown = nullptr;
  QMenu* m_monthMenu = nullptr;
  QMenu* m_yearMenu = nullptr;
};

}  // namespace vm
