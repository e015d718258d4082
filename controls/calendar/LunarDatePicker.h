#pragma once
// The lunar date picker: three small boxes for year, month and day, the
// date's lunar description beside them, and a drop-down button that opens a
// lunar month view in a pop-up. It can also hold no date.

#include "controls/calendar/ChineseCalendarDate.h"

#include <QColor>
#include <QDate>
#include <QLineEdit>
#include <QWidget>

class QFrame;

namespace vm {

class LunarMonthCalendar;

// A right-aligned box without a frame; any characters can be typed.
class MonthDayEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit MonthDayEdit(QWidget* parent = nullptr);
};

// The drop-down button: hot while the mouse is over it, pressed while the
// left button is down, normal otherwise.
class CalendarDropButton : public QWidget {
  Q_OBJECT
 public:
  enum State { Hot = 0, Pressed = 1, Normal = 2 };
  explicit CalendarDropButton(QWidget* parent = nullptr);
  State ButtonState() const { return m_state; }
  bool Ctl3D() const { return m_ctl3D; }
  void SetCtl3D(bool on);

 signals:
  void Clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void SetState(State state);
  State m_state = Normal;
  bool m_ctl3D = true;
};

// Where a pop-up of `popup` size goes below (or above) `anchor`, kept inside
// `workArea`; all in screen coordinates.
QRect PlaceDropDown(const QRect& anchor, const QSize& popup, const QRect& workArea);

class LunarDatePicker : public QWidget {
  Q_OBJECT
 public:
  explicit LunarDatePicker(QWidget* parent = nullptr);
  ~LunarDatePicker() override;

  // A null date means none. Setting a real date fills the boxes and the lunar
  // text, and fires OnChange only when it replaces "no date"; setting none
  // empties them and fires OnChange. A new picker's date is unset rather than
  // none, so giving it "no date" is a change too.
  QDate DateTime() const { return m_dateTime; }
  void SetDateTime(const QDate& value);

  QColor FrameColor() const { return m_frameColor; }
  void SetFrameColor(const QColor& c);
  QColor CnDateColor() const { return m_cnDateColor; }
  void SetCnDateColor(const QColor& c);
  QColor ButtonColor() const { return m_buttonColor; }  // kept; nothing draws with it
  void SetButtonColor(const QColor& c);
  bool Ctl3D() const { return m_ctl3D; }
  void SetCtl3D(bool on);
  QString viewCnDate() const { return m_viewCnDate; }

  LunarMonthCalendar* ChnCalendar() const { return m_calendar; }
  QWidget* PopUp() const;
  MonthDayEdit* YearBox() const { return m_year; }
  MonthDayEdit* MonthBox() const { return m_month; }
  MonthDayEdit* DayBox() const { return m_day; }
  CalendarDropButton* DropDownButton() const { return m_button; }

  void DropDown();
  // The width that shows the boxes and the longest lunar text whole: the
  // designed 180 pixels, more for a wider font.
  static int WholeWidth();
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;
  // The highest day the day box may hold for the month and year boxes; 0
  // when the month box holds no month (nothing is capped).
  int DayCap() const;

 signals:
  void OnChange();
  // The user gave the picker a date: typed into the boxes and left them,
  // picked a day in the pop-up or cleared it there. Comes after DateTime()
  // holds it (OnChange of the pop-up comes before).
  void DateEdited();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool EditKeyDown(MonthDayEdit* box, int key);
  void EditExit(MonthDayEdit* box);
  bool MonthNumber(int* month) const;  // reports a conversion error when not a number
  void LayoutParts();
  QDate CurrentDate() const { return m_noDate ? QDate() : m_dateTime; }
  // A whole date typed into one box ("2026-02-12"): true when the box held
  // one, whether it was taken or refused.
  bool TakeWholeDate(MonthDayEdit* box);
  // Where the boxes, the separators and the lunar text go for the font.
  struct Places {
    int year, month, day, yearWidth, dayWidth, firstDash, secondDash, lunar;
  };
  static Places PlacesForFont(const QFont& font);

  QDate m_dateTime;
  bool m_noDate = false;  // "no date" was set, as opposed to a new picker's unset date
  QColor m_frameColor{Qt::black};
  QColor m_cnDateColor{0, 128, 0};
  QColor m_buttonColor{128, 0, 128};
  bool m_ctl3D = true;
  QString m_viewCnDate;
  ChineseCalendarDate m_cal;
  MonthDayEdit* m_year = nullptr;
  MonthDayEdit* m_month = nullptr;
  MonthDayEdit* m_day = nullptr;
  CalendarDropButton* m_button = nullptr;
  QFrame* m_popup = nullptr;
  LunarMonthCalendar* m_calendar = nullptr;
};

}  // namespace vm
