#pragma once
// A date box that can stand empty and takes a date typed as a whole:
// "1980-02-29", "1980-2-9", "1980/2/9", "1980.2.9" or "19800229", over a
// blank as over a filled date. The section-by-section typing of QDateEdit
// cannot start from a blank and drops digits that pass through an
// impossible year, so typing here is plain text: the date changes whenever
// the text reads as a whole date, and a text left half typed goes back to
// the last date when the box is left. The arrow keys still step the date.
//
// Its minimum date stands for "no date" and shows as a blank; an empty
// text gives it. The calendar of a blank box opens on this month.

#include <QDateEdit>

namespace vm {

class DateEdit : public QDateEdit {
  Q_OBJECT

 public:
  // `blank` is the date that stands for "no date" (the minimum).
  explicit DateEdit(const QDate& blank, QWidget* parent = nullptr);

  // The date typed: the forms above, or an invalid date.
  static QDate parseTyped(const QString& text);

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  QDateTime dateTimeFromText(const QString& text) const override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool blankShown() const;
};

// The same for a date and time ("2024-05-06 10:30", or a date alone at
// 00:00), shown as "yyyy-MM-dd hh:mm".
class DateTimeEdit : public QDateTimeEdit {
  Q_OBJECT

 public:
  // `blank` is the moment that stands for "no date" (the minimum).
  explicit DateTimeEdit(const QDateTime& blank, QWidget* parent = nullptr);

  // The moment typed, or an invalid one.
  static QDateTime parseTyped(const QString& text);

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  QDateTime dateTimeFromText(const QString& text) const override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace vm
