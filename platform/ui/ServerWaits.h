#pragma once
// The window's side of waiting for a database server (platform/database/ServerWait.h).
//
// InstallServerWaits makes every call into a server engine that the
// window's thread starts run beside the window's loop: the loop keeps
// painting, input is held back (WorkBeside.h), the loop's timers wait until
// the call has ended (so nothing they start meets the busy connection),
// and once the call has run kServerWaitShownMs the window shows a panel
// with what it waits for and a 停止 button. Esc, Ctrl+T or the button
// send the engine's cancel request; a server that has not ended the
// statement kStopAnswerMs later has its connection given up (lost).
//
// Work run beside the window with its own progress (RunBeside and the
// other runners of WorkBeside.h) shows the same panel, without a button,
// while one of its statements has had no answer for kServerWaitShownMs,
// and its stop reaches those statements the same way.

#include <QFrame>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace vm {

class ServerWatch;

// Once, on the window's thread, after the application object exists.
void InstallServerWaits();
// How long a call runs in place before the window's loop turns.
inline constexpr int kServerQuickMs = 30;

// Kept up by the application's event delivery around paint events: a call
// made while a widget paints runs in place (a loop turned inside a paint
// would paint again inside it).
class PaintScope {
 public:
  PaintScope();
  ~PaintScope();
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  static bool active();
};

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
