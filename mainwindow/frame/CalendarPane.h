#pragma once
// The frame of the main window's calendar pane: a month calendar that fills
// it, set to today when the pane first shows, with hints and the default
// festival lists.
//
// The pane is as narrow as the group tree, so each day shows its number
// over one line of smaller text: the day's festival where it has one (cut
// with "…" to what the line holds), else its lunar day or solar term. The
// line's font is fitted to three characters of the cell's width.

#include <QFrame>

namespace vm {

class MonthCalendar;

class CalendarPane : public QFrame {
  Q_OBJECT
 public:
  explicit CalendarPane(QWidget* parent = nullptr);

  MonthCalendar* LCalendar;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fitFonts();

  bool m_shown = false;
};

}  // namespace vm
