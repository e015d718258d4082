#include "platform/database/ServerLinkProbe.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace vm {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for what libpq asks; false at the
// deadline or on an error.
bool ready(int socket, bool forReading, Clock::time_point deadline) {
  if (socket < 0) return false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{socket, static_cast<short>(forReading ? POLLIN : POLLOUT), 0};
    const int n = ::poll(&fd, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// What the session's state says of the statement sent to it. One that
// waits to send its answer to a program that does not take it has a
// broken link.
ServerProbe::Verdict verdictOf(const char* state, const char* waitEvent) {
  if (std::strcmp(state, "active") == 0 || std::strcmp(state, "fastpath function call") == 0)
    return std::strcmp(waitEvent, "ClientWrite") == 0 ? ServerProbe::Verdict::Silent : ServerProbe::Verdict::Busy;
  if (std::strncmp(state, "idle", 4) == 0) return ServerProbe::Verdict::Idle;
  return ServerProbe::Verdict::Silent;  // not shown (another role's session), or gone
}

}  // namespace

ServerLogin LoginOf(pg_conn* conn) {
  ServerLogin login;
  if (!conn) return login;
  PQconninfoOption* options = PQconninfo(conn);
  for (PQconninfoOption* o = options; o && o->keyword; ++o)
    if (o->val) login.emplace_back(QByteArray(o->keyword), QByteArray(o->val));
  PQconninfoFree(options);
  return login;
}

ServerProbe::Verdict ServerProbe::look(const ServerLogin& login, int pid, int boundMs) {
  if (login.empty() || pid <= 0) return Verdict::Silent;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(boundMs);
  std::vector<const char*> keys, values;
  for (const auto& [key, value] : login) {
    keys.push_back(key.constData());
    values.push_back(value.constData());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectStartParams(keys.data(), values.data(), 0), PQfinish);
  if (!conn || PQstatus(conn.get()) == CONNECTION_BAD) return Verdict::NoLogin;
  // Logged in by steps, each under the look's own bound (the connection's
  // connect_timeout is for blocking log-ins).
  PostgresPollingStatusType step = PGRES_POLLING_WRITING;
  while (step != PGRES_POLLING_OK) {
    if (step == PGRES_POLLING_FAILED) return Verdict::NoLogin;
    if (!ready(PQsocket(conn.get()), step == PGRES_POLLING_READING, deadline)) return Verdict::NoLogin;
    step = PQconnectPoll(conn.get());
  }
  const QByteArray session = QByteArray::number(pid);
  const char* params[] = {session.constData()};
  if (!PQsendQueryParams(conn.get(),
                         "SELECT coalesce(state, ''), coalesce(wait_event, '') FROM pg_stat_activity WHERE pid = $1",
                         1, nullptr, params, nullptr, nullptr, 0))
    return Verdict::Silent;
  Verdict verdict = Verdict::Silent;
  for (;;) {
    // Read without blocking: every wait is under the bound.
    while (PQisBusy(conn.get()))
      if (!ready(PQsocket(conn.get()), true, deadline) || !PQconsumeInput(conn.get())) return Verdict::Silent;
    PGresult* result = PQgetResult(conn.get());
    if (!result) return verdict;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
      verdict = verdictOf(PQgetvalue(result, 0, 0), PQgetvalue(result, 0, 1));
    PQclear(result);
  }
}

std::shared_ptr<ServerProbe> ServerProbe::start(const ServerLogin& login, int pid, int boundMs) {
  auto probe = std::make_shared<ServerProbe>();
  std::thread([probe, login, pid, boundMs] { probe->m_verdict = look(login, pid, boundMs); }).detach();
  return probe;
}

}  // namespace vm
