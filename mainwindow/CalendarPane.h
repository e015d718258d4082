#pragma once
// The frame of the main window's calendar pane: a month calendar that fills
// it, set to today when the pane first shows, with hints and the default
// festival lists.

#include <QFrame>

namespace vm {

class TmbCalendar;

class TFCale : public QFrame {
  Q_OBJECT
 public:
  explicit TFCale(QWidget* parent = nullptr);

  TmbCalendar* LCalendar;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool m_shown = false;
};

}  // namespace vm
