#include "platform/ui/DateEdit.h"

#include "platform/Clock.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace vm {

namespace {
const QString kBlankText = QStringLiteral(" ");  // an empty special text would switch the blank off
}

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
  const QString t = input.trimmed();
  if (t.isEmpty()) return QValidator::Acceptable;  // no date
  static const QRegularExpression typing(QStringLiteral("^\\d{0,8}$|^\\d{4}[-/.]\\d{0,2}([-/.]\\d{0,2})?$"));
  if (!typing.match(t).hasMatch()) return QValidator::Invalid;
  const QDate date = parseTyped(t);
  if (date.isValid() && date > minimumDate() && date <= maximumDate()) return QValidator::Acceptable;
  return QValidator::Intermediate;
}

void DateEdit::fixup(QString&) const {}

QDateTime DateEdit::dateTimeFromText(const QString& text) const {
  const QDate date = parseTyped(text);
  return QDateTime(date.isValid() ? date : minimumDate(), QTime(0, 0));
}

bool DateEdit::blankShown() const { return lineEdit()->text() == kBlankText; }

void DateEdit::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool printable = !event->text().isEmpty() && event->text().at(0).isPrint() &&
                         !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
  const bool editing = printable || key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Left ||
                       key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
  if (!editing || isReadOnly()) {
    QDateEdit::keyPressEvent(event);
    return;
  }
  // Plain line editing; the blank's placeholder blank goes first.
  if (blankShown() && (printable || key == Qt::Key_Backspace || key == Qt::Key_Delete)) lineEdit()->clear();
  QAbstractSpinBox::keyPressEvent(event);
}

bool DateEdit::focusNextPrevChild(bool next) {
  // Tab leaves the box (QDateTimeEdit would walk its sections instead).
  return QAbstractSpinBox::focusNextPrevChild(next);
}

bool DateEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == calendarWidget() && event->type() == QEvent::Show && date() == minimumDate()) {
    const QDate today = Clock::currentDate();
    calendarWidget()->setCurrentPage(today.year(), today.month());
  }
  return QDateEdit::eventFilter(watched, event);
}

}  // namespace vm
