#include "platform/ui/DateEdit.h"

#include "platform/system/Clock.h"
#include "platform/text/DateText.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleOptionComboBox>
#include <QToolTip>

namespace vm {

namespace {

const QString kBlankText = QStringLiteral(" ");  // an empty special text would switch the blank off
const char* const kPlainToolTip = "vmPlainToolTip";

// What a key does to a box typed as plain text: handled by the line edit,
// or by the date-time box (steps, Enter, shortcuts).
bool IsTypingKey(const QKeyEvent* event) {
  const int key = event->key();
  const bool printable = !event->text().isEmpty() && event->text().at(0).isPrint() &&
                         !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
  return printable || key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Left ||
         key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
}

// Keys that take what is typed: Enter, and Tab before QDateTimeEdit puts
// the text of its value back.
bool TakesTyped(const QKeyEvent* event) {
  const int key = event->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

bool ErasesBlank(const QKeyEvent* event) {
  return (!event->text().isEmpty() && event->text().at(0).isPrint()) || event->key() == Qt::Key_Backspace ||
         event->key() == Qt::Key_Delete;
}

// Acceptable: empty (no date) or a whole value in range that no keystroke
// could change; Intermediate: on its way there, or a whole value that may
// still grow ("1981-02-2"); Invalid: anything else.
QValidator::State TypingState(const QString& input, bool withTime, const QDateTime& min, const QDateTime& max) {
  const QString t = input.trimmed();
  if (t.isEmpty()) return QValidator::Acceptable;
  static const QRegularExpression date(QStringLiteral("^(\\d{0,8}|\\d{4}[-/.]\\d{0,2}([-/.]\\d{0,2})?)$"));
  static const QRegularExpression dateTime(
      QStringLiteral("^(\\d{0,8}|\\d{4}[-/.]\\d{0,2}([-/.]\\d{0,2})?)( \\d{0,2}(:\\d{0,2})?)?$"));
  if (!(withTime ? dateTime : date).match(t).hasMatch()) return QValidator::Invalid;
  const bool final = withTime ? DateTimeEdit::isFinalText(t) : DateEdit::isFinalText(t);
  if (!final) return QValidator::Intermediate;
  const QDateTime value = withTime ? DateTimeEdit::parseTyped(t) : DateEdit::parseTyped(t).startOfDay();
  if (value.isValid() && value > min && value <= max) return QValidator::Acceptable;
  return QValidator::Intermediate;
}

void OpenBlankOnToday(QCalendarWidget* calendar) {
  const QDate today = Clock::currentDate();
  calendar->setCurrentPage(today.year(), today.month());
}

// Marks or unmarks a box: a red frame (painted by the box) and the reason
// as its tool tip, shown at once beside it.
void Mark(QDateTimeEdit* box, bool on, const QString& message) {
  if (on) {
    if (!box->property(kPlainToolTip).isValid()) box->setProperty(kPlainToolTip, box->toolTip());
    box->setToolTip(message);
    QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), message, box, QRect(), 6000);
  } else if (box->property(kPlainToolTip).isValid()) {
    box->setToolTip(box->property(kPlainToolTip).toString());
    box->setProperty(kPlainToolTip, QVariant());
    if (QToolTip::isVisible()) QToolTip::hideText();
  }
  box->update();
}

void PaintMark(QDateTimeEdit* box) {
  QPainter p(box);
  p.setPen(QPen(QColor(220, 0, 0), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(box->rect()).adjusted(1, 1, -1, -1));
}

// The box's width for its whole longest text and its drop-down button.
int WholeTextWidth(const QDateTimeEdit* box, const QString& sample) {
  QStyleOptionComboBox opt;
  opt.initFrom(box);
  opt.editable = true;
  opt.frame = true;
  const int text = box->fontMetrics().horizontalAdvance(sample + QLatin1Char(' ')) + 4;
  return box->style()
      ->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(text, box->fontMetrics().height()), box)
      .width();
}

// Blanks around a typed text and a typed "yyyy-mm-dd hh:mm".
const QRegularExpression& TimeForm() {
  static const QRegularExpression withTime(QStringLiteral("^(\\S+) (\\d{1,2}):(\\d{2})$"));
  return withTime;
}

}  // namespace

QString RefusedDateMessage(const QString& typed) {
  return QStringLiteral("“%1” 不是有效的日期，已保留原来的日期。").arg(typed.trimmed());
}

// ------------------------------------------------------------------ date

DateEdit::DateEdit(const QDate& blank, QWidget* parent) : QDateEdit(parent) {
  setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  setMinimumDate(blank);
  setSpecialValueText(kBlankText);
  setDate(blank);
  // QDateTimeEdit moves the cursor to the section under it after every
  // move; over free text that scatters what is typed.
  disconnect(lineEdit(), SIGNAL(cursorPositionChanged(int, int)), this, SLOT(_q_editorCursorPositionChanged(int, int)));
  setCalendarPopup(true);
  calendarWidget()->installEventFilter(this);
  // A new value or new typing takes the mark away.
  connect(lineEdit(), &QLineEdit::textEdited, this, [this] { setMarked(false); });
  // Enter emits the date again unchanged: only another date clears it.
  connect(this, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    if (d != m_markedDate) setMarked(false);
  });
  setMinimumWidth(minimumSizeHint().width());
}

QDate DateEdit::parseTyped(const QString& text) { return ParseDateText(text); }

bool DateEdit::isFinalText(const QString& text) { return IsFinalDateText(text); }

QValidator::State DateEdit::validate(QString& input, int&) const {
  return TypingState(input, false, minimumDate().startOfDay(), maximumDate().startOfDay());
}

void DateEdit::fixup(QString&) const {}

QDateTime DateEdit::dateTimeFromText(const QString& text) const {
  const QDate date = parseTyped(text);
  return QDateTime(date.isValid() ? date : minimumDate(), QTime(0, 0));
}

bool DateEdit::blankShown() const { return lineEdit()->text() == kBlankText; }

QString DateEdit::valueText() const { return date() == minimumDate() ? kBlankText : date().toString(displayFormat()); }

bool DateEdit::commitTyped() {
  const QString typed = lineEdit()->text();
  if (typed == valueText()) return true;
  const QString t = typed.trimmed();
  if (t.isEmpty()) {
    setDate(minimumDate());
    lineEdit()->setText(valueText());
    return true;
  }
  const QDate d = parseTyped(t);
  if (d.isValid() && d > minimumDate() && d <= maximumDate()) {
    setDate(d);
    lineEdit()->setText(valueText());
    return true;
  }
  // Not a date: the text goes, the date stays, and the box says so.
  lineEdit()->setText(valueText());
  const QString message = RefusedDateMessage(t);
  m_markedDate = date();
  setMarked(true, message);
  emit typedTextRefused(t, message);
  return false;
}

void DateEdit::setMarked(bool on, const QString& message) {
  if (m_refused == on && !on) return;
  m_refused = on;
  Mark(this, on, message);
}

void DateEdit::keyPressEvent(QKeyEvent* event) {
  if (!isReadOnly() && TakesTyped(event)) commitTyped();
  if (!IsTypingKey(event) || isReadOnly()) {
    QDateEdit::keyPressEvent(event);
    return;
  }
  // Plain line editing; the blank's placeholder blank goes first.
  if (blankShown() && ErasesBlank(event)) lineEdit()->clear();
  QAbstractSpinBox::keyPressEvent(event);
}

void DateEdit::focusOutEvent(QFocusEvent* event) {
  if (!isReadOnly()) commitTyped();
  QDateEdit::focusOutEvent(event);
}

void DateEdit::stepBy(int steps) {
  // A blank box steps from today, not from the date that stands for none.
  if (date() == minimumDate()) {
    setDate(Clock::currentDate());
    return;
  }
  QDateEdit::stepBy(steps);
}

void DateEdit::paintEvent(QPaintEvent* event) {
  QDateEdit::paintEvent(event);
  if (m_refused) PaintMark(this);
}

void DateEdit::changeEvent(QEvent* event) {
  QDateEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
    setMinimumWidth(minimumSizeHint().width());
}

bool DateEdit::focusNextPrevChild(bool next) {
  // Tab leaves the box (QDateTimeEdit would walk its sections instead).
  return QAbstractSpinBox::focusNextPrevChild(next);
}

bool DateEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == calendarWidget() && event->type() == QEvent::Show && date() == minimumDate())
    OpenBlankOnToday(calendarWidget());
  return QDateEdit::eventFilter(watched, event);
}

QSize DateEdit::minimumSizeHint() const {
  QSize s = QDateEdit::minimumSizeHint();
  s.setWidth(std::max(s.width(), WholeTextWidth(this, QStringLiteral("0000-00-00"))));
  return s;
}

QSize DateEdit::sizeHint() const {
  QSize s = QDateEdit::sizeHint();
  s.setWidth(std::max(s.width(), minimumSizeHint().width()));
  return s;
}

// ------------------------------------------------------------ date and time

DateTimeEdit::DateTimeEdit(const QDateTime& blank, QWidget* parent) : QDateTimeEdit(parent) {
  setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm"));
  setMinimumDateTime(blank);
  setSpecialValueText(kBlankText);
  setDateTime(blank);
  disconnect(lineEdit(), SIGNAL(cursorPositionChanged(int, int)), this, SLOT(_q_editorCursorPositionChanged(int, int)));
  setCalendarPopup(true);
  calendarWidget()->installEventFilter(this);
  connect(lineEdit(), &QLineEdit::textEdited, this, [this] { setMarked(false); });
  connect(this, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& t) {
    if (t != m_markedMoment) setMarked(false);
  });
  setMinimumWidth(minimumSizeHint().width());
}

QDateTime DateTimeEdit::parseTyped(const QString& text) {
  const QString t = text.trimmed();
  if (const auto m = TimeForm().match(t); m.hasMatch()) {
    const QDate date = ParseDateText(m.captured(1));
    const QTime time(m.captured(2).toInt(), m.captured(3).toInt());
    return date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
  }
  const QDate date = ParseDateText(t);
  return date.isValid() ? date.startOfDay() : QDateTime();
}

bool DateTimeEdit::isFinalText(const QString& text) {
  // A date alone may still get its time: taken when the box is left.
  const auto m = TimeForm().match(text.trimmed());
  return m.hasMatch() && IsFinalDateText(m.captured(1)) && parseTyped(text).isValid();
}

QValidator::State DateTimeEdit::validate(QString& input, int&) const {
  return TypingState(input, true, minimumDateTime(), maximumDateTime());
}

void DateTimeEdit::fixup(QString&) const {}

QDateTime DateTimeEdit::dateTimeFromText(const QString& text) const {
  const QDateTime value = parseTyped(text);
  return value.isValid() ? value : minimumDateTime();
}

QString DateTimeEdit::valueText() const {
  return dateTime() == minimumDateTime() ? kBlankText : dateTime().toString(displayFormat());
}

bool DateTimeEdit::commitTyped() {
  const QString typed = lineEdit()->text();
  if (typed == valueText()) return true;
  const QString t = typed.trimmed();
  if (t.isEmpty()) {
    setDateTime(minimumDateTime());
    lineEdit()->setText(valueText());
    return true;
  }
  const QDateTime value = parseTyped(t);
  if (value.isValid() && value > minimumDateTime() && value <= maximumDateTime()) {
    setDateTime(value);
    lineEdit()->setText(valueText());
    return true;
  }
  lineEdit()->setText(valueText());
  const QString message = RefusedDateMessage(t);
  m_markedMoment = dateTime();
  setMarked(true, message);
  emit typedTextRefused(t, message);
  return false;
}

void DateTimeEdit::setMarked(bool on, const QString& message) {
  if (m_refused == on && !on) return;
  m_refused = on;
  Mark(this, on, message);
}

void DateTimeEdit::keyPressEvent(QKeyEvent* event) {
  if (!isReadOnly() && TakesTyped(event)) commitTyped();
  if (!IsTypingKey(event) || isReadOnly()) {
    QDateTimeEdit::keyPressEvent(event);
    return;
  }
  if (lineEdit()->text() == kBlankText && ErasesBlank(event)) lineEdit()->clear();
  QAbstractSpinBox::keyPressEvent(event);
}

void DateTimeEdit::focusOutEvent(QFocusEvent* event) {
  if (!isReadOnly()) commitTyped();
  QDateTimeEdit::focusOutEvent(event);
}

void DateTimeEdit::stepBy(int steps) {
  if (dateTime() == minimumDateTime()) {
    setDateTime(Clock::currentDate().startOfDay());
    return;
  }
  QDateTimeEdit::stepBy(steps);
}

void DateTimeEdit::paintEvent(QPaintEvent* event) {
  QDateTimeEdit::paintEvent(event);
  if (m_refused) PaintMark(this);
}

void DateTimeEdit::changeEvent(QEvent* event) {
  QDateTimeEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
    setMinimumWidth(minimumSizeHint().width());
}

bool DateTimeEdit::focusNextPrevChild(bool next) { return QAbstractSpinBox::focusNextPrevChild(next); }

bool DateTimeEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == calendarWidget() && event->type() == QEvent::Show && dateTime() == minimumDateTime())
    OpenBlankOnToday(calendarWidget());
  return QDateTimeEdit::eventFilter(watched, event);
}

QSize DateTimeEdit::minimumSizeHint() const {
  QSize s = QDateTimeEdit::minimumSizeHint();
  s.setWidth(std::max(s.width(), WholeTextWidth(this, QStringLiteral("0000-00-00 00:00"))));
  return s;
}

QSize DateTimeEdit::sizeHint() const {
  QSize s = QDateTimeEdit::sizeHint();
  s.setWidth(std::max(s.width(), minimumSizeHint().width()));
  return s;
}

}  // namespace vm
