#include "platform/ui/DateEdit.h"

#include "platform/Clock.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace vm {

namespace {

const QString kBlankText = QStringLiteral(" ");  // an empty special text would switch the blank off

// What a key does to a box typed as plain text: handled by the line edit,
// or by the date-time box (steps, Enter, shortcuts).
bool IsTypingKey(const QKeyEvent* event) {
  const int key = event->key();
  const bool printable = !event->text().isEmpty() && event->text().at(0).isPrint() &&
                         !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
  return printable || key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Left ||
         key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
}

bool ErasesBlank(const QKeyEvent* event) {
  return (!event->text().isEmpty() && event->text().at(0).isPrint()) || event->key() == Qt::Key_Backspace ||
         event->key() == Qt::Key_Delete;
}

// Acceptable: empty (no date) or a whole value in range; Intermediate: on
// its way there; Invalid: anything else.
QValidator::State TypingState(const QString& input, bool withTime, const QDateTime& min, const QDateTime& max) {
  const QString t = input.trimmed();
  if (t.isEmpty()) return QValidator::Acceptable;
  static const QRegularExpression date(QStringLiteral("^(\\d{0,8}|\\d{4}[-/.]\\d{0,2}([-/.]\\d{0,2})?)$"));
  static const QRegularExpression dateTime(
      QStringLiteral("^(\\d{0,8}|\\d{4}[-/.]\\d{0,2}([-/.]\\d{0,2})?)( \\d{0,2}(:\\d{0,2})?)?$"));
  if (!(withTime ? dateTime : date).match(t).hasMatch()) return QValidator::Invalid;
  const QDateTime value = withTime ? DateTimeEdit::parseTyped(t) : DateEdit::parseTyped(t).startOfDay();
  if (value.isValid() && value > min && value <= max) return QValidator::Acceptable;
  return QValidator::Intermediate;
}

void OpenBlankOnToday(QCalendarWidget* calendar) {
  const QDate today = Clock::currentDate();
  calendar->setCurrentPage(today.year(), today.month());
}

}  // namespace

DateEdit::DateEdit(const QDate& blank, QWidget* parent) : QDateEdit(parent) {
  setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  setMinimumDate(blank);
  setSpecialValueText(kBlankText);
  setDate(blank);
  // QDateTimeEdit moves the cursor to the section under it after every
  // move; over free text that scatters what is typed.
  disconnect(lineEdit(), SIGNAL(cursorPositionChanged(int, int)), this,
             SLOT(_q_editorCursorPositionChanged(int, int)));
  setCalendarPopup(true);
  calendarWidget()->installEventFilter(this);
}

QDate DateEdit::parseTyped(const QString& text) {
  static const QRegularExpression digits(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
  static const QRegularExpression parts(QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})$"));
  const QString t = text.trimmed();
  if (const auto m = digits.match(t); m.hasMatch())
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (const auto m = parts.match(t); m.hasMatch())
    return QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
  return {};
}

QValidator::State DateEdit::validate(QString& input, int&) const {
  return TypingState(input, false, minimumDate().startOfDay(), maximumDate().startOfDay());
}

void DateEdit::fixup(QString&) const {}

QDateTime DateEdit::dateTimeFromText(const QString& text) const {
  const QDate date = parseTyped(text);
  return QDateTime(date.isValid() ? date : minimumDate(), QTime(0, 0));
}

bool DateEdit::blankShown() const { return lineEdit()->text() == kBlankText; }

void DateEdit::keyPressEvent(QKeyEvent* event) {
  if (!IsTypingKey(event) || isReadOnly()) {
    QDateEdit::keyPressEvent(event);
    return;
  }
  // Plain line editing; the blank's placeholder blank goes first.
  if (blankShown() && ErasesBlank(event)) lineEdit()->clear();
  QAbstractSpinBox::keyPressEvent(event);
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

// ------------------------------------------------------------ date and time

DateTimeEdit::DateTimeEdit(const QDateTime& blank, QWidget* parent) : QDateTimeEdit(parent) {
  setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm"));
  setMinimumDateTime(blank);
  setSpecialValueText(kBlankText);
  setDateTime(blank);
  disconnect(lineEdit(), SIGNAL(cursorPositionChanged(int, int)), this,
             SLOT(_q_editorCursorPositionChanged(int, int)));
  setCalendarPopup(true);
  calendarWidget()->installEventFilter(this);
}

QDateTime DateTimeEdit::parseTyped(const QString& text) {
  static const QRegularExpression withTime(QStringLiteral("^(\\S+) (\\d{1,2}):(\\d{2})$"));
  const QString t = text.trimmed();
  if (const auto m = withTime.match(t); m.hasMatch()) {
    const QDate date = DateEdit::parseTyped(m.captured(1));
    const QTime time(m.captured(2).toInt(), m.captured(3).toInt());
    return date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
  }
  const QDate date = DateEdit::parseTyped(t);
  return date.isValid() ? date.startOfDay() : QDateTime();
}

QValidator::State DateTimeEdit::validate(QString& input, int&) const {
  return TypingState(input, true, minimumDateTime(), maximumDateTime());
}

void DateTimeEdit::fixup(QString&) const {}

QDateTime DateTimeEdit::dateTimeFromText(const QString& text) const {
  const QDateTime value = parseTyped(text);
  return value.isValid() ? value : minimumDateTime();
}

void DateTimeEdit::keyPressEvent(QKeyEvent* event) {
  if (!IsTypingKey(event) || isReadOnly()) {
    QDateTimeEdit::keyPressEvent(event);
    return;
  }
  if (lineEdit()->text() == kBlankText && ErasesBlank(event)) lineEdit()->clear();
  QAbstractSpinBox::keyPressEvent(event);
}

bool DateTimeEdit::focusNextPrevChild(bool next) { return QAbstractSpinBox::focusNextPrevChild(next); }

bool DateTimeEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == calendarWidget() && event->type() == QEvent::Show && dateTime() == minimumDateTime())
    OpenBlankOnToday(calendarWidget());
  return QDateTimeEdit::eventFilter(watched, event);
}

}  // namespace vm
