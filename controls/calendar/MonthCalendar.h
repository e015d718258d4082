#pragma once
// The month calendar: a title with year, month and four arrow buttons, a row
// of weekday names and six weeks of day cells, each with its day number, lunar
// day or solar term and festivals. It draws everything itself, fits its fonts
// to the cell size, and shows a hint window with the Gregorian date, week
// number, lunar date, stem-branch names and festivals of the day under the
// mouse. Its lunar arithmetic is its own (MonthCalendarLunar).

#include "controls/calendar/CalendarHint.h"
#include "controls/calendar/FestivalList.h"
#include "controls/calendar/MonthCalendarColors.h"
#include "controls/calendar/MonthCalendarLunar.h"

#include <QDate>
#include <QPixmap>
#include <QWidget>

namespace vm {

enum TmbCalStyle { csBottom, csRight, csNone };
enum TmbSkinStyle { lsOffice, lsClassic, lsWindows, lsNone };

class MonthCalendar : public QWidget, public MonthCalendarLunar {
  Q_OBJECT
 public:
  explicit MonthCalendar(QWidget* parent = nullptr);
  ~MonthCalendar() override;

  QDate Date() const { return m_date; }
  // Years outside 1900-2100 are refused; the same date changes nothing.
  void SetDate(const QDate& value);

  MonthCalendarColors& CalColors() { return m_colors; }
  const MonthCalendarColors& CalColors() const { return m_colors; }
  void SetCalColors(const MonthCalendarColors& colors) { m_colors.Assign(colors); }
  FestivalList& FtvList() { return m_ftvList; }
  const FestivalList& FtvList() const { return m_ftvList; }
  void SetFtvList(const FestivalList& list);

  TmbCalStyle LunarCalStyle() const { return m_lunarStyle; }
  void SetLunarCalStyle(TmbCalStyle style);
  TmbCalStyle FtvCalStyle() const { return m_ftvStyle; }
  void SetFtvCalStyle(TmbCalStyle style);
  double VerticalScale() const { return m_verticalScale; }
  void SetVerticalScale(double scale);  // below 0.001 refused
  double HorizonScale() const { return m_horizonScale; }
  void SetHorizonScale(double scale);
  bool AutoFontSize() const { return m_autoFontSize; }
  void SetAutoFontSize(bool on);
  bool UseISO8601() const { return m_useIso8601; }
  void SetUseISO8601(bool on);
  TmbSkinStyle SkinStyle() const { return m_skin; }
  void SetSkinStyle(TmbSkinStyle skin);

  bool ShowVertical() const { return m_showVertical; }
  void SetShowVertical(bool on) { SetFlag(m_showVertical, on); }
  bool ChineseEar() const { return m_chineseEar; }
  void SetChineseEar(bool on) { SetFlag(m_chineseEar, on); }
  bool ShowBackMonth() const { return m_showBackMonth; }
  void SetShowBackMonth(bool on) { SetFlag(m_showBackMonth, on); }
  bool ShowBackImage() const { return m_showBackImage; }
  void SetShowBackImage(bool on) { SetFlag(m_showBackImage, on); }
  QPixmap BackImage() const { return m_backImage; }
  void SetBackImage(const QPixmap& image);
  bool ShowArrow() const { return m_showArrow; }
  void SetShowArrow(bool on);
  bool ShowBorder() const { return m_showBorder; }
  void SetShowBorder(bool on) { SetFlag(m_showBorder, on); }
  bool ShowGrid() const { return m_showGrid; }
  void SetShowGrid(bool on) { SetFlag(m_showGrid, on); }
  bool EnWeekName() const { return m_enWeekName; }
  void SetEnWeekName(bool on) { SetFlag(m_enWeekName, on); }
  bool OneWeekName() const { return m_oneWeekName; }
  void SetOneWeekName(bool on) { SetFlag(m_oneWeekName, on); }
  bool SmoothText() const { return m_smoothText; }
  void SetSmoothText(bool on) { SetFlag(m_smoothText, on); }
  bool ShadowFont() const { return m_shadowFont; }
  void SetShadowFont(bool on) { SetFlag(m_shadowFont, on); }
  bool ShowHint() const { return m_showHint; }
  void SetShowHint(bool on);

  // Festival text of a day (names joined by blanks) and the colour of the
  // first one found; a mark colour of a day. Invalid colours mean none.
  FestivalList::Festival GetFestivalText(const QDate& date) const;
  QColor MarkColor(const QDate& date) const;
  int WeekNumberOf(const QDate& date) const { return MonthCalendarLunar::WeekNumberOf(date, m_useIso8601); }
  // The hint text of a day.
  QString DayHintText(const QDate& date) const;
  QString LunarTextOf(const QDate& date) const;

  // Layout results, also used by tests.
  void Layout();
  QDate FirstDayShown() const { return m_firstDay; }
  int CellWidth() const { return m_cellW; }
  int CellHeight() const { return m_cellH; }
  QRect TitleRect() const { return m_titleRect; }
  QRect WeekRect() const { return m_weekRect; }
  QRect DayAreaRect() const { return m_dayRect; }
  QRect DayNumberRect() const { return m_dayNumberRect; }  // within a cell
  QRect LunarRect() const { return m_lunarRect; }
  QRect FestivalRect() const { return m_ftvRect; }
  enum Arrow { PrevYear, PrevMonth, NextMonth, NextYear };
  QRect ArrowRect(Arrow arrow) const { return m_arrowRects[arrow]; }
  QRect CellRect(int index) const;            // index 0..41 from the first day shown
  QRect CellRectOf(const QDate& date) const;  // empty when not shown
  int LongestFestivalBytes() const { return m_longestFtvBytes; }
  CalendarHint* Hint() const { return m_hint; }
  QString DisplayedFestivalText(const QDate& date) const;

 signals:
  void OnChange();
  void OnClick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void SetFlag(bool& member, bool value);
  void ColorsChanged();
  void ComputeFirstDay();
  void ApplySkin();
  QDate DayAt(const QPoint& pos) const;  // null outside the grid
  int ArrowAt(const QPoint& pos) const;  // -1 for none
  void UpdateHint(const QPoint& pos);
  void FitFonts();

  // Painting, in MonthCalendarPaint.cpp.
  void PaintTitle(QPainter& p);
  void PaintWeekRow(QPainter& p);
  void PaintDayArea(QPainter& p);
  void PaintCell(QPainter& p, int index);
  void DrawCellText(QPainter& p, const QRect& band, bool onRight, const QString& text, const CalendarFont& font,
                    const QColor& color);
  void DrawText(QPainter& p, const QRect& rect, int flags, const QString& text, const CalendarFont& font,
                const QColor& color);

  QDate m_date;
  MonthCalendarColors m_colors;
  FestivalList m_ftvList;
  TmbCalStyle m_lunarStyle = csRight;
  TmbCalStyle m_ftvStyle = csBottom;
  bool m_showVertical = false;
  bool m_chineseEar = false;
  bool m_useIso8601 = false;
  bool m_showBackMonth = true;
  bool m_showBackImage = false;
  QPixmap m_backImage;
  bool m_showArrow = true;
  double m_verticalScale = 4.0;
  double m_horizonScale = 2.5;
  bool m_autoFontSize = true;
  bool m_showBorder = false;
  bool m_showGrid = false;
  bool m_enWeekName = false;
  bool m_oneWeekName = false;
  TmbSkinStyle m_skin = lsNone;
  bool m_smoothText = false;
  bool m_shadowFont = false;
  bool m_showHint = true;

  int m_cellW = 0;
  int m_cellH = 0;
  QRect m_titleRect, m_weekRect, m_dayRect;
  QRect m_dayNumberRect, m_lunarRect, m_ftvRect;
  QRect m_arrowRects[4];
  QDate m_firstDay;
  QRect m_selectedRect;
  QDate m_hintDay;
  int m_hintArrow = -1;
  int m_longestFtvBytes = 6;
  bool m_selecting = false;
  bool m_leftDown = false;
  CalendarHint* m_hint = nullptr;
};

}  // namespace vm
