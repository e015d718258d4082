#pragma once
// The update check of the main window: once per run, two seconds after the
// window first shows, asks the update server for a newer version or a
// broadcast, and shows the update notice and then the broadcast notice.
// The reply is handled exactly once: by the transfer thread's end, or by the
// stop timer, which abandons a thread that has not answered in time.

#include "core/update/UpdateReply.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTimer;
class HttpRequestThread;

namespace vm {

class UpdateCheck : public QObject {
  Q_OBJECT
 public:
  explicit UpdateCheck(QObject* parent = nullptr);

  QTimer* TimerB;           // 2 s after the first showing, once
  QTimer* TimerUpdateStop;  // 10 s for the server to answer

  // Where the request goes (Config.ini [Update]).
  void setServer(const UpdateServer& server) { m_server = server; }
  const UpdateServer& server() const { return m_server; }

  // Arms TimerB; only the first call of a run does.
  void Arm();
  void TimerBTimer();
  // Starts the request, unless the user turned the check off (then nothing
  // about this installation leaves the machine) or no real server is set.
  // False when no request was made.
  bool StartUpdateCheck();
  void UpdateThreadTerminate();
  void TimerUpdateStopTimer();
  void UpdateCheckDone(const QString& reply);

  bool requestStarted() const { return m_started; }
  bool replyHandled() const { return m_handled; }

 signals:
  // After the reply was handled (notices closed or shown).
  void handled();

 private:
  void handleOnce();

  UpdateServer m_server;
  QStringList FHttpHeader;  // cookies the request sends: none
  QPointer<HttpRequestThread> FUpdateThread;
  QString FUpdateReply;
  bool m_armed = false;
  bool m_started = false;
  bool m_handled = false;
};

}  // namespace vm
