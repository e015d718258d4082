#pragma once
// How the program waits for a database server.
//
// Every call into the engine that waits for a server's answer (a
// statement, the next rows of a result, a log-in) passes through
// Database::serverCall. On the window's thread, with a waiter installed by
// the window layer (platform/ui/ServerWaits.h), the call runs on a thread
// beside while the window keeps painting and holds other input back; when
// the server has not answered within a fraction of a second the window
// says it waits, and Esc (or its 停止 button) sends the engine's cancel
// request. Elsewhere, or without a waiter, the call runs in place. Either
// way the server link's watchdog (ServerLink.h) bounds how long a call can
// go without an answer.
//
// Work run beside the window on a thread of its own (WorkBeside.h) names
// the watch its statements report to (ServerWatchScope on its thread): the
// window then says so too when one of them has no answer, and its stop
// reaches them.

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vm {

class ServerLink;

// How long a call runs before the window says it waits for the server.
inline constexpr int kServerWaitShownMs = 500;
// After a stop, how long the server has to end the statement before its
// connection is given up.
inline constexpr int kStopAnswerMs = 2000;

// The links of the statements one wait is for.
class ServerWatch {
 public:
  void add(const std::shared_ptr<ServerLink>& link);
  // The longest a statement of the watch has gone without an answer (ms).
  qint64 silentMs() const;
  // Whether one of them waits for an answer now.
  bool waiting() const { return silentMs() > 0; }
  void requestCancel();
  void giveUp(const QString& words);

 private:
  std::vector<std::shared_ptr<ServerLink>> links() const;
  mutable std::mutex m_mutex;
  std::vector<std::weak_ptr<ServerLink>> m_links;
};

// The watch the calling thread's statements report to, or null.
ServerWatch* CurrentServerWatch();
class ServerWatchScope {
 public:
  explicit ServerWatchScope(ServerWatch* watch);
  ~ServerWatchScope();
  ServerWatchScope(const ServerWatchScope&) = delete;
  ServerWatchScope& operator=(const ServerWatchScope&) = delete;

 private:
  ServerWatch* m_previous;
};

// What the window says while the calling thread's statements wait for the
// server, for the life of the scope: a command names what it waits for
// ("正在等待其他工作站释放这些记录…（Esc 停止）"). A wait that is not the
// server's silence (a lock another workstation holds) is `unbounded`: the
// answer limit does not give it up; Esc still stops it.
class ServerWaitText {
 public:
  explicit ServerWaitText(const QString& text, bool unbounded = false);
  ~ServerWaitText();
  ServerWaitText(const ServerWaitText&) = delete;
  ServerWaitText& operator=(const ServerWaitText&) = delete;

 private:
  QString m_previousText;
  bool m_previousUnbounded;
};
QString CurrentServerWaitText();
bool CurrentServerWaitUnbounded();
// "正在等待数据库服务器…（Esc 停止）"
QString DefaultServerWaitText();

// Something shown while the window waited went without rows its busy
// connection could not read then: the wait's end paints the windows again.
void NoteUnreadDuringWait();
bool TakeUnreadDuringWait();

// One call into the engine that waits for a server.
struct ServerCall {
  std::function<void()> run;
  std::shared_ptr<ServerLink> link;  // null while a connection is being made
  QString text;                      // what the window says while it waits
};

// Runs call.run once and returns when it has ended; true when the user
// stopped it meanwhile. Set once by the window layer, for its thread.
using ServerWaiter = std::function<bool(const ServerCall& call)>;
void SetServerWaiter(ServerWaiter waiter);
// Whether the calling thread's calls go through the waiter: the thread it
// was set on, outside work the waiter itself runs.
bool ServerWaiterApplies();
// Runs the call through the waiter where it applies, else in place
// (false).
bool WaitForServer(const ServerCall& call);

}  // namespace vm
