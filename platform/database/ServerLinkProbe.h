#pragma once
// Tells a busy server from a silent one, for the answer limit of
// ServerLink.h. A look logs in to the server on a connection of its own
// (within a short bound) and reads the state of the waiting connection's
// session (pg_stat_activity): at work on a statement (and not stuck
// sending to the program) is busy; idle means the statement never reached
// the session (its process is stopped, the link between is gone) or its
// whole answer has reached the program already, which the link tells
// apart; no log-in or no answer within the bound is silence.

#include <QByteArray>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

struct pg_conn;

namespace vm {

// How long a look may take before it counts as no answer.
inline constexpr int kServerProbeMs = 2000;

// The connection's log-in options (host, port, database, role, password,
// time-outs), read once it is open, to log in again for a look.
using ServerLogin = std::vector<std::pair<QByteArray, QByteArray>>;
ServerLogin LoginOf(pg_conn* conn);

// One look at the server, run on a thread of its own; its verdict is read
// from any thread (Pending until the look has ended).
class ServerProbe {
 public:
  // NoLogin: the server took no log-in within the bound (or refused it),
  // which speaks for the whole server, not for the one session.
  enum class Verdict { Pending, Busy, Idle, Silent, NoLogin };
  // Starts the look at session `pid` now.
  static std::shared_ptr<ServerProbe> start(const ServerLogin& login, int pid, int boundMs = kServerProbeMs);
  Verdict verdict() const { return m_verdict.load(); }

  // The look itself, on the calling thread.
  static Verdict look(const ServerLogin& login, int pid, int boundMs);

 private:
  std::atomic<Verdict> m_verdict{Verdict::Pending};
};

}  // namespace vm
