#pragma once
// A date box that can stand empty and takes a date typed as a whole:
// "1980-02-29", "1980-2-9", "1980/2/9", "1980.2.9" or "19800229", over a
// blank as over a filled date. The section-by-section typing of QDateEdit
// cannot start from a blank and drops digits that pass through an
// impossible year, so typing here is plain text.
//
// What is typed is held as text. It becomes the box's date while typing
// only once no further keystroke could make it another date (a two-digit
// day, or eight digits): "1981-02-2" is on its way to "1981-02-29", not
// 2 February. Leaving the box, Enter or commitTyped() takes the text as it
// stands: a whole date becomes the date, an empty text "no date", and any
// other text is refused: the box is marked, says why, and shows the date
// it had again. The arrow keys still step the date (from today when blank).
//
// Its minimum date stands for "no date" and shows as a blank; an empty
// text gives it. The calendar of a blank box opens on this month. A box is
// never narrower than its whole date.

#include <QDateEdit>

namespace vm {

// What a refused text is told: "“1981-02-29” 不是有效的日期，已保留原来的日期。"
QString RefusedDateMessage(const QString& typed);

class DateEdit : public QDateEdit {
  Q_OBJECT

 public:
  // `blank` is the date that stands for "no date" (the minimum).
  explicit DateEdit(const QDate& blank, QWidget* parent = nullptr);

  // The date typed: the forms above, or an invalid date.
  static QDate parseTyped(const QString& text);
  // True when `text` is a whole date no further keystroke could change.
  static bool isFinalText(const QString& text);

  // Takes the text typed and not yet taken, as leaving the box does.
  // False when it was refused.
  bool commitTyped();
  // Whether the box is marked for a refused text (until the next edit).
  bool isMarkedRefused() const { return m_refused; }

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 signals:
  // A text typed was not a date and was not taken.
  void typedTextRefused(const QString& typed, const QString& message);

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  QDateTime dateTimeFromText(const QString& text) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void stepBy(int steps) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool blankShown() const;
  QString valueText() const;
  void setMarked(bool on, const QString& message = QString());

  bool m_refused = false;
  QDate m_markedDate;  // the date kept when the text was refused
};

// The same for a date and time ("2024-05-06 10:30", or a date alone at
// 00:00), shown as "yyyy-MM-dd hh:mm". Typing becomes the value once the
// minutes have two digits; a date alone is taken when the box is left.
class DateTimeEdit : public QDateTimeEdit {
  Q_OBJECT

 public:
  // `blank` is the moment that stands for "no date" (the minimum).
  explicit DateTimeEdit(const QDateTime& blank, QWidget* parent = nullptr);

  // The moment typed, or an invalid one.
  static QDateTime parseTyped(const QString& text);
  static bool isFinalText(const QString& text);

  bool commitTyped();
  bool isMarkedRefused() const { return m_refused; }

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 signals:
  void typedTextRefused(const QString& typed, const QString& message);

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  QDateTime dateTimeFromText(const QString& text) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void stepBy(int steps) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QString valueText() const;
  void setMarked(bool on, const QString& message = QString());

  bool m_refused = false;
  QDateTime m_markedMoment;
};

}  // namespace vm
