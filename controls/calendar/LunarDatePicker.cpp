/*
 * Edits one date through three frameless boxes for year, month and day, a drop button that opens a
 * pop-up LunarMonthCalendar, and a painted lunar-date text. Key presses and focus loss in the
 * boxes pass through eventFilter. The arrow keys step a number or move between boxes. Leaving a
 * box either takes a whole typed date or clamps the box's number, then commits through
 * SetDateTime. SetDateTime stores m_dateTime and m_noDate, fills m_cal and builds m_viewCnDate for
 * paintEvent. DateEdited is emitted only when CurrentDate differs before and after an edit or a
 * calendar pick.
 */
#include "controls/calendar/LunarDatePicker.h"

#include "controls/calendar/CalendarFonts.h"
#include "controls/calendar/LunarMonthCalendar.h"
#include "platform/system/Clock.h"
#include "platform/text/DateText.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace vm {
namespace {

// Trims before parsing and leaves *value untouched on failure, so callers can preset a fallback.
bool ToInt(const QString& text, int* value) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  if (ok) *value = n;
  return ok;
}

int NumberOr(const QString& text, int fallback) {
  int n = fallback;
  ToInt(text, &n);
  return n;
}

QFont PickerFont() { return UiFont(QStringLiteral("SimSun"), 9); }

void ConversionError(const QString& text) {
  ShowMessageBox(QStringLiteral("'%1' 不是有效的整数值。").arg(text), QString(), QMessageBox::Critical);
}

}  // namespace

MonthDayEdit::MonthDayEdit(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  setTextMargins(0, 0, 0, 0);
  setContentsMargins(0, 0, 0, 0);
  // The digits sit against the right edge, or the left one in a right-to-left layout, next to the
  // painted separators.
  setAlignment(layoutDirection() == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight);
}

CalendarDropButton::CalendarDropButton(QWidget* parent) : QWidget(parent) {}

void CalendarDropButton::SetCtl3D(bool on) {
  m_ctl3D = on;
  update();
}

void CalendarDropButton::SetState(State state) {
  if (state == m_state) return;
  m_state = state;
  update();
}

void CalendarDropButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) SetState(Pressed);
}

void CalendarDropButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The position is tested on release, so dragging off the button before letting go gives no
  // click.
  const bool inside = rect().contains(event->position().toPoint());
  SetState(Normal);
  if (inside) emit Clicked();
}

void CalendarDropButton::enterEvent(QEnterEvent*) { SetState(Hot); }
void CalendarDropButton::leaveEvent(QEvent*) { SetState(Normal); }

void CalendarDropButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  const bool pressed = m_state == Pressed;
  QColor arrow;
  if (m_ctl3D) {
    p.fillRect(rect(), pal.color(QPalette::Button));
    if (pressed) {
      p.setPen(pal.color(QPalette::Dark));
      p.drawRect(rect().adjusted(0, 0, -1, -1));
    } else {
      p.setPen(Qt::black);
      p.drawLine(width() - 1, 0, width() - 1, height() - 1);
      p.drawLine(0, height() - 1, width() - 1, height() - 1);
      p.setPen(pal.color(QPalette::Dark));
      p.drawRect(QRect(1, 1, width() - 3, height() - 3));
      p.setPen(pal.color(QPalette::Light));
      p.drawLine(1, 1, width() - 3, 1);
      p.drawLine(1, 1, 1, height() - 3);
    }
    arrow = pal.color(QPalette::ButtonText);
  } else {
    p.setPen(Qt::black);
    p.setBrush(QColor(0xC8, 0x7A, 0xE4));
    p.drawRect(rect().adjusted(1, 1, -2, -2));
    arrow = pressed ? QColor(228, 228, 228) : QColor(Qt::white);
  }
  // The down-pointing arrow is centred and moves one pixel right and down while pressed, so it
  // seems to sink.
  const int shift = pressed ? 1 : 0;
  const int left = (width() - 6) / 2 + shift;
  const int top = (height() - 3) / 2 + shift;
  p.setPen(Qt::NoPen);
  p.setBrush(arrow);
  p.drawPolygon(QPolygon({QPoint(left, top), QPoint(left + 7, top), QPoint(left + 3, top + 4)}));
}

// Places the pop-up one pixel below the anchor, then clamps it into the work area: an over-wide
// pop-up is cut, and the right edge then the left edge are pushed inside. Example: anchor at y 500
// and 21 high, pop-up 253 high, work area bottom 699. The first try spans 522-774; 500 rows of
// room above beat 179 below, so it moves to 247-499.
QRect PlaceDropDown(const QRect& anchor, const QSize& popup, const QRect& workArea) {
  QRect r(QPoint(anchor.left(), anchor.bottom() + 1 + 1), popup);
  if (r.width() > workArea.width()) r.setWidth(workArea.width());
  if (r.right() > workArea.right()) r.moveRight(workArea.right());
  if (r.left() < workArea.left()) r.moveLeft(workArea.left());
  if (r.bottom() > workArea.bottom()) {
    const int roomAbove = anchor.top() - workArea.top();
    const int roomBelow = workArea.bottom() - anchor.bottom();
    if (roomAbove > roomBelow) r.moveBottom(anchor.top() - 1);
  }
  // A pop-up moved above but taller than that room loses height at the top. One left below is cut
  // at the work-area bottom by the last step.
  if (r.top() < workArea.top()) {
    r.setHeight(r.height() - (workArea.top() - r.top()));
    r.moveTop(workArea.top());
  }
  if (r.bottom() > workArea.bottom()) r.setBottom(workArea.bottom());
  return r;
}

LunarDatePicker::LunarDatePicker(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(false);
  setAttribute(Qt::WA_Hover);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Base));
  setPalette(palette);
  // The font is set before the boxes and the button exist, which is why changeEvent checks for
  // them.
  setFont(PickerFont());
  resize(180, 21);

  const QDate today = Clock::currentDate();
  m_year = new MonthDayEdit(this);
  m_month = new MonthDayEdit(this);
  m_day = new MonthDayEdit(this);
  m_year->setText(today.toString(QStringLiteral("yyyy")));
  m_month->setText(today.toString(QStringLiteral("MM")));
  m_day->setText(today.toString(QStringLiteral("dd")));
  for (MonthDayEdit* box : {m_year, m_month, m_day}) box->installEventFilter(this);

  m_button = new CalendarDropButton(this);
  connect(m_button, &CalendarDropButton::Clicked, this, &LunarDatePicker::DropDown);

  // The pop-up is a Qt::Popup frame owned by this widget. Its size matches the one DropDown passes
  // to PlaceDropDown.
  m_popup = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint);
  m_popup->resize(313, 253);
  auto* layout = new QVBoxLayout(m_popup);
  layout->setContentsMargins(0, 0, 0, 0);
  m_calendar = new LunarMonthCalendar(m_popup);
  m_calendar->SetShowClearCaption(true);
  layout->addWidget(m_calendar);
  connect(m_calendar, &LunarMonthCalendar::OnChange, this, &LunarDatePicker::OnChange);
  // A pick commits the date, closes the pop-up and reports an edit only if the date kept actually
  // changed.
  connect(m_calendar, &LunarMonthCalendar::OnDateSelect, this, [this] {
    const QDate before = CurrentDate();
    SetDateTime(m_calendar->DateTime());
    m_popup->hide();
    if (CurrentDate() != before) emit DateEdited();
  });
  LayoutParts();
}

LunarDatePicker::~LunarDatePicker() = default;

QWidget* LunarDatePicker::PopUp() const { return m_popup; }

void LunarDatePicker::SetDateTime(const QDate& value) {
  const bool toNoDate = value.isNull();
  // Returns early when no date is asked and none is held, and when the same date is already held.
  // A null QDate means no date.
  if (toNoDate ? m_noDate : (!m_noDate && value == m_dateTime)) return;
  const bool fromNoDate = m_noDate;
  m_dateTime = value;
  m_noDate = toNoDate;
  if (toNoDate) {
    for (MonthDayEdit* box : {m_year, m_month, m_day}) box->clear();
    m_viewCnDate.clear();
    emit OnChange();
    update();
    return;
  }
  // The year is padded to four digits, so 987 shows as "0987".
  m_year->setText(QStringLiteral("%1").arg(value.year(), 4, 10, QLatin1Char('0')));
  m_month->setText(value.toString(QStringLiteral("MM")));
  m_day->setText(value.toString(QStringLiteral("dd")));
  // SetDate clears m_cal outside 1900-2100, so such a date shows no lunar text.
  SetDate(m_cal, value);
  m_viewCnDate = m_cal.GanZhiYear + m_cal.Animal + m_cal.CnMonth + m_cal.CnDay;
  update();
  // A date coming back after "no date" is a change a form must hear of, even
  // when it was typed into the boxes.
  if (fromNoDate) emit OnChange();
}

void LunarDatePicker::SetFrameColor(const QColor& c) {
  m_frameColor = c;
  update();
}

void LunarDatePicker::SetCnDateColor(const QColor& c) {
  if (c == m_cnDateColor) return;
  m_cnDateColor = c;
  update();
}

void LunarDatePicker::SetButtonColor(const QColor& c) {
  if (c == m_buttonColor) return;
  m_buttonColor = c;
  update();
}

void LunarDatePicker::SetCtl3D(bool on) {
  m_ctl3D = on;
  m_button->SetCtl3D(on);
  LayoutParts();
  update();
}

// Returns the last allowed day for the month box, or 0 when its text is not a month from 1 to 12.
// On 0, callers only keep the day at 1 or more.
int LunarDatePicker::DayCap() const {
  int month = 0;
  if (!ToInt(m_month->text(), &month)) return 0;
  switch (month) {
    case 2: {
      // 29 February stays possible in a leap year.
      int year = 0;
      return ToInt(m_year->text(), &year) && QDate::isLeapYear(year) ? 29 : 28;
    }
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
      return 31;
    default:
      return 0;
  }
}

bool LunarDatePicker::MonthNumber(int* month) const {
  if (ToInt(m_month->text(), month)) return true;
  ConversionError(m_month->text());
  return false;
}

// Returns true when the key is consumed. Up and Down change only the box text; the date is
// committed when the box is left.
bool LunarDatePicker::EditKeyDown(MonthDayEdit* box, int key) {
  const auto focus = [](MonthDayEdit* target) { target->setFocus(Qt::OtherFocusReason); };
  if (key == Qt::Key_Left || key == Qt::Key_Right) {
    const bool right = key == Qt::Key_Right;
    if (box == m_year)
      focus(right ? m_month : m_day);
    else if (box == m_month)
      focus(right ? m_day : m_year);
    else
      focus(right ? m_year : m_month);
    return false;  // the box still sees the key
  }
  if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
  const int step = key == Qt::Key_Up ? 1 : -1;
  // An unreadable box counts as 0, so Down in an empty year box gives -1, which becomes 1901.
  const int n = NumberOr(box->text(), 0) + step;
  if (box == m_year) {
    box->setText(QString::number(n <= 0 ? 1901 : n));
  } else if (box == m_month) {
    // Month 12 with Up gives 13, clamped back to 12; there is no wrap to January.
    box->setText(QString::number(std::clamp(n, 1, 12)));
  } else {
    int month = 0;
    if (!MonthNumber(&month)) return true;
    int day = std::max(n, 1);
    // Day 28 with Up in February 2023 gives 29, which DayCap brings back to 28.
    if (const int cap = DayCap(); cap > 0) day = std::min(day, cap);
    box->setText(QString::number(day));
  }
  box->setCursorPosition(int(box->text().size()));
  return true;
}

bool LunarDatePicker::TakeWholeDate(MonthDayEdit* box) {
  // Only a text with a separator or all eight digits is a whole date; a
  // box's own number never is.
  const QString typed = box->text().trimmed();
  // Fewer than eight characters is never a whole date.
  if (typed.size() < 8) return false;
  const QDate date = ParseDateText(typed);
  if (!date.isValid()) {
    // Text the parser refused is treated as a failed date when it has eight characters or a date
    // separator. Longer text without them falls back to the box's number rules.
    const bool dateLike = typed.size() == 8 || typed.contains(QLatin1Char('-')) || typed.contains(QLatin1Char('/')) ||
                          typed.contains(QLatin1Char('.'));
    if (!dateLike) return false;
    // Refused, and the boxes show the date kept.
    const QDate kept = CurrentDate();
    if (kept.isValid()) {
      m_year->setText(QStringLiteral("%1").arg(kept.year(), 4, 10, QLatin1Char('0')));
      m_month->setText(kept.toString(QStringLiteral("MM")));
      m_day->setText(kept.toString(QStringLiteral("dd")));
    } else {
      box->clear();
    }
    ShowMessageBox(RefusedDateMessage(typed), QString(), QMessageBox::Critical);
    return true;
  }
  const QDate before = CurrentDate();
  SetDateTime(date);
  // SetDateTime leaves the boxes as they are for the date it holds.
  m_year->setText(QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')));
  m_month->setText(date.toString(QStringLiteral("MM")));
  m_day->setText(date.toString(QStringLiteral("dd")));
  if (CurrentDate() != before) emit DateEdited();
  return true;
}

void LunarDatePicker::EditExit(MonthDayEdit* box) {
  // An emptied box stays empty, and the date kept is not changed.
  if (box->text().isEmpty()) return;
  if (TakeWholeDate(box)) return;
  const int n = NumberOr(box->text(), 0);
  if (box == m_year) {
    // Years up to 1900 become 1901; larger years pass here, and only one over 9999 is refused
    // below.
    if (n <= 1900) box->setText(QStringLiteral("1901"));
  } else if (box == m_month) {
    if (n <= 0)
      box->setText(QStringLiteral("1"));
    else if (n > 12)
      box->setText(QStringLiteral("12"));
    // A new month can shorten the allowed day, so the day box is capped again: day 31 with the
    // month changed to 4 becomes 30.
    int day = 0;
    if (!ToInt(m_day->text(), &day)) {
      ConversionError(m_day->text());
      return;
    }
    day = std::max(day, 1);
    if (const int cap = DayCap(); cap > 0) day = std::min(day, cap);
    m_day->setText(QString::number(day));
  } else {
    int month = 0;
    if (!MonthNumber(&month)) return;
    int day = std::max(n, 1);
    if (const int cap = DayCap(); cap > 0) day = std::min(day, cap);
    box->setText(QString::number(day));
  }
  // Each box gets a fallback of 1901, 1 and 1 for text that is still not a number, such as letters
  // left in the year box while the month box is exited.
  const QDate date(NumberOr(m_year->text(), 1901), NumberOr(m_month->text(), 1), NumberOr(m_day->text(), 1));
  if (!date.isValid() || date.year() > 9999) {
    ShowMessageBox(QStringLiteral("无效的日期。"), QString(), QMessageBox::Critical);
    return;
  }
  const QDate before = CurrentDate();
  SetDateTime(date);
  if (CurrentDate() != before) emit DateEdited();
}

bool LunarDatePicker::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<MonthDayEdit*>(watched);
  if (box && (box == m_year || box == m_month || box == m_day)) {
    if (event->type() == QEvent::KeyPress) {
      if (EditKeyDown(box, static_cast<QKeyEvent*>(event)->key())) return true;
    } else if (event->type() == QEvent::FocusOut) {
      // Leaving a box for another control of the window; a pop-up or another
      // window taking the activation is no exit.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) EditExit(box);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void LunarDatePicker::DropDown() {
  const QDate today = Clock::currentDate();
  // An unreadable box takes today's part, and an impossible day such as 31 April falls back to
  // today, so the calendar opens on a valid date.
  QDate date(NumberOr(m_year->text(), today.year()), NumberOr(m_month->text(), today.month()),
             NumberOr(m_day->text(), today.day()));
  if (!date.isValid()) date = today;
  m_calendar->SetDateTime(date);
  const QRect anchor(mapToGlobal(QPoint(0, 0)), size());
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect workArea = screen ? screen->availableGeometry() : QRect(anchor.topLeft(), QSize(4096, 4096));
  m_popup->setGeometry(PlaceDropDown(anchor, QSize(313, 253), workArea));
  m_popup->show();
}

void LunarDatePicker::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutParts();
}

void LunarDatePicker::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange && m_year && m_button) LayoutParts();
}

// With digits and dashes 6 pixels wide: the year box is 31 wide at 2, the month and day boxes are
// 17 wide at 39 and 63, the dashes are at 33 and 55, and the lunar text is at 83.
LunarDatePicker::Places LunarDatePicker::PlacesForFont(const QFont& font) {
  // The designed places (boxes 31, 15 and 15 wide at 2, 37 and 57; the
  // separators at 33 and 51; the lunar text at 75) for a font whose digits
  // fit them; a wider font moves everything right so no digit is cut.
  const QFontMetrics fm(font);
  const int digit = fm.horizontalAdvance(QLatin1Char('0'));
  const int dash = fm.horizontalAdvance(QLatin1Char('-'));
  Places p{};
  // A frameless box keeps 2 pixels of margin on each side of its text.
  p.year = 2;
  p.yearWidth = std::max(31, 4 * digit + 5);
  p.dayWidth = std::max(15, 2 * digit + 5);
  p.firstDash = p.year + p.yearWidth;
  p.month = p.firstDash + std::max(4, dash);
  p.secondDash = p.month + p.dayWidth - 1;
  p.day = p.secondDash + std::max(6, dash + 2);
  p.lunar = p.day + p.dayWidth + 3;
  return p;
}

// Static, so it uses the picker font and the application style rather than this widget's own font
// and style.
int LunarDatePicker::WholeWidth() {
  const QFont font = PickerFont();
  const int button = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // The longest lunar text: a leap twelfth month's last day.
  const int lunar = QFontMetrics(font).horizontalAdvance(QStringLiteral("甲辰龙闰十二月三十"));
  // The lunar start, plus the longest lunar text, 2 pixels, the button width and 3 pixels, with
  // 180 as the floor.
  return std::max(180, PlacesForFont(font).lunar + lunar + 2 + button + 3);
}

QSize LunarDatePicker::minimumSizeHint() const { return QSize(WholeWidth(), 21); }
QSize LunarDatePicker::sizeHint() const { return minimumSizeHint(); }

void LunarDatePicker::LayoutParts() {
  const Places p = PlacesForFont(font());
  // The box height is the font height, at least 13, and no more than the widget height minus 4
  // (itself at least 13). At height 21 with a 12-pixel font the boxes are 13 high and start at 4.
  const int boxHeight = std::min(std::max(13, QFontMetrics(font()).height()), std::max(13, height() - 4));
  const int top = (height() - boxHeight) / 2;
  m_year->setGeometry(p.year, top, p.yearWidth, boxHeight);
  m_month->setGeometry(p.month, top, p.dayWidth, boxHeight);
  m_day->setGeometry(p.day, top, p.dayWidth, boxHeight);
  // The button sits inside the frame, 2 pixels in for the 3D frame and 1 for the flat one, and on
  // the left in a right-to-left layout.
  const QRect inner = rect().adjusted(m_ctl3D ? 2 : 1, m_ctl3D ? 2 : 1, m_ctl3D ? -2 : -1, m_ctl3D ? -2 : -1);
  const int buttonWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  if (layoutDirection() == Qt::RightToLeft)
    m_button->setGeometry(inner.left(), inner.top(), buttonWidth, inner.height());
  else
    m_button->setGeometry(inner.right() + 1 - buttonWidth, inner.top(), buttonWidth, inner.height());
}

void LunarDatePicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor color = palette().color(QPalette::Window);
  if (!m_ctl3D) {
    p.setPen(m_frameColor);
    p.setBrush(color);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  } else {
    // Each paint sets the boxes' Base colour to the window colour so they blend into the field.
    for (MonthDayEdit* box : {m_year, m_month, m_day}) {
      QPalette boxPalette = box->palette();
      boxPalette.setColor(QPalette::Base, color);
      box->setPalette(boxPalette);
    }
    p.fillRect(rect(), color);
    const QPalette& pal = palette();
    const QRect outer = rect().adjusted(0, 0, -1, -1);
    p.setPen(pal.color(QPalette::Light));
    p.drawRect(outer);
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(outer.topLeft(), outer.topRight());
    p.drawLine(outer.topLeft(), outer.bottomLeft());
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    p.setPen(pal.color(QPalette::Button));
    p.drawRect(inner);
    p.setPen(pal.color(QPalette::Shadow));
    p.drawLine(inner.topLeft(), inner.topRight());
    p.drawLine(inner.topLeft(), inner.bottomLeft());
  }
  const QRect row(0, 0, width(), height());
  const Places places = PlacesForFont(font());
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(QRect(places.firstDash, 0, places.month - places.firstDash, height()), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("-"));
  p.drawText(QRect(places.secondDash, 0, places.day - places.secondDash, height()), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("-"));
  p.setPen(m_cnDateColor);
  // The lunar text runs to 2 pixels left of the button, with its width kept at 0 or more.
  const int textRight = m_button->geometry().left() - 2;
  p.drawText(QRect(places.lunar, 0, std::max(0, textRight - places.lunar), row.height()),
             Qt::AlignLeft | Qt::AlignVCenter, m_viewCnDate);
}

}  // namespace vm
