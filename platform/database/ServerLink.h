#pragma once
// The link of one connection to a database server, watched so that no
// statement waits for a server without a bound.
//
// A process-wide watchdog looks at every link a few times a second. A link
// whose statement has had no answer from the server (no byte, no result)
// for the answer limit is given up: the cancel request is sent and the
// socket shut down, so the call waiting on it returns at once with an
// error and the connection counts as lost (Database's lost-connection
// rule takes over). Once one link of a server was given up, the server is
// silent: its other links get a short limit until it answers again, so a
// stopped server costs one long wait, not one per connection.
//
// A server that is busy with a long statement answers nothing either; the
// few jobs whose single statements may outlast the limit on purpose make
// their connection unbounded (setUnbounded) and rely on their stop.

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
// The limit of a silent server's other statements.
int SilentServerLimitMs();
void SetSilentServerLimitMs(int ms);

class ServerLink {
 public:
  // `server` names the server (host, port, database): links of one server
  // share its silence.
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

  // The watchdog's look at the link (Watchdog only).
  void sample(qint64 now);

 private:
  struct Server;
  struct AnswerClock;
  void giveUpLocked(const QString& words);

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
  std::atomic<qint64> m_lastAnswer{0};   // ms since the epoch of the last result made
  std::atomic<qint64> m_silentMs{0};
};

}  // namespace vm
