#pragma once
// The link of one connection to a database server, watched so that no
// statement waits for a server without a bound.
//
// A process-wide watchdog looks at every link a few times a second. A link
// whose statement has had no answer from the server (no byte, no result)
// for the answer limit is looked at from outside first (ServerLinkProbe.h):
// a server that answers a connection of its own and shows the statement
// being worked on is busy, not lost, and the wait goes on (counted afresh
// from then, looked at again at each limit; the wait stays shown and its
// stop still works). A session found idle whose answer has begun to reach
// the program (rows taken one by one, the rest not yet taken), or data
// waiting unread in the socket, is no wait of the server's at all. Only a
// server that answers nothing, or a session idle with no answer sent, is
// given up: the cancel request is sent and the socket shut down, so the
// call waiting on it returns at once with an error and the connection
// counts as lost (Database's lost-connection rule takes over).
//
// A link given up for no answer (at the limit, or after a stop the server
// ignored) makes its siblings suspect: the links to the same server whose
// sessions began before it last heard from the server. Their processes
// may be stopped or cut off alike, so until one answers again its
// statements get the short silent limit, decided as soon as the look from
// outside has ended: a stopped server costs one long wait, not one per
// connection, and a log-in that went through meanwhile clears only its own
// link.
//
// A wait that is known not to be silence (a lock another workstation
// holds, ServerWait.h) makes its connection unbounded (setUnbounded) and
// relies on its stop.

#include "platform/database/ServerLinkProbe.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

struct pg_conn;
struct pg_cancel;
class QSqlDriver;

namespace vm {

// How long a statement may go without an answer before its connection is
// given up (README: 15 seconds). Tests shorten it.
int ServerAnswerLimitMs();
void SetServerAnswerLimitMs(int ms);
// The limit of a suspect link's statements (see above).
int SilentServerLimitMs();
void SetSilentServerLimitMs(int ms);

class ServerLink {
 public:
  // `server` names the server (host, port, database): a link given up
  // makes the older links of its server suspect.
  explicit ServerLink(const QString& server);
  ~ServerLink();
  ServerLink(const ServerLink&) = delete;
  ServerLink& operator=(const ServerLink&) = delete;

  // On the connection's thread once it is open (again), and before it
  // closes. Links of other engines than PostgreSQL stay unattached.
  void attach(const QSqlDriver* driver);
  void detach();
  bool attached() const;

  // How long the statement running has gone without an answer, in ms;
  // 0 while none waits for the server.
  qint64 silentMs() const { return m_silentMs.load(); }
  // Asks the server to cancel the statement; returns at once.
  void requestCancel();
  // Ends the link now (from any thread): `words` become the lost
  // connection's reason.
  void giveUp(const QString& words);
  bool givenUp() const { return m_givenUp.load(); }
  QString givenUpWords() const;
  // No answer limit for this connection (see the top of this file).
  void setUnbounded(bool unbounded) { m_unbounded = unbounded; }
  bool unbounded() const { return m_unbounded.load(); }

  // Whether its statements get the short silent limit now.
  bool suspect() const { return m_suspectSince.load() != 0; }

  // The watchdog's look at the link (Watchdog only).
  void sample(qint64 now);

 private:
  struct Server;
  struct AnswerClock;
  void giveUpLocked(const QString& words);
  // When the server was last heard from on this link (ms since the epoch).
  qint64 heardLocked(qint64 now) const;


  mutable QMutex m_mutex;
  std::shared_ptr<Server> m_server;
  pg_conn* m_conn = nullptr;
  int m_socket = -1;
  std::shared_ptr<pg_cancel> m_cancel;
  std::shared_ptr<AnswerClock> m_clock;
  QString m_words;
  std::atomic<bool> m_givenUp{false};
  std::atomic<bool> m_unbounded{false};
  std::atomic<qint64> m_activeSince{0};  // ms since the epoch; 0: no statement waiting
  std::atomic<qint64> m_silentMs{0};
  std::atomic<qint64> m_attachedAt{0};    // when its session began
  std::atomic<qint64> m_suspectSince{0};  // 0: not suspect
  int m_pid = 0;                          // the session's server process
  ServerLogin m_login;
  // The look at the server for the statement waiting, and the time its
  // count began; the time the server was last found busy with it.
  std::shared_ptr<ServerProbe> m_probe;
  qint64 m_probeBase = 0;
  qint64 m_busyAt = 0;
  bool m_answerHeld = false;    // the statement's whole answer is with the program
  bool m_wasMidResult = false;  // at the last look, rows of an answer were being taken
};

}  // namespace vm
