#include "platform/database/ServerLink.h"

#include "platform/database/CancelHandle.h"

#include <QDateTime>
#include <QHash>
#include <QMutexLocker>

#include <libpq-events.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#endif

namespace vm {

namespace {

std::atomic<int> answerLimitMs{15000};
std::atomic<int> silentLimitMs{2000};
constexpr int kSampleMs = 100;
// When a suspect link's statement is looked at: far longer than a server
// that runs takes to begin one.
constexpr qint64 kSuspectLookMs = 300;
// A look given less time than this would take a loaded server's log-in for
// silence.
constexpr qint64 kShortestLookMs = 1000;
// A look that gets no answer ends this long before the limit, so that the
// failure reaches the user by the limit, not a look's end and a box later.
constexpr qint64 kToldBeforeLimitMs = 500;

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// When the socket last brought data, in ms since the epoch; 0 when the
// system does not say (a local socket).
qint64 lastDataAt(int socket, qint64 now) {
#if defined(__linux__) && defined(TCP_INFO)
  if (socket < 0) return 0;
  tcp_info info{};
  socklen_t size = sizeof info;
  if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return 0;  // not TCP
  return now - static_cast<qint64>(info.tcpi_last_data_recv);
#else
  Q_UNUSED(socket);
  Q_UNUSED(now);
  return 0;
#endif
}

// Whether data the server sent waits in the socket, not yet read by the
// program: it is the program that does not go on, not the server.
bool unreadData(int socket) {
#if defined(__linux__)
  int bytes = 0;
  return socket >= 0 && ::ioctl(socket, FIONREAD, &bytes) == 0 && bytes > 0;
#else
  Q_UNUSED(socket);
  return false;
#endif
}

// Every attached link, looked at by one thread for the life of the process
// (made once, never freed: it may outlive static destruction).
class Watchdog {
 public:
  static Watchdog& instance() {
    static Watchdog* watchdog = new Watchdog;
    return *watchdog;
  }
  void add(ServerLink* link) {
    std::lock_guard lock(m_mutex);
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end()) m_links.push_back(link);
    if (!m_started) {
      m_started = true;
      std::thread([this] { run(); }).detach();
    }
  }
  void remove(ServerLink* link) {
    std::lock_guard lock(m_mutex);
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
  }

 private:
  [[noreturn]] void run() {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kSampleMs));
      const qint64 now = nowMs();
      std::lock_guard lock(m_mutex);
      for (ServerLink* link : m_links) link->sample(now);
    }
  }

  std::mutex m_mutex;
  std::vector<ServerLink*> m_links;
  bool m_started = false;
};

}  // namespace

// When an answer last came, kept by the client library's result events:
// the registration holds its own reference, let go when the connection is
// freed (which may be after the link is gone).
struct ServerLink::AnswerClock {
  std::atomic<qint64> at{0};
  // The last result made was one row of a result taken row by row: the
  // statement's answer has begun to reach the program.
  std::atomic<bool> midResult{false};

  static int onEvent(PGEventId event, void* info, void* passThrough) {
    auto* clock = static_cast<std::shared_ptr<AnswerClock>*>(passThrough);
    if (event == PGEVT_RESULTCREATE) {
      (*clock)->at = nowMs();
      (*clock)->midResult = PQresultStatus(static_cast<PGEventResultCreate*>(info)->result) == PGRES_SINGLE_TUPLE;
    }
    if (event == PGEVT_CONNDESTROY) delete clock;
    return 1;
  }
};

int ServerAnswerLimitMs() { return answerLimitMs.load(); }
void SetServerAnswerLimitMs(int ms) { answerLimitMs = std::max(1, ms); }
int SilentServerLimitMs() { return silentLimitMs.load(); }
void SetSilentServerLimitMs(int ms) { silentLimitMs = std::max(1, ms); }

// The links of one server, for a give-up to make the older ones suspect.
// Its mutex is taken last (never while another is wanted).
struct ServerLink::Server {
  std::mutex mutex;
  std::vector<ServerLink*> links;
  // When a look last found that the server takes no log-in (ms since the
  // epoch; 0: never).
  std::atomic<qint64> noLoginAt{0};
};

namespace {

std::shared_ptr<void> serverNamed(const QString& name, const std::function<std::shared_ptr<void>()>& make) {
  static std::mutex mutex;
  static auto* servers = new QHash<QString, std::weak_ptr<void>>;
  std::lock_guard lock(mutex);
  if (std::shared_ptr<void> known = servers->value(name).lock()) return known;
  std::shared_ptr<void> made = make();
  servers->insert(name, made);
  return made;
}

const char* const kNoAnswerWords = "数据库服务器 %1 秒没有回答，程序放弃了这个连接。";
const char* const kNoLoginWords = "数据库服务器没有回答，也不接受新的登录，程序放弃了这个连接。";
// How long a look's finding that the server takes no log-in stands for a
// suspect link's statement, which then waits for no look of its own.
constexpr qint64 kNoLoginStandsMs = 2000;

}  // namespace

ServerLink::ServerLink(const QString& server)
    : m_server(std::static_pointer_cast<Server>(
          serverNamed(server, [] { return std::static_pointer_cast<void>(std::make_shared<Server>()); }))) {}

ServerLink::~ServerLink() { detach(); }

void ServerLink::attach(const QSqlDriver* driver) {
  detach();
  PGconn* conn = PostgresConnectionOf(driver);
  if (!conn) return;
  // Made while the connection is idle, on its thread.
  std::shared_ptr<pg_cancel> cancel = MakeCancelRequest(conn);
  auto clock = std::make_shared<AnswerClock>();
  auto* registration = new std::shared_ptr<AnswerClock>(clock);
  if (!PQregisterEventProc(conn, AnswerClock::onEvent, "vomarkcrm answers", registration)) delete registration;
  {
    QMutexLocker lock(&m_mutex);
    m_conn = conn;
    m_socket = PQsocket(conn);
    m_pid = PQbackendPID(conn);
    m_login = LoginOf(conn);
    m_cancel = std::move(cancel);
    m_clock = clock;
    m_words.clear();
    m_givenUp = false;
    m_activeSince = 0;
    m_silentMs = 0;
    m_probe.reset();
    m_busyAt = 0;
    m_answerHeld = false;
    m_wasMidResult = false;
    // A log-in that went through is this session's server answering.
    m_attachedAt = nowMs();
    m_suspectSince = 0;
  }
  {
    std::lock_guard lock(m_server->mutex);
    m_server->links.push_back(this);
  }
  Watchdog::instance().add(this);
}

void ServerLink::detach() {
  Watchdog::instance().remove(this);
  {
    std::lock_guard lock(m_server->mutex);
    std::erase(m_server->links, this);
  }
  QMutexLocker lock(&m_mutex);
  m_conn = nullptr;
  m_socket = -1;
  m_cancel.reset();
  m_clock.reset();
  m_probe.reset();
  m_activeSince = 0;
  m_silentMs = 0;
}

bool ServerLink::attached() const {
  QMutexLocker lock(&m_mutex);
  return m_conn != nullptr;
}

void ServerLink::requestCancel() {
  QMutexLocker lock(&m_mutex);
  SendCancelRequest(m_cancel);
}

void ServerLink::giveUp(const QString& words) {
  QMutexLocker lock(&m_mutex);
  giveUpLocked(words);
}

qint64 ServerLink::heardLocked(qint64 now) const {
  // The socket says when the server last sent something; the results made
  // say when the program last took one, which is later for rows it had
  // and took only now: the fallback for a local socket.
  if (const qint64 received = lastDataAt(m_socket, now)) return received;
  return m_clock ? m_clock->at.load() : 0;
}

void ServerLink::giveUpLocked(const QString& words) {
  if (!m_conn || m_givenUp) return;
  const qint64 now = nowMs();
  qint64 quietSince = std::max(m_activeSince.load(), heardLocked(now));
  if (quietSince == 0) quietSince = now;
  m_words = words;
  m_givenUp = true;
  // The server may only be slow: the statement is cancelled there, so
  // nothing it was doing is done after the program said it was not.
  SendCancelRequest(m_cancel);
  // The call waiting on the socket returns at once, with the connection
  // broken; the socket itself stays the client library's to close.
  if (m_socket >= 0) ::shutdown(m_socket, SHUT_RDWR);
  // Sessions older than this one's last answer may be as silent: they
  // must answer within the short limit until they do answer.
  std::lock_guard lock(m_server->mutex);
  for (ServerLink* sibling : m_server->links)
    if (sibling != this && sibling->m_attachedAt.load() < quietSince && sibling->m_suspectSince.load() == 0)
      sibling->m_suspectSince = quietSince;
}

QString ServerLink::givenUpWords() const {
  QMutexLocker lock(&m_mutex);
  return m_words;
}

void ServerLink::sample(qint64 now) {
  QMutexLocker lock(&m_mutex);
  if (!m_conn || m_givenUp) {
    m_silentMs = 0;
    return;
  }
  const qint64 heard = heardLocked(now);
  // A suspect link that answered since it was made suspect is sound.
  if (const qint64 since = m_suspectSince.load(); since != 0 && heard > since) m_suspectSince = 0;
  // Read while the connection's own thread may be inside a call on it: the
  // state is one word the library keeps (a statement sent and not yet
  // answered in full, or an answer not yet taken in full), and a stale
  // look is corrected at the next.
  if (PQtransactionStatus(m_conn) != PQTRANS_ACTIVE) {
    m_activeSince = 0;
    m_silentMs = 0;
    m_probe.reset();
    m_busyAt = 0;
    m_answerHeld = false;
    m_wasMidResult = false;
    return;
  }
  // An answer found whole at the program (rows it takes one by one and has
  // not taken yet) is no wait, as long as the program takes its rows.
  const bool midResult = m_clock && m_clock->midResult.load();
  if (m_answerHeld && midResult) {
    m_silentMs = 0;
    return;
  }
  m_answerHeld = false;
  // The rest of such an answer dropped and the next statement sent between
  // two looks: the wait for that one begins now, not with the rows before.
  if (m_wasMidResult && !midResult) {
    m_activeSince = now;
    m_probe.reset();
  }
  m_wasMidResult = midResult;
  if (m_activeSince == 0) m_activeSince = now;
  if (unreadData(m_socket)) {
    m_busyAt = now;
    m_silentMs = 0;
    return;
  }
  const qint64 quietSince = std::max(m_activeSince.load(), heard);
  m_silentMs = std::max<qint64>(0, now - quietSince);
  if (m_unbounded) return;
  const int limit = suspect() ? SilentServerLimitMs() : ServerAnswerLimitMs();
  // Counted from the last sign of life: an answer, or the server found
  // busy with the statement.
  const qint64 base = std::max(quietSince, m_busyAt);
  if (m_probe && m_probeBase != base) m_probe.reset();  // an answer came meanwhile
  const qint64 counted = now - base;
  // A look of a sibling found a moment ago that the server takes no log-in:
  // an older session's statement that has not answered since is given up
  // at once (the box of a failed command comes after its clean-up, which
  // would otherwise wait for a look of its own).
  if (const qint64 noLogin = m_server->noLoginAt.load();
      suspect() && noLogin != 0 && now - noLogin <= kNoLoginStandsMs && counted >= kSampleMs) {
    giveUpLocked(QString::fromUtf8(kNoLoginWords));
    return;
  }
  // The look starts early enough to end by the limit, but not so early
  // that a healthy server has not yet taken the statement; on a suspect
  // link soon, so that the user hears of the first failure at once.
  const qint64 lookAt = suspect() ? std::min<qint64>(limit / 2, kSuspectLookMs)
                                  : std::max<qint64>(limit - kToldBeforeLimitMs - kServerProbeMs, limit / 2);
  if (!m_probe && counted >= lookAt) {
    const qint64 bound = std::max<qint64>(limit - kToldBeforeLimitMs - lookAt, kShortestLookMs);
    m_probe = ServerProbe::start(m_login, m_pid, static_cast<int>(bound));
    m_probeBase = base;
  }
  if (!m_probe) return;
  // Decided once the look has ended: by the limit at the latest, the look
  // being bounded by what is left of it.
  const ServerProbe::Verdict verdict = m_probe->verdict();
  if (verdict == ServerProbe::Verdict::Pending) return;
  m_probe.reset();
  if (verdict == ServerProbe::Verdict::Busy) {
    m_busyAt = now;
    return;
  }
  if (verdict == ServerProbe::Verdict::NoLogin) m_server->noLoginAt = now;
  if (verdict == ServerProbe::Verdict::Idle && midResult) {
    // The session is done and part of its answer was taken: the program
    // holds the rest. (It came before any silence: a suspect link stays so.)
    m_answerHeld = true;
    m_silentMs = 0;
    return;
  }
  // (The look's end may come a moment past the limit.)
  giveUpLocked(QString::fromUtf8(kNoAnswerWords).arg((std::min<qint64>(counted, limit) + 999) / 1000));
}

}  // namespace vm
