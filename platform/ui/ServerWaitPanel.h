#pragma once
// What the window shows while it waits for a database server: the panel
// with what it waits for and its stop button, the watch that shows it when
// the wait's statements go silent, and the stop keys. The waits themselves
// are set up by ServerWaits.h and the runners of WorkBeside.h.

#include <QFrame>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace vm {

class ServerWatch;

// A timer whose object has this property set true goes on while a call
// the window waits for runs beside it (ServerWaits.h); the panel's own
// watch is one.
inline constexpr char kRunsDuringWaits[] = "vmRunsDuringWaits";

// The panel: what the window waits for, and the stop button when the wait
// has no stop of its own.
class ServerWaitPanel : public QFrame {
  Q_OBJECT
 public:
  ServerWaitPanel(const QString& text, bool withButton);
  void setText(const QString& text);
  QPushButton* stopButton() const { return m_stop; }
  QString text() const;
  // Over the window that is active (or the first one shown), centred low.
  void showOverWindow();

 private:
  QLabel* m_label;
  QPushButton* m_stop = nullptr;
};

// The stop keys (Esc, Ctrl+T) during work that leaves the rest of the
// input to its window (a modal wizard whose own stop asks first): they
// call `onStop` and go no further; all else passes.
class StopKeys : public QObject {
 public:
  explicit StopKeys(std::function<void()> onStop);
  ~StopKeys() override;
  bool stopped() const { return m_stopped; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> m_onStop;
  bool m_stopped = false;
};

// The panel shown now (tests), or null.
ServerWaitPanel* VisibleServerWaitPanel();

// Watches one wait of the window's: shows the panel when the wait's
// statements go silent (or, for one call, when it has run long enough)
// and carries a stop to the server. Lives for the wait, on the window's
// thread.
class ServerWaitMonitor : public QObject {
 public:
  ServerWaitMonitor(ServerWatch* watch, const QString& text, bool oneCall);
  ~ServerWaitMonitor() override;
  // The panel's stop button (for one call), made before the wait's input
  // hold so the mouse reaches it; null otherwise.
  QPushButton* stopButton() const;
  // The user stopped the wait.
  void stopped();

 private:
  void look();

  ServerWatch* m_watch;
  QString m_text;
  bool m_oneCall;
  ServerWaitPanel* m_panel;
  qint64 m_started;
  qint64 m_stoppedAt = 0;
  bool m_gaveUp = false;
};

}  // namespace vm
